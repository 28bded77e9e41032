// The HPGL import filter: recognising a plot, the dialog's settings reaching the program,
// and a cancelled dialog writing nothing. The dialog is scripted.
#include "import/HPGL_ImportFilter.h"

#include "CapturedMessages.h"
#include "TempDir.h"

#include "core/GeneralConfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Installs a scripted dialog while it lives; the previous one comes back afterwards.
class ScriptedHpglDialog {
public:
    // SetHpglImportDialog hands back the dialog it replaces, and that one is kept in previous_
    // until the destructor installs it again. Nested or successive scripts therefore unwind in
    // reverse order, and no script outlives the local variables its lambda captured by reference.
    explicit ScriptedHpglDialog(HPGL_ImportDialog dialog) : previous_(SetHpglImportDialog(std::move(dialog))) {}
    ~ScriptedHpglDialog() { SetHpglImportDialog(std::move(previous_)); }
    // A copy would put the previous dialog back a second time, possibly over a script that is
    // still in use.
    ScriptedHpglDialog(const ScriptedHpglDialog&) = delete;
    ScriptedHpglDialog& operator=(const ScriptedHpglDialog&) = delete;

private:
    HPGL_ImportDialog previous_;
};

} // namespace

// The score counts elements, not commands: PA10,10,20,20 is one command with two coordinate pairs
// and gives 100, while PU10,10 alone gives 0. An arc counts as one element, so a move and an AA
// are enough.
TEST(HpglFilter, DetectNeedsTwoElements)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* plot;
        int score;
    };
    const Case cases[] = {
        {"one coordinate pair", "IN;SP1;PU10,10;", 0},
        {"two pairs", "IN;SP1;PU10,10;PD20,20;", 100},
        {"two pairs in one command", "PA10,10,20,20;", 100},
        {"a pen-up move and an arc", "PU10,10;AA0,0,90;", 100},
        {"text only", "Dear operator,\nthis is no plot.\n", 0},
        {"mnemonics in lower case", "in;sp1;pu0,0;pd4000,0,4000,4000;", 100},
        {"lower case, blanks and line ends between the numbers", "in;sp1;pu 0 0;pd 4000 0\n4000 4000 0 4000 0 0;pu;",
         100},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        importhpgl filter(dir.Write("x.plt", c.plot).string());
        EXPECT_EQ(filter.Detect(), c.score) << c.name;
        // The detected flag has to agree with the score in each case, including the cases that
        // score 0.
        EXPECT_EQ(filter.detected, c.score == 100) << c.name;
    }
    // Bytes that are mostly no plot, whatever elements their letters happen to make.
    std::string noise;
    // A fixed seed makes the same megabyte of noise on each run, so a failure can be repeated. The
    // unsigned 32-bit arithmetic wraps by definition.
    std::uint32_t state = 12345;
    for (int i = 0; i < (1 << 20); ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        noise += static_cast<char>(state >> 24);
    }
    std::string prose;
    for (int i = 0; i < 200; ++i) prose += "PD the plot of PA and PU is no plot, PD10,10 PU20,20 says nothing.\n";
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"random bytes", noise}, {"prose", prose}}) {
        importhpgl filter(dir.Write("noise.plt", bytes).string());
        // Parsing directly first shows that the text yields at least two elements. Without this, a
        // 0 from Detect could simply mean too few elements, and the test would not show that the
        // surrounding bytes count against a plot.
        filter.Parse(filter.path);
        ASSERT_GE(filter.elementCount, 2) << name << ": the letters make elements";
        EXPECT_EQ(filter.Detect(), 0) << name;
    }
    // A print file's job header before the plot does not hide it.
    importhpgl job(dir.Write("job.plt", "\x1b%-12345X@PJL ENTER LANGUAGE = HPGL2\nIN;SP1;PU0,0;PD100,0,100,100,0,100,0,0;"
                                       "PU200,0;PD300,0,300,100;PU;SP2;PA0,0;PD10,0;PU;SP0;\x1b%-12345X").string());
    EXPECT_EQ(job.Detect(), 100);
    // A FIFO named as a plot is no file to read: Detect does not wait for a writer.
    const auto fifo = dir.Path() / "fifo.plt";
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. If Detect opened it that way, the test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    importhpgl pipe(fifo.string());
    EXPECT_EQ(pipe.Detect(), 0);
    importhpgl missing((dir.Path() / "missing.plt").string());
    EXPECT_EQ(missing.Detect(), 0);
    EXPECT_FALSE(missing.Convert(nullptr));
}

