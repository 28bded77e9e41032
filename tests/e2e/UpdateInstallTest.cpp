// The program update in the real program: started with updates of "official releases" from
// a loopback FTP server, it finds the newer release at start; Support > Update, answered
// as an operator answers it, downloads and verifies the package, the program closes in
// order and ends, and only then the configured installer (a recording script) starts with
// the package path as its one argument. The account's password stands on no process's
// command line and in no log line meanwhile.
#include "ProgramRun.h"

#include "RemoteSupport/InstallerSignature.h"

#include "ArgvRecorder.h"
#include "FtpStub.h"
#include "ScopedEnv.h"
#include "Screenshot.h"
#include "SigningFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

constexpr const char* UpdateInstallPassword = "E2e%upd$te";

// Where the window's inside stands on the screen (as the X server has it, also under a
// window manager's frame).
wxRect UpdateWindowGeometry(const std::string& window)
{
    const ProcessOutput info = RunX({"xwininfo", "-id", window});
    wxRect r;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key == "Absolute upper-left X") r.x = value;
        if (key == "Absolute upper-left Y") r.y = value;
        if (key == "Width") r.width = value;
        if (key == "Height") r.height = value;
    }
    return r;
}

// The toolbar's last tool ("ShowMenu", three dark bars on a light button), found on the
// screen: the rightmost dark pixel of the toolbar's middle rows. Its screen position, or
// (-1, -1) while the window has not drawn it.
wxPoint LastToolOnScreen(const wxRect& window)
{
    constexpr int Band = 64;
    if (window.width < 100 || window.height < Band) return {-1, -1};
    wxScreenDC screen;
    wxBitmap band(window.width, Band);
    {
        wxMemoryDC memory(band);
        memory.Blit(0, 0, window.width, Band, &screen, window.x, window.y);
    }
    const wxImage image = band.ConvertToImage();
    const auto sum = [&image](int x, int y) { return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y); };
    // Not before the bar's light background stands at its right end.
    if (sum(window.width - 12, 30) < 600) return {-1, -1};
    wxPoint found(-1, -1);
    for (int y = 18; y < 42; ++y)
        for (int x = window.width - 12; x > found.x; --x)
            // Dark, but not the black of a part not drawn yet.
            if (sum(x, y) < 250 && sum(x, y) > 40) {
                found = {x, y};
                break;
            }
    if (found.x < 0) return found;
    return {window.x + found.x - 8, window.y + found.y};
}

