// The program text views and the small editor dialogs in real windows: the code list marks
// the running and the error line and shows program text as UTF-8 or Windows-1252, a long
// line cut within a column the toolkit draws; the G-code editor colours each kind of line
// with the colours and font styles of the GUI settings, lays itself out by the ruler width
// and loads files and new-program headers; the text editor ends with Save or Cancel; a line
// chosen in the code list becomes the start line only while no program runs, and only once.
#include "app/FrameIds.h"
#include "core/ColourContrast.h"
#include "core/GuiParameters.h"
#include "core/MessageSink.h"
#include "machine/BackEnd.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctl/GCodeStyler.h"
#include "runctl/TextControl.h"
#include "runctlgui/GCodeEditor.h"
#include "runctlgui/RichTextDisplay.h"
#include "runctlgui/TextDisplay.h"
#include "runctlgui/TextEditor.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"
#include "coregui/myTextCtrl.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "ScreenImage.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <regex>
#include <vector>

using namespace FrameIds;

namespace {

// The code list with its item callbacks reachable.
class CodeList : public TextDisplay {
public:
    using TextDisplay::TextDisplay;
    using TextDisplay::OnGetItemAttr;
};

class ProgramViewsTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        MarkHomed();
        saved_ = TheGuiParameters;
    }
    void TearDown() override
    {
        TheGuiParameters = saved_;
        Corvanto2FrameTest::TearDown();
    }
    GuiParameters saved_;
};

wxColour Colour(const RgbColour& c) { return wxColour(c.red, c.green, c.blue); }

} // namespace

TEST_F(ProgramViewsTest, CodeListMarksTheRunningAndTheErrorLine)
{
    std::string text = "%\n";
    for (int line = 2; line <= 20; ++line) text += "G1 X" + std::to_string(line) + "\n";
    const std::string path = root_.Write("twenty.nc", text).string();
    TextControl store;
    ASSERT_EQ(store.LoadFile(path), 1);

    auto* window = new wxFrame(nullptr, wxID_ANY, "code list", wxDefaultPosition, wxSize(300, 500));
    auto* list = new CodeList(window, wxID_ANY);
    list->SetText(&store);
    EXPECT_EQ(list->GetItemCount(), 20);

    list->SetMode(TextDisplay::ModeRunning);
    list->SelectLine(5);
    EXPECT_TRUE(list->IsSelected(4));
    EXPECT_EQ(list->OnGetItemAttr(4), nullptr) << "the running line is marked by its selection only";

    list->MarkError(17, 5, 3);
    list->SelectLine(17);
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeError);
    const wxListItemAttr* attr = list->OnGetItemAttr(16);
    EXPECT_TRUE(attr && attr->GetTextColour() == *wxBLACK && attr->GetBackgroundColour() == *wxRED);
    EXPECT_EQ(list->OnGetItemAttr(15), nullptr);
    EXPECT_EQ(list->OnGetItemAttr(17), nullptr);

    list->SetMode(TextDisplay::ModeNormal);
    EXPECT_EQ(list->OnGetItemAttr(16), nullptr);
    EXPECT_EQ(list->GetErrorLine(), 0);
    list->SetText(nullptr);
    window->Destroy();
}

