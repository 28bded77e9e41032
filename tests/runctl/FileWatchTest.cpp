// The watched folder: what each mode does with a save of the loaded program or of its
// drawing and with a new file, the refusals, and the spool cycle on a real folder.
#include "runctl/FileWatch.h"

#include "platform/FolderWatch.h"

#include "NameSwapper.h"
#include "RunAsOrdinaryUser.h"
#include "TempDir.h"
#include "WriterProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Change = FileWatch::Change;
using namespace std::chrono_literals;

// The window's side of the watch, recorded: every question, load, import and message in
// order, one word each ("ask", "load:<name>", ...), with the folder's names relative to
// the test folder.
class FileWatchFixture : public ::testing::Test {
protected:
    FileWatchFixture() : watch_(MakeCallbacks()) {}

    FileWatch::Callbacks MakeCallbacks()
    {
        FileWatch::Callbacks c;
        c.mode = [this] { return mode; };
        c.running = [this] {
            if (running) actions.push_back("running");
            return running;
        };
        c.ask = [this](const std::string& caption, const std::string& text) {
            actions.push_back("ask");
            questions.push_back(caption + "|" + text);
            if (duringQuestion) duringQuestion();
            return answer;
        };
        // As the window's load does: the loaded program is registered with the watch.
        c.load = [this](const std::string& path) {
            actions.push_back("load:" + Rel(path));
            watch_.WatchLoadedFile(path, "");
            watch_.LoadEnded(path, refusal ? refusal(path) : std::string());
        };
        c.import = [this](const std::string& path) { actions.push_back("import:" + Rel(path)); };
        c.watch = [](const std::string& folder) { return std::filesystem::is_directory(folder); };
        c.remove = [this](const HeldFolder& folder, const std::string& name, std::string& reason) {
            if (refuseDelete) {
                reason = "Permission denied";
                return false;
            }
            return folder.RemoveEntry(name);
        };
        c.tell = [this](const std::string& caption, const std::string& text) {
            actions.push_back("tell");
            messages.push_back(caption + "|" + text);
        };
        c.setAside = [this](const std::string& line, const std::string& notice) {
            actions.push_back("aside");
            lines.push_back(line);
            this->notice = notice;
        };
        // What one start keeps, the next one finds.
        c.loadSetAside = [this] { return kept; };
        c.keepSetAside = [this](const std::vector<std::string>& records) { kept = records; };
        c.busy = [this] { return running; };
        c.lookAgainIn = [this](std::chrono::milliseconds delay) { lookAgainIn.push_back(delay); };
        c.beingWritten = [this](const std::string& path) { return beingWritten && beingWritten(path); };
        c.now = [this] { return clock; };
        return c;
    }
    std::string Rel(const std::string& path) const
    {
        return std::filesystem::path(path).lexically_relative(dir_.Path()).string();
    }
    std::string P(const std::string& relative) const { return (dir_.Path() / relative).string(); }
    std::string Write(const std::string& relative) { return dir_.Write(relative, "G0 X1\n").string(); }
    std::string Actions() const
    {
        std::string all;
        for (const std::string& a : actions) all += (all.empty() ? "" : " ") + a;
        return all;
    }
    // The watch started on the test folder, with the program (and drawing) loaded.
    void StartWith(const std::string& program, const std::string& drawing = {})
    {
        watch_.Start(dir_.Path().string() + "/");
        watch_.WatchLoadedFile(P(program), drawing.empty() ? "" : P(drawing));
    }

    int mode = FileWatch::ModeAskSame;
    bool running = false;
    bool answer = true;
    bool refuseDelete = false;
    std::function<void()> duringQuestion;
    std::function<bool(const std::string&)> beingWritten;
    // Why the window could not run a loaded file (empty: it could).
    std::function<std::string(const std::string&)> refusal;
    std::vector<std::string> actions, questions, messages;
    // The lines for the message list and the notice of what the spool set aside, and
    // the records it keeps for the next start.
    std::vector<std::string> lines, kept;
    std::string notice;
    std::vector<std::chrono::milliseconds> lookAgainIn;
    std::chrono::steady_clock::time_point clock;
    TempDir dir_;
    FileWatch watch_;
};

struct EventCase {
    const char* name;
    int mode;
    Change change;
    const char* target; // "program", "drawing" (the program converted from part.dxf) or "new"
    bool running;
    bool answer;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) { return out << c.name; }

class FileWatchEventTest : public FileWatchFixture, public ::testing::WithParamInterface<EventCase> {};

