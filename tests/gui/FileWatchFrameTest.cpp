// The watched folder in the real window on the simulated machine: a test editor saves
// the loaded program (in place, and through a temporary file renamed over it), in mode 1
// each save asks once and Yes reloads, in mode 3 it reloads without asking; in spool mode
// three dropped programs run in turn and each is deleted after its run, while a program
// of the same name opened by hand elsewhere stays. And the power button's shut-down.
#include "app/FrameIds.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/OperatorMessage.h"
#include "machine/MachineState.h"
#include "motion/Simulation.h"
#include "runctl/FileWatch.h"
#include "runctl/PrgExecState.h"
#include "runctlgui/TextDisplay.h"

#include "FrameFixture.h"
#include "GateClock.h"
#include "RunAsOrdinaryUser.h"
#include "TempDir.h"
#include "WriterProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace FrameIds;

namespace {

class FileWatchFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        MarkHomed();
        questions_.clear();
        previousQuestionBox_ = SetOperatorQuestionBox(&RecordQuestion);
    }
    void TearDown() override
    {
        SetOperatorQuestionBox(previousQuestionBox_);
        Corvanto2FrameTest::TearDown();
    }
    // The watch started on the folder in the mode, as the application starts it.
    void StartWatch(int mode, const std::filesystem::path& folder)
    {
        TheGeneralConfig.WatchFileMode = mode;
        TheGeneralConfig.WatchFileDir = folder.string() + "/";
        frame->StartFileWatcher();
        ASSERT_NE(frame->GetFileWatch(), nullptr);
        ASSERT_EQ(frame->GetFileWatch()->GetWatchDir(), folder.string());
    }
    // The test editor saves in place: the file truncated and written in two chunks.
    static void SaveInPlace(const std::string& path, const std::string& text)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const size_t half = text.size() / 2;
        ASSERT_EQ(write(fd, text.data(), half), static_cast<ssize_t>(half));
        ASSERT_EQ(write(fd, text.data() + half, text.size() - half), static_cast<ssize_t>(text.size() - half));
        close(fd);
    }
    // ... and through a temporary file beside it, renamed over it.
    static void SaveByRename(const std::string& path, const std::string& text)
    {
        const std::filesystem::path p(path);
        const auto temp = p.parent_path() / ("." + p.filename().string() + ".swp");
        { std::ofstream(temp) << text; }
        std::filesystem::rename(temp, p);
    }
    // Everything the folder reported before now has been handled: a marker file's event
    // came through (the folder keeps the order of its events).
    void Settle(const std::filesystem::path& folder)
    {
        const std::string marker = (folder / ("marker" + std::to_string(++markers_) + ".txt")).string();
        { std::ofstream(marker) << "m"; }
        ASSERT_TRUE(PumpUntil([&] { return LogCount("FileWatch: event 0 " + marker) == 1; }, std::chrono::seconds(30)));
    }
    static std::string Program(int lines)
    {
        std::string text = "%\n";
        for (int i = 1; i <= lines; ++i) text += "G1 X" + std::to_string(i) + " F6000\n";
        return text + "M2\n";
    }
    // The application's idle step loads what the spool has pending until the file at the
    // path is the loaded program.
    bool SpoolLoads(const std::string& path, std::chrono::seconds limit)
    {
        return PumpUntil(
            [&] {
                if (frame->IsDropFilePending()) frame->ProcessDropFile();
                return frame->GetParser().GetFileName() == path;
            },
            limit);
    }
    int LineCount() { return frame->GetCodeList()->GetLineCount(); }
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    bool Idle() { return !Machine().IsBusy() && !frame->GetExecState().IsRunning(); }

    static bool RecordQuestion(const OperatorQuestion& question)
    {
        questions_.push_back(question);
        return true;
    }
    static inline std::vector<OperatorQuestion> questions_;
    TempDir folder_;

private:
    OperatorQuestionBox previousQuestionBox_ = nullptr;
    int markers_ = 0;
};

} // namespace

