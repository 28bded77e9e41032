/*
 * Runs the numbered variables through Parameters views against real parameter files in a test
 * folder. Each view keeps its own values: numbers below MinGlobal are locals, higher ones load
 * from the variable table and go back to it by a save of the changed or of all variables. Names,
 * changed marks, the run time counter and the open files lie outside the views, so the fixture
 * resets them around each test. A test calls Start first, then makes its views; the last view to
 * go closes and saves the files.
 */
#include "core/Parameters.h"

#include "core/Language.h"
#include "core/ParaFile.h"

#include "AssertCapture.h"
#include "OperatorMessageRecorder.h"
#include "ParaFileFixture.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <wx/init.h>

namespace fs = std::filesystem;

namespace {

// The global parameter files opened on a fresh data root, with an optional variable file.
class VariablesTest : public ParameterFolderTest {
protected:
    // The table must be on disk before the open, which takes its lines into memory; later edits to
    // the file on disk would not reach the views.
    void Start(const std::string& variableFile)
    {
        WriteParameterFile("VariableTable.txt", variableFile);
        OpenParameterFiles();
    }
    void SetUp() override
    {
        // Decides whether ReadVars accepts machine state variables such as #905; the import test
        // sets it to true, so each test begins with it false.
        ParameterFilesLoaded = false;
        ResetVariableMarks();
    }
    void TearDown() override
    {
        // The counter goes first: its callbacks use activeView, which points to a view that ended
        // with the test body.
        SetRunTimeCounter(nullptr, nullptr);
        CloseParameterFiles();
        ResetVariableMarks();
    }
};

// Like the machine state's counter, it reads the tool life (#928) of the active view.
double fakeRunTime = 0;
// Differs from the 30.0 the test expects, so a setter that was not called shows up.
double fakeRunTimeBase = -1;
Parameters* activeView = nullptr;

void InstallFakeRunTimeCounter()
{
    // Both callbacks call GetVar while the view may itself be inside an access to #929, so the
    // view has to bear that nested call. activeView must be set before #929 is first touched.
    SetRunTimeCounter(
        [] {
            (void)activeView->GetVar(928);
            return fakeRunTime;
        },
        [](double minutes) {
            (void)activeView->GetVar(928);
            fakeRunTimeBase = minutes;
        });
}

} // namespace

TEST_F(VariablesTest, ANewViewHasGMinusOneAndOtherwiseZeroLocals)
{
    Start("");
    Parameters view;
    // 36 is the number of the letter G; its -1 tells "no G given" from G0.
    for (int n = 0; n < MinGlobal; ++n) EXPECT_EQ(view.GetVar(n), n == 36 ? -1.0 : 0.0) << n;
    // Numbers outside 0 to 999 are dropped on writing and read as 0.0, without an error.
    view.SetVar(1000, 5);
    view.SetVar(-1, 5);
    EXPECT_EQ(view.GetVar(-1), 0.0);
    EXPECT_EQ(view.GetVar(1000), 0.0);
    view.SetVar(12, 3.5);
    EXPECT_EQ(view.GetVar(12), 3.5);
    EXPECT_EQ(view.localVariables.Get(12), 3.5);
}

TEST_F(VariablesTest, TheClockVariableRunsOnFromWhatWasSet)
{
    Start("");
    Parameters view;
    // Setting moves the clock's starting point and does not stop it, so the read gives 5000 plus
    // what has passed since; the upper limit only leaves room for a slow run.
    view.SetVar(999, 5000);
    const double read = view.GetVar(999);
    EXPECT_GE(read, 5000.0);
    EXPECT_LT(read, 6000.0);
    // NaN restarts the clock near zero. Had it been ignored, the value would still be above 5000;
    // had it been stored, the comparison would fail, as each comparison with NaN is false.
    view.SetVar(999, std::nan(""));
    EXPECT_LT(std::fabs(view.GetVar(999)), 1000.0);
}

