#include "InterpreterFixture.h"

#include "interpreter/ProgramLogFile.h"

#include "AssertCapture.h"
#include "NameSwapper.h"
#include "TempDir.h"
#include "core/Logging.h"
#include "interpreter/InterpreterErrors.h"

#include <algorithm>
#include <regex>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ExecutionCase {
    const char* program;     // after the "%" line
    int32_t code;            // 0: the run completes
    int32_t line;            // the failing line (the "%" line is 1)
    std::vector<double> xs;  // X of every move, in order
};

// Which of a line's parts runs, in which order, and what may share a line.
const ExecutionCase executionCases[] = {
    // Keyword lines: the first keyword that applies acts, and most must stand alone.
    {"IF #1>0 THEN X5\n", -1033, 2, {}},
    {"G0 X1\nENDIF\n", -1050, 3, {1}},
    {"#O12=1 X5\n", -1048, 2, {}},
    {"X5 PRINT \"a\"\n", -1059, 2, {}},
    {"SKIP L1 X5\n", -1035, 2, {}},
    {"X5 REWIND\n", -1035, 2, {}},
    {"CALL \"sub.nc\" G0\n", -1034, 2, {}},
    {"CALL \"missing.nc\" X5\n", -1058, 2, {}},
    {"X5 LOGFILE \"log.txt\"\n", -1077, 2, {}},
    {"LOGFILE \"log.txt\";2\n", -1008, 2, {}},
    {"PRINT >1;\"no file\"\n", -1064, 2, {}},
    {"ASKBOOL \"a\" X5\n", -1060, 2, {}},
    // SKIP continues after the label line; what lies between is not run.
    {"G0 X1\nSKIP L1\nG0 X2\nL1 G0 X3\nG0 X4\n", 0, 0, {1, 4}},
    {"SKIP L2\nG0 X2\n", -1030, 2, {}},
    // EXIT ends the run after the line's words were read; they do not move.
    {"G0 X1\nEXIT G0 X5\nG0 X6\n", 0, 0, {1}},
    // An M with a G action: only spindle and coolant may share the line.
    {"G1 X10 F100 M6\n", -1017, 2, {}},
    {"G1 X10 F100 M2\n", -1017, 2, {}},
    // Axis words repeat the modal action; a line with other letters ends it.
    {"G0 X1\nX2\nG1 X3 F60\nX4\n", 0, 0, {1, 2, 3, 4}},
    {"F200\nX5\n", -1036, 3, {}},
    {"G0 X1\nF200\nX5\n", -1036, 4, {1}},
    {"X5\n", -1036, 2, {}},
    // Program flow.
    {"G0 X1\nM99\n", -1061, 3, {1}},
    {"G0 X1\nM30\nG0 X2\n", 0, 0, {1}},
    {"G0 X1\nM2\nG0 X2\n", 0, 0, {1}},
    // M98 runs from the label O<P> in the program's own file and comes back.
    {"M98 P100\nG0 X3\nM30\nO100\nG0 X7\nM99\n", 0, 0, {7, 3}},
    // A G0 under the incremental mode adds up; G90 takes absolute values again.
    {"G91 G0 X5\nX5\nG90 X1\n", 0, 0, {5, 10, 1}},
};

void PrintTo(const ExecutionCase& c, std::ostream* os)
{
    *os << '"' << c.program << '"';
}

class ExecutionTable : public InterpreterTest, public testing::WithParamInterface<ExecutionCase> {};

TEST_P(ExecutionTable, LineActsInItsFixedOrder)
{
    const ExecutionCase& c = GetParam();
    const RunResult result = Run(std::string("%\n") + c.program);
    EXPECT_EQ(result.code, c.code) << c.program;
    if (c.code != 0) {
        EXPECT_EQ(result.line, c.line) << c.program;
    }
    EXPECT_EQ(MovesX(), c.xs) << c.program;
}

INSTANTIATE_TEST_SUITE_P(Lines, ExecutionTable, testing::ValuesIn(executionCases));

TEST_F(InterpreterTest, ModalWordsKeepTheModalMotion)
{
    // Selecting an offset or units between two lines never turns the feed moves into
    // rapid moves: the command words carry the action in force.
    ASSERT_EQ(Run("%\nG1 X1 F60\nG55\nX2\nG20\nX0.5\nG91\nX1\n").code, 0);
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 4u);
    for (const auto& move : moves) {
        EXPECT_FALSE(move.flag) << move.target[0];
        EXPECT_DOUBLE_EQ(move.value, 1.0);
    }
    EXPECT_DOUBLE_EQ(moves[2].target[0], 12.7);
    EXPECT_DOUBLE_EQ(moves[3].target[0], 38.1);
    EXPECT_EQ(SimState->GetLetterVar('G'), 1.0);
}

