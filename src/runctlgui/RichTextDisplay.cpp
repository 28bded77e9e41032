#include "runctlgui/RichTextDisplay.h"

#include "core/ColourContrast.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "runctl/GCodeStyler.h"
#include "runctl/ProgramEditing.h"

#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Lines styled beyond the shown ones, above and below.
constexpr int StyleMargin = 20;

// The margin that shows line numbers in edit mode and the style of its numbers.
const wxColour LineNumberText(75, 75, 75);
const wxColour LineNumberBack(220, 220, 220);

wxColour ToColour(const RgbColour& c) { return wxColour(c.red, c.green, c.blue); }

// The settings entry whose colour and font style a lexer style takes: the default style
// looks like a comment, the identifier like the active line.
int SettingsElementOf(int style)
{
    if (style == StyleDefault) return SyntaxComment;
    if (style == StyleIdentifier) return SyntaxActive;
    return style;
}

} // namespace

RichTextDisplay::RichTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 const wxString& name, bool lexerOn)
    : wxStaticBox(parent, id, _("G-Code"), pos, size, 0, name), lexerOn_(lexerOn)
{
    int top = 0, other = 0;
    GetBordersForSizer(&top, &other);
    editor_ = new wxStyledTextCtrl(this, wxID_ANY, wxPoint(other, top), wxDefaultSize, 0, "GCodeEditorText");
    SetEditMode(false);
    editor_->SetWrapMode(wxSTC_WRAP_NONE);
    editor_->SetEdgeMode(wxSTC_EDGE_LINE);
    ApplyStyles();
    Bind(wxEVT_SIZE, &RichTextDisplay::OnSize, this);
    editor_->Bind(wxEVT_ENTER_WINDOW, &RichTextDisplay::OnMouseEnter, this);
    editor_->Bind(wxEVT_STC_STYLENEEDED, &RichTextDisplay::OnStyleNeeded, this);
    editor_->Bind(wxEVT_STC_MODIFIED, &RichTextDisplay::OnModified, this);
    editor_->Bind(wxEVT_STC_UPDATEUI, &RichTextDisplay::OnUpdateUi, this);
    editor_->SetReadOnly(true);
}

RichTextDisplay::~RichTextDisplay() = default;

void RichTextDisplay::ApplyStyles()
{
    const GuiParameters& p = TheGuiParameters;
    editor_->SetSelBackground(true, ToColour(p.SelBackColorN));
    editor_->StyleSetBackground(wxSTC_STYLE_DEFAULT, ToColour(p.BackColorNorm));
    wxFont font(wxFontInfo(p.FONTSIZE).Family(wxFONTFAMILY_TELETYPE).Bold());
    editor_->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    editor_->StyleClearAll();
    if (lexerOn_) editor_->SetLexer(wxSTC_LEX_CONTAINER);
    editor_->SetSelEOLFilled(true);
    editor_->SetSelForeground(true, ToColour(p.SelForeColor));
    for (int style = 0; style < NumGCodeStyles; ++style) {
        const int element = SettingsElementOf(style);
        editor_->StyleSetFont(style, font);
        // A colour that would vanish on the background is shown readable.
        editor_->StyleSetForeground(
            style, ToColour(ReadableOn(p.Color[static_cast<std::size_t>(element)], p.BackColorNorm)));
        switch (p.Style[static_cast<std::size_t>(element)]) {
        case 0:
            editor_->StyleSetBold(style, false);
            editor_->StyleSetItalic(style, false);
            break;
        case 1:
            editor_->StyleSetBold(style, false);
            editor_->StyleSetItalic(style, true);
            break;
        case 2:
            editor_->StyleSetBold(style, true);
            editor_->StyleSetItalic(style, false);
            break;
        case 3:
            editor_->StyleSetBold(style, true);
            editor_->StyleSetItalic(style, true);
            break;
        default: break; // bold and upright, as the font was made
        }
    }
    // Everything styled so far is styled again with the new look.
    editor_->Colourise(0, -1);
}

