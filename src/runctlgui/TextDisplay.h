#pragma once

// The program list of the main window: a virtual report list over the program text store
// (TextControl) that the window's interpreter reads, one item per line of the main
// program, so that a program of a million lines costs the list nothing but its item count.
// It marks the line the machine executes by selecting its item (the only highlighted row:
// the list's keyboard focus follows it) and paints the line of an interpreter error black
// on red (that line is not selected, so that its red shows). Its column is as wide as the
// list at least, so a selected row is highlighted across the list; a line the list cannot
// show whole is shown as the tool tip while the mouse rests on it.
//
// The main window creates it and drives it: program load and preview attach the store
// (SetText), the 40 ms poll selects the running line, start, run-from and error handling
// switch the mode and mark the error line, closing a file detaches the store. Whoever
// attaches a store detaches it (SetText(nullptr)) before the store changes or goes.
// GUI thread only; the store may be appended to by the interpreter meanwhile (its reads
// are safe for that).

#include <wx/listctrl.h>

#include <cstdint>

class TextControl;

class TextDisplay : public wxListView {
public:
    // Modes.
    static constexpr int ModeNormal = 0;
    static constexpr int ModeRunning = 1;
    static constexpr int ModeError = 2;
    // Pixels of column width per byte of the longest line.
    static constexpr int PixelsPerByte = 8;
    // The column's room beside its text, and the widest column the toolkit draws.
    static constexpr int ColumnMargin = 16;
    static constexpr int MaxColumnWidth = 32767;
    // The bytes of a line the list shows; a longer line is cut there and ends in "…".
    // The column stays within the 32767 pixels the toolkit draws, and a line of megabytes
    // costs the list no more than this to lay out.
    static constexpr int MaxShownBytes = 32767 / PixelsPerByte;

    TextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_NO_HEADER,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL4");
    ~TextDisplay() override;

    // No store, no selection, mode 0, range (0, 0), no error; no columns or items.
    void Reset();
    // Shows the store's main program (line 1 selected), or nothing (null).
    void SetText(TextControl* text);
    // Any mode but 2 clears the error mark; the selected line is selected again.
    void SetMode(int mode);
    int GetMode() const { return mode_; }
    // Mode 2 and the error's line, column and length; the caller selects the line.
    void MarkError(std::int32_t line, std::int32_t column, std::int32_t length);
    // Selects the item of global line n and scrolls it into view; a line of another file
    // of the store makes that file's range the view's range.
    void SelectLine(std::int32_t n);
    std::int32_t GetSelectedLine() const { return selectedLine_; }
    // Lines of the range shown; 0 without a store.
    std::int32_t GetLineCount() const;
    std::int32_t GetErrorLine() const { return errorLine_; }
    TextControl* GetTextStore() const { return text_; }
    // The column's width: the longest program line's in the list's font (at most what the
    // toolkit draws), and never narrower than the list. On every size change as well.
    void FitColumn();

protected:
    wxString OnGetItemText(long item, long column) const override;
    // The longest line of the listed program, in bytes.
    int MaxLineLength() const;
    wxListItemAttr* OnGetItemAttr(long item) const override;

private:
    // Unselects every row.
    void ClearHighlights();

    TextControl* text_ = nullptr;
    std::int32_t selectedLine_ = 0;
    int mode_ = ModeNormal;
    std::int32_t firstLine_ = 0;
    std::int32_t lastLine_ = 0;
    std::int32_t errorLine_ = 0;
    std::int32_t errorColumn_ = 0;
    std::int32_t errorLength_ = 0;
    mutable wxListItemAttr highlight_;
};
