#pragma once

// "Material definition": the form of a job's raw material: its shape, how it is rendered,
// the position of its left, front and lower faces, its length, width and height, and the
// work offset they refer to. Only the form and its defaults exist: it loads nothing,
// stores nothing and nothing reads it; "File..." stays disabled. Every opening starts from
// the defaults. "Save" ends it with OK, Cancel and the close box with Cancel.
//
// GUI thread only.

#include "coregui/DialogBase.h"

class wxButton;
class wxChoice;
class wxTextCtrl;

class MaterialDialog : public DialogBase {
public:
    enum Field { LeftX, FrontY, LowerZ, LengthX, WidthY, HeightZ, NumFields };

    // The position and size are not used.
    explicit MaterialDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize);

    wxChoice* GetShapeChoice() const { return shape_; }
    wxChoice* GetRenderingChoice() const { return rendering_; }
    wxChoice* GetOffsetChoice() const { return offset_; }
    wxButton* GetFileButton() const { return file_; }
    wxTextCtrl* GetField(Field field) const { return fields_[field]; }

private:
    wxChoice* shape_ = nullptr;
    wxChoice* rendering_ = nullptr;
    wxChoice* offset_ = nullptr;
    wxButton* file_ = nullptr;
    wxTextCtrl* fields_[NumFields] = {};
};