TEST(ParametersWords, LettersAndWordsMapToTheirNumbers)
{
    struct LetterCase {
        char letter;
        int var;
    };
    // Capitals count up from 30: G is 30 + 6 = 36, Z is 30 + 25 = 55. A small z is not taken as Z;
    // it gets 66, one past P9.
    for (const LetterCase& c : {LetterCase{'A', 30}, {'G', 36}, {'P', 45}, {'Z', 55}, {'z', 66}})
        EXPECT_EQ(LetterToVar(c.letter), c.var) << c.letter;

    struct WordCase {
        char letter;
        int number;
        int var;
    };
    // P takes one digit, 56 + n, so P3 is 59 and P10 has no number. # reaches 0 to 29 and 100 to
    // 999; the gap between holds the letters and P words, and -1 means not addressable.
    for (const WordCase& c : {WordCase{'P', 0, 56}, {'P', 3, 59}, {'P', 9, 65}, {'P', 10, -1}, {'P', -1, -1},
                              {'#', 0, 0}, {'#', 25, 25}, {'#', 29, 29}, {'#', 30, -1}, {'#', 50, -1},
                              {'#', 99, -1}, {'#', 100, 100}, {'#', 999, 999}, {'#', 1000, -1},
                              {'X', 1, -1}})
        EXPECT_EQ(WordToVar(c.letter, c.number), c.var) << c.letter << c.number;
}

TEST_F(VariablesTest, LetterAndWordAccessUseTheSameStore)
{
    Start("");
    Parameters view;
    // X is 30 + 23 = 53, and P2 below is 56 + 2 = 58.
    view.SetLetterVar('X', 12.5);
    EXPECT_EQ(view.GetVar(53), 12.5);
    view.SetWordVar('P', 2, 7);
    EXPECT_EQ(view.GetVar(58), 7.0);
    view.SetWordVar('#', 40, 9); // not addressable in this form: dropped
    EXPECT_EQ(view.GetVar(40), 0.0);
    EXPECT_EQ(view.GetWordVar('P', 10), 0.0);
    view.SetWordVar('#', 150, 4);
    EXPECT_EQ(view.GetWordVar('#', 150), 4.0);
}

TEST_F(VariablesTest, PersistentVariablesLoadOnFirstReadAndStayLoaded)
{
    Start("#500=2.5\r\n");
    Parameters view;
    EXPECT_EQ(view.GetVar(500), 2.5);
    SetParaDouble(VariableTableFile, "#500", 9); // the view does not read the file again
    EXPECT_EQ(view.GetVar(500), 2.5);
    EXPECT_EQ(view.GetVar(501), 0.0); // absent: 0.0, and now loaded

    // With the key gone from the table, the 2.5 written next can only come from the view. #501 is
    // written too, because reading it made it loaded.
    VariableTableFile.RemoveKey("#500");
    EXPECT_TRUE(view.WriteAllVars(VariableTableFile));
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#500=2.5\r\n#501=0.0\r\n");
}

TEST_F(VariablesTest, NamesBelongToOneHundredToEightHundredNinetyNine)
{
    // The line is split at its first equals sign, so the name of #200 is "a=b".
    Start("#100_name=Counter\r\n#101_name=Gone\r\n#200_name=a=b\r\n");
    Parameters view;
    view.ReadVars(VariableTableFile);
    EXPECT_EQ(GetVarName(100), "Counter");
    EXPECT_EQ(GetVarName(200), "a=b");
    // 899 is the last number with a name; setting one at 900 or 99 has no effect and reads back
    // empty.
    SetVarName(900, "ignored");
    SetVarName(99, "ignored");
    SetVarName(899, "Last");
    SetVarName(101, "");
    EXPECT_EQ(GetVarName(900), "");
    EXPECT_EQ(GetVarName(99), "");
    EXPECT_EQ(GetVarName(899), "Last");

    ASSERT_TRUE(view.WriteAllVars(VariableTableFile));
    // An emptied name is written as an empty value; names never seen stay out.
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"),
              "#100_name=Counter\r\n#101_name=\r\n#200_name=a=b\r\n#899_name=Last\r\n");
}