TEST(HpglFilter, ConvertWritesTheProgramOfTheDialogsSettings)
{
    // This setting is global to the program, so it is pinned before the conversion to keep an
    // earlier test's value out of the expected lines.
    TheGeneralConfig.CenterAbs.Set(false);
    TempDir dir;
    // At 0.025 mm per plotter unit, 400 units are 10 mm, which is the X10.0 looked for below. Pen
    // 2's stroke back to the origin gives the X0.0 Y0.0 line.
    const std::string plot = dir.Write("x.plt", "IN;SP1;PU0,0;PD400,0,400,400;SP2;PD0,0;").string();
    int shown = 0;
    const ScriptedHpglDialog script([&](wxWindow* parent, HPGL_Parser& parser, HPGL_ImportSettings& settings) {
        ++shown;
        EXPECT_EQ(parent, nullptr);
        EXPECT_EQ(parser.pens.size(), 2u) << "the dialog gets the parsed pens";
        for (HPGL_Pen& pen : parser.pens) {
            // A tool number that differs from the pen number shows that the program takes the
            // dialog's value: pen 1 becomes T5 and pen 2 becomes T6.
            pen.tool = pen.number + 4;
            pen.depth = -1;
            pen.feed = 900;
        }
        settings.lineNumbers = true;
        settings.metricUnits = true;
        settings.offsetSelection = 1;
        // The height is passed as text and comes back in the program as Z2.5, so this also covers
        // its conversion to a number.
        settings.safeZText = "2.5";
        return true;
    });
    importhpgl filter(plot);
    ASSERT_EQ(filter.Detect(), 100);
    ASSERT_TRUE(filter.Convert(nullptr));
    EXPECT_EQ(shown, 1);
    // The ending is appended to the whole name and does not replace the old one: x.plt becomes
    // x.plt.nc.
    EXPECT_EQ(filter.GetOutputFile(), plot + ".nc");
    EXPECT_EQ(filter.GetInputFile(), plot);
    const std::string program = dir.Read("x.plt.nc");
    // The lines are searched for as substrings, so M6 T5 matches whatever line number stands
    // before it.
    for (const char* line : {"N10 G61 (exact stop mode)\n", "N40 G0 Z2.5 (move to secure Z-hight)\n", "M6 T5\n",
                             "M6 T6\n", "G1 X10.0 F900.0\n", "G1 X0.0 Y0.0 F900.0\n"})
        EXPECT_NE(program.find(line), std::string::npos) << line << "\n" << program;
}

TEST(HpglFilter, SafetyHeightThatIsNoNumberIsZero)
{
    TempDir dir;
    const std::string plot = dir.Write("x.plt", "PD1,1,2,2;").string();
    // Each text fails in its own way: no digits, nothing at all, a word that the standard
    // conversions read as not-a-number, and a value beyond the range of a double (about 1.8e308).
    for (const char* text : {"abc", "", "nan", "1e999"}) {
        const ScriptedHpglDialog script([&](wxWindow*, HPGL_Parser&, HPGL_ImportSettings& settings) {
            settings.safeZText = text;
            return true;
        });
        importhpgl filter(plot);
        ASSERT_EQ(filter.Detect(), 100);
        ASSERT_TRUE(filter.Convert(nullptr));
        EXPECT_EQ(filter.safeZ, 0.0) << text;
    }
}