TEST_F(FileWatchFrameTest, ModeOneAsksOncePerSaveAndReloadsOnYes)
{
    const std::string program = folder_.Write("part.nc", Program(1)).string();
    StartWatch(FileWatch::ModeAskSame, folder_.Path());
    frame->LoadNcFile(program, "");
    ASSERT_EQ(LineCount(), 3);

    SaveInPlace(program, Program(2));
    ASSERT_TRUE(PumpUntil([&] { return LineCount() == 4; }, std::chrono::seconds(30))) << "reloaded on Yes";
    SaveByRename(program, Program(3));
    ASSERT_TRUE(PumpUntil([&] { return LineCount() == 5; }, std::chrono::seconds(30)));
    Settle(folder_.Path());
    ASSERT_EQ(questions_.size(), 2u) << "one question per save";
    EXPECT_EQ(questions_[0].caption, "File change notification");
    EXPECT_EQ(questions_[0].text, "The currently loaded NC-File was changed.\n Do you want to reload it?");
    EXPECT_EQ(frame->GetParser().GetFileName(), program);
    EXPECT_EQ(frame->GetModalDepth(), 0) << "input devices resumed after the question";
    EXPECT_EQ(LineCount(), 5) << "a new file in the folder loads nothing in mode 1";
}

TEST_F(FileWatchFrameTest, ModeThreeReloadsWithoutAsking)
{
    const std::string program = folder_.Write("part.nc", Program(1)).string();
    StartWatch(FileWatch::ModeAlways, folder_.Path());
    frame->LoadNcFile(program, "");
    SaveInPlace(program, Program(2));
    ASSERT_TRUE(PumpUntil([&] { return LineCount() == 4; }, std::chrono::seconds(30)));
    SaveByRename(program, Program(4));
    ASSERT_TRUE(PumpUntil([&] { return LineCount() == 6; }, std::chrono::seconds(30)));
    EXPECT_TRUE(questions_.empty());
}

TEST_F(FileWatchFrameTest, SpoolModeRunsEachDroppedProgramAndDeletesItAfterItsRun)
{
    TempDir spool;
    TempDir elsewhere;
    const std::string mine = elsewhere.Write("b.nc", Program(1)).string();
    StartWatch(FileWatch::ModeSpool, spool.Path());
    // Opened by hand, a program of the same name as a spool file: it moves nothing.
    frame->LoadNcFile(mine, "");
    EXPECT_EQ(frame->GetFileWatch()->GetWatchDir(), spool.Path().string());

    // Dropped as a writer drops them: one written elsewhere and renamed in, two written.
    const auto outside = elsewhere.Write("a.nc.part", Program(2));
    std::filesystem::rename(outside, spool.Path() / "a.nc");
    spool.Write("b.nc", Program(3));
    spool.Write("c.nc", Program(4));
    // The application's idle step loads the pending file once the post-start step ran.
    ASSERT_TRUE(SpoolLoads((spool.Path() / "a.nc").string(), std::chrono::seconds(30)));
    for (const char* name : {"a.nc", "b.nc", "c.nc"}) {
        const std::string path = (spool.Path() / name).string();
        ASSERT_EQ(frame->GetParser().GetFileName(), path);
        EXPECT_TRUE(std::filesystem::exists(path));
        frame->StartButton();
        // Its run completes; the poll deletes it and loads the next one.
        ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(path) && Idle(); }, std::chrono::seconds(30)))
            << name;
    }
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_TRUE(std::filesystem::is_empty(spool.Path()));
    EXPECT_TRUE(std::filesystem::exists(mine)) << "a program opened by hand is never deleted";
    EXPECT_TRUE(questions_.empty());
}

// A CAM's setup sheet sorts first in the spool: loaded, refused as no program, it is set
// aside with one message and the spool goes on. The job after it writes its LOGFILE beside
// itself, a name that sorts before the job; that log is never taken as the next job.
TEST_F(FileWatchFrameTest, TheSpoolSetsAsideWhatHoldsNoProgramAndNeverTakesAJobsOwnLog)
{
    TempDir spool;
    spool.Write("0-setup.html", "<html><body>Setup sheet of a.nc</body></html>\n");
    const std::string a =
        spool.Write("a.nc", "%\nLOGFILE \"a-job.log\"\nPRINT >1;\"part done\"\nG1 X1 F6000\nM2\n").string();
    const std::string b = spool.Write("b.nc", Program(2)).string();
    StartWatch(FileWatch::ModeSpool, spool.Path());
    ASSERT_TRUE(SpoolLoads(a, std::chrono::seconds(30)))
        << frame->GetParser().GetFileName();
    EXPECT_TRUE(messages.empty()) << "no box waits for an answer";
    EXPECT_TRUE(Messages((spool.Path() / "0-setup.html").string()));
    for (const std::string& path : {a, b}) {
        ASSERT_EQ(frame->GetParser().GetFileName(), path);
        frame->StartButton();
        ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(path) && Idle(); }, std::chrono::seconds(30)))
            << path;
    }
    EXPECT_EQ(spool.Read("a-job.log"), "part done\n");
    EXPECT_TRUE(std::filesystem::exists(spool.Path() / "0-setup.html"));
    EXPECT_EQ(frame->GetParser().GetFileName(), b) << "nothing was loaded after the last job";
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(questions_.empty());
}