// A file its writer holds open, written in part, until Close.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644))
    {
        if (fd_ >= 0 && write(fd_, "G0 X", 4) != 4) Close();
    }
    ~HeldOpen() { Close(); }
    bool IsOpen() const { return fd_ >= 0; }
    void Close()
    {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace

TEST_P(FileWatchEventTest, ActsAsTheModeSays)
{
    const EventCase& c = GetParam();
    Write("prog.nc");
    Write("part.dxf");
    const std::string target = c.target == std::string("new") ? "new.nc" : c.target == std::string("drawing") ? "part.dxf" : "prog.nc";
    Write(target);
    mode = c.mode;
    StartWith("prog.nc", c.target == std::string("drawing") ? "part.dxf" : "");
    running = c.running;
    answer = c.answer;
    watch_.OnEvent(c.change, P(target));
    EXPECT_EQ(Actions(), c.expected);
    // (A spool's files present at start wait for the idle step: the spool's own tests.)
    if (c.mode != FileWatch::ModeSpool) {
        EXPECT_FALSE(watch_.IsDropFilePending());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileWatchEventTest,
    ::testing::Values(
        // Mode 0 does nothing at all.
        EventCase{"NeverSave", 0, Change::Saved, "program", false, true, ""},
        EventCase{"NeverNewFile", 0, Change::Created, "new", false, true, ""},
        EventCase{"NeverRunningNewFile", 0, Change::Created, "new", true, true, ""},
        // Mode 1: a save of the program or drawing asks; a new file does nothing.
        EventCase{"AskSameSaveReloadsOnYes", 1, Change::Saved, "program", false, true, "ask load:prog.nc"},
        EventCase{"AskSameSaveKeepsOnNo", 1, Change::Saved, "program", false, false, "ask"},
        EventCase{"AskSameRenamedOntoProgramIsASave", 1, Change::RenamedIn, "program", false, true, "ask load:prog.nc"},
        EventCase{"AskSameRecreatedProgramIsASave", 1, Change::Created, "program", false, true, "ask load:prog.nc"},
        EventCase{"AskSameDrawingImportsOnYes", 1, Change::Saved, "drawing", false, true, "ask import:part.dxf"},
        EventCase{"AskSameDrawingRenamedIn", 1, Change::RenamedIn, "drawing", false, false, "ask"},
        EventCase{"AskSameNewFileIgnored", 1, Change::Created, "new", false, true, ""},
        EventCase{"AskSameNewFileRenamedInIgnored", 1, Change::RenamedIn, "new", false, true, ""},
        EventCase{"AskSameRunningSaveRefused", 1, Change::Saved, "program", true, true, "running"},
        EventCase{"AskSameRunningNewFileRefused", 1, Change::Created, "new", true, true, "running"},
        // Mode 2: only new files, asked.
        EventCase{"AskNewSaveIgnored", 2, Change::Saved, "program", false, true, ""},
        EventCase{"AskNewCreatedLoadsOnYes", 2, Change::Created, "new", false, true, "ask load:new.nc"},
        EventCase{"AskNewCreatedKeepsOnNo", 2, Change::Created, "new", false, false, "ask"},
        EventCase{"AskNewRenamedInLoads", 2, Change::RenamedIn, "new", false, true, "ask load:new.nc"},
        EventCase{"AskNewOtherFileRewrittenIgnored", 2, Change::Saved, "new", false, true, ""},
        EventCase{"AskNewProgramRecreatedIgnored", 2, Change::Created, "program", false, true, ""},
        EventCase{"AskNewRunningRefused", 2, Change::Created, "new", true, true, "running"},
        // Mode 3: without asking; a changed drawing does nothing.
        EventCase{"AlwaysSaveReloads", 3, Change::Saved, "program", false, false, "load:prog.nc"},
        EventCase{"AlwaysRenamedOntoProgramReloads", 3, Change::RenamedIn, "program", false, false, "load:prog.nc"},
        EventCase{"AlwaysDrawingDoesNothing", 3, Change::Saved, "drawing", false, true, ""},
        EventCase{"AlwaysDrawingRenamedInDoesNothing", 3, Change::RenamedIn, "drawing", false, true, ""},
        EventCase{"AlwaysCreatedLoads", 3, Change::Created, "new", false, false, "load:new.nc"},
        EventCase{"AlwaysRenamedInLoads", 3, Change::RenamedIn, "new", false, false, "load:new.nc"},
        EventCase{"AlwaysOtherFileRewrittenIgnored", 3, Change::Saved, "new", false, true, ""},
        EventCase{"AlwaysRunningSaveRefused", 3, Change::Saved, "program", true, true, "running"},
        EventCase{"AlwaysRunningNewFileRefused", 3, Change::Created, "new", true, true, "running"},
        // Mode 4: saves do nothing; new files go through the spool (its own tests).
        EventCase{"SpoolSaveIgnored", 4, Change::Saved, "program", false, true, ""},
        EventCase{"SpoolRunningNewFileRefused", 4, Change::Created, "new", true, true, "running"}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(FileWatchFixture, EachSaveActsOnceAndTheQuestionsReadAsTheWindowShowsThem)
{
    Write("prog.nc");
    StartWith("prog.nc");
    for (int save = 0; save < 3; ++save) watch_.OnEvent(Change::Saved, P("prog.nc"));
    EXPECT_EQ(Actions(), "ask load:prog.nc ask load:prog.nc ask load:prog.nc");
    EXPECT_EQ(questions.front(),
              "File change notification|The currently loaded NC-File was changed.\n Do you want to reload it?");

    mode = FileWatch::ModeAskNew;
    answer = false;
    watch_.OnEvent(Change::Created, Write("in.nc"));
    EXPECT_EQ(questions.back(), "New NC-File received|A new file was found:\n" + P("in.nc") + "\nDo you want to load it?");
}

TEST_F(FileWatchFixture, TeachInDropsExactlyOneEventOfAnyKind)
{
    Write("prog.nc");
    mode = FileWatch::ModeAlways;
    StartWith("prog.nc");
    watch_.SetTeachIn(true);
    watch_.OnEvent(Change::Created, Write("other.nc"));
    EXPECT_EQ(Actions(), "") << "the dropped event was not a save of the program";
    watch_.OnEvent(Change::Saved, P("prog.nc"));
    EXPECT_EQ(Actions(), "load:prog.nc");
    watch_.SetTeachIn(true);
    watch_.SetTeachIn(false);
    watch_.OnEvent(Change::Saved, P("prog.nc"));
    EXPECT_EQ(Actions(), "load:prog.nc load:prog.nc") << "switched off again, nothing is dropped";
}

TEST_F(FileWatchFixture, EventsWhileAQuestionStandsAreDroppedNotQueued)
{
    Write("prog.nc");
    StartWith("prog.nc");
    duringQuestion = [this] { watch_.OnEvent(Change::Saved, P("prog.nc")); };
    watch_.OnEvent(Change::Saved, P("prog.nc"));
    EXPECT_EQ(Actions(), "ask load:prog.nc");
    duringQuestion = nullptr;
    watch_.OnEvent(Change::Saved, P("prog.nc"));
    EXPECT_EQ(Actions(), "ask load:prog.nc ask load:prog.nc") << "the guard is lifted after the answer";
}

TEST_F(FileWatchFixture, HiddenAndVanishedNewFilesAreNoNewPrograms)
{
    mode = FileWatch::ModeAlways;
    watch_.Start(dir_.Path().string() + "/");
    // An editor's temporary file, and a file gone before its event was handled.
    watch_.OnEvent(Change::Created, Write(".prog.nc.tmp1"));
    watch_.OnEvent(Change::Created, P("gone.nc"));
    EXPECT_EQ(Actions(), "");
}

TEST(FileWatchFolderTest, TheFolderOfAPathIsTheTextBeforeItsLastSeparator)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"a/b/", "a/b"},      {"a\\b\\", "a\\b"}, {"a/b", "a"},     {"a\\b", "a"}, {"/srv/cnc/in/", "/srv/cnc/in"},
        {"/srv/cnc/in", "/srv/cnc"}, {"C:\\cnc\\in\\", "C:\\cnc\\in"}, {"part.nc", ""}, {"", ""}, {"/x", "/"},
        {"a\\b/c", "a\\b"},   {"a/b\\c", "a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileWatch::FolderOf(c.path), c.folder) << c.path;
}

TEST_F(FileWatchFixture, TheWatchFollowsLoadsOutsideSpoolModeAndStaysOnAMissingFolder)
{
    Write("in/a.nc");
    Write("elsewhere/b.nc");
    watch_.Start(P("in") + "/");
    EXPECT_EQ(watch_.GetWatchDir(), P("in"));
    watch_.SetWatchDir(P("in"), true);
    EXPECT_EQ(watch_.GetWatchDir(), dir_.Path().string()) << "without its separator the folder is the parent";
    watch_.SetWatchDir(P("missing") + "/", true);
    watch_.SetWatchDir("", true);
    EXPECT_EQ(watch_.GetWatchDir(), dir_.Path().string());
    watch_.WatchLoadedFile(P("elsewhere/b.nc"), "");
    EXPECT_EQ(watch_.GetWatchDir(), P("elsewhere"));
    EXPECT_EQ(watch_.GetWatchedFile(), P("elsewhere/b.nc"));
    watch_.WatchLoadedFile(P("elsewhere/b.nc"), P("in/a.nc"));
    EXPECT_EQ(watch_.GetWatchDir(), P("in")) << "a converted program is watched through its drawing";

    mode = FileWatch::ModeSpool;
    watch_.WatchLoadedFile(P("elsewhere/b.nc"), "");
    EXPECT_EQ(watch_.GetWatchDir(), P("in")) << "a program loaded by hand does not move the spool";
}

TEST_F(FileWatchFixture, NothingHappensBeforeTheWatchStarts)
{
    mode = FileWatch::ModeAlways;
    watch_.WatchLoadedFile(Write("prog.nc"), "");
    watch_.OnEvent(Change::Saved, P("prog.nc"));
    watch_.SetWatchDir(dir_.Path().string() + "/", true);
    EXPECT_EQ(Actions(), "");
    EXPECT_TRUE(watch_.GetWatchDir().empty());
}

// --- The spool ---

TEST_F(FileWatchFixture, AnEmptySpoolWaitsThenRunsEachFileAndDeletesItAfterItsRun)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    EXPECT_FALSE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "") << "an empty folder waits";

    for (const char* name : {"c.nc", "a.nc", "b.nc"}) watch_.OnEvent(Change::Created, Write(name));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:a.nc");
    // Each completed run deletes its file and gives the next one, which the poll loads.
    std::string next;
    for (const char* expected : {"b.nc", "c.nc"}) {
        ASSERT_TRUE(watch_.TakeNextDropFile(next));
        EXPECT_EQ(Rel(next), expected);
        watch_.WatchLoadedFile(next, "");
    }
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    EXPECT_FALSE(watch_.IsDropFilePending());
}

TEST_F(FileWatchFixture, ASecondFileArrivingBeforeTheFirstRanDoesNotReloadIt)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    watch_.OnEvent(Change::Created, Write("a.nc"));
    watch_.ProcessDropFile();
    watch_.OnEvent(Change::RenamedIn, Write("b.nc"));
    EXPECT_FALSE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:a.nc");
    std::string next;
    ASSERT_TRUE(watch_.TakeNextDropFile(next));
    EXPECT_EQ(Rel(next), "b.nc");
    EXPECT_FALSE(std::filesystem::exists(P("a.nc")));
}