TEST_F(ProgramViewsTest, TheCodeListHighlightsOneWholeRowMarksTheErrorRedAndShowsLongLinesAsToolTips)
{
    const std::string comment = "(a comment far too long for the list: " + std::string(120, 'x') + ")";
    std::string text = "%\nG1 X1 Y1 F300\n" + comment + "\n";
    for (int line = 4; line <= 12; ++line) text += "G1 X" + std::to_string(line) + "\n";
    frame->LoadNcFile(root_.Write("rows.nc", text).string(), "");
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
    wxWindow* rows = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (!rows || child->GetSize().x * child->GetSize().y > rows->GetSize().x * rows->GetSize().y) rows = child;
    ASSERT_NE(rows, nullptr);
    const auto rowCentre = [&](long item) {
        wxRect r;
        list->GetItemRect(item, r);
        return list->ClientToScreen(wxPoint(r.x + std::min(r.width, list->GetClientSize().x) / 2, r.y + r.height / 2));
    };
    // A click on line 6 of the loaded program (line 1 was selected by the load).
    wxUIActionSimulator mouse;
    const wxPoint sixth = rowCentre(5);
    mouse.MouseMove(sixth.x, sixth.y);
    mouse.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedLine() == 6; }));
    PumpPending();
    EXPECT_EQ(list->GetSelectedItemCount(), 1) << "one row highlighted";
    EXPECT_EQ(list->GetFocusedItem(), 5) << "the focus is on that row too";
    EXPECT_GE(list->GetColumnWidth(0), list->GetClientSize().x) << "the highlight spans the list";
    SaveScreenshot(frame, "clicked");

    // The long line is read whole as the tool tip where the mouse rests on it.
    const wxPoint third = rowCentre(2);
    mouse.MouseMove(third.x, third.y);
    EXPECT_TRUE(PumpUntil([&] { return rows->GetToolTipText() == wxString::FromUTF8(comment); }))
        << rows->GetToolTipText();
    const wxPoint second = rowCentre(1);
    mouse.MouseMove(second.x, second.y);
    EXPECT_TRUE(PumpUntil([&] { return rows->GetToolTipText().empty(); })) << "a short line needs none";

    // A program with an error in line 4: marked red, not hidden under the selection.
    frame->LoadNcFile(root_.Write("bad.nc", "%\nG0 X1\nG1 X2 F100\nG1 X3 Q\nM30\n").string(), "");
    ASSERT_EQ(list->GetMode(), TextDisplay::ModeError);
    EXPECT_EQ(list->GetErrorLine(), 4);
    EXPECT_FALSE(list->IsSelected(3)) << "the error line shows its red";
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    SaveScreenshot(frame, "error");
}

namespace {

// The items the list shows highlighted (the toolkit's own count of a single-selection
// list looks at its focused item only).
std::vector<long> HighlightedItems(const TextDisplay* list)
{
    std::vector<long> items;
    for (long item = 0; item < list->GetItemCount(); ++item)
        if (list->IsSelected(item)) items.push_back(item);
    return items;
}

// The colour the screen shows in the item's row, right of its text ("#RRGGBB"); the window
// has been drawn (SaveScreenshot waits for that).
std::string RowColour(TextDisplay* list, long item)
{
    wxRect r;
    list->GetItemRect(item, r);
    const wxImage shown = ScreenImageOf(list);
    const int x = std::min(r.x + r.width, list->GetClientSize().x) - 20;
    const int y = r.y + r.height / 2;
    return wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

} // namespace

TEST_F(ProgramViewsTest, OnlyTheCursorRowIsHighlightedAndTheErrorLineIsRed)
{
    std::string text = "%\nG1 X1 F300\n";
    for (int line = 3; line <= 30; ++line) text += "G1 X" + std::to_string(line) + "\n";
    frame->LoadNcFile(root_.Write("thirty.nc", text).string(), "");
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
    PumpPending();
    EXPECT_EQ(HighlightedItems(list), std::vector<long>{0}) << "line 1 after the load";
    const auto rowCentre = [&](long item) {
        wxRect r;
        list->GetItemRect(item, r);
        return list->ClientToScreen(wxPoint(std::min(r.width, list->GetClientSize().x) / 2, r.y + r.height / 2));
    };

    // A click on line 3, then the arrow keys down to line 8 and back up to line 7.
    wxUIActionSimulator input;
    input.MouseMove(rowCentre(2));
    input.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedLine() == 3; }));
    EXPECT_EQ(HighlightedItems(list), std::vector<long>{2});
    for (int press = 0; press < 5; ++press) {
        input.Char(WXK_DOWN);
        PumpUntil([&] { return list->GetSelectedLine() == 4 + press; });
    }
    input.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedLine() == 7; })) << list->GetSelectedLine();
    PumpPending();
    EXPECT_EQ(HighlightedItems(list), std::vector<long>{6}) << "only the cursor's row";
    EXPECT_EQ(list->GetFocusedItem(), 6);
    ASSERT_TRUE(SaveScreenshot(frame, "arrows"));
    EXPECT_EQ(RowColour(list, 2), RowColour(list, 8)) << "a row passed looks like any other";
    EXPECT_NE(RowColour(list, 6), RowColour(list, 8));

    // A program refused at line 4: that row is red on the screen, and nothing is highlighted.
    frame->LoadNcFile(root_.Write("bad.nc", "%\nG0 X1\nG1 X2 F100\nG1 X3 Q\nM30\n").string(), "");
    ASSERT_EQ(list->GetErrorLine(), 4);
    EXPECT_TRUE(HighlightedItems(list).empty());
    ASSERT_TRUE(SaveScreenshot(frame, "error"));
    EXPECT_EQ(RowColour(list, 3), "#FF0000");

    // The red stays when the operator clicks another line of the refused program.
    input.MouseMove(rowCentre(1));
    input.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedLine() == 2; }));
    PumpPending();
    EXPECT_EQ(HighlightedItems(list), std::vector<long>{1});
    ASSERT_TRUE(SaveScreenshot(frame, "error-clicked"));
    EXPECT_EQ(RowColour(list, 3), "#FF0000");
}

