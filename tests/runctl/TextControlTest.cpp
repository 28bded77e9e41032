#include "runctl/TextControl.h"

#include "AssertCapture.h"
#include "ReferenceLines.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Entry = std::optional<std::string>; // nullopt: an empty entry

// What the store holds under every key, in order.
std::vector<Entry> Keys(const TextControl& text)
{
    std::vector<Entry> keys;
    for (int n = 0; n < text.GetLineCount(); ++n) {
        const char* line = text.GetLine(n);
        keys.push_back(line ? Entry(line) : std::nullopt);
    }
    return keys;
}

// The keys a file of these lines adds: an empty entry, the lines, an empty entry.
void AppendBlock(std::vector<Entry>& keys, const std::vector<std::string>& lines)
{
    keys.push_back(std::nullopt);
    keys.insert(keys.end(), lines.begin(), lines.end());
    keys.push_back(std::nullopt);
}

std::string Range(const TextControl& text, int n)
{
    int first = -1, last = -1;
    const bool found = text.GetFileLineRange(n, first, last);
    return (found ? "" : "none ") + std::to_string(first) + ".." + std::to_string(last);
}

size_t Longest(const std::vector<std::string>& lines)
{
    size_t longest = 0;
    for (const auto& l : lines) longest = std::max(longest, l.size());
    return longest;
}

} // namespace

TEST(TextControl, SplitsLinesAtCrLfAndCrLfPairs)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        int longest;
    };
    const Case cases[] = {
        {"A\r\nB\nC", {"A", "B", "C"}, 1},
        {"G1 X1\nG1 Y2\n", {"G1 X1", "G1 Y2"}, 5},   // no extra line after the last end
        {"last line without end", {"last line without end"}, 21},
        {"\r\r\n", {"", ""}, 0},
        {"\n\r", {"", ""}, 0},
        {"a\r\rb", {"a", "", "b"}, 1},
        {"a\n\r\nb\r", {"a", "", "b"}, 1},
        {"\r\n\r\n", {"", ""}, 0},
        {"\r", {""}, 0},
        {"", {}, 0},
        // Bytes are kept as read: an 8-bit code page and UTF-8 side by side.
        {"\xe4\xfc\xdf\r\nFr\xc3\xa4se", {"\xe4\xfc\xdf", "Fr\xc3\xa4se"}, 6},
        // CR LF across the sixteen-byte steps of the search.
        {"0123456789abcde\r\n0123456789abcd\r\nxy", {"0123456789abcde", "0123456789abcd", "xy"}, 15},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const auto path = dir.Write("p.nc", c.bytes).string();
        TextControl text;
        ASSERT_EQ(text.LoadFile(path), 1);
        EXPECT_EQ(text.GetErrorCode(), TextControl::kOk);
        std::vector<Entry> expected;
        AppendBlock(expected, c.lines);
        EXPECT_EQ(Keys(text), expected);
        EXPECT_EQ(text.GetMaxLineLength(), c.longest);
        const int last = int(c.lines.size());
        for (int n = 1; n <= last; ++n) EXPECT_EQ(Range(text, n), "1.." + std::to_string(last));
        EXPECT_EQ(Range(text, 0), "none 1..0");
        EXPECT_EQ(Range(text, last + 1), "none 1..0");
    }
}