TEST_F(FileWatchFixture, FilesPresentAtStartWaitForTheIdleStep)
{
    Write("a.nc");
    Write(".hidden.nc");
    std::filesystem::create_directory(P("sub.nc"));
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    EXPECT_TRUE(watch_.IsDropFilePending());
    EXPECT_EQ(Actions(), "") << "nothing is loaded before the idle step";
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:a.nc") << "hidden files and folders are no spool files";
}

TEST_F(FileWatchFixture, APendingFileThatWentIsSkipped)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    watch_.OnEvent(Change::Created, Write("a.nc"));
    std::filesystem::remove(P("a.nc"));
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "");
}

TEST_F(FileWatchFixture, AProgramLoadedByHandIsNeverDeleted)
{
    const std::string mine = Write("hand/a.nc");
    mode = FileWatch::ModeSpool;
    watch_.Start(P("spool") + "/"); // missing yet: no watch
    std::filesystem::create_directory(P("spool"));
    watch_.SetWatchDir(P("spool") + "/", true);
    watch_.OnEvent(Change::Created, Write("spool/a.nc"));
    watch_.ProcessDropFile();
    ASSERT_EQ(Actions(), "load:spool/a.nc");
    // The operator opens a program of the same name from another folder and runs it.
    watch_.WatchLoadedFile(mine, "");
    std::string next;
    ASSERT_TRUE(watch_.TakeNextDropFile(next));
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(P("spool/a.nc"))) << "the spool file did not run";
    EXPECT_EQ(Rel(next), "spool/a.nc");
    watch_.WatchLoadedFile(next, "");
    ASSERT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_FALSE(std::filesystem::exists(P("spool/a.nc")));
    EXPECT_TRUE(std::filesystem::exists(mine));
    // With the spool empty, a run of the hand-loaded program deletes nothing.
    watch_.WatchLoadedFile(mine, "");
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_TRUE(std::filesystem::exists(mine));
}

