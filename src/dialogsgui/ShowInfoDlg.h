#pragma once

// "NC File Info": the extent of the loaded program's tool path as the 3D view drew it in
// its last build: the size in X and Y and the height in Z. The caller hands the path's
// corners to ShowExtents and shows the dialog; nothing is read back.
//
// GUI thread only.

#include "coregui/DialogBase.h"

class Point3D;
class wxTextCtrl;

class ShowInfoDlg : public DialogBase {
public:
    // The position and size are not used.
    explicit ShowInfoDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);

    // The three fields from the path's lowest and highest corner (maximum minus minimum,
    // up to nine decimals). Without a path (a corner above the other) they stay empty.
    void ShowExtents(const Point3D& min, const Point3D& max);

    wxTextCtrl* GetSizeField(int axis) const { return fields_[axis]; }

private:
    wxTextCtrl* fields_[3] = {};
};