TEST_F(ProgramViewsTest, AMessageLongerThanTheListIsReadWholeByItsScrollBarOrAsItsToolTip)
{
    auto* messagesList = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
    ASSERT_NE(messagesList, nullptr);
    const std::string message =
        "A message as long as an error text with the file it names: /home/operator/jobs/2024/customer/part-17/"
        "pocket-and-holes-final-version.nc line 12345";
    Print("short");
    Print(message);
    ASSERT_TRUE(PumpUntil([&] { return messagesList->GetItemCount() == 2 && !messagesList->IsUpdatePending(); }));
    ASSERT_TRUE(PumpUntil([&] { return messagesList->IsShownOnScreen(); }));
    wxWindow* rows = nullptr;
    for (wxWindow* child : messagesList->GetChildren())
        if (!rows || child->GetSize().x * child->GetSize().y > rows->GetSize().x * rows->GetSize().y) rows = child;
    ASSERT_NE(rows, nullptr);
    wxRect r;
    ASSERT_TRUE(messagesList->GetItemRect(1, r));
    const wxPoint at = messagesList->ClientToScreen(wxPoint(messagesList->GetClientSize().x / 2, r.y + r.height / 2));
    wxUIActionSimulator().MouseMove(at.x, at.y);
    EXPECT_TRUE(PumpUntil([&] { return rows->GetToolTipText() == wxString::FromUTF8(message); }))
        << rows->GetToolTipText();

    // Every message list shows a horizontal scroll bar of its own (not one that appears
    // only while the mouse moves over it) that reaches the message's end.
    std::vector<wxListCtrl*> lists{messagesList};
    std::vector<MessageMirror*> mirrors;
    FindAll(frame, mirrors);
    ASSERT_EQ(mirrors.size(), 3u);
    lists.insert(lists.end(), mirrors.begin(), mirrors.end());
    for (wxListCtrl* list : lists) {
        GtkWidget* widget = list->GetHandle();
        ASSERT_TRUE(widget && GTK_IS_SCROLLED_WINDOW(widget)) << list->GetName();
        EXPECT_FALSE(gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(widget))) << list->GetName();
        EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent(wxString::FromUTF8(message)).x) << list->GetName();
    }
    const wxSize client = messagesList->GetClientSize();
    GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(messagesList->GetHandle()));
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(bar); }));
    EXPECT_GT(gtk_widget_get_allocated_height(bar), 0);
    EXPECT_LT(client.y + gtk_widget_get_allocated_height(bar), messagesList->GetSize().y + 1)
        << "the bar takes room of its own below the rows";
    SaveScreenshot(frame);
}