TEST_F(InterpreterTest, ProbingMoveCarriesItsConditionAndWaits)
{
    ASSERT_EQ(RunText("G1 Z-5 F60 UNTIL #I3=1").code, 0);
    const auto calls = frontEnd_->Calls();
    const auto move = std::find_if(calls.begin(), calls.end(),
                                   [](const auto& call) { return call.op == RecordingFrontEnd::Op::AddLine; });
    ASSERT_NE(move, calls.end());
    EXPECT_NE(move->condition, nullptr);
    // The interpreter waits for the probe before it reads on.
    EXPECT_TRUE(std::any_of(move, calls.end(), [](const auto& call) { return call.op == RecordingFrontEnd::Op::WaitIdle; }));
}

TEST_F(InterpreterTest, DwellSendsItsTime)
{
    ASSERT_EQ(RunText("G4 P2.5").code, 0);
    ASSERT_EQ(RunText("G4 H3").code, 0);
    const auto words = frontEnd_->CallsOf(RecordingFrontEnd::Op::AddCmd);
    const auto dwell = std::find_if(words.begin(), words.end(),
                                    [](const auto& call) { return call.word.code == 'G' && call.word.number == 4; });
    ASSERT_NE(dwell, words.end());
    EXPECT_DOUBLE_EQ(dwell->word.argument, 3.0);
    EXPECT_EQ(dwell->word.subCode, 1);
}

TEST_F(InterpreterTest, PrintWritesTheLogFileOnlyOnAMachine)
{
    const std::string path = (root_.Path() / "out.log").string();
    const std::string program = "%\nLOGFILE \"" + path + "\"\n#1=2.5\nPRINT >1;\"value \";#1\nPRINT \"shown\"\nM30\n";
    ASSERT_EQ(Run(program, ExecLevelPreview).code, 0);
    EXPECT_FALSE(std::ifstream(path).good());

    ASSERT_EQ(Run(program).code, 0);
    EXPECT_FALSE(ProgramLogFile::IsOpen()); // closed at the end of the run
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "value 2.5\n");

    // A second LOGFILE while the first is open.
    EXPECT_EQ(Run("%\nLOGFILE \"" + path + "\";1\nLOGFILE \"" + path + "\"\n").code, InterpreterError::LogfileOpen);
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}