TEST_F(VariablesTest, CopiesTakeTheStoredValuesAndTheAskedLocals)
{
    Start("");
    Parameters source;
    // Each local gets a value of its own, so a copy shifted by one place would be noticed.
    for (int n = 0; n < MinGlobal; ++n) source.SetVar(n, n + 0.5);
    source.SetVar(300, 3);

    // A copy counts as one more open view, which matters because the files close when the count
    // reaches zero.
    Parameters copy(source);
    EXPECT_EQ(GetParametersOpenCount(), 2);
    EXPECT_EQ(copy.GetVar(36), 36.5);
    EXPECT_EQ(copy.GetVar(300), 3.0);

    Parameters target;
    target.SetVar(5, -5);
    target.SetVar(300, -3);
    // The range leaves out its end: with MinGlobal at 100, locals 30 to 99 are copied and 29 stays
    // 0.0. Stored values such as #300 come along whatever the range.
    target.CopyVars(source, 30, MinGlobal);
    EXPECT_EQ(target.GetVar(5), -5.0);
    EXPECT_EQ(target.GetVar(29), 0.0);
    EXPECT_EQ(target.GetVar(30), 30.5);
    EXPECT_EQ(target.GetVar(99), 99.5);
    EXPECT_EQ(target.GetVar(300), 3.0);

    AssertCapture capture;
    // Set back to -3, so that a copy made despite the bad range would show as 3.
    target.SetVar(300, -3);
    // Here the start lies after the end; the next call ends at 101, one past MinGlobal. Each gives
    // one report.
    target.CopyVars(source, 50, 40);
    target.CopyVars(source, 0, 101);
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Reports()[0].condition, "start >= 0 && start <= end && end <= MinGlobal");
    EXPECT_EQ(capture.Reports()[0].function, "CopyVars");
    EXPECT_EQ(target.GetVar(300), -3.0) << "a bad range copies nothing";
}

TEST_F(VariablesTest, ChangedVariablesAreWrittenInPlaceByteForByte)
{
    Start(ReadFixture("core/VariableTable.txt"));
    Parameters view;
    view.ReadVars(VariableTableFile);
    EXPECT_EQ(view.GetVar(100), 1.5);
    EXPECT_EQ(GetVarName(100), "Counter");
    // The value is one that a 32-bit integer conversion on the way to the file would cut.
    view.SetVar(200, 5000000000.0); // above 4294967295: kept whole
    view.SetVar(300, -2);
    EXPECT_TRUE(view.WriteChangedVars());
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), ReadFixture("core/VariableTable.changed.txt"));

    // Nothing changed since: the file is not written at all.
    fs::remove(ParameterPath("VariableTable.txt"));
    // Success with no file made: with no marks left there is nothing to write, and that is not a
    // failure.
    EXPECT_TRUE(view.WriteChangedVars());
    EXPECT_FALSE(fs::exists(ParameterPath("VariableTable.txt")));

    // A new start reads the full value back.
    Parameters later;
    // A table object of its own, so the value comes from parsing the text and not from what
    // VariableTableFile still holds in memory.
    ParaFile file(ParaFile::KeyFile);
    WriteParameterFile("Again.txt", ReadFixture("core/VariableTable.changed.txt"));
    ASSERT_TRUE(file.Open("Again.txt"));
    later.ReadVars(file);
    EXPECT_EQ(later.GetVar(200), 5000000000.0);
}

TEST_F(VariablesTest, AllVariablesAreWrittenInNumberOrderThenTheNames)
{
    Start("");
    Parameters view;
    // Set out of order on purpose; the full save sorts by number. The line break in the name below
    // is written as a backslash and n, which keeps one entry on one line.
    view.SetVar(150, 1);
    view.SetVar(100, 2.25);
    view.SetVar(998, -0.5);
    SetVarName(120, "two\nlines");
    ASSERT_TRUE(view.WriteAllVars(VariableTableFile));
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"),
              "#100=2.25\r\n#150=1.0\r\n#998=-0.5\r\n#120_name=two\\nlines\r\n");
}

