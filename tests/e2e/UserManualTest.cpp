// Help > User Manual in a fresh installation: the real program, started on an empty data
// folder and taken through its first start as a new operator takes it, asks the desktop
// to open the manual the build made from the operator's guide. The desktop is the test's
// (a recording opener first on the program's PATH); the file it was asked to open is there,
// and its text takes the operator through the first start, step by step.
#include "ProgramRun.h"

#include "ArgvRecorder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// The letters and digits of a text, in lower case.
std::string Words(const std::string& text)
{
    std::string words;
    for (const unsigned char c : text)
        if (std::isalnum(c)) words += static_cast<char>(std::tolower(c));
    return words;
}

// The text of a PDF file as ghostscript reads it, reduced to its lower-case letters and
// digits: line breaks, hyphenation, typographic quotes and the spacing of justified lines
// do not matter; the ligatures fi and fl are spelled out.
std::string PdfWords(const fs::path& pdf)
{
    const ProcessOutput text = RunProcess(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", pdf.string()},
        seconds(60));
    std::string spelled = text.output;
    for (const auto& [ligature, letters] : {std::pair{"\xEF\xAC\x81", "fi"}, std::pair{"\xEF\xAC\x82", "fl"}})
        for (size_t at = spelled.find(ligature); at != std::string::npos; at = spelled.find(ligature, at))
            spelled.replace(at, 3, letters);
    return Words(spelled);
}

} // namespace

TEST(UserManualTest, HelpUserManualOpensTheGuidesFirstStartInAFreshInstallation)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
    TempDir data;
    const fs::path log = data.Path() / "log.txt";
    // The desktop: its opener records what it is asked to open, its file-type database
    // knows a viewer for PDF files.
    TempDir desktop;
    const ArgvRecorder opener(desktop, "xdg-open");
    fs::permissions(desktop.Write("xdg-mime", "#!/bin/sh\n"
                                              "case \"$2\" in\n"
                                              "filetype) echo application/pdf ;;\n"
                                              "default) echo viewer.desktop ;;\n"
                                              "esac\n"),
                    fs::perms::owner_all);
    const std::string path = desktop.Path().string() + ":" + std::getenv("PATH");
    ProgramRun run({{}, data.Path().string(), {}, {"env", "PATH=" + path}});
    ASSERT_TRUE(run.Started());

    // The first start's questions, answered with the first offer each, until no window
    // but the main window stands.
    const auto titles = [&] {
        std::string shown;
        for (const std::string& id : run.OwnTitledWindows()) shown += "\n" + WindowTitle(id);
        return shown;
    };
    // A tooltip under the pointer is no dialog (its window type says so).
    const auto dialogShown = [&] {
        for (const std::string& id : run.OwnTitledWindows())
            if (WindowTitle(id).rfind("Corvanto2 Main", 0) != 0 && WindowType(id).find("_TOOLTIP") == std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            run.AnswerDialogs();
            return ReadWhole(log).find("PostStartupChecks done") != std::string::npos && !dialogShown();
        },
        WindowWait))
        << titles() << "\n" << run.StandardError() << ReadWhole(log);
    const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(main.empty());

    // A first start shows the menu bar: F10 opens its first menu, a window of the menu type
    // (a key that came before the window took keys is pressed again). Help is the fifth menu,
    // User Manual its first item. The pointer goes aside first, to the status bar, where no
    // menu item lies under it.
    ASSERT_TRUE(run.OpenMenuBar(main, WindowWait)) << "no menu opened";
    for (const char* key : {"Right", "Right", "Right", "Right", "Down", "Return"})
        ASSERT_EQ(RunX({"xdotool", "key", key}).exitCode, 0) << key;
    ASSERT_TRUE(opener.WaitForRun()) << ReadWhole(log);
    const std::vector<std::string> asked = opener.Arguments();
    ASSERT_EQ(asked.size(), 1u);
    const fs::path manual = asked[0];
    // The data folder holds no manual of its own: the one the build made is opened.
    EXPECT_EQ(manual.filename(), "Corvanto2_UserManualEnglish.pdf");
    EXPECT_EQ(manual.parent_path().filename(), "Help");
    EXPECT_FALSE(fs::exists(data.Path() / "Help"));
    EXPECT_NE(ReadWhole(log).find("Open PDF: " + manual.string()), std::string::npos) << ReadWhole(log);
    ASSERT_TRUE(fs::is_regular_file(manual)) << manual;

    // The guide's first chapter: the first start and its questions, in their order.
    const std::string words = PdfWords(manual);
    ASSERT_FALSE(words.empty()) << manual;
    size_t after = words.find(Words("Corvanto2 Operator's Guide"));
    ASSERT_NE(after, std::string::npos) << words.substr(0, 400);
    for (const char* step : {"The first start", "Corvanto2 translation", "Predefined parameters",
                             "Select Controller Hardware", "Don't display this message again"}) {
        const size_t at = words.find(Words(step), after);
        ASSERT_NE(at, std::string::npos) << step;
        after = at;
    }
    EXPECT_EQ(run.Terminate(WindowWait), 0) << run.StandardError();
}
