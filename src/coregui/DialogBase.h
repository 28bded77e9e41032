#pragma once

// DialogBase: the base of every dialog of the program. What each dialog would otherwise
// repeat lives here once.
//
// - GUI thread: a dialog made or shown on another thread is reported (CORVA_ASSERT).
// - Placement: FinishLayout fits the dialog to its sizer, takes that size as its minimum
//   and places it: centred on its parent, centred on the screen, or where the operator
//   left it last time (a GuiParameters window id; its place is recorded again whenever
//   it is hidden).
// - Esc and Enter: Esc, the close box and the Cancel button (wxID_CANCEL) end the dialog
//   with wxID_CANCEL; Enter in a field presses the default button, which FinishLayout
//   makes the OK button (wxID_OK). A dialog with Enter handling of its own calls
//   ConfirmNow. A dialog whose cancel button has another task (an "Abort" that keeps the
//   dialog open) gives that button the wxID_CANCEL id and handles its click.
// - The transfer pair: TransferDataToWindow (when the dialog is shown) runs the field
//   validators and then ShowValues, where the dialog writes its change object into its
//   fields; TransferDataFromWindow (OK) runs the validators and then ReadValues, where it
//   reads the fields back into the change object.
// - OK applies one change: when the modal loop ends with OK, ShowModal reads the fields
//   (if OK did not already) and calls ApplyChange, where the dialog hands its change
//   object to the engine. The change object is an engine class (the values, their rules
//   and ranges, how they are stored), so a headless test drives it without a window.
//
// Number fields go through NumberField, which ties a text field to its unit (mm or
// inch) and range, so no dialog converts units itself.
//
// A dialog derives from DialogBase, builds its controls, calls FinishLayout and overrides
// the hooks it needs. GUI thread only.

#include <wx/dialog.h>

class wxSizer;

class DialogBase : public wxDialog {
public:
    enum class Placement {
        OnParent, // centred on the parent (on the screen without one)
        OnScreen, // centred on the screen
    };

    DialogBase(wxWindow* parent, const wxString& title, long style = wxDEFAULT_DIALOG_STYLE,
               wxWindowID id = wxID_ANY);

    // Shows the dialog modally; after OK the change is read and applied (ApplyChange).
    int ShowModal() override;

    bool TransferDataToWindow() final;
    bool TransferDataFromWindow() final;

protected:
    // Puts `sizer` on the dialog, fits the dialog to it, makes that the minimum size,
    // makes the OK button the default one and places the dialog.
    void FinishLayout(wxSizer* sizer, Placement placement = Placement::OnParent);
    // From now on the dialog opens where it was last left (a GuiParameters window id,
    // WindowSizeId) instead of at its placement, and records its place when hidden.
    void RememberPlacement(int windowSizeId);
    // Ends the dialog with OK at once, without the validators' check (Enter in the last
    // field of a question): a caller that takes its fields checks them with Validate()
    // first.
    void ConfirmNow();

    // The change object into the fields; called whenever the dialog is shown.
    virtual void ShowValues() {}
    // The fields into the change object; called on OK.
    virtual void ReadValues() {}
    // Hands the change object to the engine; called once after OK.
    virtual void ApplyChange() {}

private:
    void OnShow(wxShowEvent& event);

    int placementId_ = -1;
    bool valuesRead_ = false;
};