void RichTextDisplay::SetEditMode(bool on)
{
    editMode_ = on;
    const int margin = TheGuiParameters.MARGIN_LINE_NUMBERS;
    if (on) {
        editor_->SetEOLMode(wxSTC_EOL_LF);
        editor_->SetMarginType(margin, wxSTC_MARGIN_NUMBER);
        editor_->SetMarginWidth(margin, LineNumberMarginWidth);
        editor_->StyleSetForeground(wxSTC_STYLE_LINENUMBER, LineNumberText);
        editor_->StyleSetBackground(wxSTC_STYLE_LINENUMBER, LineNumberBack);
        editor_->SetUseVerticalScrollBar(true);
        editor_->SetUseHorizontalScrollBar(true);
        editor_->Refresh();
        editor_->SetReadOnly(false);
    } else {
        editor_->SetMarginWidth(margin, 0);
        editor_->SetUseVerticalScrollBar(false);
        editor_->SetReadOnly(true);
    }
    PlaceEditor();
}

bool RichTextDisplay::LoadFile(const std::string& path, bool createNew)
{
    SetEditMode(true);
    text_.clear();
    bool loaded = true;
    if (createNew) {
        text_ = wxString::FromUTF8(NewProgramHeader(ProgramName, LocalTimeNow(), true));
    } else {
        wxFFile file;
        wxLogNull quiet;
        if (file.Open(wxString::FromUTF8(path), "rb")) {
            wxString content;
            // A byte-order mark selects its Unicode form, else UTF-8 when valid, else
            // Windows-1252, the code page older programs were written in.
            loaded = file.ReadAll(&content, wxConvAuto(wxFONTENCODING_CP1252));
            if (loaded) text_ = content;
        } else {
            loaded = false;
        }
    }
    editor_->SetReadOnly(false);
    ForgetStyling();
    editor_->SetText(text_);
    editor_->EmptyUndoBuffer();
    return loaded;
}

void RichTextDisplay::SetText(const wxString& text)
{
    ApplyStyles();
    SetEditMode(true);
    text_ = text;
    ForgetStyling();
    editor_->SetText(text_);
}

void RichTextDisplay::ForgetStyling()
{
    programStart_ = -2;
    styledStart_ = -3;
    editedLast_ = -1;
    shownStyledAtEdits_ = true;
    styledEndAtEdits_ = -1;
    gapFirst_ = 0;
    gapLast_ = -1;
}

wxString RichTextDisplay::GetText() const { return editor_->GetText(); }

void RichTextDisplay::PlaceEditor()
{
    const wxSize client = GetClientSize();
    const int ruler = TheGuiParameters.RULER_WIDTH;
    const wxSize size = editMode_ ? wxSize(client.x - ruler - 5, client.y - ruler - 10)
                                  : wxSize(client.x - ruler - 1, client.y);
    editor_->SetSize(wxSize(std::max(size.x, 0), std::max(size.y, 0)));
}

void RichTextDisplay::OnSize(wxSizeEvent& event)
{
    PlaceEditor();
    event.Skip();
}

void RichTextDisplay::OnMouseEnter(wxMouseEvent& event)
{
    editor_->SetFocus();
    event.Skip();
}

void RichTextDisplay::ShownLines(int& first, int& last) const
{
    first = std::max(0, editor_->DocLineFromVisible(editor_->GetFirstVisibleLine()) - StyleMargin);
    last = first + editor_->LinesOnScreen() + 2 * StyleMargin;
}

int RichTextDisplay::ProgramStartLine()
{
    if (programStart_ != -2) return programStart_;
    programStart_ = -1;
    const int length = editor_->GetLength();
    const char* text = editor_->GetCharacterPointer();
    for (int at = 0; at < length;) {
        const void* found = std::memchr(text + at, '%', static_cast<std::size_t>(length - at));
        if (!found) break;
        const int percent = static_cast<int>(static_cast<const char*>(found) - text);
        int before = percent;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
        if (before == 0 || text[before - 1] == '\r' || text[before - 1] == '\n') {
            programStart_ = editor_->LineFromPosition(percent);
            break;
        }
        at = percent + 1;
    }
    return programStart_;
}