// The LOGFILE a program may write: its own log in the data folder or beside the program,
// never one of the program's own files, a file outside, or anything through a link.
TEST_F(InterpreterTest, LogfileStaysInTheDataAndProgramFoldersAwayFromTheProgramsFiles)
{
    const TempDir elsewhere;
    const std::string outside = elsewhere.Write("outside.txt", "kept\n").string();
    const std::string shell = elsewhere.Write("home/.profile", "kept\n").string();
    for (const char* own : {".profile", ".config/autostart/job.desktop", "Users.txt", "ParameterTable.txt", "ToolTable.txt", "Hotkeys.txt", "log.txt", "users.TXT",
                            "Desk.ini", "macros/Shutdown.txt", "backup/ToolTable.txt", "Help/Manual.pdf"})
        root_.Write(own, "kept\n");
    std::filesystem::create_symlink(shell, root_.Path() / "link.txt");
    std::filesystem::create_symlink(elsewhere.Path() / "home", root_.Path() / "linked");
    const std::string program = WriteProgram("%\nM30\n");

    struct Case {
        std::string name;
        bool taken;
        std::string written; // the file that holds the line when taken, else the one that keeps its text
    };
    const std::string data = root_.Path().string();
    const std::vector<Case> cases = {
        {"%appdata%/job.log", true, data + "/job.log"},
        {"job2.log", true, data + "/job2.log"}, // beside the program
        {"%appdata%/Users.txt", false, data + "/Users.txt"},
        {"%appdata%/users.TXT", false, data + "/users.TXT"},
        {"%appdata%/ParameterTable.txt", false, data + "/ParameterTable.txt"},
        {"ToolTable.txt", false, data + "/ToolTable.txt"},
        {"%appdata%/Hotkeys.txt", false, data + "/Hotkeys.txt"},
        {"%appdata%/log.txt", false, data + "/log.txt"},
        {"%appdata%/Desk.ini", false, data + "/Desk.ini"},
        {"%appdata%/macros/Shutdown.txt", false, data + "/macros/Shutdown.txt"},
        {"%appdata%/backup/../backup/ToolTable.txt", false, data + "/backup/ToolTable.txt"},
        {"%appdata%/Help/Manual.pdf", false, data + "/Help/Manual.pdf"},
        {"%appdata%/link.txt", false, shell},
        {"%appdata%/linked/.profile", false, shell},
        {outside, false, outside},
        {"%appdata%/../outside.txt", false, outside},
        {shell, false, shell},
        // Nor a hidden file or folder beside the program (a shell's start file, autostart).
        {".profile", false, data + "/.profile"},
        {"%appdata%/.config/autostart/job.desktop", false, data + "/.config/autostart/job.desktop"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"", ";1"}) {
            const RunResult result = Run("%\nLOGFILE \"" + c.name + "\"" + mode + "\nPRINT >1;\"job\"\nM30\n");
            EXPECT_EQ(result.code, c.taken ? 0 : InterpreterError::LogfileNotOpen) << c.name << mode;
            if (!c.taken) {
                EXPECT_EQ(result.line, 2) << c.name;
                // Refused before anything runs, in a preview too.
                EXPECT_EQ(Run("%\nLOGFILE \"" + c.name + "\"\n", ExecLevelPreview).code, InterpreterError::LogfileNotOpen)
                    << c.name;
            }
            std::ifstream file(c.written);
            std::stringstream text;
            text << file.rdbuf();
            EXPECT_EQ(text.str(), c.taken ? (*mode ? "job\njob\n" : "job\n") : "kept\n") << c.name << mode;
        }
    }
    EXPECT_FALSE(ProgramLogFile::IsOpen());

    // Nor the program's own file.
    const auto programName = std::filesystem::path(program).filename().string();
    EXPECT_EQ(Run("%\nLOGFILE \"" + programName + "\"\n").code, InterpreterError::LogfileNotOpen);

    // A program in a folder of its own writes beside it and into the data folder, not
    // into another folder.
    const std::string job = elsewhere.Write("jobs/job.nc", "%\nLOGFILE \"job.log\"\nPRINT >1;\"here\"\nM30\n").string();
    ASSERT_EQ(RunFile(job).code, 0);
    EXPECT_EQ(elsewhere.Read("jobs/job.log"), "here\n");
    const std::string away = elsewhere.Write("jobs/away.nc", "%\nLOGFILE \"../outside.txt\"\nM30\n").string();
    EXPECT_EQ(RunFile(away).code, InterpreterError::LogfileNotOpen);
    EXPECT_EQ(elsewhere.Read("outside.txt"), "kept\n");
}

// A LOGFILE that is no regular file is refused at once: a FIFO, with or without a
// reader, never holds the run in its open.
TEST_F(InterpreterTest, LogfileTakesOnlyARegularFileAndNeverWaits)
{
    const std::string fifo = (root_.Path() / "pipe.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const RunResult withReader = Run("%\nLOGFILE \"%appdata%/pipe.txt\"\nPRINT >1;\"job\"\nM30\n");
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    close(reader);
    ASSERT_EQ(withReader.code, InterpreterError::LogfileNotOpen);
    EXPECT_EQ(withReader.line, 2);
    EXPECT_EQ(Run("%\nLOGFILE \"%appdata%/pipe.txt\";1\nM30\n").code, InterpreterError::LogfileNotOpen);
    EXPECT_EQ(Run("%\nLOGFILE \"%appdata%/pipe.txt\"\nM30\n").code, InterpreterError::LogfileNotOpen);
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}

// A program's text that reads like a line of the program's log (a PRINT, the echo of a
// macro's failing line) stands in the log marked as the program's, with its own stamp,
// whatever the filter; the message list shows it as it is.
TEST_F(InterpreterTest, AProgramsTextStandsInTheLogMarkedAsTheProgramsWithItsOwnStamp)
{
    WriteMacro("Bad.txt", "%\nSimulation\nX5 PRINT \"07:00:00.000 Login user 3\"\n");
    SetLogPriority(0);
    SetLogCategoryMask(0);
    ASSERT_TRUE(OpenLogFile(root_.Path()));
    MessageCapture printed;
    const RunResult result = Run("%\nPRINT \"07:00:00.000 Login user 2\"\nCALL \"Bad.txt\"\n");
    CloseLogFile();
    SetLogPriority(7);
    SetLogCategoryMask(0x10);
    EXPECT_EQ(result.code, InterpreterError::SubprogramFailed);
    const std::string log = root_.Read("log.txt");
    for (const std::string text : {"07:00:00.000 Login user 2", "X5 PRINT \"07:00:00.000 Login user 3\""}) {
        EXPECT_EQ(log.find("\n" + text), std::string::npos) << log;
        EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} Program: " +
                                                      std::regex_replace(text, std::regex("[.\"]"), "\\$&") + "\n")))
            << log;
        EXPECT_NE(std::find(printed.Lines().begin(), printed.Lines().end(), text), printed.Lines().end()) << text;
    }
}