// What the spool cannot run does not stand in its way: each file it sets aside is told
// once, as a line of the message list, and one notice that is no question names them all;
// no box waits for an answer and the spool goes on by itself. At the next start the same
// files are neither loaded nor told again; one written anew since is tried again.
TEST_F(FileWatchFrameTest, WhatTheSpoolSetsAsideIsToldOnceWithoutABoxNorAgainAtTheNextStart)
{
    TempDir spool;
    const std::vector<std::string> sheets = {"0-setup.html", "1-setup.html", "2-setup.html"};
    for (const std::string& sheet : sheets) spool.Write(sheet, "<html><body>Setup sheet</body></html>\n");
    const std::string b = spool.Write("b.nc", Program(2)).string();
    StartWatch(FileWatch::ModeSpool, spool.Path());
    ASSERT_TRUE(SpoolLoads(b, std::chrono::seconds(30)))
        << frame->GetParser().GetFileName();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    for (const std::string& sheet : sheets) {
        EXPECT_TRUE(Messages((spool.Path() / sheet).string())) << sheet;
        EXPECT_NE(frame->GetSpoolNotice().find(sheet), std::string::npos) << frame->GetSpoolNotice();
        // The load after it keeps the line in the list; the log holds it once.
        EXPECT_EQ(LogCount("The spool file " + (spool.Path() / sheet).string() + " holds no program"), 1) << sheet;
    }
    SaveScreenshot(frame);
    frame->StartButton();
    ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(b) && Idle(); }, std::chrono::seconds(30)));

    // A later start: one sheet was written anew meanwhile, and a new job waits.
    spool.Write("1-setup.html", "<html><body>Setup sheet, second edition</body></html>\n");
    const std::string c = spool.Write("c.nc", Program(3)).string();
    CloseFrame();
    CloseParameterFiles();
    OpenParameterFiles();
    messages.clear();
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    StartWatch(FileWatch::ModeSpool, spool.Path());
    ASSERT_TRUE(SpoolLoads(c, std::chrono::seconds(30)))
        << frame->GetParser().GetFileName();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(LogCount("FileWatch: spooling " + (spool.Path() / "0-setup.html").string()), 1);
    EXPECT_EQ(LogCount("FileWatch: spooling " + (spool.Path() / "1-setup.html").string()), 2);
    EXPECT_FALSE(Messages((spool.Path() / "0-setup.html").string()));
    EXPECT_TRUE(Messages((spool.Path() / "1-setup.html").string()));
    for (const std::string& sheet : sheets) EXPECT_TRUE(std::filesystem::exists(spool.Path() / sheet)) << sheet;
}

// A spooled job's LOGFILE never takes the name of a job: a.nc asks for "b-next.nc", the
// job queued after it, as its log; the name is refused (so a.nc cannot run and is set
// aside) and b-next.nc runs as it was written. A log an earlier start left in the spool,
// with a "%" line, is never taken for a job either.
TEST_F(FileWatchFrameTest, AJobsLogfileNeverTakesTheNameOfAJobInTheSpool)
{
    TempDir spool;
    spool.Write("0-earlier.log", "%\nG1 X5 F6000\nM2\n");
    const std::string aText = "%\nLOGFILE \"b-next.nc\"\nPRINT >1;\"log of a\"\nG1 X1 F6000\nM2\n";
    spool.Write("a.nc", aText);
    const std::string next = spool.Write("b-next.nc", Program(2)).string();
    StartWatch(FileWatch::ModeSpool, spool.Path());
    ASSERT_TRUE(SpoolLoads(next, std::chrono::seconds(30)))
        << frame->GetParser().GetFileName();
    EXPECT_EQ(LineCount(), 4) << "b-next.nc as it was written";
    EXPECT_EQ(spool.Read("b-next.nc"), Program(2));
    frame->StartButton();
    ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(next) && Idle(); }, std::chrono::seconds(30)));
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_EQ(LogCount("FileWatch: spooling " + (spool.Path() / "0-earlier.log").string()), 0);
    EXPECT_EQ(LogCount("FileWatch: next spool file " + (spool.Path() / "0-earlier.log").string()), 0);
    for (const char* kept : {"0-earlier.log", "a.nc"}) EXPECT_TRUE(std::filesystem::exists(spool.Path() / kept)) << kept;
    EXPECT_EQ(frame->GetParser().GetFileName(), next) << "nothing was loaded after the last job";
    EXPECT_EQ(spool.Read("a.nc"), aText) << "a.nc is left as it was";
}

