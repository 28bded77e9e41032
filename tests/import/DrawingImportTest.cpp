#include "import/DrawingImport.h"

#include "core/ParaFile.h"
#include "import/DXF_Parser.h"

#include "ParaFileFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the fakes and the host saw, in order: "create <filter>", "detect <filter>",
// "convert <filter>", "load <program> <drawing>", "message", "busy on", ...
using Journal = std::vector<std::string>;

// A drawing filter whose answers the test sets.
struct FakeAnswers {
    int score = 0;
    bool converts = true;
};

class FakeFilter : public ImportFilter {
public:
    FakeFilter(std::string path, std::string name, FakeAnswers answers, Journal& journal)
        : ImportFilter(std::move(path)), name_(std::move(name)), answers_(answers), journal_(journal)
    {
        journal_.push_back("create " + name_);
    }
    int Detect() override
    {
        journal_.push_back("detect " + name_);
        return answers_.score;
    }
    bool Convert(wxWindow*) override
    {
        journal_.push_back("convert " + name_);
        return answers_.converts;
    }
    std::string GetOutputFile() const override { return GetInputFile() + "." + name_ + ".nc"; }

private:
    std::string name_;
    FakeAnswers answers_;
    Journal& journal_;
};

class FakeHost : public DrawingImportHost {
public:
    explicit FakeHost(Journal& journal) : journal_(journal) {}
    bool IsMachineRunning() override { return running; }
    void SuspendInputDevices() override
    {
        ++suspended;
        ++depth;
    }
    void ResumeInputDevices() override
    {
        ++resumed;
        --depth;
    }
    bool AskDrawingPath(std::string& path) override
    {
        journal_.push_back("file dialog");
        path = chosen;
        return !chosen.empty();
    }
    bool IsFoamCutter() override { return foamCutter; }
    void RunHotwireDialog() override { journal_.push_back("hotwire"); }
    void BeginBusy() override { journal_.push_back("busy on"); }
    void EndBusy() override { journal_.push_back("busy off"); }
    wxWindow* DialogParent() override { return nullptr; }
    void LoadProgram(const std::string& program, const std::string& drawing) override
    {
        // The input devices stay suspended while the program loads.
        journal_.push_back("load " + program + " " + drawing + (depth == 1 ? "" : " (input devices active)"));
    }
    void ReportNoFilter(const std::string& reason) override
    {
        journal_.push_back("message");
        why = reason;
    }
    int GetGuiMode() override { return guiMode; }
    void SetGuiMode(int mode) override
    {
        guiMode = mode;
        journal_.push_back("gui mode " + std::to_string(mode));
    }
    void RestoreWindowPlacement() override { journal_.push_back("placement"); }

    bool running = false;
    bool foamCutter = false;
    std::string chosen;
    int guiMode = 0;
    int suspended = 0;
    int resumed = 0;
    int depth = 0;
    std::string why; // the reason of the last message

private:
    Journal& journal_;
};

// The five places of the program's list, filled with fakes; "Users.txt" in a fresh
// parameter folder.
class DrawingImportTest : public ParameterFolderTest {
protected:
    void SetUp() override
    {
        WriteParameterFile("Users.txt", "");
        ASSERT_TRUE(users_.Open("Users.txt"));
        drawing_ = dir_.Write("drawing.dxf", "0\nEOF\n").string();
    }

    DrawingFilterEntry Fake(const char* name, DrawingFilterKind kind)
    {
        return {name, [this, name](const std::string& path) -> std::unique_ptr<ImportFilter> {
                    return std::make_unique<FakeFilter>(path, name, answers_[name], journal_);
                },
                kind};
    }
    std::vector<DrawingFilterEntry> Filters()
    {
        return {Fake("image", DrawingFilterKind::Plain), Fake("hpgl", DrawingFilterKind::Plain),
                Fake("smartwop", DrawingFilterKind::SmartWop), Fake("dxf", DrawingFilterKind::Dxf),
                Fake("horseshoe", DrawingFilterKind::Horseshoe)};
    }
    DrawingImportResult Run(const std::string& path)
    {
        const DrawingImportResult result = RunDrawingImport(path, host_, Filters(), users_);
        // Every way out resumes what the command suspended.
        EXPECT_EQ(host_.suspended, host_.resumed);
        EXPECT_EQ(host_.depth, 0);
        return result;
    }
    std::string Loaded(const char* filter) const { return "load " + drawing_ + "." + filter + ".nc " + drawing_; }