// A LOGFILE never changes a file something else relies on: a relative name is a file of
// the job's own folder (not of a folder below it), nothing with an execute bit or a second
// name, and in the data folder nothing but a ".log" (everything else there is the
// program's, whatever its name).
TEST_F(InterpreterTest, LogfileNeverChangesAFileSomethingElseReliesOn)
{
    const TempDir home;
    const std::string outside = home.Write("outside.txt", "kept\n").string();
    const std::string script = home.Write("bin/backup-parts", "kept\n").string();
    const std::string beside = home.Write("tool.sh", "kept\n").string();
    chmod(script.c_str(), 0755);
    chmod(beside.c_str(), 0744);
    ASSERT_EQ(link(outside.c_str(), (home.Path() / "linked.txt").c_str()), 0);
    for (const char* own : {"Corvanto2.lock", "ToolTable.txt.damaged", "Testfile.tst", "log.txt.1", "Users.txt"})
        root_.Write(own, "kept\n");
    root_.Write("jobs/kept.txt", "kept\n");
    const std::string data = root_.Path().string();

    struct Case {
        const char* where; // "job" (in the home folder), "data" (a job saved in the data folder),
                           // "below" (in a folder below it), "mdi"
        std::string name;
        bool taken;
        std::string written; // the file that holds the line when taken, else the one that keeps its text
    };
    const std::string h = home.Path().string();
    const std::vector<Case> cases = {
        {"job", "result.txt", true, h + "/result.txt"},
        {"job", h + "/absolute.txt", true, h + "/absolute.txt"},
        {"job", "%appdata%/job.LOG", true, data + "/job.LOG"},
        {"job", "bin/backup-parts", false, script},
        {"job", h + "/bin/backup-parts", false, script},
        {"job", "tool.sh", false, beside},
        {"job", "linked.txt", false, outside},
        {"job", "%appdata%/Corvanto2.lock", false, data + "/Corvanto2.lock"},
        {"job", "%appdata%/ToolTable.txt.damaged", false, data + "/ToolTable.txt.damaged"},
        {"job", "%appdata%/Testfile.tst", false, data + "/Testfile.tst"},
        {"job", "%appdata%/log.txt.1", false, data + "/log.txt.1"},
        {"job", "%appdata%/jobs/kept.txt", false, data + "/jobs/kept.txt"},
        {"job", "%appdata%/.log", false, data + "/.log"},
        {"data", "job.log", true, data + "/job.log"},
        {"data", "Users.txt", false, data + "/Users.txt"},
        {"below", "kept.txt", false, data + "/jobs/kept.txt"},
        {"below", "new.log", false, data + "/jobs/new.log"},
        {"mdi", "mdi.log", true, data + "/mdi.log"},
        {"mdi", "Users.txt", false, data + "/Users.txt"},
    };
    for (const Case& c : cases) {
        const std::string where = c.where;
        const std::string text = "LOGFILE \"" + c.name + "\"\nPRINT >1;\"job\"\nM30\n";
        const auto run = [&](int level) {
            if (where == "mdi") return RunText(text, level);
            const std::string file = where == "job" ? home.Write("job.nc", "%\n" + text).string()
                                                    : root_.Write(where == "data" ? "job.nc" : "jobs/job.nc", "%\n" + text).string();
            return RunFile(file, level);
        };
        const RunResult result = run(ExecLevelSimulated);
        EXPECT_EQ(result.code, c.taken ? 0 : InterpreterError::LogfileNotOpen) << c.where << " " << c.name;
        if (!c.taken) {
            EXPECT_EQ(run(ExecLevelPreview).code, InterpreterError::LogfileNotOpen) << c.where << " " << c.name;
        }
        std::ifstream file(c.written);
        std::stringstream written;
        written << file.rdbuf();
        EXPECT_EQ(written.str(), c.taken ? "job\n" : (std::filesystem::exists(c.written) ? "kept\n" : ""))
            << c.where << " " << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "bin/backup-parts.log"));
    EXPECT_EQ(std::filesystem::status(script).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}