TEST(HpglFilter, CancelledOrMissingDialogWritesNothing)
{
    TempDir dir;
    const std::string plot = dir.Write("x.plt", "IN;SP1;PU0,0;PD400,0,400,400;").string();
    {
        const ScriptedHpglDialog script([](wxWindow*, HPGL_Parser&, HPGL_ImportSettings&) { return false; });
        importhpgl filter(plot);
        ASSERT_EQ(filter.Detect(), 100);
        EXPECT_FALSE(filter.Convert(nullptr));
        // Detect had set this flag, and the cancelled Convert clears it again.
        EXPECT_FALSE(filter.detected);
        // Without a written program the output name stays that of the plot; only a successful
        // conversion adds the .nc ending.
        EXPECT_EQ(filter.GetOutputFile(), plot);
    }
    {
        // Here no dialog is installed at all, which has to end like a cancelled one: Convert
        // returns false.
        const ScriptedHpglDialog none(nullptr);
        importhpgl filter(plot);
        ASSERT_EQ(filter.Detect(), 100);
        EXPECT_FALSE(filter.Convert(nullptr));
    }
    // Checked after both blocks, so one look covers the cancelled and the missing dialog, which
    // used the same plot path.
    EXPECT_FALSE(std::filesystem::exists(plot + ".nc"));
}