TEST(UpdateInstallTest, UpdateInstallsAfterTheProgramHasClosedInOrder)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;

    SigningFixtures signing;
    ASSERT_TRUE(signing.Made());
    TempDir published;
    published.Write("Corvanto2_V0.05_S.deb", "old");
    const std::string package = published.Write("Corvanto2_V3.57_S.deb", std::string(3'000'000, 'p')).string();
    SigningFixtures::Sign(package, "signer", signing);
    const FtpStub server(published.Path(), "downloaduser", UpdateInstallPassword);
    ASSERT_TRUE(server.Started());

    // A data folder of an earlier run that chose English, in demo mode, with updates of
    // official releases; the update's settings in its machine-wide folder.
    TempDir data;
    for (const char* made : {"macros", "backup", "machine"}) fs::create_directories(data.Path() / made);
    for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt", "Users.txt"})
        std::ofstream(data.Path() / file);
    std::ofstream(data.Path() / "GuiSettings.txt") << StartupNoticesOff;
    std::ofstream(data.Path() / "ParameterTable.txt") << "Language=English\r\nDemoMode=1\r\nUpdateType=1\r\n";
    TempDir installerDir;
    const ArgvRecorder installer(installerDir, "installer");
    data.Write("machine/UpdateSettings.txt", "UpdateServerHost=" + server.Host() + "\r\nSignerCertificate=" +
                                                 signing.Ca() + "\r\nSignerThumbprint=" + signing.Thumbprint("signer") +
                                                 "\r\nInstallerCommand=" + installer.Program().string() + "\r\n");
    const fs::path accounts =
        data.Write("machine/UpdateAccounts.txt", std::string("ReleaseUser=downloaduser\r\nReleasePassword=") +
                                                     UpdateInstallPassword + "\r\n");
    fs::permissions(accounts, fs::perms::owner_read | fs::perms::owner_write);
    const ScopedEnv machine("CORVANTO_MACHINE_DATA", (data.Path() / "machine").string());
    const fs::path log = data.Path() / "log.txt";

    CommandLineWatch commandLines(UpdateInstallPassword);
    ProgramRun run({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitForText(log, "Init() ok", WindowWait)) << run.StandardError() << ReadWhole(log);
    ASSERT_TRUE(WaitForText(log, "ProgUpdate::GetFTPList: 2 files found.", WindowWait)) << ReadWhole(log);
    ASSERT_FALSE(run.WaitForOwnWindow(WindowWait).empty());

    // The window opens with its toolbar; its last tool shows the menu bar instead. Then
    // Support > Update from the keyboard: the File menu by its mnemonic, three menus on,
    // the first item that can be chosen there (Remote Support stays greyed).
    // The main window is the program's largest (the splash may still stand a while), once
    // it has drawn its toolbar and its place is the same twice in a row (settled).
    std::string window;
    wxPoint tool(-1, -1);
    const auto until = std::chrono::steady_clock::now() + WindowWait;
    for (wxPoint last(-2, -2); (tool.x < 0 || tool != last) && std::chrono::steady_clock::now() < until;) {
        last = tool;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        wxRect largest;
        for (const std::string& id : run.OwnWindows()) {
            const wxRect r = UpdateWindowGeometry(id);
            if (r.width * r.height > largest.width * largest.height) {
                largest = r;
                window = id;
            }
        }
        // Raised above whatever else stands on the screen.
        if (!window.empty()) ProgramRun::Activate(window);
        tool = LastToolOnScreen(largest);
    }
    if (tool.x < 0) {
        std::string windows;
        for (const std::string& id : run.OwnWindows()) {
            const wxRect r = UpdateWindowGeometry(id);
            windows += id + ": " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                       "x" + std::to_string(r.height) + "\n";
        }
        const wxRect screen = wxDisplay(0u).GetGeometry();
        SaveScreenAreaIn(0, 0, screen.width, screen.height,
                         fs::path(CORVANTO2_EXE).parent_path().parent_path() / "artefacts", "toolbar");
        FAIL() << "no toolbar on the screen; the program's windows:\n" << windows << ReadWhole(log);
    }
    ProgramRun::Activate(window);
    ASSERT_EQ(RunX({"xdotool", "mousemove", std::to_string(tool.x), std::to_string(tool.y), "click", "1"}).exitCode, 0);
    // The menu bar comes with the next layout: until the command has arrived, the menu is
    // closed and asked for again.
    bool asked = false;
    for (int attempt = 0; attempt < 10 && !asked; ++attempt) {
        ProgramRun::Activate(window);
        RunX({"xdotool", "key", "--clearmodifiers", "--delay", "150", "alt+f", "Right", "Right", "Right", "Return"});
        asked = WaitForText(log, "UserAction: Update", seconds(5));
        if (!asked) RunX({"xdotool", "key", "--clearmodifiers", "Escape", "Escape", "Escape"});
    }
    if (!asked) {
        const wxRect r = UpdateWindowGeometry(window);
        SaveScreenAreaIn(r.x, r.y, r.width, r.height, fs::path(CORVANTO2_EXE).parent_path().parent_path() / "artefacts",
                         "menu");
        ADD_FAILURE() << "the menu's Update did not come; the tool was clicked at " << tool.x << "," << tool.y;
    }
    ASSERT_TRUE(asked) << ReadWhole(log);
    const std::string proceed = ProgramRun::WaitForWindow("^Proceed Update$", WindowWait);
    ASSERT_FALSE(proceed.empty()) << ReadWhole(log);
    ASSERT_TRUE(ProgramRun::PressKey(proceed, "Return"));
    const std::string warning = ProgramRun::WaitForWindow("^Update - Warning$", WindowWait);
    ASSERT_FALSE(warning.empty()) << ReadWhole(log);
    EXPECT_FALSE(installer.WasRun());
    ASSERT_TRUE(ProgramRun::PressKey(warning, "Return"));

    // The program ends by itself, as at every close; the installer comes after it.
    EXPECT_EQ(run.WaitExit(seconds(60)), 0) << run.StandardError();
    ASSERT_TRUE(installer.WaitForRun());
    commandLines.Stop();
    const std::vector<std::string> arguments = installer.Arguments();
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(fs::path(arguments[0]).filename(), "Corvanto2_V3.57_S.deb");
    EXPECT_EQ(fs::file_size(arguments[0]), 3'000'000u);
    EXPECT_EQ(VerifySignature(arguments[0], signing.Ca(), signing.Thumbprint("signer")), SignatureValid);
    const std::string text = ReadWhole(log);
    const size_t verified = text.find("verified, installing after the program has closed");
    const size_t closed = text.find("OnClose() after Wait");
    ASSERT_NE(verified, std::string::npos) << text;
    ASSERT_NE(closed, std::string::npos) << text;
    EXPECT_LT(verified, closed);
    EXPECT_NE(text.find("end of log", closed), std::string::npos) << "closed in order to the log's end";
    EXPECT_EQ(text.find(UpdateInstallPassword), std::string::npos);
    EXPECT_FALSE(commandLines.Seen()) << "the password stood on a command line";
    fs::remove_all(fs::path(arguments[0]).parent_path());
}

} // namespace