TEST_F(FileWatchFixture, AnUndeletableSpoolFileStopsTheSpoolWithAMessageNamingIt)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    watch_.OnEvent(Change::Created, Write("a.nc"));
    Write("b.nc");
    watch_.ProcessDropFile();
    refuseDelete = true;
    std::string next;
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_TRUE(watch_.IsSpoolStopped());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(P("a.nc")), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Permission denied"), std::string::npos) << messages[0];
    // Stopped: neither a new file nor another completed run takes a file.
    watch_.OnEvent(Change::Created, Write("c.nc"));
    EXPECT_FALSE(watch_.IsDropFilePending());
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_EQ(Actions(), "load:a.nc tell");
    // Set from the settings again, it starts with the folder's first file.
    refuseDelete = false;
    watch_.SetWatchDir(dir_.Path().string() + "/", true);
    EXPECT_FALSE(watch_.IsSpoolStopped());
    EXPECT_TRUE(watch_.IsDropFilePending());
}

// The spool deletes the job it ran in the folder it began with. Another user who may
// rename in the folder above the spool swaps the spool for a link to the data folder,
// over and over, while the run of a job named "Users.txt" ends: the operator's users file
// stays. A folder that is no longer the spool's stops the spool with a message.
TEST_F(FileWatchFixture, TheSpoolDeletesTheJobItRanInItsOwnFolderWhateverTakesTheFoldersName)
{
    const TempDir data;
    const std::string users = "User_00=kept\r\n";
    data.Write("Users.txt", users);
    std::filesystem::create_directory(P("spool"));
    std::filesystem::create_symlink(data.Path(), P("link"));
    NameSwapper other(P("spool"), P("link"));
    mode = FileWatch::ModeSpool;
    int runs = 0;
    int deleted = 0;
    for (; runs < 300 && deleted == 0; ++runs) {
        // A start of the program with the job in the spool; it is loaded and runs.
        Write("spool/Users.txt");
        std::unique_ptr<FileWatch> spool;
        FileWatch::Callbacks c = MakeCallbacks();
        c.load = [&spool](const std::string& path) {
            spool->WatchLoadedFile(path, "");
            spool->LoadEnded(path, "");
        };
        spool = std::make_unique<FileWatch>(std::move(c));
        spool->Start(P("spool") + "/");
        ASSERT_TRUE(spool->IsDropFilePending()) << "run " << runs;
        spool->ProcessDropFile();
        ASSERT_EQ(spool->GetWatchedFile(), P("spool/Users.txt"));
        other.Start();
        std::string next;
        spool->TakeNextDropFile(next);
        other.Stop();
        if (data.Read("Users.txt") != users) {
            ++deleted;
            data.Write("Users.txt", users);
        }
        std::filesystem::remove(P("spool/Users.txt"));
    }
    EXPECT_GT(other.Swaps(), 0);
    EXPECT_EQ(deleted, 0) << "the data folder's users file went in run " << runs;

    // The spool folder swapped for the link at the end of a run: its own job goes, the
    // spool stops, and the message names the folder.
    messages.clear();
    Write("spool/b.nc");
    watch_.Start(P("spool") + "/");
    watch_.ProcessDropFile();
    ASSERT_EQ(actions.back(), "load:spool/b.nc");
    std::filesystem::rename(P("spool"), P("moved"));
    std::filesystem::rename(P("link"), P("spool"));
    data.Write("c.nc", "G0 X1\n");
    std::string next;
    EXPECT_FALSE(watch_.TakeNextDropFile(next)) << next;
    EXPECT_TRUE(watch_.IsSpoolStopped());
    EXPECT_FALSE(std::filesystem::exists(P("moved/b.nc")));
    for (const char* kept : {"Users.txt", "c.nc"}) EXPECT_TRUE(std::filesystem::exists(data.Path() / kept)) << kept;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(P("spool")), std::string::npos) << messages[0];
}