TEST_F(VariablesTest, TheRunTimeCounterIsSavedWhileAToolLifeIsSet)
{
    Start("#929=30.0\r\n");
    InstallFakeRunTimeCounter();
    Parameters view;
    // Must come before ReadVars, which hands #929 to the counter's setter, and that reads #928
    // through this pointer.
    activeView = &view;
    view.ReadVars(VariableTableFile);
    EXPECT_EQ(fakeRunTimeBase, 30.0);

    // From here #929 is answered by the counter and not by the stored value.
    fakeRunTime = 30;
    EXPECT_EQ(view.GetVar(929), 30.0);
    EXPECT_TRUE(view.WriteChangedVars());
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#929=30.0\r\n") << "#928 is 0: not kept";

    // #928 is a new key and goes to the end of the table, while #929 keeps its place because the
    // counter still equals the saved 30.0.
    view.SetVar(928, 100);
    EXPECT_TRUE(view.WriteChangedVars());
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#929=30.0\r\n#928=100.0\r\n") << "unchanged counter";

    // With a tool life of 100 and the counter moved from 30 to 42.5, the save replaces the #929
    // line in place.
    fakeRunTime = 42.5;
    EXPECT_EQ(view.GetVar(929), 42.5);
    EXPECT_TRUE(view.WriteChangedVars());
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#929=42.5\r\n#928=100.0\r\n");
}

TEST_F(VariablesTest, AnImportAfterStartUpLeavesTheMachineStateVariablesAlone)
{
    Start("#905=7.0\r\n#120=1.0\r\n#951=1.0\r\n");
    Parameters view;
    view.ReadVars(VariableTableFile);
    // From now on ReadVars skips #905 but still takes #120, #951 and the name from the package.
    ParameterFilesLoaded = true;

    TempDir dir;
    const std::string package =
        dir.Write("pkg.txt", "[Vars]\r\n#905=99.0\r\n#120=5.0\r\n#951=2.0\r\n#120_name=Imported\r\n").string();
    ParaFile reader(ParaFile::SectionReader);
    ASSERT_TRUE(reader.OpenSection(package, "Vars"));
    view.ReadVars(reader);
    EXPECT_EQ(view.GetVar(120), 5.0);
    EXPECT_EQ(view.GetVar(951), 2.0);
    ASSERT_TRUE(view.WriteAllVars(VariableTableFile));
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#905=7.0\r\n#120=5.0\r\n#951=2.0\r\n#120_name=Imported\r\n");
    EXPECT_EQ(view.GetVar(905), 7.0);

    // Before the start-up has finished, a package provides the machine state too.
    ParameterFilesLoaded = false;
    ParaFile again(ParaFile::SectionReader);
    ASSERT_TRUE(again.OpenSection(package, "Vars"));
    view.ReadVars(again);
    EXPECT_EQ(view.GetVar(905), 99.0);
}

TEST_F(VariablesTest, AFailedSaveKeepsTheChangedMarksAndTellsTheOperator)
{
    Start("#100=1.0\r\n");
    OperatorMessageRecorder recorder;
    Parameters view;
    view.ReadVars(VariableTableFile);
    view.SetVar(150, 1.5);
    const fs::path folder = ParameterPath("VariableTable.txt").parent_path();
    // Without its folder the table cannot be created, which makes both saves below fail.
    fs::remove_all(folder);

    EXPECT_FALSE(view.WriteChangedVars());
    EXPECT_FALSE(view.WriteAllVars(VariableTableFile));
    const auto messages = recorder.Taken();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_TRUE(m.box) << "on the GUI thread the message is a box";
        EXPECT_EQ(m.caption, "System error!");
        // The file and the reason, as the log has them; the reason names the table, not
        // its temporary file.
        EXPECT_EQ(m.text.rfind("Could not write Parameterfile.\n" + ParameterPath("VariableTable.txt").string() +
                                   ": cannot create " + folder.string() + "/VariableTable.txt: ",
                               0),
                  0u)
            << m.text;
        EXPECT_NE(m.text.find(": No such file or directory"), std::string::npos) << m.text;
        EXPECT_FALSE(m.fatal);
    }

    fs::create_directories(folder);
    // No variable was set in between, so #150 can only be written because its mark outlived the
    // failed saves.
    EXPECT_TRUE(view.WriteChangedVars());
    // #928 (the tool life) was read by the first save and is thus loaded: the full save
    // put it into the lines as well.
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#100=1.0\r\n#150=1.5\r\n#928=0.0\r\n");
}