TEST_F(ProgramViewsTest, CodeListShowsUtf8OrWindows1252AndKeepsTheStoredBytes)
{
    const std::string path = root_.Write("text.nc", "%\n(\xC3\x96l f\xC3\xBCr \xE2\x82\xAC)\n(\xD6l \x80 \x81)\nG1 X1\n").string();
    TextControl store;
    ASSERT_EQ(store.LoadFile(path), 1);
    auto* window = new wxFrame(nullptr, wxID_ANY, "code list");
    auto* list = new CodeList(window, wxID_ANY);
    list->SetText(&store);
    EXPECT_EQ(list->GetItemText(1), wxString::FromUTF8("(Öl für €)"));
    EXPECT_EQ(list->GetItemText(2), wxString::FromUTF8("(Öl € \xC2\x81)"));
    // The store keeps the bytes, so error columns stay byte offsets of the stored line.
    EXPECT_STREQ(store.GetLine(3), "(\xD6l \x80 \x81)");
    list->SetText(nullptr);
    window->Destroy();
}

TEST_F(ProgramViewsTest, CodeListCutsLongLinesForShowing)
{
    const size_t shown = TextDisplay::MaxShownBytes;
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        const char* what;
        std::string line;
        wxString text;
    };
    const Case cases[] = {
        {"a line of the shown length is whole", std::string(shown, 'a'), wxString(shown, 'a')},
        {"a megabyte is cut", std::string(1u << 20, 'b'), wxString(shown, 'b') + wxString::FromUTF8("\u2026")},
        {"a character across the cut goes whole", std::string(shown - 1, 'c') + euro + "c",
         wxString(shown - 1, 'c') + wxString::FromUTF8("\u2026")},
        {"Windows-1252 is cut at the byte", std::string(shown + 9, '\xD6'),
         wxString(shown, wxUniChar(0xD6)) + wxString::FromUTF8("\u2026")},
    };
    std::string text = "%\n";
    for (const Case& c : cases) text += c.line + "\n";
    TextControl store;
    ASSERT_EQ(store.LoadFile(root_.Write("long.nc", text).string()), 1);
    auto* window = new wxFrame(nullptr, wxID_ANY, "code list", wxDefaultPosition, wxSize(400, 300));
    auto* list = new CodeList(window, wxID_ANY);
    list->SetText(&store);
    window->Show();
    PumpPending();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(list->GetItemText(static_cast<long>(i + 1)), cases[i].text);
    }
    // As wide as the longest line shown, within what the toolkit draws.
    EXPECT_EQ(list->GetColumnWidth(0), TextDisplay::MaxColumnWidth);
    EXPECT_LE(list->GetColumnWidth(0), 32767);
    list->SetText(nullptr);
    window->Destroy();
}

TEST_F(ProgramViewsTest, TheCodeListIsAsWideAsTheProgramNotAsTheMacrosARunAppends)
{
    // The program's lines are short; a macro the run reads into the store has a long one.
    TextControl store;
    ASSERT_EQ(store.LoadFile(root_.Write("short.nc", "%\nG0 X1\nM30\n").string()), 1);
    auto* window = new wxFrame(nullptr, wxID_ANY, "code list", wxDefaultPosition, wxSize(400, 300));
    auto* list = new CodeList(window, wxID_ANY);
    list->SetText(&store);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
    ASSERT_GT(store.LoadFile(root_.Write("macro.txt", "(" + std::string(300, 'm') + ")\n").string()), 3);
    list->FitColumn();
    EXPECT_EQ(list->GetItemCount(), 3) << "the macro is not listed";
    EXPECT_EQ(list->GetColumnWidth(0), list->GetClientSize().x) << "no side-ways scrolling";
    list->SetText(nullptr);
    window->Destroy();
}

