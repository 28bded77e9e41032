// The pre-filters of a program load: which file the interpreter reads and which file is
// watched beside the loaded one.
#include "runctl/ProgramFilters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Recognises files ending in `suffix` and converts them to `output`; records what it saw.
class FakeFilter : public ProgramFilter {
public:
    FakeFilter(std::string suffix, std::string output) : suffix_(std::move(suffix)), output_(std::move(output)) {}
    bool Detect(const std::string& path) override
    {
        detected.push_back(path);
        return path.size() >= suffix_.size() && path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
    }
    bool Convert(const std::string& path) override
    {
        converted = path;
        return true;
    }
    std::string GetOutputFile() const override { return converted.empty() ? std::string() : output_; }

    std::vector<std::string> detected;
    std::string converted;

private:
    std::string suffix_;
    std::string output_;
};

} // namespace

TEST(ProgramFiltersTest, WithoutFiltersTheFileLoadsAsItIs)
{
    const PreparedProgram p = PrepareProgramFile("/p/part.nc", "/p/part.dxf", ProgramFilters{});
    EXPECT_EQ(p.loadFile, "/p/part.nc");
    EXPECT_EQ(p.watchFile, "/p/part.dxf") << "the drawing is watched beside it";
}

TEST(ProgramFiltersTest, AConvertedFileIsLoadedAndWatched)
{
    FakeFilter din(".iso", "/tmp/part.din.nc");
    FakeFilter ncp(".ncp", "/tmp/part.ncp.nc");
    const PreparedProgram p = PrepareProgramFile("/p/part.iso", "", ProgramFilters{&din, &ncp});
    EXPECT_EQ(p.loadFile, "/tmp/part.din.nc");
    EXPECT_EQ(p.watchFile, "/tmp/part.din.nc");
    EXPECT_TRUE(ncp.converted.empty());
}

TEST(ProgramFiltersTest, TheNcpCheckSeesTheLoadedFileAndItsOutputIsLoaded)
{
    // The DIN/ISO filter takes everything (as a filter of foreign dialects may); the NCP
    // check still looks at the operator's file, and the converted NCP program is loaded.
    FakeFilter din("", "/tmp/any.din.nc");
    FakeFilter ncp(".ncp", "/tmp/part.ncp.nc");
    const PreparedProgram p = PrepareProgramFile("/p/part.ncp", "", ProgramFilters{&din, &ncp});
    EXPECT_EQ(ncp.detected, std::vector<std::string>{"/p/part.ncp"});
    EXPECT_EQ(ncp.converted, "/p/part.ncp");
    EXPECT_EQ(p.loadFile, "/tmp/part.ncp.nc");
}