TEST(TextControl, NumbersFilesInBlocksAndReadsEachFileOnce)
{
    TempDir dir;
    const auto a = dir.Write("a.nc", "A\r\nB\nC").string();
    const auto b = dir.Write("b.nc", "DDDD\nE\n").string();
    const auto empty = dir.Write("empty.nc", "").string();

    TextControl text;
    EXPECT_EQ(text.LoadFile(a), 1);
    EXPECT_EQ(text.GetLineCount(), 5);
    EXPECT_EQ(text.GetCursorLine(), 1);
    EXPECT_STREQ(text.GetCursorText(), "A");

    // Asked again, even after the file changed on disk: not read again, cursor stays.
    dir.Write("a.nc", "changed");
    text.SeekLine(2);
    EXPECT_EQ(text.LoadFile(a), 1);
    EXPECT_EQ(text.GetErrorCode(), TextControl::kOk);
    EXPECT_EQ(text.GetCursorLine(), 2);
    EXPECT_STREQ(text.GetLine(1), "A");

    EXPECT_EQ(text.LoadFile(b), 6);
    EXPECT_EQ(text.GetCursorLine(), 6);
    EXPECT_STREQ(text.GetCursorText(), "DDDD");
    EXPECT_EQ(text.LoadFile(empty), 10);
    EXPECT_EQ(text.GetLineCount(), 11);

    std::vector<Entry> expected;
    AppendBlock(expected, {"A", "B", "C"});
    AppendBlock(expected, {"DDDD", "E"});
    AppendBlock(expected, {});
    EXPECT_EQ(Keys(text), expected);
    EXPECT_EQ(text.GetMaxLineLength(), 4);
    EXPECT_EQ(text.GetFileMaxLineLength(2), 1) << "the first file's own longest line";
    EXPECT_EQ(text.GetFileMaxLineLength(7), 4);
    EXPECT_EQ(text.GetFileMaxLineLength(4), 0) << "no file holds it";

    const std::pair<int, const char*> ranges[] = {
        {1, "1..3"}, {3, "1..3"}, {6, "6..7"}, {7, "6..7"},
        {-1, "none 1..0"}, {0, "none 1..0"}, {4, "none 1..0"}, {5, "none 1..0"},
        {8, "none 1..0"}, {9, "none 1..0"}, {10, "none 1..0"}, {11, "none 1..0"},
    };
    for (const auto& [n, range] : ranges) EXPECT_EQ(Range(text, n), range) << n;

    // The empty file's first line is the empty key behind it: nothing to seek.
    text.SeekLine(10);
    EXPECT_EQ(text.GetCursorLine(), 0);

    text.Clear();
    EXPECT_EQ(text.GetLineCount(), 0);
    EXPECT_EQ(text.GetMaxLineLength(), 0);
    EXPECT_EQ(text.GetCursorText(), nullptr);
    EXPECT_EQ(text.LoadFile(b), 1); // numbering and the list of known files start again
    EXPECT_STREQ(text.GetLine(1), "DDDD");
}

TEST(TextControl, FindsLoadedFilesByPathOrBareName)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    dir.Write("sub.nc", "S\n");
    dir.Write("x/Prog.nc", "P\n");
    dir.Write("y/sub.nc", "other\n");

    TextControl text;
    ASSERT_EQ(text.LoadFile(root + "/sub.nc"), 1);
    ASSERT_EQ(text.LoadFile(root + "/x/Prog.nc"), 4);
    const std::pair<std::string, int> cases[] = {
        {root + "/sub.nc", 1},
        {"sub.nc", 1},          // a bare name matches a file of that name in any folder
        {"Prog.nc", 4},
        {"Sub.nc", 0},          // names compare with case
        {"x/Prog.nc", 0},       // a path matches only the path it was loaded under
        {root + "/y/sub.nc", 0},
        {"", 0},
    };
    for (const auto& [path, first] : cases) EXPECT_EQ(text.FindFile(path), first) << path;

    EXPECT_EQ(text.LoadFile(root + "/y/sub.nc"), 7);
    EXPECT_STREQ(text.GetLine(7), "other");
    EXPECT_EQ(text.LoadFile("sub.nc"), 1);
}

TEST(TextControl, LoadsAFileWhoseNameDiffersInCase)
{
    TempDir dir;
    dir.Write("macros/M6.txt", "T1 M6\n");
    TextControl text;
    const std::string asked = dir.Path().string() + "/macros/m6.TXT";
    ASSERT_EQ(text.LoadFile(asked), 1);
    EXPECT_STREQ(text.GetLine(1), "T1 M6");
    EXPECT_EQ(text.FindFile(asked), 1); // kept under the path it was asked by
    EXPECT_EQ(text.FindFile("m6.TXT"), 1);
}

