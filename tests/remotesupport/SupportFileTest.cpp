#include "remotesupport/SupportFile.h"

#include "PackageFixture.h"
#include "SpawnWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

// The entries of an archive, in order, with their data.
std::vector<std::pair<std::string, std::string>> SupportEntries(const std::filesystem::path& archive)
{
    std::vector<std::pair<std::string, std::string>> entries;
    wxFileInputStream file(archive.string());
    if (!file.IsOk()) return entries;
    wxZipInputStream zip(file);
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        std::string data;
        char buffer[65536];
        while (zip.Read(buffer, sizeof buffer).LastRead() > 0) data.append(buffer, zip.LastRead());
        entries.emplace_back(entry->GetName().utf8_string(), data);
    }
    return entries;
}

// The program with its parameter files open on a fresh data root (the configuration goes
// into the bundle), a folder for source files and the operator's chosen folder.
class SupportFileTest : public PackageTest {
protected:
    TempDir root_;
    TempDir out_;
};

TEST_F(SupportFileTest, BundlesRequestConfigurationLogAndTheNcProgramOnRequest)
{
    const std::string log = root_.Write("log.txt", "line 1\nline 2\n").string();
    const std::string nc = root_.Write("jobs/part.nc", "G0 X1\n").string();
    // Files of the chosen folder that share the bundle's working names stay as they are.
    out_.Write("message.txt", "mine");
    out_.Write("config.ini", "mine too");
    out_.Write("supportfile.zip", "an old bundle");
    const std::string request = "\n\nUser needs support: \nÄrger mit Achse Z\r\n";

    std::string problem;
    ASSERT_TRUE(WriteSupportArchive({out_.Path().string(), request, log, ""}, &problem)) << problem;
    auto entries = SupportEntries(out_.Path() / "supportfile.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"message.txt", request}));
    EXPECT_EQ(entries[1].first, "config.ini");
    EXPECT_NE(entries[1].second.find("[MachineParameters]"), std::string::npos);
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"log.txt", "line 1\nline 2\n"}));
    EXPECT_EQ(out_.Read("message.txt"), "mine");
    EXPECT_EQ(out_.Read("config.ini"), "mine too");
    EXPECT_EQ(RunAndWait({"unzip", "-tq", (out_.Path() / "supportfile.zip").string()}), 0);

    ASSERT_TRUE(WriteSupportArchive({out_.Path().string(), request, log, nc}, &problem)) << problem;
    entries = SupportEntries(out_.Path() / "supportfile.zip");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3], (std::pair<std::string, std::string>{"part.nc", "G0 X1\n"}));
}

TEST_F(SupportFileTest, ALargeFileContributesItsFirstMillionBytesUnchanged)
{
    // Binary content with NUL bytes early: nothing is cut at them or re-encoded.
    std::string big(1000001, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    const std::string exact = root_.Write("exact.nc", big.substr(0, 1000000)).string();
    const std::string over = root_.Write("over.nc", big).string();
    const std::string log = root_.Write("log.txt", "").string();
    for (const std::string& nc : {exact, over}) {
        std::string problem;
        ASSERT_TRUE(WriteSupportArchive({out_.Path().string(), "", log, nc}, &problem)) << problem;
        const auto entries = SupportEntries(out_.Path() / "supportfile.zip");
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[3].second, big.substr(0, 1000000)) << nc;
    }
}

TEST_F(SupportFileTest, AMissingLogGivesAnEmptyEntryAndAnUnwritableFolderFails)
{
    std::string problem;
    ASSERT_TRUE(WriteSupportArchive({out_.Path().string(), "x", (root_.Path() / "absent.txt").string(), ""}, &problem));
    const auto entries = SupportEntries(out_.Path() / "supportfile.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"absent.txt", ""}));

    // A folder that cannot be written (a file stands in its place: root may write anywhere).
    const auto blocked = out_.Write("blocked", "a file");
    EXPECT_FALSE(WriteSupportArchive({blocked.string(), "x", (root_.Path() / "absent.txt").string(), ""}, &problem));
    EXPECT_FALSE(problem.empty());
}

} // namespace