void RichTextDisplay::OnModified(wxStyledTextEvent& event)
{
    event.Skip();
    const int type = event.GetModificationType();
    if (type & (wxSTC_MOD_BEFOREINSERT | wxSTC_MOD_BEFOREDELETE)) {
        // Before the control moves its styled end back to the edit: were the lines shown
        // styled through?
        const int lastShown = editor_->DocLineFromVisible(editor_->GetFirstVisibleLine()) + editor_->LinesOnScreen();
        const int shownEnd = lastShown < editor_->GetLineCount() ? editor_->PositionFromLine(lastShown)
                                                                 : editor_->GetLength();
        if (editor_->GetEndStyled() < shownEnd) shownStyledAtEdits_ = false;
        // The first edit since the last styling: where the styled text ended.
        if (styledEndAtEdits_ < 0) styledEndAtEdits_ = editor_->GetEndStyled();
        return;
    }
    if (!(type & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT))) return;
    const int line = editor_->LineFromPosition(event.GetPosition());
    const int added = event.GetLinesAdded();
    // An edit at or above the program's start may move it.
    if (programStart_ < 0 || line <= programStart_) programStart_ = -2;
    const int last = (type & wxSTC_MOD_INSERTTEXT) ? editor_->LineFromPosition(event.GetPosition() + event.GetLength())
                                                   : line;
    editedLast_ = std::max(editedLast_, last);
    // The styled end follows the text behind it.
    if (styledEndAtEdits_ > event.GetPosition()) {
        if (type & wxSTC_MOD_INSERTTEXT)
            styledEndAtEdits_ += event.GetLength();
        else
            styledEndAtEdits_ = std::max(event.GetPosition(), styledEndAtEdits_ - event.GetLength());
    }
    if (gapFirst_ <= gapLast_ && added != 0) {
        if (line < gapFirst_) {
            gapFirst_ += added;
            gapLast_ += added;
        } else if (line <= gapLast_) {
            gapLast_ += added;
        }
        gapFirst_ = std::max(gapFirst_, 0);
    }
}

void RichTextDisplay::OnUpdateUi(wxStyledTextEvent& event)
{
    event.Skip();
    if (gapFirst_ > gapLast_) return;
    int first = 0, last = 0;
    ShownLines(first, last);
    if (gapLast_ < first || gapFirst_ > last) return;
    // Lines a jump passed over come into view: they count as unstyled from here on, so the
    // control asks for them.
    const int from = std::max(gapFirst_, first);
    if (gapFirst_ < from)
        gapLast_ = from - 1;
    else
        gapFirst_ = 0, gapLast_ = -1;
    if (editor_->PositionFromLine(from) < editor_->GetEndStyled()) editor_->StartStyling(editor_->PositionFromLine(from));
    editor_->Refresh(false);
}

void RichTextDisplay::OnStyleNeeded(wxStyledTextEvent& event)
{
    int first = editor_->LineFromPosition(editor_->GetEndStyled());
    const int requested = editor_->LineFromPosition(event.GetPosition());
    int shownFirst = 0, shownLast = 0;
    ShownLines(shownFirst, shownLast);
    int last = std::min(requested, std::max(shownLast, first));
    // A jump: the lines before the view wait until they are shown.
    if (first < shownFirst && last >= shownFirst) {
        gapFirst_ = gapFirst_ <= gapLast_ ? std::min(gapFirst_, first) : first;
        gapLast_ = std::max(gapLast_, shownFirst - 1);
        first = shownFirst;
    }
    // An edit that left the program's start where it was changes its own lines only: the
    // lines after it keep their styles.
    // (Lines shown but not yet styled when the edit came must be styled all the same.)
    const bool onlyEdited = shownStyledAtEdits_ && editedLast_ >= first && ProgramStartLine() == styledStart_;
    if (onlyEdited) last = std::min(last, editedLast_);
    editedLast_ = -1;
    shownStyledAtEdits_ = true;
    const int styledBefore = std::min(styledEndAtEdits_, editor_->GetLength());
    styledEndAtEdits_ = -1;
    StyleLines(first, last);
    // The lines after the edit keep the styles they had, as far as they were styled.
    if (onlyEdited && last < requested) editor_->StartStyling(std::max(event.GetPosition(), styledBefore));
}

void RichTextDisplay::StyleLines(int first, int last)
{
    const int lines = editor_->GetLineCount();
    const int programStart = ProgramStartLine();
    styledStart_ = programStart;
    std::vector<std::uint8_t> styles;
    for (int line = first; line <= last && line < lines; ++line) {
        bool inProgram = programStart >= 0 && line > programStart;
        const int start = editor_->PositionFromLine(line);
        const int end = editor_->GetLineEndPosition(line);
        const int next = line + 1 < lines ? editor_->PositionFromLine(line + 1) : end;
        const wxCharBuffer bytes = editor_->GetTextRangeRaw(start, end);
        styles.assign(static_cast<std::size_t>(next - start), StyleDefault);
        StyleGCodeLine(std::string_view(bytes.data(), static_cast<std::size_t>(end - start)), inProgram, styles.data());
        editor_->StartStyling(start);
        editor_->SetStyleBytes(next - start, reinterpret_cast<char*>(styles.data()));
        ++styledLines_;
    }
}