TEST(TextControl, CursorSeeksOnlyLinesAndStopsAtEachFileEnd)
{
    TempDir dir;
    TextControl text;
    ASSERT_EQ(text.LoadFile(dir.Write("a.nc", "A\nB\nC\n").string()), 1);
    ASSERT_EQ(text.LoadFile(dir.Write("b.nc", "D\nE").string()), 6);

    struct Seek {
        int n;
        int line;
        const char* text; // null: no line
    };
    const Seek seeks[] = {{-1, 0, nullptr}, {0, 0, nullptr}, {1, 1, "A"}, {3, 3, "C"},
                          {4, 0, nullptr},  {5, 0, nullptr}, {6, 6, "D"}, {7, 7, "E"},
                          {8, 0, nullptr},  {9, 0, nullptr}, {1000, 0, nullptr}};
    for (const auto& s : seeks) {
        char* ignored = nullptr;
        text.SeekLine(3);
        text.NextLine(ignored); // leaves error code 6 behind
        text.SeekLine(s.n);
        EXPECT_EQ(text.GetCursorLine(), s.line) << s.n;
        EXPECT_EQ(text.GetErrorCode(), s.text ? TextControl::kOk : TextControl::kNoNextLine) << s.n;
        if (s.text)
            EXPECT_STREQ(text.GetCursorText(), s.text) << s.n;
        else
            EXPECT_EQ(text.GetCursorText(), nullptr) << s.n;
    }

    // Reading on: 0 at every empty entry, but the cursor moves on, so stepping past the
    // gap reaches the next file.
    text.SeekLine(1);
    const std::pair<int, const char*> walk[] = {{2, "B"},     {3, "C"}, {0, nullptr}, {0, nullptr},
                                                {6, "D"},     {7, "E"}, {0, nullptr}, {0, nullptr}};
    for (const auto& [number, line] : walk) {
        char* got = reinterpret_cast<char*>(&text); // must be overwritten
        EXPECT_EQ(text.NextLine(got), number);
        EXPECT_EQ(text.GetErrorCode(), number ? TextControl::kOk : TextControl::kNoNextLine);
        if (line)
            EXPECT_STREQ(got, line);
        else
            EXPECT_EQ(got, nullptr);
        EXPECT_EQ(text.GetCursorText(), got);
    }
    EXPECT_EQ(text.GetCursorLine(), 9);
}

// The cursor remembers the index page of its last step: stepping across pages, seeking
// back, reading into a file appended after the step and stepping after a clear must
// all find the right lines.
TEST(TextControl, CursorStepsAcrossIndexPagesAppendsAndClears)
{
    TempDir dir;
    std::string many;
    for (int i = 1; i <= 25000; ++i) many += "L" + std::to_string(i) + "\n";
    TextControl text;
    ASSERT_EQ(text.LoadFile(dir.Write("many.nc", many).string()), 1);
    char* line = nullptr;
    for (int n = 2; n <= 25000; ++n) {
        ASSERT_EQ(text.NextLine(line), n);
        ASSERT_EQ(line, "L" + std::to_string(n));
    }
    EXPECT_EQ(text.NextLine(line), 0); // the empty entry behind the file
    ASSERT_EQ(text.LoadFile(dir.Write("more.nc", "M1\nM2\n").string()), 25003);
    text.SeekLine(25000);
    const std::pair<int, const char*> walk[] = {{0, nullptr}, {0, nullptr}, {25003, "M1"}, {25004, "M2"}};
    for (const auto& [number, expected] : walk) {
        EXPECT_EQ(text.NextLine(line), number);
        if (expected) {
            EXPECT_STREQ(line, expected);
        }
    }
    text.SeekLine(150);
    EXPECT_EQ(text.NextLine(line), 151);
    EXPECT_STREQ(line, "L151");
    text.SeekLine(20099);
    EXPECT_EQ(text.NextLine(line), 20100);
    EXPECT_STREQ(line, "L20100");

    text.Clear();
    ASSERT_EQ(text.LoadFile(dir.Write("short.nc", "S1\nS2\n").string()), 1);
    EXPECT_EQ(text.NextLine(line), 2);
    EXPECT_STREQ(line, "S2");
    EXPECT_EQ(text.NextLine(line), 0);
}