// The window runs as an ordinary user and another user's CAM holds a program in the spool
// that it wrote once: who holds it cannot be told, so the spool waits until the file has
// stood still for the quiet period, and the window's own timer ends the wait.
TEST_F(FileWatchFrameTest, AProgramOfAWriterTheSpoolCannotSeeIsTakenOnceItStoodStill)
{
    if (geteuid() != 0) GTEST_SKIP() << "a file held by another user's writer needs root to make";
    TempDir spool;
    chmod(spool.Path().c_str(), 0777);
    const std::string held = (spool.Path() / "c.nc").string();
    WriterProcess cam(held, Program(2));
    ASSERT_TRUE(cam.IsReady());
    const RunAsOrdinaryUser user;
    StartWatch(FileWatch::ModeSpool, spool.Path());
    EXPECT_FALSE(frame->IsDropFilePending()) << "whether it is done cannot be told yet";
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(SpoolLoads(held, std::chrono::seconds(60)));
    EXPECT_GE(std::chrono::steady_clock::now() - since, FileWatch::QuietPeriod - std::chrono::milliseconds(500));
    EXPECT_EQ(LineCount(), 4);
}

namespace {

class PowerButtonFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        savedShow_ = TheGuiParameters.PowerButtonShow;
        TheGuiParameters.PowerButtonShow = true;
        Corvanto2FrameTest::SetUp();
    }
    void TearDown() override
    {
        gate_.open = true;
        Corvanto2FrameTest::TearDown();
        TheGuiParameters.PowerButtonShow = savedShow_;
    }
    bool Click()
    {
        wxWindow* button = frame->FindWindow(ID_BITMAPBUTTON62);
        if (!button || !button->IsShown()) return false;
        wxCommandEvent click(wxEVT_BUTTON, ID_BITMAPBUTTON62);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return true;
    }
    // Outlives the window, whose machine may still use it.
    GateClock gate_;
    bool savedShow_ = false;
};

} // namespace

TEST_F(PowerButtonFrameTest, OnlyThePowerButtonClosesAndTheWindowGoesOnceTheMacroEnded)
{
    root_.Write("macros/Shutdown.txt", "%\nSimulation\nG4 P100\n#174=#174+1\n");
    MachineState* state = ActiveMachineState.load();
    ASSERT_NE(state, nullptr);
    state->SetVar(174, 0.0);
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) destroyed = true;
        event.Skip();
    });

    // The close box, Alt-F4 and File/Quit all ask the window to close: refused.
    frame->Close(false);
    wxCommandEvent quit(wxEVT_MENU, ID_MENU_QUIT);
    frame->ProcessWindowEvent(quit);
    PumpPending();
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_EQ(frame->GetCloseState(), Corvanto2Frame::CloseOpen);
    EXPECT_EQ(LogCount("OnClose() after Wait"), 0);

    frame->GetSimulation()->SetClock(&gate_);
    ASSERT_TRUE(Click());
    EXPECT_EQ(frame->GetCloseState(), Corvanto2Frame::ClosePowerButton);
    EXPECT_TRUE(ActiveBackEnd.load()->IsBusy()) << "the shut-down macro runs";
    // A second click while it runs does nothing, not even the running message.
    ASSERT_TRUE(Click());
    PumpPending();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(LogCount("UserAction: ShutdownButton"), 2);

    gate_.open = true;
    ASSERT_TRUE(PumpUntil([&] { return destroyed || frame->IsBeingDeleted(); }, std::chrono::seconds(30)));
    EXPECT_EQ(state->GetVar(174), 1.0) << "the macro ran once, to its end";
    EXPECT_EQ(LogCount("OnClose() after Wait"), 1);
    frame = nullptr;
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}