TEST_F(FileWatchFixture, OutsideSpoolModeARunDeletesNothing)
{
    mode = FileWatch::ModeAlways;
    watch_.Start(dir_.Path().string() + "/");
    watch_.OnEvent(Change::Created, Write("a.nc"));
    std::string next;
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_TRUE(std::filesystem::exists(P("a.nc")));
}

TEST_F(FileWatchFixture, TheSpoolPassesOverAFileStillBeingWrittenUntilItsWriterLetsGo)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    // "a.nc" comes first and is still being written when "b.nc" is complete.
    HeldOpen a(P("a.nc"));
    ASSERT_TRUE(a.IsOpen());
    watch_.OnEvent(Change::Created, Write("b.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:b.nc");
    // Its writer done, "a.nc" follows the run of "b.nc".
    a.Close();
    watch_.OnEvent(Change::Created, P("a.nc"));
    std::string next;
    ASSERT_TRUE(watch_.TakeNextDropFile(next));
    EXPECT_EQ(Rel(next), "a.nc");
    EXPECT_FALSE(std::filesystem::exists(P("b.nc")));
    EXPECT_TRUE(std::filesystem::exists(P("a.nc")));
}

TEST_F(FileWatchFixture, AtStartAFileStillBeingWrittenWaitsForItsWriter)
{
    HeldOpen a(P("a.nc"));
    ASSERT_TRUE(a.IsOpen());
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    EXPECT_FALSE(watch_.IsDropFilePending()) << "its writer still holds it";
    // Held open since before the watch began, its close is all the watch sees of it.
    a.Close();
    watch_.OnEvent(Change::Closed, P("a.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:a.nc");
    // Outside the spool such a close is nothing.
    mode = FileWatch::ModeAlways;
    watch_.OnEvent(Change::Closed, P("a.nc"));
    EXPECT_EQ(Actions(), "load:a.nc");
}

TEST_F(FileWatchFixture, AFileRenamedIntoTheSpoolIsTakenWhoeverHoldsItOpen)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    HeldOpen temp(P(".c.nc.part"));
    ASSERT_TRUE(temp.IsOpen());
    std::filesystem::rename(P(".c.nc.part"), P("c.nc"));
    watch_.OnEvent(Change::RenamedIn, P("c.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:c.nc");
}

TEST_F(FileWatchFixture, ASpoolFileChangedAfterItWasLoadedIsNotDeleted)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    watch_.OnEvent(Change::Created, Write("a.nc"));
    watch_.ProcessDropFile();
    ASSERT_EQ(Actions(), "load:a.nc");
    // A new version written while the old one ran.
    dir_.Write("a.nc", "G0 X2\nG0 Y2\n");
    std::string next;
    ASSERT_TRUE(watch_.TakeNextDropFile(next));
    EXPECT_EQ(Rel(next), "a.nc");
    EXPECT_TRUE(std::filesystem::exists(P("a.nc")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(P("a.nc")), std::string::npos) << messages[0];
    // Loaded again and run unchanged, it goes.
    watch_.WatchLoadedFile(next, "");
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_FALSE(std::filesystem::exists(P("a.nc")));

    // Held open for writing as its run ends: being changed, it stays as well.
    watch_.OnEvent(Change::Created, Write("b.nc"));
    watch_.ProcessDropFile();
    {
        std::ofstream append(P("b.nc"), std::ios::app);
        EXPECT_FALSE(watch_.TakeNextDropFile(next)) << "nor is it taken while written";
    }
    EXPECT_TRUE(std::filesystem::exists(P("b.nc")));
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(FileWatchFixture, AWriterTheSpoolCannotSeeIsWaitedForUntilItsCloseOrUntilTheFileStandsStill)
{
    if (geteuid() != 0) GTEST_SKIP() << "a file held by another user's writer needs root to make";
    // A folder both may write, as a spool shared with a CAM of another user is.
    chmod(dir_.Path().c_str(), 0777);
    mode = FileWatch::ModeSpool;
    // Another user's CAM is still writing "a.nc"; "b.nc" it finished before the watch began.
    WriterProcess a(P("a.nc"));
    ASSERT_TRUE(a.IsReady());
    Write("b.nc");
    // The program runs as an ordinary user: it can neither lease those files nor see their
    // writer.
    RunAsOrdinaryUser user;
    watch_.Start(dir_.Path().string() + "/");
    EXPECT_FALSE(watch_.IsDropFilePending()) << "whether they are done cannot be told yet";
    ASSERT_EQ(lookAgainIn.size(), 1u);
    EXPECT_EQ(lookAgainIn.back(), FileWatch::QuietPeriod);

    // "b.nc" stands still for the quiet period; "a.nc" grows meanwhile.
    clock += 3s;
    ASSERT_TRUE(a.Write());
    watch_.LookAgain();
    clock += 3s;
    watch_.LookAgain();
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:b.nc");
    // After its run "a.nc" has stood still for four seconds only: the spool waits on.
    clock += 1s;
    lookAgainIn.clear();
    std::string next;
    EXPECT_FALSE(watch_.TakeNextDropFile(next));
    EXPECT_FALSE(std::filesystem::exists(P("b.nc")));
    ASSERT_EQ(lookAgainIn.size(), 1u);
    EXPECT_EQ(lookAgainIn.back(), 1s);
    // Its writer lets go: the close the watch reports takes it at once.
    ASSERT_TRUE(a.Close());
    watch_.OnEvent(Change::Closed, P("a.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:b.nc load:a.nc");
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileWatchFixture, AFileWhoseWritingTheWatchSawBeginWaitsForItsCloseHoweverLongItsWriterPauses)
{
    if (geteuid() != 0) GTEST_SKIP() << "a file held by another user's writer needs root to make";
    chmod(dir_.Path().c_str(), 0777);
    mode = FileWatch::ModeSpool;
    // The window's folder watch; its events as the window's thread takes them.
    std::mutex lock;
    std::vector<FolderWatch::Event> events;
    FolderWatch folder([&](std::vector<FolderWatch::Event>&& batch) {
        std::lock_guard guard(lock);
        events.insert(events.end(), batch.begin(), batch.end());
    });
    ASSERT_TRUE(folder.Watch(dir_.Path().string()));
    beingWritten = [&folder](const std::string& path) { return folder.IsBeingWritten(path); };
    watch_.Start(dir_.Path().string() + "/");
    const auto waitFor = [](const std::function<bool()>& state) {
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (state()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };

    // Another user's CAM begins "a.nc" once the watch looks on, writes two lines and pauses.
    WriterProcess a(P("a.nc"));
    ASSERT_TRUE(a.IsReady());
    ASSERT_TRUE(a.Write());
    ASSERT_TRUE(waitFor([&] { return folder.IsBeingWritten(P("a.nc")); }));
    {
        // The program runs as an ordinary user: it can neither lease the file nor see
        // its writer.
        RunAsOrdinaryUser user;
        watch_.LookAgain();
        clock += FileWatch::QuietPeriod + 1s;
        watch_.LookAgain();
        clock += FileWatch::QuietPeriod * 4;
        watch_.LookAgain();
        EXPECT_FALSE(watch_.IsDropFilePending()) << "half a program, its writer only paused";
        EXPECT_EQ(Actions(), "");
    }
    // The writer ends the program and closes it: that close takes it.
    ASSERT_TRUE(a.Write());
    ASSERT_TRUE(a.Close());
    const auto closed = [&] {
        std::lock_guard guard(lock);
        return std::any_of(events.begin(), events.end(), [&](const FolderWatch::Event& e) {
            return e.change == FolderWatch::Change::Created && e.path == P("a.nc");
        });
    };
    ASSERT_TRUE(waitFor(closed));
    RunAsOrdinaryUser user;
    watch_.OnEvent(Change::Created, P("a.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:a.nc");
    EXPECT_EQ(dir_.Read("a.nc"), "G0 X1\nG0 X1\nG0 X");
}

TEST_F(FileWatchFixture, TheSpoolTakesEveryFileButTemporaryOnesAndAFileRenamedAwayIsNoChange)
{
    mode = FileWatch::ModeSpool;
    watch_.Start(dir_.Path().string() + "/");
    // A CAM writes its temporary file, closes it and renames it to the program; an
    // editor's copies lie beside it.
    for (const char* temporary : {"job.nc.tmp", "job.nc~", ".job.nc.swp", "JOB.TMP", "job.nc.part", "job.nc.CRDOWNLOAD",
                                  "#job.nc#"})
        watch_.OnEvent(Change::Created, Write(temporary));
    EXPECT_FALSE(watch_.IsDropFilePending()) << "no program yet";
    std::filesystem::rename(P("job.nc.tmp"), P("job.nc"));
    watch_.OnEvent(Change::RenamedIn, P("job.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:job.nc");

    // Whatever type a CAM posts, in any case; no temporary name, and no log (a job's, of
    // this start or an earlier one), whose name alone says what it is.
    for (const char* name : {"a.DIN", "b.iso", "c.Nc", "d.ngc", "e.GCODE", "f.tap", "g.ncx", "h.nc~", "nc", "i.txt",
                             "j.log", "K.LOG", "l.logs", "m.log.nc", "log", ".log"})
        Write(name);
    EXPECT_EQ(FileWatch::ListSpoolFiles(HeldFolder(dir_.Path().string())),
              (std::vector<std::string>{"a.DIN", "b.iso", "c.Nc", "d.ngc", "e.GCODE", "f.tap", "g.ncx", "i.txt", "job.nc",
                                        "l.logs", "log", "m.log.nc", "nc"}));

    // The CAM archives the job while it runs: gone, it is neither kept nor told as changed.
    std::filesystem::create_directory(P("done"));
    std::filesystem::rename(P("job.nc"), P("done/job.nc"));
    std::string next;
    ASSERT_TRUE(watch_.TakeNextDropFile(next));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Rel(next), "a.DIN");
    EXPECT_TRUE(std::filesystem::exists(P("done/job.nc")));
}

// What the spool cannot run does not stop it: a CAM's setup sheet that sorts first, a
// drawing, a file its preview refuses, each is set aside with one message and the spool
// goes on; a file set aside is taken again once it is written anew or the watch is set
// from the settings. A job's own log in the spool folder is never taken.
TEST_F(FileWatchFixture, WhatHoldsNoProgramIsSetAsideOnceAndTheSpoolGoesOn)
{
    mode = FileWatch::ModeSpool;
    refusal = [this](const std::string& path) {
        const std::string name = Rel(path);
        return name == "0-setup.html" || name == "a.dxf" ? std::string("no program") : std::string();
    };
    dir_.Write("0-setup.html", "<html>");
    dir_.Write("a.dxf", "0\nSECTION\n");
    Write("b.nc");
    Write("c.nc");
    watch_.Start(dir_.Path().string() + "/");
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    // Each refusal leaves the next file waiting for the idle step.
    for (int step = 0; step < 2 && watch_.IsDropFilePending(); ++step) watch_.ProcessDropFile();
    EXPECT_EQ(Actions(), "load:0-setup.html aside load:a.dxf aside load:b.nc");
    EXPECT_TRUE(messages.empty()) << "no box waits for an answer";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(P("0-setup.html")), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no program"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(P("a.dxf")), std::string::npos) << lines[1];
    // One notice names them all.
    EXPECT_NE(notice.find("\n0-setup.html\na.dxf"), std::string::npos) << notice;

    // b.nc ran; its job wrote its log beside it, which is no job.
    dir_.Write("b.log", "%\nG0 X1\n");
    watch_.OnEvent(Change::Created, P("b.log"));
    std::string next;
    ASSERT_TRUE(watch_.TakeNextDropFile(next));
    EXPECT_EQ(Rel(next), "c.nc");
    watch_.WatchLoadedFile(next, "");
    EXPECT_FALSE(watch_.TakeNextDropFile(next)) << Rel(next);
    EXPECT_EQ(lines.size(), 2u) << "told once each";
    for (const char* file : {"0-setup.html", "a.dxf", "b.log"}) EXPECT_TRUE(std::filesystem::exists(P(file))) << file;

    // A later start neither loads nor tells them again: only the job that came meanwhile.
    {
        actions.clear();
        Write("e.nc");
        FileWatch::Callbacks c = MakeCallbacks();
        c.load = [this](const std::string& path) { actions.push_back("load:" + Rel(path)); };
        FileWatch later(std::move(c));
        later.Start(dir_.Path().string() + "/");
        later.ProcessDropFile();
        EXPECT_EQ(Actions(), "load:e.nc");
        EXPECT_EQ(lines.size(), 2u);
        std::filesystem::remove(P("e.nc"));
    }
    EXPECT_EQ(kept.size(), 2u);

    // The drawing converted again is a program now: taken at its close.
    refusal = nullptr;
    watch_.OnEvent(Change::Saved, Write("a.dxf"));
    EXPECT_FALSE(watch_.IsDropFilePending()) << "a file rewritten in place is no new file";
    watch_.OnEvent(Change::Created, Write("d.nc"));
    ASSERT_TRUE(watch_.IsDropFilePending());
    watch_.ProcessDropFile();
    EXPECT_EQ(actions.back(), "load:a.dxf");
    // From the settings again, the setup sheet is tried again.
    watch_.SetWatchDir(dir_.Path().string() + "/", true);
    watch_.ProcessDropFile();
    EXPECT_EQ(actions.back(), "load:0-setup.html");
}

// A writer that opened its file before the program started and pauses far longer than the
// quiet period: where the program can see that a process holds the file open for writing
// (its own user's writer, or any writer when it runs as root), it waits for the close.
TEST_F(FileWatchFixture, AWriterSeenHoldingItsFileIsWaitedForHoweverLongItPausesSinceBeforeTheWatch)
{
    mode = FileWatch::ModeSpool;
    chmod(dir_.Path().c_str(), 0777);
    const bool root = geteuid() == 0;
    for (const bool otherUser : {false, true}) {
        if (otherUser && !root) continue;
        SCOPED_TRACE(otherUser ? "another user's writer" : "the program's own user's writer");
        actions.clear();
        WriterProcess cam(P("a.nc"), "%\nG0 X", otherUser ? RunAsOrdinaryUser::Nobody : geteuid());
        ASSERT_TRUE(cam.IsReady());
        ASSERT_TRUE(cam.Write());
        if (watch_.IsStarted()) watch_.SetWatchDir(dir_.Path().string() + "/", true);
        else watch_.Start(dir_.Path().string() + "/");
        for (int look = 0; look < 4; ++look) {
            clock += FileWatch::QuietPeriod * 3;
            watch_.LookAgain();
        }
        EXPECT_FALSE(watch_.IsDropFilePending()) << "half a program, its writer only paused";
        ASSERT_TRUE(cam.Write());
        ASSERT_TRUE(cam.Close());
        watch_.OnEvent(Change::Closed, P("a.nc"));
        ASSERT_TRUE(watch_.IsDropFilePending());
        watch_.ProcessDropFile();
        EXPECT_EQ(Actions(), "load:a.nc");
        EXPECT_EQ(dir_.Read("a.nc"), "%\nG0 X1\nG0 X1\nG0 X");
        std::filesystem::remove(P("a.nc"));
        std::string next;
        EXPECT_FALSE(watch_.TakeNextDropFile(next));
    }
}