TEST_F(ProgramViewsTest, EditorColoursEachKindOfLineAsTheSettingsSay)
{
    // Every settings entry its own colour, each reading well on the white background
    // chosen; a few font styles.
    TheGuiParameters.BackColorNorm = RgbColour{255, 255, 255};
    for (int n = 0; n < NumSyntaxElements; ++n)
        TheGuiParameters.Color[static_cast<std::size_t>(n)] =
            RgbColour{static_cast<std::uint8_t>(3 * n), static_cast<std::uint8_t>(100 - 3 * n), 77};
    TheGuiParameters.Style[SyntaxMovingGs] = 1;
    TheGuiParameters.Style[SyntaxComment] = 3;
    TheGuiParameters.Style[SyntaxNumber] = 0;
    TheGuiParameters.Style[SyntaxFeed] = 2;

    GCodeEditor editor(frame, true);
    RichTextDisplay* view = editor.GetView();
    const std::string sample = "before the start\n%\nN10 G0 X1.5 Y2\nG17 G2 I5 F900 S1000 T2 M6\nM30 (end)\n"
                               "IF #100 > 2 THEN GOTO 5\nASKINT \"Value\" #I3 #O4\n%Simulation\n";
    view->SetText(wxString::FromUTF8(sample));
    editor.Show();
    wxStyledTextCtrl* stc = view->GetEditor();
    stc->Colourise(0, -1);

    const struct {
        const char* part;
        int offset;
        int style;
    } cases[] = {
        {"before", 0, StyleDefault},  {"N10", 1, StyleLineNr},     {"G0", 0, StyleMovingG},    {"X1.5", 0, StyleCoord},
        {"X1.5", 2, StyleNumber},     {"G17", 1, StyleNonMovingG}, {"I5", 0, StyleParam},      {"F900", 0, StyleFeed},
        {"S1000", 0, StyleSpindle},   {"T2", 0, StyleTool},        {"M6", 0, StyleM},          {"M30", 0, StyleControlM},
        {"(end)", 1, StyleComment},   {"IF", 0, StyleKeyword1},    {"#100", 1, StyleVariable}, {">", 0, StyleOperator},
        {"ASKINT", 0, StyleKeyword2}, {"\"Value\"", 2, StyleString}, {"#I3", 0, StyleInput},  {"#O4", 0, StyleOutput},
        {"%Simulation", 3, StyleLabel},
    };
    for (const auto& c : cases) {
        const int at = static_cast<int>(sample.find(c.part)) + c.offset;
        EXPECT_EQ(stc->GetStyleAt(at), c.style) << c.part;
    }
    EXPECT_EQ(stc->GetStyleAt(static_cast<int>(sample.find("\n%\n")) + 1), StyleSpecial);

    // Each style shows the colour of its settings entry: style 0 looks like a comment,
    // the identifier like the active line.
    for (int style = 0; style < NumGCodeStyles; ++style) {
        const int element = style == StyleDefault ? SyntaxComment : style == StyleIdentifier ? SyntaxActive : style;
        EXPECT_EQ(stc->StyleGetForeground(style), Colour(TheGuiParameters.Color[static_cast<std::size_t>(element)]))
            << "style " << style;
    }
    EXPECT_TRUE(stc->StyleGetItalic(StyleMovingG));
    EXPECT_FALSE(stc->StyleGetBold(StyleMovingG));
    EXPECT_TRUE(stc->StyleGetItalic(StyleComment));
    EXPECT_TRUE(stc->StyleGetBold(StyleComment));
    EXPECT_FALSE(stc->StyleGetBold(StyleNumber));
    EXPECT_TRUE(stc->StyleGetBold(StyleFeed));
    EXPECT_FALSE(stc->StyleGetItalic(StyleFeed));
    EXPECT_EQ(stc->StyleGetSize(StyleFeed), TheGuiParameters.FONTSIZE);

    // An edit that adds a start line in front makes the line after it code.
    stc->GotoPos(0);
    stc->InsertText(0, "%\n");
    stc->Colourise(0, -1);
    EXPECT_EQ(stc->GetStyleAt(static_cast<int>(stc->PositionFromLine(1))), StyleIdentifier) << "\"before\" is a word now";
    PumpPending();
    SaveScreenshot(&editor);
}