    TempDir dir_;
    Journal journal_;
    FakeHost host_{journal_};
    std::map<std::string, FakeAnswers> answers_;
    ParaFile users_{ParaFile::KeyFile};
    std::string drawing_;
};

} // namespace

TEST_F(DrawingImportTest, AFileNoFilterTakesIsOfferedToAllFiveInOrderThenOneMessage)
{
    EXPECT_EQ(Run(drawing_), DrawingImportResult::NotRecognised);
    EXPECT_EQ(journal_, (Journal{"create image", "detect image", "create hpgl", "detect hpgl", "create smartwop",
                                 "detect smartwop", "busy on", "create dxf", "detect dxf", "busy off",
                                 "create horseshoe", "detect horseshoe", "message"}));
    EXPECT_EQ(host_.suspended, 1);
}

// The first that recognises the file converts it; no later filter is created.
TEST_F(DrawingImportTest, TheFirstRecognisingFilterTakesTheFile)
{
    answers_["image"].score = 100;
    answers_["dxf"].score = 100;
    EXPECT_EQ(Run(drawing_), DrawingImportResult::Loaded);
    EXPECT_EQ(journal_, (Journal{"create image", "detect image", "convert image", Loaded("image")}));
}

// A SmartWOP drawing is looked at once more and converted under the busy cursor, and never
// reaches the DXF filter.
TEST_F(DrawingImportTest, ASmartWopDrawingNeverReachesTheDxfFilter)
{
    answers_["smartwop"].score = 100;
    answers_["dxf"].score = 100;
    EXPECT_EQ(Run(drawing_), DrawingImportResult::Loaded);
    EXPECT_EQ(journal_,
              (Journal{"create image", "detect image", "create hpgl", "detect hpgl", "create smartwop", "detect smartwop",
                       "busy on", "detect smartwop", "convert smartwop", "busy off", Loaded("smartwop")}));
}

// A recognising filter whose Convert does not succeed (its dialog cancelled) ends the
// command quietly: no message, nothing loaded, no later filter.
TEST_F(DrawingImportTest, ACancelledConversionEndsQuietly)
{
    for (const char* filter : {"image", "hpgl", "smartwop", "dxf"}) {
        SCOPED_TRACE(filter);
        journal_.clear();
        answers_.clear();
        answers_[filter] = {100, false};
        answers_["horseshoe"].score = 100;
        EXPECT_EQ(Run(drawing_), DrawingImportResult::Cancelled);
        const bool smartWop = filter == std::string("smartwop");
        EXPECT_EQ(journal_[journal_.size() - (smartWop ? 2 : 1)], std::string("convert ") + filter)
            << ::testing::PrintToString(journal_);
        for (const std::string& entry : journal_) {
            EXPECT_EQ(entry.find("load"), std::string::npos);
            EXPECT_NE(entry, "message");
            EXPECT_NE(entry, "create horseshoe");
        }
    }
}

// The horseshoe filter is the last: recognised but not converted still gives the message.
TEST_F(DrawingImportTest, AHorseshoeJobThatFailsGivesTheMessage)
{
    answers_["horseshoe"] = {100, false};
    EXPECT_EQ(Run(drawing_), DrawingImportResult::NotRecognised);
    EXPECT_EQ(journal_.back(), "message");
    EXPECT_EQ(journal_[journal_.size() - 2], "convert horseshoe");
    EXPECT_EQ(host_.guiMode, 0);
}

// A horseshoe import switches to GUI mode 2 before the load and stores it in "Users.txt";
// a second one finds the mode set and writes nothing.
TEST_F(DrawingImportTest, AHorseshoeImportSetsItsGuiModeTheFirstTimeOnly)
{
    answers_["horseshoe"].score = 100;
    EXPECT_EQ(Run(drawing_), DrawingImportResult::Loaded);
    const std::vector<std::string> tail(journal_.end() - 4, journal_.end());
    EXPECT_EQ(tail, (Journal{"convert horseshoe", "gui mode 2", "placement", Loaded("horseshoe")}));
    EXPECT_NE(ReadParameterFile("Users.txt").find("SpecialGUIMode=HorseShoe"), std::string::npos);

    fs::remove(ParameterPath("Users.txt"));
    journal_.clear();
    EXPECT_EQ(Run(drawing_), DrawingImportResult::Loaded);
    EXPECT_EQ(journal_.back(), Loaded("horseshoe"));
    for (const std::string& entry : journal_) EXPECT_NE(entry, "gui mode 2");
    EXPECT_FALSE(fs::exists(ParameterPath("Users.txt")));
}