// Drawing commands left out are named, with their counts, before the dialog; a plot
// without any shows no message.
TEST(HpglFilter, CommandsLeftOutAreNamedBeforeTheDialog)
{
    TempDir dir;
    const CapturedMessages messages;
    std::size_t messagesAtDialog = 0;
    const ScriptedHpglDialog script([&](wxWindow*, HPGL_Parser&, HPGL_ImportSettings&) {
        // The number of messages is noted at the moment the dialog opens. A 1 means the message
        // was already out; a 0 would mean it came afterwards, which the final count alone could
        // not tell.
        messagesAtDialog = shownMessages.size();
        return true;
    });
    importhpgl wedges(dir.Write("w.plt", "IN;SP1;PU100,100;WG50,0,90;EW50,90,90;PD200,200;EW50,180,90;RA0,0;").string());
    ASSERT_EQ(wedges.Detect(), 100);
    ASSERT_TRUE(wedges.Convert(nullptr));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(messagesAtDialog, 1u) << "the message comes before the dialog";
    const std::string& text = shownMessages[0].text;
    EXPECT_NE(text.find("WG: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("EW: 2"), std::string::npos) << text;
    EXPECT_NE(text.find("RA: 1"), std::string::npos) << text;

    // The list still holds the message of the first plot, which would make the emptiness check
    // below fail.
    shownMessages.clear();
    importhpgl plain(dir.Write("p.plt", "IN;SP1;PU0,0;PD10,10;CI5;").string());
    ASSERT_EQ(plain.Detect(), 100);
    ASSERT_TRUE(plain.Convert(nullptr));
    EXPECT_TRUE(shownMessages.empty());
}

// A plot with nothing to cut (commands left out and pen-up moves only, or encoded
// polylines only) is told as such, with what was left out, and nothing is written; the
// dialog does not open. A plot whose pens the dialog all switches off is told the same.
TEST(HpglFilter, APlotWithNothingToCutIsToldAndNothingIsWritten)
{
    TempDir dir;
    const CapturedMessages messages;
    int dialogs = 0;
    // The one script serves all cases and reads this variable by reference, so each case sets it
    // before its Convert.
    bool switchOff = false;
    const ScriptedHpglDialog script([&](wxWindow*, HPGL_Parser& parser, HPGL_ImportSettings&) {
        ++dialogs;
        for (HPGL_Pen& pen : parser.pens) {
            pen.active = !switchOff;
            pen.tool = 1;
        }
        return true;
    });
    const struct {
        const char* name;
        const char* plot;
        bool switchOff;
        int dialogs;
        std::vector<const char*> told;
    } cases[] = {
        {"wedges and rectangles", "IN;SP1;PU100,100;WG50,0,90;EW50,90,90;RA0,0,200,200;PU300,300;SP0;", false, 0,
         {"nothing to cut", "WG: 1", "EW: 1", "RA: 1"}},
        {"encoded polylines", "IN;SP1;PU0,0;PE7<=_?_?=ab_c;PE7<=A_?Zz@;PU0,0;SP0;", false, 0,
         {"nothing to cut", "HP-GL/2 plot of encoded polylines (PE)", "PE: 2"}},
        {"every pen switched off", "IN;SP1;PU0,0;PD100,0,100,100;", true, 1, {"nothing to cut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shownMessages.clear();
        dialogs = 0;
        switchOff = c.switchOff;
        const std::string plot = dir.Write("x.plt", c.plot).string();
        importhpgl filter(plot);
        // Detection does not ask whether anything is cut: two pen-up moves are elements enough for
        // 100. Only Convert finds that there is nothing to cut.
        ASSERT_EQ(filter.Detect(), 100);
        EXPECT_FALSE(filter.Convert(nullptr));
        EXPECT_EQ(dialogs, c.dialogs);
        // This must stop the test when it fails, since back() on an empty list is undefined.
        ASSERT_FALSE(shownMessages.empty());
        for (const char* told : c.told)
            EXPECT_NE(shownMessages.back().text.find(told), std::string::npos) << told << "\n" << shownMessages.back().text;
        // The cases share one file name, so a program written by any of them would also fail the
        // cases after it.
        EXPECT_FALSE(std::filesystem::exists(plot + ".nc"));
        EXPECT_EQ(filter.GetOutputFile(), plot);
    }
}

// Values no machine reaches, and arcs of radius 0, refuse the plot with a message naming
// the command; nothing is written and the dialog is not shown.
TEST(HpglFilter, ValuesBeyondReachRefuseThePlot)
{
    TempDir dir;
    const CapturedMessages messages;
    int dialogs = 0;
    // The script counts its calls and would accept the dialog. If the dialog did open, the count
    // would show it, and a missing program could not be put down to a cancel.
    const ScriptedHpglDialog script([&](wxWindow*, HPGL_Parser&, HPGL_ImportSettings&) { return ++dialogs > 0; });
    const struct {
        const char* plot;
        const char* named;
    } cases[] = {
        {"IN;SP1;PU0,0;PD10,10,1000000000000000000000,5;", "PD at (10, 10): value 1e+21"},
        {"IN;SP1;PU0,0;PD10,10;PA99999999999,0;", "PA at (10, 10): value 1e+11"},
        {"IN;SP1;PU0,0;PD10,10;AA10,10,90;", "AA at (10, 10): an arc of radius 0"},
    };
    // The position in each message is where the pen stood before the refused command, (10, 10) in
    // all three. The value is shown rounded, so 99999999999 reads 1e+11. AA10,10,90 has its centre
    // at the pen's own position, hence radius 0.
    for (const auto& c : cases) {
        shownMessages.clear();
        const std::string plot = dir.Write("x.plt", c.plot).string();
        importhpgl filter(plot);
        // Such a plot is still recognised; the refusal comes from Convert, which can name the
        // command.
        ASSERT_EQ(filter.Detect(), 100) << c.plot;
        EXPECT_FALSE(filter.Convert(nullptr)) << c.plot;
        ASSERT_EQ(shownMessages.size(), 1u) << c.plot;
        EXPECT_NE(shownMessages[0].text.find(c.named), std::string::npos) << shownMessages[0].text;
        EXPECT_FALSE(std::filesystem::exists(plot + ".nc"));
    }
    EXPECT_EQ(dialogs, 0);
}