TEST_F(ProgramViewsTest, ALongProgramIsStyledWhereItIsShown)
{
    GCodeEditor editor(frame, true);
    RichTextDisplay* view = editor.GetView();
    std::string program = "(header)\n%\n";
    for (int n = 1; n <= 20000; ++n) program += "N" + std::to_string(n) + " G1 X" + std::to_string(n % 97) + "\n";
    view->SetText(wxString::FromUTF8(program));
    editor.Show();
    wxStyledTextCtrl* stc = view->GetEditor();
    ASSERT_TRUE(PumpUntil([&] { return stc->IsShownOnScreen(); }));
    const auto shown = [&](int line) {
        stc->Update();
        PumpPending();
        return stc->GetStyleAt(stc->PositionFromLine(line)) == StyleLineNr;
    };

    // The end: the lines around it only, with the start line found far above.
    const long before = view->GetStyledLineCount();
    stc->DocumentEnd();
    ASSERT_TRUE(PumpUntil([&] { return shown(stc->GetLineCount() - 3); }));
    EXPECT_LT(view->GetStyledLineCount() - before, 200);

    // Back at the top, the lines the jump passed over are styled as they come into view.
    stc->ScrollToLine(0);
    stc->GotoLine(2);
    ASSERT_TRUE(PumpUntil([&] { return shown(2); }));
    EXPECT_EQ(stc->GetStyleAt(0), StyleDefault) << "the text before the start";
    EXPECT_EQ(stc->GetStyleAt(stc->PositionFromLine(1)), StyleSpecial);
    EXPECT_LT(view->GetStyledLineCount() - before, 400);

    // The lines shown are all styled before the edit.
    const auto shownStyled = [&] {
        stc->Update();
        PumpPending();
        const int end = stc->GetFirstVisibleLine() + stc->LinesOnScreen();
        return stc->GetEndStyled() >= stc->PositionFromLine(std::min(end, stc->GetLineCount() - 1));
    };
    ASSERT_TRUE(PumpUntil(shownStyled));
    // A typed character restyles its line alone; a start line typed in front restyles
    // what is shown.
    const long typed = view->GetStyledLineCount();
    stc->GotoPos(stc->GetLineEndPosition(3));
    stc->AddText("7");
    ASSERT_TRUE(PumpUntil([&] {
        stc->Update();
        PumpPending();
        return stc->GetEndStyled() > stc->PositionFromLine(3);
    }));
    EXPECT_EQ(view->GetStyledLineCount() - typed, 1);
    stc->InsertText(0, "%\n");
    ASSERT_TRUE(PumpUntil([&] {
        stc->Update();
        PumpPending();
        return stc->GetStyleAt(stc->PositionFromLine(1)) == StyleComment;
    })) << "\"(header)\" is a comment in the program now";
    EXPECT_EQ(stc->GetStyleAt(stc->PositionFromLine(2)), StyleSpecial);
}

// A character typed in a part of the program that has not been styled yet (a jump there,
// and the key before the control styled it): every line shown gets its styles all the
// same, not only the typed one.
TEST_F(ProgramViewsTest, ACharacterTypedBeforeTheShownLinesWereStyledLeavesNoneUnstyled)
{
    GCodeEditor editor(frame, true);
    RichTextDisplay* view = editor.GetView();
    std::string program = "%\n";
    for (int n = 1; n <= 20000; ++n) program += "N" + std::to_string(n) + " G1 X" + std::to_string(n % 97) + "\n";
    view->SetText(wxString::FromUTF8(program));
    editor.Show();
    wxStyledTextCtrl* stc = view->GetEditor();
    ASSERT_TRUE(PumpUntil([&] { return stc->IsShownOnScreen(); }));
    stc->Update();
    PumpPending();
    // Far down, where nothing is styled; the character comes before any paint.
    stc->ScrollToLine(10000);
    stc->GotoPos(stc->GetLineEndPosition(10001));
    stc->AddText("7");
    const int first = stc->GetFirstVisibleLine();
    const int last = first + stc->LinesOnScreen() - 1;
    ASSERT_TRUE(PumpUntil([&] {
        stc->Update();
        PumpPending();
        return stc->GetEndStyled() >= stc->PositionFromLine(last);
    }));
    for (int line = first; line < last; ++line)
        EXPECT_EQ(stc->GetStyleAt(stc->PositionFromLine(line)), StyleLineNr) << "line " << line;
}