// On a foam cutter the hot-wire dialog takes the command, also with a path the file
// watcher hands in; no filter runs and nothing is loaded.
TEST_F(DrawingImportTest, AFoamCutterOpensOnlyTheHotwireDialog)
{
    host_.foamCutter = true;
    EXPECT_EQ(Run(drawing_), DrawingImportResult::Hotwire);
    EXPECT_EQ(journal_, Journal{"hotwire"});
    journal_.clear();
    host_.chosen = drawing_;
    EXPECT_EQ(Run(""), DrawingImportResult::Hotwire);
    EXPECT_EQ(journal_, (Journal{"file dialog", "hotwire"}));
}

// The file dialog: cancelled ends the command; the chosen path goes through the filters.
// Refused while the machine runs, before anything is suspended.
TEST_F(DrawingImportTest, TheFileDialogAndTheMachineGuard)
{
    EXPECT_EQ(Run(""), DrawingImportResult::NoDrawing);
    EXPECT_EQ(journal_, Journal{"file dialog"});
    journal_.clear();
    host_.chosen = drawing_;
    answers_["hpgl"].score = 100;
    EXPECT_EQ(Run(""), DrawingImportResult::Loaded);
    EXPECT_EQ(journal_.back(), Loaded("hpgl"));
    journal_.clear();
    host_.running = true;
    const int suspended = host_.suspended;
    EXPECT_EQ(Run(drawing_), DrawingImportResult::Refused);
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(host_.suspended, suspended);
}

// A folder, a FIFO or a missing file is offered to no filter (a FIFO would hold its first
// reader): the message, once.
TEST_F(DrawingImportTest, WhatIsNoRegularFileGetsTheMessageAtOnce)
{
    const fs::path fifo = dir_.Path() / "fifo.dxf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_.Path() / "folder.dxf");
    for (const fs::path& path : {fifo, dir_.Path() / "folder.dxf", dir_.Path() / "missing.dxf"}) {
        journal_.clear();
        EXPECT_EQ(Run(path.string()), DrawingImportResult::NotRecognised);
        EXPECT_EQ(journal_, Journal{"message"});
    }
}

// The message says why no filter took the file: damaged, of a kind not read, or of no
// kind the import knows.
TEST_F(DrawingImportTest, TheMessageSaysWhyNoFilterTookTheFile)
{
    std::ifstream in(TestDataPath("import/dxf/part.dxf"), std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string part = whole.str();
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) & 0xff);
    fs::create_directory(dir_.Path() / "folder.dxf");
    // A CAD program's plot driver: a job header, then HP-GL/2 whose lines are encoded
    // polylines (PE), with no plain coordinates.
    std::string encodedPolylines = "\x1b%-12345X@PJL JOB NAME = \"Teil\"\n@PJL ENTER LANGUAGE = HPGL2\n\x1b%1B"
                                   "BP;IN;PS29700,21000;NP8;PC1,0,0,0;PW0.35,1;SP1;";
    for (int i = 0; i < 40; ++i) encodedPolylines += "PE7<=_?_?=ab_c^PDxy;";
    encodedPolylines += "SP0;\x1b%-12345X@PJL EOJ\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"cut-short.dxf", part.substr(0, part.size() / 2), "DXF drawing, but damaged"},
        {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + noise, "binary DXF drawing"},
        {"board.gbr", "G04 a board*\n%FSLAX26Y26*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D03*\nM02*\n", "Gerber file"},
        {"drill.drl", "M48\nMETRIC,TZ\nT1C0.800\n%\nT1\nX10.0Y10.0\nM30\n", "Excellon drill file"},
        {"noise.plt", noise, "no kind the import knows"},
        {"cad-driver.plt", encodedPolylines, "HP-GL/2 plot of encoded polylines (PE), which the import does not read"},
        {"empty.dxf", "", "empty"},
        {"folder.dxf", "", "no regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_.Path() / c.name;
        if (std::string(c.name) != "folder.dxf") dir_.Write(c.name, c.bytes);
        EXPECT_NE(WhyNoImportFilter(path.string()).find(c.says), std::string::npos) << WhyNoImportFilter(path.string());
    }
    // The command hands the reason to the message.
    journal_.clear();
    EXPECT_EQ(Run((dir_.Path() / "drill.drl").string()), DrawingImportResult::NotRecognised);
    EXPECT_EQ(journal_.back(), "message");
    EXPECT_NE(host_.why.find("Excellon"), std::string::npos) << host_.why;
}
