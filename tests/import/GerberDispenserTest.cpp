// The Gerber dispensing filter, headless: its reading of apertures and flashes, the
// dialog step's values, the dispensing program, and the filter's road with a scripted
// dialog.
#include "import/Gerber_RS274X.h"

#include "GoldenFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads the whole fixture as bytes, so line ends reach the reader unchanged. A file that cannot be
// opened gives an empty string without an error here; it shows up only later, in the checks of the
// caller.
std::string GerberFixture(const std::string& name, const std::string& folder = "gerber")
{
    std::ifstream in(TestDataPath("import/" + folder + "/" + name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// The counts are those gerbv reads from the same fixtures.
TEST(GerberReaderTest, AperturesFlashesAndPadSizes)
{
    const GerberBoard mm = ReadGerber(GerberFixture("two-pads.gbr"));
    // The counts are asserted, not just expected, because the lines below index into both lists.
    ASSERT_EQ(mm.apertures.size(), 2u);
    ASSERT_EQ(mm.flashes.size(), 2u);
    EXPECT_FALSE(mm.inch);
    EXPECT_DOUBLE_EQ(mm.flashes[0].x, 10.0);
    EXPECT_DOUBLE_EQ(mm.flashes[0].y, 5.0);
    EXPECT_DOUBLE_EQ(mm.flashes[0].sizeX, 0.6);
    EXPECT_DOUBLE_EQ(mm.flashes[1].x, 20.0);
    EXPECT_DOUBLE_EQ(mm.flashes[1].sizeX, 1.2);
    EXPECT_DOUBLE_EQ(mm.flashes[1].sizeY, 0.5);

    const GerberBoard inch = ReadGerber(GerberFixture("inch-pads.gbr"));
    ASSERT_EQ(inch.apertures.size(), 2u);
    ASSERT_EQ(inch.flashes.size(), 2u);
    EXPECT_TRUE(inch.inch);
    EXPECT_DOUBLE_EQ(inch.flashes[0].x, 25.4) << "X01 with trailing zeros left out is 1 inch";
    EXPECT_DOUBLE_EQ(inch.flashes[1].x, 50.8);
    EXPECT_DOUBLE_EQ(inch.flashes[1].y, 25.4) << "Y is modal";
    // The reader gives millimetres whatever the unit of the file: a pad 0.05 inch wide becomes
    // 0.05 * 25.4 = 1.27. The product need not be exact in binary, hence the small tolerance.
    EXPECT_NEAR(inch.flashes[0].sizeX, 1.27, 1e-12);
    EXPECT_NEAR(inch.flashes[0].sizeY, 0.635, 1e-12);

    // Only a move (D02) and a draw (D01), no D03: a track alone must not count as a place to
    // dispense.
    EXPECT_TRUE(ReadGerber("%FSLAX24Y24*%\n%ADD10C,0.5*%\nX0Y0D02*\nX100D01*\nM02*\n").flashes.empty());
    EXPECT_TRUE(ReadGerber("X100Y100D03*\n").flashes.empty()) << "no aperture defined";
}

// gerbv's export of each fixture (kept beside them; import.gerber-gerbv checks that gerbv
// still writes it) holds the same apertures and the same flashes at the same places.
TEST(GerberReaderTest, AgreesWithGerbvsReading)
{
    for (const char* name : {"two-pads.gbr", "inch-pads.gbr"}) {
        const GerberBoard ours = ReadGerber(GerberFixture(name));
        const GerberBoard gerbv = ReadGerber(GerberFixture(name, "gerber-gerbv"));
        ASSERT_EQ(ours.apertures.size(), gerbv.apertures.size()) << name;
        ASSERT_EQ(ours.flashes.size(), gerbv.flashes.size()) << name;
        for (size_t i = 0; i < ours.flashes.size(); ++i) {
            // gerbv writes inches with six decimals, its apertures with four.
            EXPECT_NEAR(ours.flashes[i].x, gerbv.flashes[i].x, 1e-4) << name << " " << i;
            EXPECT_NEAR(ours.flashes[i].y, gerbv.flashes[i].y, 1e-4) << name << " " << i;
            // The last of four decimals of an inch is 0.0001 * 25.4 = 0.00254 mm, which 3e-3 just
            // covers; for the positions, six decimals give 0.0000254 mm, well within 1e-4.
            EXPECT_NEAR(ours.flashes[i].sizeX, gerbv.flashes[i].sizeX, 3e-3) << name << " " << i;
            EXPECT_NEAR(ours.flashes[i].sizeY, gerbv.flashes[i].sizeY, 3e-3) << name << " " << i;
        }
    }
}

TEST(GerberValuesTest, PresetsFieldsAndBoardThickness)
{
    const GerberFieldTexts presets = GerberFields(GerberDispenseValues());
    // The order of the texts matters, as the fields are addressed by index: 0 is the board
    // thickness, 1 the needle diameter, 2 and 3 the heights above the board, 4 the dot size.
    EXPECT_EQ(presets, (GerberFieldTexts{"1.600", "0.30", "0.210", "2.000", "20", "0", "3000", "100", "0"}));
    const GerberDispenseValues v = ReadGerberFields(presets);
    EXPECT_DOUBLE_EQ(v.needleDiameter, 0.3);
    // Heights in the values include the board: 1.600 + 0.210 = 1.81 here, and 1.600 + 2.000 = 3.6
    // for the travel height.
    EXPECT_DOUBLE_EQ(v.dispenseHeight, 1.81);
    EXPECT_DOUBLE_EQ(v.travelHeight, 3.6);
    EXPECT_EQ(v.dotSize, 20);
    EXPECT_EQ(v.dotRetract, 0);
    EXPECT_EQ(v.dotSpeed, 3000);
    EXPECT_EQ(v.approach, 100);
    EXPECT_EQ(v.retract, 0);

    GerberFieldTexts flat = presets;
    // With thickness 0 the two heights are the fields themselves, 0.5 and the preset 2.000.
    flat[0] = "0";
    flat[2] = "0.5";
    flat[4] = "20.5"; // a whole number with a fraction
    flat[1] = "wide";
    const GerberDispenseValues f = ReadGerberFields(flat);
    EXPECT_EQ(f.dispenseHeight, 0.5);
    EXPECT_EQ(f.travelHeight, 2.0);
    // A text that does not fit its field reads as 0: "20.5" is not cut down to 20, and "wide" does
    // not keep the preset 0.3.
    EXPECT_EQ(f.dotSize, 0);
    EXPECT_EQ(f.needleDiameter, 0.0);
}

TEST(GerberProgramTest, TwoPadBoardGolden)
{
    // The presets pass through their texts and back, so the program is written from values as the
    // dialog step would deliver them. Both retract values are 0 in the presets and are set to
    // something else here.
    GerberDispenseValues v = ReadGerberFields(GerberFields(GerberDispenseValues()));
    v.dotRetract = 4;
    v.retract = 30;
    ExpectGolden("gerber/two-pads.nc", WriteDispenseProgram(ReadGerber(GerberFixture("two-pads.gbr")), v));
}

TEST(GerberFilterTest, DialogStepCancelAndNoFlashes)
{
    TempDataRoot root;
    const std::filesystem::path board = root.Path() / "board.gbr";
    // The unnamed stream is closed at the end of this statement, so the board is complete on disk
    // before a filter opens it.
    std::ofstream(board) << GerberFixture("two-pads.gbr");
    int shown = 0;
    bool confirm = false;
    // The scripted dialog holds references to `shown` and `confirm`: changing `confirm` later
    // changes its answer without installing it again, and it must not stay installed after this
    // test returns.
    const GerberImportDialog previous = SetGerberImportDialog([&](wxWindow*, GerberFieldTexts& fields) {
        ++shown;
        EXPECT_EQ(fields[1], "0.30");
        fields[0] = "0";
        return confirm;
    });
    {
        Gerber_RS274X cancelled(board.string());
        EXPECT_EQ(cancelled.Detect(), 100);
        EXPECT_FALSE(cancelled.Convert(nullptr));
        EXPECT_FALSE(std::filesystem::exists(board.string() + ".nc"));
        // After a cancel the output name is still the input's; it gets the added ".nc" only by a
        // conversion that succeeds.
        EXPECT_EQ(cancelled.GetOutputFile(), board.string());
    }
    confirm = true;
    {
        Gerber_RS274X filter(board.string());
        EXPECT_EQ(filter.Detect(), 100);
        EXPECT_TRUE(filter.Convert(nullptr));
        EXPECT_EQ(filter.GetOutputFile(), board.string() + ".nc");
        // Shows that the dialog's edit reached the values: 0 + 2.000, where the preset thickness
        // would give 3.6.
        EXPECT_DOUBLE_EQ(filter.values.travelHeight, 2.0) << "board height 0";
        EXPECT_TRUE(std::filesystem::exists(board.string() + ".nc"));
    }
    // One dialog for each of the two Convert calls; Detect opens none.
    EXPECT_EQ(shown, 2);
    const std::filesystem::path empty = root.Path() / "tracks.gbr";
    // A valid aperture is defined and selected, but it only draws a track, so there is nothing to
    // dispense.
    std::ofstream(empty) << "%FSLAX24Y24*%\n%ADD10C,0.5*%\nD10*\nX0Y0D02*\nX100D01*\nM02*\n";
    Gerber_RS274X tracks(empty.string());
    EXPECT_EQ(tracks.Detect(), 0);
    EXPECT_FALSE(tracks.Convert(nullptr));
    EXPECT_EQ(shown, 2) << "no dialog without flashes";
    // The checks above are all EXPECT, which carry on after a failure, so a failed one cannot skip
    // this restore.
    SetGerberImportDialog(previous);
}