TEST_F(ProgramViewsTest, EveryStyleOfTheEditorReadsOnItsBackground)
{
    // The settings as a first start has them: a black editor, and colours made for a
    // light one (numbers and axis letters black). The loaded program opens in the editor
    // by the program page's edit button.
    TheGuiParameters = GuiParameters();
    const std::string path = root_.Write("part.nc", "%\nN10 G0 X1.5 Y2 (start)\nG1 Z-1 F300 S1000 M3\nM30\n").string();
    frame->LoadNcFile(path, "");
    DialogOperator op;
    int checked = 0;
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        auto* editor = dynamic_cast<GCodeEditor*>(&d);
        ASSERT_NE(editor, nullptr);
        wxStyledTextCtrl* stc = editor->GetView()->GetEditor();
        for (int style = 0; style < NumGCodeStyles; ++style) {
            const wxColour fore = stc->StyleGetForeground(style);
            const wxColour back = stc->StyleGetBackground(style);
            const double ratio = ContrastRatio(RgbColour{fore.Red(), fore.Green(), fore.Blue()},
                                               RgbColour{back.Red(), back.Green(), back.Blue()});
            EXPECT_GE(ratio, ReadableContrast) << "style " << style << ": " << fore.GetAsString().utf8_string()
                                               << " on " << back.GetAsString().utf8_string();
            ++checked;
        }
        SaveScreenshot(&d);
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    ASSERT_TRUE(MouseClick(frame->FindWindow(ID_BITMAPBUTTON9))) << "the edit button";
    ASSERT_TRUE(PumpUntil([&] { return op.steps.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(checked, NumGCodeStyles);
}

TEST_F(ProgramViewsTest, EditorLayoutFollowsTheRulerWidth)
{
    TheGuiParameters.RULER_WIDTH = 20;
    auto* window = new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(600, 500));
    auto* view = new RichTextDisplay(window, wxID_ANY, wxDefaultPosition, wxSize(450, 350), "ID_CUSTOM1", true);
    window->Show();
    EXPECT_FALSE(view->IsEditMode());
    EXPECT_TRUE(view->GetEditor()->GetReadOnly());
    EXPECT_EQ(view->GetEditor()->GetMarginWidth(TheGuiParameters.MARGIN_LINE_NUMBERS), 0);
    view->SetText("%\nG0 X1\n");
    EXPECT_TRUE(view->IsEditMode());
    EXPECT_FALSE(view->GetEditor()->GetReadOnly());
    EXPECT_EQ(view->GetEditor()->GetMarginWidth(TheGuiParameters.MARGIN_LINE_NUMBERS), RichTextDisplay::LineNumberMarginWidth);

    view->SetClientSize(400, 300);
    PumpUntil([&] { return view->GetClientSize() == wxSize(400, 300); });
    view->SendSizeEvent();
    PumpPending();
    EXPECT_EQ(view->GetEditor()->GetSize(), wxSize(view->GetClientSize().x - 25, view->GetClientSize().y - 30));
    if (view->GetClientSize() == wxSize(400, 300)) {
        EXPECT_EQ(view->GetEditor()->GetSize(), wxSize(375, 270));
    }
    window->Destroy();
}

TEST_F(ProgramViewsTest, EditorLoadsFilesAndNewProgramHeaders)
{
    GCodeEditor editor(frame, true);
    RichTextDisplay* view = editor.GetView();
    view->LoadFile(root_.Write("cp1252.nc", "(\xD6l \x80)\n").string(), false);
    EXPECT_EQ(view->GetText(), wxString::FromUTF8("(Öl €)\n"));
    view->LoadFile(root_.Write("utf8.nc", "(\xC3\x96l \xE2\x82\xAC)\n").string(), false);
    EXPECT_EQ(view->GetText(), wxString::FromUTF8("(Öl €)\n"));
    view->LoadFile((root_.Path() / "missing.nc").string(), false);
    EXPECT_TRUE(view->GetText().empty());

    view->LoadFile((root_.Path() / "new.nc").string(), true);
    const std::string header = view->GetText().utf8_string();
    EXPECT_TRUE(std::regex_match(header, std::regex("\\(NC-Program created by Corvanto2\\)\n"
                                                    "\\(created [0-2][0-9]:[0-5][0-9]:[0-6][0-9] on [0-9]{4}-[01][0-9]-[0-3][0-9]\\)\n%\n")))
        << header;
    EXPECT_TRUE(view->IsEditMode());
}

TEST_F(ProgramViewsTest, TextEditorEndsWithSaveOrCancel)
{
    const auto field = [](wxDialog& d) -> wxWindow* { return d.FindWindow("ID_TEXTCTRL1"); };
    {
        TextEditor dialog(frame);
        EXPECT_EQ(dialog.GetTitle(), "Text Editor");
        EXPECT_TRUE(dialog.GetTextField()->HasFlag(wxTE_DONTWRAP)) << "long lines scroll";
        EXPECT_TRUE(dialog.GetTextField()->IsMultiLine());
        dialog.SetTitle("Please describe the problem in detail:");
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            dynamic_cast<TextEditor&>(d).GetTextField()->SetValue("It stopped.\nAt line 7.");
        }));
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.GetTextField()->GetValue(), "It stopped.\nAt line 7.");
    }
    {
        TextEditor dialog(frame);
        DialogOperator op;
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        EXPECT_EQ(dialog.ShowModal(), wxID_OK) << "an empty text is saved as well";
    }
    {
        TextEditor dialog(frame);
        DialogOperator op;
        op.steps.push_back(DialogOperator::ClosingKey(field, WXK_ESCAPE));
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    {
        TextEditor dialog(frame);
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << "the close box is Quit";
    }
}