TEST_F(VariablesTest, WhileACollectorIsHeldFailedSavesAreNamedTogetherInsteadOfEachShown)
{
    Start("#100=1.0\r\n");
    OperatorMessageRecorder recorder;
    Parameters view;
    view.ReadVars(VariableTableFile);
    view.SetVar(150, 1.5);
    // Changes a second table in memory, so the collector has two failures to name.
    SetParaInt(GuiSettingsFile, "LogLevel", 5);
    const fs::path folder = ParameterPath("VariableTable.txt").parent_path();
    fs::remove_all(folder);
    {
        // The braces matter: failures are gathered as long as this object lives, and messages
        // return when it goes.
        FailedWriteCollector collector;
        EXPECT_FALSE(view.WriteChangedVars());
        // Every modified table is tried; the variables' once more, named once.
        WriteModifiedParameterFiles(&collector);
        EXPECT_TRUE(recorder.Taken().empty());
        const std::vector<const ParaFile*> expected = {&VariableTableFile, &GuiSettingsFile};
        // The order is that of the first failure: the variable table failed already in
        // WriteChangedVars, before the other tables were tried.
        EXPECT_EQ(collector.Files(), expected);
        const std::string text = collector.Text();
        EXPECT_EQ(text.rfind("These parameter files could not be saved; each keeps what it held before:\n", 0), 0u);
        for (const char* table : {"VariableTable.txt", "GuiSettings.txt"})
            EXPECT_NE(text.find(ParameterPath(table).string() + ": cannot create " + folder.string() + "/" + table +
                                ": No such file or directory"),
                      std::string::npos)
                << text;
    }
    // Nothing was dropped: both are still to be saved, and once the collector is gone a
    // failed save is shown again.
    EXPECT_TRUE(VariableTableFile.IsModified());
    EXPECT_TRUE(GuiSettingsFile.IsModified());
    EXPECT_FALSE(view.WriteChangedVars());
    EXPECT_EQ(recorder.Taken().size(), 1u);
    fs::create_directories(folder);
    WriteModifiedParameterFiles(nullptr);
    EXPECT_EQ(ReadParameterFile("GuiSettings.txt"), "LogLevel=5\r\n");
    EXPECT_NE(ReadParameterFile("VariableTable.txt").find("#150=1.5\r\n"), std::string::npos);
}

TEST_F(VariablesTest, TheFailedSaveMessageSpeaksTheOperatorsLanguage)
{
    // Declared first so that the toolkit outlives all that uses it here, the loaded catalog
    // included.
    wxInitializer toolkit;
    TempDir resources;
    // Has to be set before the catalog is loaded, since it leads the lookup to the folder with the
    // test's Deutsch.mo.
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
    BuildTestCatalog(resources.Path() / "lang" / "Deutsch.mo",
                     {{"System error!", "Systemfehler!"},
                      {"Could not write Parameterfile.", "Parameterdatei konnte nicht geschrieben werden."}});
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));

    Start("");
    OperatorMessageRecorder recorder;
    Parameters view;
    view.SetVar(150, 1.5);
    fs::remove_all(ParameterPath("VariableTable.txt").parent_path());
    EXPECT_FALSE(view.WriteChangedVars());
    // The language is put back before the ASSERT below, which would leave the test on failure and
    // pass German on to later tests.
    LoadLanguageCatalog("");

    const auto messages = recorder.Taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Systemfehler!");
    EXPECT_EQ(messages[0].text.rfind("Parameterdatei konnte nicht geschrieben werden.\n", 0), 0u) << messages[0].text;
}

TEST_F(VariablesTest, TheLastViewClosesTheParameterFilesAndSavesThem)
{
    Start("#100=1.0\n");
    {
        Parameters first;
        {
            Parameters second;
            // Changed in memory only; no save is called for it, so the line found at the end was
            // written by the close.
            SetParaInt(GuiSettingsFile, "Width", 640);
        }
        // The second view is gone, but the first still holds the files open.
        EXPECT_TRUE(VariableTableFile.IsOpened());
        first.SetVar(100, 2);
        EXPECT_TRUE(first.WriteChangedVars());
    }
    EXPECT_EQ(GetParametersOpenCount(), 0);
    EXPECT_FALSE(VariableTableFile.IsOpened());
    EXPECT_FALSE(GuiSettingsFile.IsOpened());
    EXPECT_EQ(ReadParameterFile("GuiSettings.txt"), "Width=640\r\n");
    // The table came with bare line feeds and keeps them when saved.
    EXPECT_EQ(ReadParameterFile("VariableTable.txt"), "#100=2.0\n");
}