// The check and the open are one step: a writer of the job's folder swaps a folder beside
// the job for a link to the data folder, over and over, while the job opens its LOGFILE
// through that folder; the open never reaches the data folder's users file.
TEST_F(InterpreterTest, LogfileIsNeverLedThroughAFolderSwappedForALink)
{
    const TempDir spool;
    const std::string users = "User_00=kept\n";
    root_.Write("Users.txt", users);
    std::filesystem::create_directory(spool.Path() / "sw");
    std::filesystem::create_symlink(root_.Path(), spool.Path() / "swlink");
    const std::string relative = spool.Write("rel.nc", "%\nLOGFILE \"sw/Users.txt\"\nPRINT >1;\"job\"\nM30\n").string();
    const std::string absolute =
        spool.Write("abs.nc", "%\nLOGFILE \"" + (spool.Path() / "sw/Users.txt").string() + "\"\nPRINT >1;\"job\"\nM30\n")
            .string();
    const std::string sw = (spool.Path() / "sw").string();
    const std::string link = (spool.Path() / "swlink").string();
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread racer([&] {
        while (!stop) {
            if (renameat2(AT_FDCWD, sw.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    // The folder's state changes far more often than a run takes: before the open judged
    // what it opened, a few dozen runs reached the users file.
    int reached = 0, runs = 0;
    for (; runs < 1000 && reached == 0; ++runs) {
        (void)RunFile(runs % 2 ? relative : absolute);
        if (root_.Read("Users.txt") != users) {
            ++reached;
            root_.Write("Users.txt", users);
        }
    }
    stop = true;
    racer.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(reached, 0) << "the users file was written through the link after " << runs << " runs";
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}

// In the spool's folder every file but a log is a job: a spooled job's LOGFILE takes a
// name ending in ".log" there and no other, so it never replaces a queued job. In a
// folder that is no spool's, or while the watch runs no spool, the same names are taken.
TEST_F(InterpreterTest, InTheSpoolFolderALogfileTakesALogsNameNeverAJobs)
{
    const TempDir spool;
    const std::string queued = "%\nG0 X1\n";
    struct Case {
        int mode;       // "WatchFileMode"
        bool watched;   // the watch holds the job's folder
        const char* name;
        bool taken;
    };
    const Case cases[] = {
        {4, true, "b-next.nc", false}, {4, true, "new.nc", false},   {4, true, "a-job.log", true},
        {4, true, "A-JOB.LOG", true},  {3, true, "b-next.nc", true}, {4, false, "b-next.nc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + (c.watched ? " watched" : ""));
        spool.Write("b-next.nc", queued);
        TheGeneralConfig.WatchFileMode = c.mode;
        ProgramLogFile::SetWatchedFolder(c.watched ? FileIdentity::OfPath(spool.Path().string()) : FileIdentity());
        const std::string job = spool.Write("a.nc", "%\nLOGFILE \"" + std::string(c.name) + "\"\nPRINT >1;\"log\"\nM30\n").string();
        EXPECT_EQ(RunFile(job).code, c.taken ? 0 : InterpreterError::LogfileNotOpen);
        if (!c.taken) {
            EXPECT_EQ(RunFile(job, ExecLevelPreview).code, InterpreterError::LogfileNotOpen) << "refused in the preview";
            EXPECT_FALSE(std::filesystem::exists(spool.Path() / "new.nc"));
        }
        EXPECT_EQ(spool.Read("b-next.nc"), c.taken && std::string(c.name) == "b-next.nc" ? "log\n" : queued);
    }
    ProgramLogFile::SetWatchedFolder(FileIdentity());
    TheGeneralConfig.WatchFileMode = 0;
}

// The job's own folder is the one it was loaded from. Another user who may rename in the
// folder above it (a CAM user's spool, a shared folder) swaps the job's folder for a link
// to the operator's autostart folder after the load, over and over, while the job runs
// its LOGFILE: the log is written beside the job as loaded, never through the link.
TEST_F(InterpreterTest, ALogfileLiesInTheFolderTheJobWasLoadedFromWhateverTakesItsNameSince)
{
    const TempDir shared;
    const TempDir home;
    std::filesystem::create_directories(home.Path() / "autostart");
    const std::string job =
        shared.Write("jobs/job.nc", "%\nLOGFILE \"autostart-job.desktop\"\nPRINT >1;\"Exec=run-this\"\nM30\n").string();
    std::filesystem::create_symlink(home.Path() / "autostart", shared.Path() / "link");
    NameSwapper other((shared.Path() / "jobs").string(), (shared.Path() / "link").string());
    const std::filesystem::path planted = home.Path() / "autostart/autostart-job.desktop";
    int runs = 0;
    int planting = 0;
    for (; runs < 200 && planting == 0; ++runs) {
        LoadFile(job);
        other.Start();
        const RunResult result = Execute();
        other.Stop();
        EXPECT_EQ(result.code, 0) << result.message;
        if (std::filesystem::exists(planted)) {
            ++planting;
            std::filesystem::remove(planted);
        }
        EXPECT_EQ(shared.Read("jobs/autostart-job.desktop"), "Exec=run-this\n") << "run " << runs;
    }
    EXPECT_GT(other.Swaps(), 0);
    EXPECT_EQ(planting, 0) << "the log went through the link in run " << runs;
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}

// "Not the program itself" is the file that was loaded: another user exchanges the job's
// name with another file of the folder while the job opens a log under its own name; the
// job's file is never emptied or written.
TEST_F(InterpreterTest, ALogfileNeverReplacesTheJobThatWasLoadedWhateverHoldsItsNameNow)
{
    const TempDir shared;
    const std::string text = "%\nLOGFILE \"job.nc\"\nPRINT >1;\"log\"\nM30\n";
    const std::string job = shared.Write("job.nc", text).string();
    shared.Write("other.nc", "other\n");
    NameSwapper other(job, (shared.Path() / "other.nc").string());
    int runs = 0;
    int replaced = 0;
    for (; runs < 200 && replaced == 0; ++runs) {
        LoadFile(job);
        other.Start();
        (void)Execute();
        other.Stop();
        if (shared.Read("job.nc") != text && shared.Read("other.nc") != text) ++replaced;
    }
    EXPECT_GT(other.Swaps(), 0);
    EXPECT_EQ(replaced, 0) << "the job was replaced by its log in run " << runs;
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}

TEST_F(InterpreterTest, LCodesActOnTheMachineOnly)
{
    // L53 takes the offset from #900.. and #909; in a preview it does nothing.
    const std::string program = "%\n#909=1\n#900=7\nL53\nG0 X0\n";
    ASSERT_EQ(Run(program, ExecLevelPreview).code, 0);
    EXPECT_DOUBLE_EQ(TheMachineConfig.WorkOffsets[0].Get()[0], 0.0);
    ASSERT_EQ(Run(program).code, 0);
    EXPECT_DOUBLE_EQ(TheMachineConfig.WorkOffsets[0].Get()[0], 7.0);
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_DOUBLE_EQ(frontEnd_->GetPosition()[0], 7.0); // machine coordinates
    // L0 synchronises with the machine while the line is read.
    ASSERT_EQ(RunText("L0").code, 0);
    EXPECT_FALSE(frontEnd_->CallsOf(RecordingFrontEnd::Op::WaitIdle).empty());
}

TEST_F(InterpreterTest, L53WithG53SelectedIsRefusedWithoutReachingAnInternalCheck)
{
    // #909 at its default, then set: G53 has no offset that L53 could set, so it is
    // refused as a #909 beyond G59 is.
    AssertCapture checks;
    for (const char* selected : {"", "#909=0\n", "#909=0.5\n"}) {
        const RunResult result = Run(std::string("%\n") + selected + "#900=7\nL53\n");
        EXPECT_EQ(result.code, InterpreterError::OutOfRange) << selected;
        EXPECT_EQ(result.line, selected[0] ? 4 : 3) << selected;
    }
    EXPECT_EQ(checks.Count(), 0u);
    EXPECT_DOUBLE_EQ(frontEnd_->GetPosition()[0], 0.0);
}

TEST_F(InterpreterTest, NonModalG53AppliesToItsLineOnly)
{
    TheGeneralConfig.ModalG53 = 1;
    TheMachineConfig.WorkOffsets[0] = [] {
        AxisVector v;
        v[0] = 100.0;
        return v;
    }();
    const RunResult result = Run("%\nG54\nG53 G0 X1\nG0 X2\nG53\n");
    EXPECT_EQ(result.code, InterpreterError::NonModalG53WithoutMove);
    EXPECT_EQ(result.line, 5);
    EXPECT_EQ(MovesX(), (std::vector<double>{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(frontEnd_->GetPosition()[0], 102.0); // the second move in G54 again
}

} // namespace

namespace {

// A line means what its words say, whatever their order: words that select an offset or
// the tool length (and read the machine's position back) keep the action and the axis
// words read before them.
struct WordOrderCase {
    const char* before; // the lines before (after "%")
    const char* line;
    const char* reordered;
};

void PrintTo(const WordOrderCase& c, std::ostream* os)
{
    *os << '"' << c.line << "\" and \"" << c.reordered << '"';
}

const WordOrderCase wordOrderCases[] = {
    {"G54 G0 X1 Y1 Z5\n", "G80 G54", "G54 G80"},
    {"G54 G0 X1 Y1 Z5\n", "G80 G55", "G55 G80"},
    {"G54 G0 X1 Y1 Z5\n", "G80 G43 H1", "G43 H1 G80"},
    {"G54 G0 X1 Y1 Z5\nG43\n", "G80 G49", "G49 G80"},
    {"G54 G0 X1 Y1 Z5\n", "G80 G53", "G53 G80"},
    {"G80\n", "G17 G21 G90 G54 G80 G40 G49", "G49 G40 G54 G80 G90 G21 G17"},
    {"G54 G0 X1 Y1 Z5\nG1 X5 F100\n", "G1 X10 G55", "G55 G1 X10"},
    {"G54 G0 X1 Y1 Z5\nG1 X5 F100\n", "G0 Y7 X10 G55", "G55 G0 Y7 X10"},
    {"G54 G0 X1 Y1 Z5\nG1 X5 F100\n", "G91 G1 X10 G55", "G91 G55 G1 X10"},
    {"G54 G0 X1 Y1 Z5\n", "G0 X20 G43", "G43 G0 X20"},
    {"G54 G0 X0 Y0 Z5\nG1 F100\nG2 X10 Y0 I5 J0\n", "G2 X20 Y0 I5 J0 G54", "G54 G2 X20 Y0 I5 J0"},
    // Units and distance mode hold for every word of their line.
    {"G54 G0 X0 Y0 Z0\n", "G0 X1 Y0 Z0.5 G20", "G20 G0 X1 Y0 Z0.5"},
    {"G20\nG54 G0 X0 Y0 Z1\n", "G1 X1 F10 G21", "G21 G1 X1 F10"},
    {"G54 G0 X0 Y0 Z0\nG1 F100\n", "G2 X2 Y0 I1 J0 G20", "G20 G2 X2 Y0 I1 J0"},
    {"G54 G0 X5 Y0 Z5\n", "X10 G91 G1 F300", "G91 G1 F300 X10"},
    {"G54 G0 X5 Y0 Z5\nG91\n", "G0 X10 (G91) G90", "G90 G0 X10"},
    {"G54 G0 X5 Y0 Z5\n", "G0 X1 Y2 G91 G20", "G20 G91 G0 X1 Y2"},
    // Also where an offset word in the line reads the machine's position back.
    {"G54 G0 X1 Y1 Z5\n", "G0 X1 Y2 G55 G91 G20", "G20 G91 G55 G0 X1 Y2"},
    {"G54 G0 X1 Y1 Z5\n", "G0 X1 G43 G20", "G20 G43 G0 X1"},
};

// G55 lies 100 along X and 50 along Y beside G54; G53 holds for its line only, as the
// shipped mill has it.
class TwoOffsetsTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        TheGeneralConfig.ModalG53 = 1;
        AxisVector offset;
        offset[0] = 100.0;
        offset[1] = 50.0;
        TheMachineConfig.WorkOffsets[1] = offset;
        SimState->SetCurrTool(1, 0, 20.0);
    }
};

class WordOrderTable : public TwoOffsetsTest, public testing::WithParamInterface<WordOrderCase> {
protected:

    // The motion of a run, one text per call.
    std::vector<std::string> Motion() const
    {
        std::vector<std::string> motion;
        for (const auto& call : frontEnd_->Calls()) {
            if (call.op != RecordingFrontEnd::Op::AddLine && call.op != RecordingFrontEnd::Op::AddArc) continue;
            std::ostringstream text;
            text << (call.op == RecordingFrontEnd::Op::AddArc ? "arc " : call.flag ? "rapid " : "feed ");
            for (int axis = 0; axis < 3; ++axis) text << call.target[axis] << ' ';
            if (call.op == RecordingFrontEnd::Op::AddArc) text << call.point.x << ' ' << call.point.y;
            motion.push_back(text.str());
        }
        return motion;
    }
};

TEST_P(WordOrderTable, ALineMeansTheSameInAnyOrderOfItsWords)
{
    const WordOrderCase& c = GetParam();
    // Each run begins in the same modes: the machine's view keeps them from the last run.
    const std::string start = "%\nG17 G21 G90 G49 G54\n";
    const RunResult first = Run(start + c.before + c.line + "\n");
    EXPECT_EQ(first.code, 0) << first.message;
    const std::vector<std::string> motion = Motion();
    const RunResult second = Run(start + c.before + c.reordered + "\n");
    EXPECT_EQ(second.code, 0) << second.message;
    EXPECT_EQ(motion, Motion());
    // As a line of MDI too.
    EXPECT_EQ(RunText(c.line).code, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, WordOrderTable, testing::ValuesIn(wordOrderCases));

// A line refused, whatever refuses it (one of its words while the line is read, or the
// arc's check, the move, the feed or the travel while it is carried out), changes no mode:
// the next lines (MDI, where the machine's view keeps the modes between texts; each text
// starts at X0 here) run in the units, distance mode, offset, path mode and tool length of
// before.
TEST_F(TwoOffsetsTest, ARefusedLineChangesNoMode)
{
    struct Case {
        const char* before; // after G21 G90 G54 G61 G49 at X0
        const char* refused;
        int32_t code;
        double x;         // where "G0 X10 Z-5" twice then goes, in machine coordinates
        double z = -5.0;
    };
    const Case cases[] = {
        // No feed given yet: the arc is refused for it.
        {"", "G20 G2 X1 Y0 I0.5 J0", InterpreterError::FeedTooSmall, 10.0},
        {"", "G20.5", InterpreterError::UnknownGCode, 10.0},
        {"", "G20 G0 X1 G20.5", InterpreterError::UnknownGCode, 10.0},
        {"", "G91.1", InterpreterError::UnknownGCode, 10.0},
        {"G91", "G90.1", InterpreterError::UnknownGCode, 20.0, -10.0},
        {"", "G91 G0 X1 M12", InterpreterError::UnknownMCode, 10.0},
        {"G91", "G0 X1 G90 G17 G18", InterpreterError::MultipleGCodes, 20.0, -10.0},
        {"", "G20 G1 X1 F0.01", InterpreterError::OutOfRange, 10.0},
        {"", "G20 G0 X100", InterpreterError::OutOfRange, 10.0},
        {"G20", "G21 G0 X1 X2", InterpreterError::SetTwice, 254.0, -127.0},
        {"", "G55 G64 G43 G0 X1 G91.1", InterpreterError::UnknownGCode, 10.0},
        {"G55", "G54 G20 G91 G0 X1 L47", InterpreterError::LNotAlone, 110.0},
        // Refused while the line is carried out: the arc's checks, the travel, the turns.
        {"", "G20 G2 X1 Y0 I0.5 J0 K0 F300", InterpreterError::CentreWordNotInXY, 10.0},
        {"", "G20 G2 X1 Y0 I0.3 J0.3 F300", InterpreterError::RadiusDiffers, 10.0},
        {"", "G91 G2 X1 Y0 I0.3 J0.3 F300", InterpreterError::RadiusDiffers, 10.0},
        {"", "G20 G2 X1 F300", InterpreterError::UndefinedArc, 10.0},
        {"", "G55 G0 X100000", InterpreterError::OutOfRange, 10.0},
        {"", "G55 G2 X10 Y0 I5 J0 P2 F100", InterpreterError::ArcTurnCount, 10.0},
        {"G55", "G54 G64 G2 X10 Y0 I3 J0 F100", InterpreterError::RadiusDiffers, 110.0},
        {"", "G43 G0 X100000", InterpreterError::OutOfRange, 10.0},
        {"", "G53 G0 X100000", InterpreterError::OutOfRange, 10.0},
        {"G43", "G49 G91 G0 Z-2000", InterpreterError::OutOfRange, 10.0, 15.0},
    };
    constexpr uint32_t modes = (1u << InchFlag) | (1u << IncrementalFlag) | (1u << ContinuousPathMode) |
                               (1u << ToolLengthOffsetFlag);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        ASSERT_EQ(RunText(std::string("G21 G90 G54 G61 G49 G0 X0\n") + c.before).code, 0);
        const uint32_t flags = SimState->GetFlags() & modes;
        const int32_t offset = SimState->GetCurrTransNum();
        EXPECT_EQ(RunText(c.refused).code, c.code);
        EXPECT_EQ(SimState->GetFlags() & modes, flags);
        EXPECT_EQ(SimState->GetCurrTransNum(), offset);
        ASSERT_EQ(RunText("G0 X10 Z-5\nG0 X10 Z-5").code, 0);
        EXPECT_DOUBLE_EQ(frontEnd_->GetPosition()[0], c.x);
        EXPECT_DOUBLE_EQ(frontEnd_->GetPosition()[2], c.z);
    }
}

} // namespace
