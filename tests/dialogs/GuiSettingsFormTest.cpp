// The GUI settings' pages as their controls hold them: what a stored record shows, what
// Save writes back, the optimisation boxes' rule, and the lexer rows with their copies.
#include "core/GuiParameters.h"
#include "dialogs/GuiSettingsForm.h"
#include "dialogs/LexerStyleRows.h"

#include <gtest/gtest.h>

TEST(GuiSettingsForm, StoredValuesShowInTheControlsUnitsAndSaveAsShown)
{
    struct Case {
        const char* name;
        void (*set)(GuiParameters&);
        int GuiSettingsForm::*shown;
        int expectShown;
        bool (*saved)(const GuiParameters&);
    };
    const Case cases[] = {
        {"0.3 mm shows 300 um and saves 0.3", [](GuiParameters& p) { p.Opt_Dist = 0.3; },
         &GuiSettingsForm::resolutionUm, 300, [](const GuiParameters& p) { return p.Opt_Dist == 0.3; }},
        {"12345 lines show 12 and save 12000", [](GuiParameters& p) { p.PreviewMaxLines = 12345; },
         &GuiSettingsForm::previewLinesK, 12, [](const GuiParameters& p) { return p.PreviewMaxLines == 12000; }},
        {"a resolution above the range shows and saves its end", [](GuiParameters& p) { p.Opt_Dist = 5.0; },
         &GuiSettingsForm::resolutionUm, 2000, [](const GuiParameters& p) { return p.Opt_Dist == 2.0; }},
        {"a cut-off time below the range", [](GuiParameters& p) { p.RefreshCut = 20; },
         &GuiSettingsForm::refreshCutMs, 100, [](const GuiParameters& p) { return p.RefreshCut == 100; }},
        {"tool-path lines above the range", [](GuiParameters& p) { p.ToolPathMaxLines = 5000000; },
         &GuiSettingsForm::toolPathLinesK, 1000, [](const GuiParameters& p) { return p.ToolPathMaxLines == 1000000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiParameters params;
        c.set(params);
        const GuiSettingsForm form = GuiSettingsForm::FromParameters(params);
        EXPECT_EQ(form.*c.shown, c.expectShown);
        form.ApplyTo(params);
        EXPECT_TRUE(c.saved(params));
    }
}

TEST(GuiSettingsForm, UntouchedFormSavesTheRecordUnchanged)
{
    GuiParameters params;
    params.Opt_Flag = false;
    params.RefreshCut = 750;
    params.PreviewCutMode = 2;
    params.Tool_Delay = 450;
    params.ExternerEditor = true;
    params.ExternEditorPath = "/usr/bin/my editor";
    const GuiParameters before = params;
    GuiSettingsForm::FromParameters(params).ApplyTo(params);
    EXPECT_EQ(params.Opt_Flag, before.Opt_Flag);
    EXPECT_EQ(params.Opt_Dist, before.Opt_Dist);
    EXPECT_EQ(params.RefreshCut, 750);
    EXPECT_EQ(params.PreviewMaxLines, before.PreviewMaxLines);
    EXPECT_EQ(params.PreviewCutMode, 2);
    EXPECT_EQ(params.ToolPathMaxLines, before.ToolPathMaxLines);
    EXPECT_EQ(params.Tool_Delay, 450);
    EXPECT_EQ(params.Tool_AutoPop, before.Tool_AutoPop);
    EXPECT_EQ(params.ExternEditorPath, "/usr/bin/my editor");
    EXPECT_TRUE(params.ExternerEditor);
}

TEST(GuiSettingsForm, CutModeOutsideTheChoiceIsKeptUnlessPicked)
{
    GuiParameters params;
    params.PreviewCutMode = 7;
    GuiSettingsForm form = GuiSettingsForm::FromParameters(params);
    EXPECT_EQ(form.cutMode, GuiSettingsForm::NoCutMode);
    form.ApplyTo(params);
    EXPECT_EQ(params.PreviewCutMode, 7);
    form.cutMode = 1;
    form.ApplyTo(params);
    EXPECT_EQ(params.PreviewCutMode, 1);
}

TEST(GuiSettingsForm, EmptiedDelayFieldReadsAsZero)
{
    GuiParameters params;
    GuiSettingsForm form = GuiSettingsForm::FromParameters(params);
    EXPECT_EQ(form.toolAutoPop, "3000");
    form.toolAutoPop.clear();
    form.ApplyTo(params);
    EXPECT_EQ(params.Tool_AutoPop, 0);
}

TEST(GuiSettingsForm, OptimisationBoxesEnableTheAutoBoxAndTheSlider)
{
    struct Case {
        bool optFlag, autoOpt, autoEnabled, sliderEnabled;
    };
    const Case cases[] = {
        {true, true, true, false},
        {true, false, true, true},
        // Unticking optimisation disables both; the auto box's tick still counts.
        {false, true, false, false},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opt " << c.optFlag << " auto " << c.autoOpt);
        GuiSettingsForm form;
        form.optFlag = c.optFlag;
        form.autoOpt = c.autoOpt;
        EXPECT_EQ(form.IsAutoOptEnabled(), c.autoEnabled);
        EXPECT_EQ(form.IsResolutionEnabled(), c.sliderEnabled);
    }
}

namespace {

int LexerRowOf(const char* label)
{
    for (int row = 0; row < NumLexerRows; ++row)
        if (std::string(GetLexerRows()[static_cast<size_t>(row)].label) == label) return row;
    return -1;
}

} // namespace

TEST(LexerStyleRows, RowsWriteTheirEntryAndThreeCopies)
{
    struct Case {
        const char* row;
        SyntaxElement main;
        SyntaxElement copy; // NumSyntaxElements: none
    };
    const Case cases[] = {
        {"Comments", SyntaxComment, SyntaxDefault},
        {"Default Text", SyntaxActive, SyntaxIdentifier},
        {"Macro language", SyntaxKeyword1, SyntaxKeyword2},
        {"Labels", SyntaxLabel, NumSyntaxElements},
        {"Special commands", SyntaxSpecial, NumSyntaxElements},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GuiParameters params;
        const GuiParameters fresh;
        const int row = LexerRowOf(c.row);
        ASSERT_GE(row, 0);
        const RgbColour colour{10, 20, 30};
        StoreLexerColour(params, row, colour);
        StoreLexerFontStyle(params, row, true, false);
        for (int e = 0; e < NumSyntaxElements; ++e) {
            const bool written = e == c.main || e == c.copy;
            EXPECT_EQ(params.Color[e] == colour, written) << GetSyntaxElementName(e);
            EXPECT_EQ(params.Style[e], written ? 2 : fresh.Style[e]) << GetSyntaxElementName(e);
        }
    }
}

TEST(LexerStyleRows, FontStyleWordsAndTheBoxesTheyShow)
{
    // Bold on an italic entry gives 3; both boxes clear give 0.
    GuiParameters params;
    const int numbers = LexerRowOf("Numbers");
    ASSERT_EQ(params.Style[SyntaxNumber], 1);
    StoreLexerFontStyle(params, numbers, true, IsItalicStyle(params.Style[SyntaxNumber]));
    EXPECT_EQ(params.Style[SyntaxNumber], 3);
    StoreLexerFontStyle(params, numbers, false, false);
    EXPECT_EQ(params.Style[SyntaxNumber], 0);

    struct Case {
        int word;
        bool bold, italic;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true},
                          // Outside 0..3: both boxes clear.
                          {4, false, false}, {-1, false, false}, {99, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(IsBoldStyle(c.word), c.bold);
        EXPECT_EQ(IsItalicStyle(c.word), c.italic);
    }
}

TEST(LexerStyleRows, TwentyOneRowsCoverEveryEntryOnce)
{
    std::array<int, NumSyntaxElements> writers{};
    for (const LexerRow& row : GetLexerRows()) {
        ++writers[row.main];
        if (row.copy != NumSyntaxElements) ++writers[row.copy];
    }
    for (int e = 0; e < NumSyntaxElements; ++e) EXPECT_EQ(writers[e], 1) << GetSyntaxElementName(e);
}
