// Packages and tables of millions of one-character lines cost memory in proportion to
// their bytes on every road that reads them: the command line's import, the dialog's
// import and the start's table readers. Each road runs in a child whose peak memory is
// measured against the bytes it read.
#include "users/ParameterPackage.h"

#include "PackageFixture.h"

#include "ChildRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

class PackageMemoryTest : public PackageTest {
protected:
    // One-character lines, each a key of its own without a value.
    static std::string ShortLines(size_t bytes)
    {
        std::string lines;
        lines.reserve(bytes);
        for (size_t i = 0; lines.size() < bytes; ++i) lines += i % 2 ? "x\n" : "y\n";
        return lines;
    }
    // A package of every part, each section of short lines.
    static std::string Package(size_t bytesPerSection)
    {
        const std::string lines = ShortLines(bytesPerSection);
        std::string package;
        for (int bit = 1; bit <= AllParameterParts; bit <<= 1) {
            const std::string name = GetParameterPartName(bit);
            if (!name.empty()) package += "[" + name + "]\n" + lines;
        }
        return package;
    }
    // The road in a child: it must end (a limit only a hang reaches), and its peak memory
    // above the test's stays within a few times the bytes it read.
    static void ExpectInProportion(const char* road, size_t bytes, const std::function<void()>& work)
    {
        SCOPED_TRACE(road);
        const ChildRunResult run = RunInChild(
            [&] {
                work();
                return 0;
            },
            std::chrono::seconds(240));
        ASSERT_TRUE(run.finished) << "did not end";
        EXPECT_EQ(run.exitCode, 0);
        if (SanitizedBuild()) return;
        const long boundKb = static_cast<long>(MemoryPerByte * bytes / 1024) + 32 * 1024;
        EXPECT_LT(run.peakGrowthKb, boundKb) << bytes << " bytes read";
    }

    // What a byte of one-character lines may cost at most, all copies together (it cost
    // 37 to 50 when each line was a record of its own).
    static constexpr size_t MemoryPerByte = 10;
    TempDir packages_;
};

} // namespace

TEST_F(PackageMemoryTest, OneCharacterLinesCostMemoryInProportionToTheirBytes)
{
    const std::string package = Package(600000);
    const std::string path = packages_.Write("short-lines.ini", package).string();
    ExpectInProportion("the command line's import", package.size(), [&] { ImportParameterPackage(path); });
    ExpectInProportion("the dialog's import", package.size(), [&] {
        ParameterImport::Live live;
        live.confirmModuleAddresses = [] { return false; };
        ParameterImport(live).ImportParameters(path, AllParameterParts);
    });

    // Every table of the parameter folder so, read as the start reads them.
    const std::string lines = ShortLines(600000);
    CloseParameterFiles();
    for (const std::string& name : PackageTables) WriteFile(ParameterFolder() / name, lines);
    ExpectInProportion("the start's table readers", lines.size() * PackageTables.size(), [&] {
        OpenParameterFiles();
        LoadLiveObjects();
    });
    OpenParameterFiles();
}
