#pragma once

// The framed G-code editor: a static box captioned "G-Code" holding a styled text control
// that colours G-code with a lexer of its own (the control's container lexer, styled line
// by line through GCodeStyler when the control asks for it), a line-number margin, and the
// colours, font styles and font size of the GUI settings.
//
// The G-code editor dialog places one in its window; editing a program file loads the
// file (or a new program's header) into it and reads the edited text back; the settings
// dialog uses one as a live preview and fills it with SetText after every change. It is
// built read-only without line numbers and switches to edit mode with the first LoadFile
// or SetText.
//
// Only what is shown is styled: a line's look depends on nothing but its text and whether
// the program's start line ("%") came before it, so a jump into a long program styles the
// lines around the view and leaves those it passed for when they are shown, and a typed
// character restyles its own line (and the lines after it only when it moved the
// program's start). GUI thread only.

#include <wx/statbox.h>

#include <string>

class wxStyledTextCtrl;
class wxStyledTextEvent;

class RichTextDisplay : public wxStaticBox {
public:
    // Width of the line-number margin in edit mode, pixels.
    static constexpr int LineNumberMarginWidth = 50;

    RichTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, const wxString& name = "ID_CUSTOM1", bool lexerOn = true);
    ~RichTextDisplay() override;

    // Edit mode and the file's text, decoded by its byte-order mark, else as UTF-8 when
    // valid, else as Windows-1252; a file that cannot be read leaves the editor empty and
    // gives false. With `createNew` the text is the header of a new program instead.
    bool LoadFile(const std::string& path, bool createNew);
    // Styles applied again, edit mode, and the text shown.
    void SetText(const wxString& text);
    // The editor's current text.
    wxString GetText() const;
    // Colours, fonts and the lexer from the GUI settings; a text colour that would not
    // stand out against the background is shown lighter or darker until it reads.
    void ApplyStyles();
    void SetEditMode(bool on);
    bool IsEditMode() const { return editMode_; }
    wxStyledTextCtrl* GetEditor() const { return editor_; }
    // How many lines the G-code styler has styled so far (for the tests and benchmarks).
    long GetStyledLineCount() const { return styledLines_; }

private:
    void OnSize(wxSizeEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnModified(wxStyledTextEvent& event);
    void OnUpdateUi(wxStyledTextEvent& event);
    // Styles whole lines first..last, each from whether the program's start lies before it.
    void StyleLines(int first, int last);
    // The first line whose first non-blank byte is "%" (the program's start), -1 for none.
    int ProgramStartLine();
    // A new text: nothing of the old one's styling counts.
    void ForgetStyling();
    // The lines shown, with a margin.
    void ShownLines(int& first, int& last) const;
    void PlaceEditor();

    wxStyledTextCtrl* editor_ = nullptr;
    bool editMode_ = false;
    bool lexerOn_ = true;
    wxString text_;
    // The program's start line (-2: to be found again after an edit at or above it).
    int programStart_ = -2;
    // The program's start the styled lines were styled with (-3: none styled yet).
    int styledStart_ = -3;
    // The last line an edit touched since the last styling (-1: none).
    int editedLast_ = -1;
    // Every edit since the last styling pass came while the lines shown were styled: only
    // then do the lines after an edit keep their styles.
    bool shownStyledAtEdits_ = true;
    // Where the styled text ended before those edits, moved with the text (-1: no edit).
    int styledEndAtEdits_ = -1;
    // Lines passed over unstyled by a jump (first > last: none); styled when shown.
    int gapFirst_ = 0;
    int gapLast_ = -1;
    long styledLines_ = 0;
};
