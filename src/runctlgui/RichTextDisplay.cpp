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
#include <vector>

namespace {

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
    editor_->SetText(text_);
    editor_->EmptyUndoBuffer();
    return loaded;
}

void RichTextDisplay::SetText(const wxString& text)
{
    ApplyStyles();
    SetEditMode(true);
    text_ = text;
    editor_->SetText(text_);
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

void RichTextDisplay::OnStyleNeeded(wxStyledTextEvent& event)
{
    const int first = editor_->LineFromPosition(editor_->GetEndStyled());
    const int last = editor_->LineFromPosition(event.GetPosition());
    StyleLines(first, last);
}

void RichTextDisplay::StyleLines(int first, int last)
{
    const int lines = editor_->GetLineCount();
    bool inProgram = first > 0 && editor_->GetLineState(first - 1) != 0;
    std::vector<std::uint8_t> styles;
    for (int line = first; line <= last && line < lines; ++line) {
        const int start = editor_->PositionFromLine(line);
        const int end = editor_->GetLineEndPosition(line);
        const int next = line + 1 < lines ? editor_->PositionFromLine(line + 1) : end;
        const wxCharBuffer bytes = editor_->GetTextRangeRaw(start, end);
        styles.assign(static_cast<std::size_t>(next - start), StyleDefault);
        StyleGCodeLine(std::string_view(bytes.data(), static_cast<std::size_t>(end - start)), inProgram, styles.data());
        editor_->StartStyling(start);
        editor_->SetStyleBytes(next - start, reinterpret_cast<char*>(styles.data()));
        // The next line starts from this one's state. An edit sets the control's styled
        // end back to the edit, so the lines after it are styled again in order.
        editor_->SetLineState(line, inProgram ? 1 : 0);
    }
}
