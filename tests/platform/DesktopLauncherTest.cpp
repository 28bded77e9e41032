/*
 * Checks how a DesktopLauncher becomes a desktop entry: a file name made from its name, text made
 * from its fields, and an executable file written to a folder. The cases feed in names and
 * arguments that could break out of their line, their quotes or the folder. One test lets gio
 * start the written file and compares what the program really received. A launcher that cannot be
 * expressed gives an empty string and no file.
 */
#include "platform/DesktopLauncher.h"

#include "platform/Process.h"

#include "ArgvRecorder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// A final newline adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the length is far too large, which substr
        // cuts to the rest of the text.
        lines.push_back(text.substr(start, end - start));
        // Leaving here matters: npos + 1 wraps to 0 and the loop would start over for good.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    // rfind with position 0 can match only at the very start of a line, so a prefix inside a value
    // does not count.
    std::vector<std::string> found;
    for (const auto& line : Lines(text))
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

} // namespace

TEST(DesktopLauncherTest, FileNameStaysOneVisibleFileInTheFolder)
{
    struct Case {
        std::string name;
        std::string file;
    };
    // Slashes and control characters become one underscore each, and so does a leading dot, which
    // would hide the file. Later dots and shell characters stay: ".." turns into "_." and, with
    // the ending, "_..desktop". An empty name gives no file name.
    const Case cases[] = {
        {"Mill 2", "Mill 2.desktop"},
        {"a/b/../c", "a_b_.._c.desktop"},
        {"../../etc/passwd", "_._.._etc_passwd.desktop"},
        {".hidden", "_hidden.desktop"},
        {"..", "_..desktop"},
        {"line\nbreak\r\ttab", "line_break__tab.desktop"},
        {"$HOME `id` \"q\" 'q' ;|&", "$HOME `id` \"q\" 'q' ;|&.desktop"},
        {"Fräse", "Fräse.desktop"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopLauncherFileName(c.name), c.file) << c.name;

    // A long name is cut to the file-name limit without splitting a character.
    std::string longName;
    // 200 characters of two bytes make 400 bytes. The ending takes 8 of the 255 allowed, leaving
    // 247, so at most 123 whole characters or 246 bytes fit.
    for (int i = 0; i < 200; ++i) longName += "ä";
    const std::string file = DesktopLauncherFileName(longName);
    EXPECT_LE(file.size(), 255u);
    EXPECT_EQ(file.substr(file.size() - 8), ".desktop");
    EXPECT_EQ((file.size() - 8) % 2, 0u) << "cut inside a two-byte character";
}

TEST(DesktopLauncherTest, FormatsACompleteLauncher)
{
    const DesktopLauncher launcher{"Mill 2", "Starts with set 2", "/opt/corvanto2/bin/corvanto2",
                                   {"/home/op/.local/share/corvanto2/Mill 2.txt"},
                                   "/opt/corvanto2/bin"};
    EXPECT_EQ(FormatDesktopLauncher(launcher),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Mill 2\n"
              "Comment=Starts with set 2\n"
              "Exec=\"/opt/corvanto2/bin/corvanto2\" \"/home/op/.local/share/corvanto2/Mill 2.txt\"\n"
              "Path=/opt/corvanto2/bin\n"
              "Terminal=false\n");

    // With no comment, arguments or folder, the Comment and Path lines are left out rather than
    // written empty.
    const DesktopLauncher bare{"X", "", "/bin/x", {}, ""};
    EXPECT_EQ(FormatDesktopLauncher(bare),
              "[Desktop Entry]\nType=Application\nName=X\nExec=\"/bin/x\"\nTerminal=false\n");
}

TEST(DesktopLauncherTest, ExecArgumentsAreQuotedAndEscaped)
{
    struct Case {
        std::string argument;
        std::string exec; // what follows Exec="/p" in the file
    };
    // Two layers apply in turn. Quoting puts a backslash before a quote, backquote, dollar or
    // backslash, then the string escape doubles every backslash: $HOME becomes \$HOME and then
    // \\$HOME, and the one backslash in C:\dir ends up as four. A percent sign is doubled because
    // a single one starts a field code. A newline needs only the string escape. Other shell
    // characters are harmless inside the quotes, and an empty argument must still appear as a pair
    // of quotes.
    const Case cases[] = {
        {"two words", R"("two words")"},
        {"$HOME", R"("\\$HOME")"},
        {"`id`", R"("\\`id\\`")"},
        {"say \"hi\"", R"("say \\"hi\\"")"},
        {"C:\\dir", R"("C:\\\\dir")"},
        {"100%", R"("100%%")"},
        {"%f", R"("%%f")"},
        {"two\nlines", R"("two\nlines")"},
        {";rm -rf / & x | y > z < w", R"(";rm -rf / & x | y > z < w")"},
        {"'single' ~ * ? # ( )", R"x("'single' ~ * ? # ( )")x"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        const DesktopLauncher launcher{"X", "", "/p", {c.argument}, ""};
        const auto exec = LinesStartingWith(FormatDesktopLauncher(launcher), "Exec=");
        ASSERT_EQ(exec.size(), 1u) << c.argument;
        EXPECT_EQ(exec[0], "Exec=\"/p\" " + c.exec) << c.argument;
    }
}

TEST(DesktopLauncherTest, TextValuesCannotAddKeys)
{
    struct Case {
        DesktopLauncher launcher;
        const char* key;
        const char* line;
    };
    // Each value tries to start a line of its own. Escaped, the newline stays inside the value as
    // a backslash and n; a leading blank becomes \s, since it would otherwise be skipped on
    // reading.
    const Case cases[] = {
        {{"Evil\nExec=/bin/sh -c x", "", "/p", {}, ""}, "Name=", R"(Name=Evil\nExec=/bin/sh -c x)"},
        {{"X", "Tip\r\n[Desktop Action x]", "/p", {}, ""}, "Comment=",
         R"(Comment=Tip\r\n[Desktop Action x])"},
        {{"X", "", "/p", {}, "/dir\nTerminal=true"}, "Path=", R"(Path=/dir\nTerminal=true)"},
        {{" lead\tand\\back", "", "/p", {}, ""}, "Name=", R"(Name=\slead\tand\\back)"},
    };
    for (const auto& c : cases) {
        const std::string text = FormatDesktopLauncher(c.launcher);
        EXPECT_EQ(LinesStartingWith(text, c.key), std::vector<std::string>{c.line});
        // One Exec, one Terminal and one group header each: a second would mean that a value had
        // broken out of its line.
        EXPECT_EQ(LinesStartingWith(text, "Exec=").size(), 1u);
        EXPECT_EQ(LinesStartingWith(text, "Terminal=").size(), 1u);
        EXPECT_EQ(LinesStartingWith(text, "[").size(), 1u);
    }
}

TEST(DesktopLauncherTest, ValuesWithoutAnEscapeAreRefused)
{
    TempDir dir;
    // The literal is split after \x01 because the hex escape would swallow the b as another digit.
    // The NUL case gives its length, as the string would otherwise end at the NUL.
    const DesktopLauncher launchers[] = {
        {"X", "", "/p", {std::string("a\x01") + "b"}, ""},
        {"X", "", "/p", {std::string("a\0b", 3)}, ""},
        {std::string("bell\a"), "", "/p", {}, ""},
    };
    for (const auto& launcher : launchers) {
        EXPECT_EQ(FormatDesktopLauncher(launcher), "");
        EXPECT_EQ(WriteDesktopLauncher(dir.Path().string(), launcher), "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The launcher read back by a real desktop implementation (GLib's, through gio) starts
// the program with exactly the arguments and in the folder it was written with.
TEST(DesktopLauncherTest, DesktopStartsProgramWithTheExactArguments)
{
    TempDir dir;
    ArgvRecorder recorder(dir, "record me");
    std::filesystem::create_directory(dir.Path() / "work dir $x");
    // Covers quotes, expansions, backslashes, field codes, a newline and, last, an empty argument,
    // which is easily lost on the way.
    const std::vector<std::string> args = {
        "/data/Mill \"2\".txt", "$HOME", "`id`", "a\\b", "100% %f %u", ";rm -rf /tmp/x",
        "two\nlines", "'q' ~ * ? # ( ) < > | &", "",
    };
    // The name is hostile as well, since it ends up both in the Name line and in the file name.
    const DesktopLauncher launcher{"Hostile $(name) `x`\n", "", recorder.Program().string(), args,
                                   (dir.Path() / "work dir $x").string()};
    const std::string file = WriteDesktopLauncher(dir.Path().string(), launcher);
    ASSERT_FALSE(file.empty());

    const ProcessOutput run = RunProcess({"gio", "launch", file}, 30s);
    ASSERT_EQ(run.startError, 0) << "gio (libglib2.0-bin) is needed for this test";
    ASSERT_EQ(run.exitCode, 0);
    // gio may return before the started program has written its record.
    ASSERT_TRUE(recorder.WaitForRun());
    EXPECT_EQ(recorder.Arguments(), args);
    EXPECT_EQ(recorder.WorkingDir(), launcher.workingDir);
}

TEST(DesktopLauncherTest, WritesAnExecutableFileReplacingAnOlderOne)
{
    TempDir dir;
    const std::string folder = (dir.Path() / "Desktop").string(); // made when missing
    DesktopLauncher launcher{"Mill/2", "", "/bin/old", {}, ""};
    ASSERT_EQ(WriteDesktopLauncher(folder, launcher), folder + "/Mill_2.desktop");
    // The name stays the same, so the second write hits the same path and must replace the whole
    // content.
    launcher.program = "/bin/new";
    const std::string path = WriteDesktopLauncher(folder, launcher);
    ASSERT_EQ(path, folder + "/Mill_2.desktop");

    EXPECT_EQ(dir.Read("Desktop/Mill_2.desktop"), FormatDesktopLauncher(launcher));
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask strips the file-type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Nothing but the launcher: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(DesktopLauncherTest, UnwritableFolderFailsWithoutLeftovers)
{
    TempDir dir;
    // A plain file in the folder's place makes both creating the folder and writing into it
    // impossible.
    const auto notAFolder = dir.Write("Desktop", "a file where the folder should be");
    const DesktopLauncher launcher{"X", "", "/bin/x", {}, ""};
    EXPECT_EQ(WriteDesktopLauncher(notAFolder.string(), launcher), "");
    // Here the folder is fine, but an empty name gives no file name to write to.
    EXPECT_EQ(WriteDesktopLauncher(dir.Path().string(), DesktopLauncher{"", "", "/bin/x", {}, ""}),
              "");
    EXPECT_EQ(dir.Read("Desktop"), "a file where the folder should be");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}