TEST_F(ProgramViewsTest, ALineChosenInTheCodeListCountsOnlyWhileNoProgramRuns)
{
    const std::string program =
        root_.Write("slow.nc", "%\nG1 X10 F600\nG1 Y10\nG1 X0\nG1 Y0\nM2\n").string();
    frame->LoadNcFile(program, "");
    TextDisplay* list = frame->GetCodeList();
    const auto focus = [&](long item) {
        wxListEvent event(wxEVT_LIST_ITEM_FOCUSED, list->GetId());
        event.m_itemIndex = item;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    };
    const auto choices = [&] {
        const std::string log = root_.Read("log.txt");
        int n = 0;
        for (std::size_t at = log.find("UserAction: CodeListLine=4"); at != std::string::npos;
             at = log.find("UserAction: CodeListLine=4", at + 1))
            ++n;
        return n;
    };

    // While the program runs a focused line changes nothing.
    wxCommandEvent start(wxEVT_BUTTON, ID_BITMAPBUTTON4);
    start.SetEventObject(frame->FindWindow(ID_BITMAPBUTTON4));
    frame->FindWindow(ID_BITMAPBUTTON4)->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(frame->GetExecState().IsRunning());
    focus(3);
    EXPECT_EQ(choices(), 0);
    EXPECT_NE(frame->GetRunControl().GetLastStopLine(), 4);
    ASSERT_TRUE(PumpUntil([&] { return !ActiveBackEnd.load()->IsBusy() && !frame->GetExecState().IsRunning(); },
                          std::chrono::seconds(20)));

    // Idle: the line becomes the start line, once.
    focus(3);
    EXPECT_EQ(list->GetSelectedLine(), 4);
    EXPECT_EQ(frame->GetRunControl().GetLastStopLine(), 4);
    focus(3);
    EXPECT_EQ(choices(), 1) << "the line already current is not chosen again";
}
