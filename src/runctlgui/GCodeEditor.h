#pragma once

// "GCode Editor": the modal dialog in which the operator edits an NC program or a macro
// file. It holds one styled program view (RichTextDisplay, "ID_CUSTOM1") and the buttons
// "Save" (OK) and "Cancel". The caller loads a file or a new program's header into the view
// (GetView()->LoadFile), shows the dialog, on OK takes the text (GetView()->GetText) and
// writes it, and destroys the dialog. Its place and size are remembered under the
// window id the caller gives. GUI thread only.

#include "coregui/DialogBase.h"

class RichTextDisplay;

class GCodeEditor : public DialogBase {
public:
    static constexpr int MinWidth = 600;
    static constexpr int MinHeight = 400;

    // `syntaxColouring` switches the G-code lexer on; `windowSizeId` is the GuiParameters
    // window id whose placement the dialog restores and records (-1: none).
    GCodeEditor(wxWindow* parent, bool syntaxColouring, wxWindowID id = wxID_ANY, int windowSizeId = -1);

    RichTextDisplay* GetView() const { return view_; }

private:
    RichTextDisplay* view_ = nullptr;
};