TEST(TextControl, NewStoreHasNoLines)
{
    TextControl text;
    EXPECT_EQ(Range(text, 1), "none 1..0");
    char* line = nullptr;
    EXPECT_EQ(text.NextLine(line), 0);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(text.GetErrorCode(), TextControl::kNoNextLine);
    EXPECT_EQ(text.GetLineCount(), 0);
    EXPECT_EQ(text.GetLine(0), nullptr);
}

TEST(TextControl, TextConstructorHoldsTheWholeStringAsOneFile)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"G0 X1", {"G0 X1"}},
        {"G1 X1\r\nG1 Y2\n", {"G1 X1", "G1 Y2"}},
        // Every byte of a UTF-8 text, not one byte per character.
        {"(Fr\xc3\xa4se \xc3\x98 6)", {"(Fr\xc3\xa4se \xc3\x98 6)"}},
    };
    for (const auto& c : cases) {
        TextControl text(c.text);
        std::vector<Entry> expected;
        AppendBlock(expected, c.lines);
        EXPECT_EQ(Keys(text), expected);
        EXPECT_EQ(text.GetCursorLine(), 1);
        EXPECT_STREQ(text.GetCursorText(), c.lines.front().c_str());
        EXPECT_EQ(Range(text, 1), "1.." + std::to_string(c.lines.size()));
    }
    // The text was requested under no path, so no path finds it.
    TextControl text("G0 X1");
    EXPECT_EQ(text.FindFile(""), 0);
    EXPECT_EQ(text.LoadFile(""), 0);
    EXPECT_EQ(text.GetErrorCode(), TextControl::kCannotOpen);
}

TEST(TextControl, FailedLoadReportsWhyAndKeepsTheStoreAsItWas)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    std::filesystem::create_directory(dir.Path() / "folder.nc");
    ASSERT_EQ(::mkfifo((root + "/pipe.nc").c_str(), 0600), 0);
    {
        // Over 2147483647 bytes; sparse, so it takes no room.
        const auto huge = dir.Write("huge.nc", "");
        std::filesystem::resize_file(huge, 2147483648ull);
    }
    struct Case {
        std::string path;
        int error;
    };
    std::vector<Case> cases = {
        {root + "/missing.nc", TextControl::kCannotOpen},
        {root + "/folder.nc", TextControl::kCannotOpen},
        {root + "/pipe.nc", TextControl::kCannotOpen}, // must not hang waiting for a writer
        {root + "/huge.nc", TextControl::kTooLong},
    };
    // Files of the kernel's attribute folders announce a page but hold a few bytes: a
    // short read.
    for (const char* sys : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat info {};
        if (::stat(sys, &info) == 0 && info.st_size == 4096) {
            cases.push_back({sys, TextControl::kShortRead});
            break;
        }
    }

    TextControl text;
    ASSERT_EQ(text.LoadFile(dir.Write("main.nc", "M\n").string()), 1);
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) { // a failed file is not remembered
            EXPECT_EQ(text.LoadFile(c.path), 0) << c.path;
            EXPECT_EQ(text.GetErrorCode(), c.error) << c.path;
        }
        EXPECT_EQ(text.FindFile(c.path), 0) << c.path;
        EXPECT_EQ(text.GetLineCount(), 3) << c.path;
    }
    EXPECT_EQ(text.LoadFile(dir.Write("next.nc", "N\n").string()), 4);
    EXPECT_STREQ(text.GetLine(4), "N");
}

TEST(TextControl, ReportsNoMemoryForABufferItCannotGet)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not mix with the sanitizers' shadow memory";
#else
    TempDir dir;
    const auto big = dir.Write("big.nc", "");
    std::filesystem::resize_file(big, 1ull << 30); // sparse
    const auto small = dir.Write("small.nc", "S\n").string();
    // In a child, so the limit does not hold for the rest of the tests. The child exits
    // with a code that tells which check failed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit lim{limit, limit};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(10);
        TextControl text;
        if (text.LoadFile(small) != 1) ::_exit(11);
        if (text.LoadFile(big.string()) != 0) ::_exit(12);
        if (text.GetErrorCode() != TextControl::kNoMemory) ::_exit(13);
        if (text.GetLineCount() != 3 || text.FindFile(big.string()) != 0) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(TextControl, SharedStoreLivesUntilItsLastUserLeaves)
{
    auto* first = new TextControl("G0 X1");
    TextControl* second = first->Share();
    EXPECT_EQ(second, first);
    TextControl::Abandon(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_STREQ(second->GetLine(1), "G0 X1"); // still there for the other user
    TextControl::Abandon(second);                // the last one: destroyed (the leak check sees it)
    EXPECT_EQ(second, nullptr);
    TextControl::Abandon(second);                // nothing to abandon: no effect
}

TEST(TextControl, DestroyingAStoreOthersStillUseIsReported)
{
    AssertCapture capture;
    auto* text = new TextControl;
    text->Share();
    delete text;
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports().front().condition, "useCount == 1");
}

// Random texts, split by the store and by the reference above, must agree on every key,
// the ranges and the longest line. Several files per store check the blocks between
// them; long texts run the block-wise search with line ends on every position.
TEST(TextControl, SplittingAgreesWithAPlainReferenceOnRandomTexts)
{
    std::mt19937 rng(20240611);
    const char alphabet[] = {'\r', '\n', '\r', '\n', 'G', '1', ' ', 'X', '.', '\xe4', '\xc3'};
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 1);
    std::uniform_int_distribution<int> fileCount(1, 3);
    std::uniform_int_distribution<int> shortLength(0, 70);
    std::uniform_int_distribution<int> longLength(0, 4000);
    std::uniform_int_distribution<int> lineEndShare(0, 3); // how often line ends come
    TempDir dir;

    for (int trial = 0; trial < 600; ++trial) {
        TextControl text;
        std::vector<Entry> expected;
        size_t longest = 0;
        std::vector<std::pair<int, int>> ranges; // first, last per file with lines
        const int files = fileCount(rng);
        for (int f = 0; f < files; ++f) {
            const int length = trial % 5 == 0 ? longLength(rng) : shortLength(rng);
            const int ends = lineEndShare(rng);
            std::string bytes;
            for (int i = 0; i < length; ++i) {
                char c = alphabet[size_t(pick(rng))];
                if (ends == 0 && (c == '\r' || c == '\n') && rng() % 8) c = 'Y';
                bytes += c;
            }
            const auto path = dir.Write("t" + std::to_string(trial) + "_" + std::to_string(f) + ".nc", bytes);
            const int first = text.LoadFile(path.string());
            ASSERT_EQ(first, int(expected.size()) + 1);
            const auto lines = ReferenceLines(bytes);
            AppendBlock(expected, lines);
            longest = std::max(longest, Longest(lines));
            if (!lines.empty()) ranges.emplace_back(first, first + int(lines.size()) - 1);
        }
        ASSERT_EQ(Keys(text), expected) << "trial " << trial;
        ASSERT_EQ(text.GetMaxLineLength(), int(longest)) << "trial " << trial;
        size_t file = 0;
        for (int n = 0; n < int(expected.size()); ++n) {
            while (file < ranges.size() && ranges[file].second < n) ++file;
            const bool inside = file < ranges.size() && ranges[file].first <= n;
            const std::string want = inside ? std::to_string(ranges[file].first) + ".." +
                                                  std::to_string(ranges[file].second)
                                            : "none 1..0";
            ASSERT_EQ(Range(text, n), want) << "trial " << trial << " line " << n;
        }
    }
}
