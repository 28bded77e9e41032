#pragma once

// The chooser of a tool's type in the tool editor: one row per tool type 0..19, in type
// order, with the type's translated name and picture, so that a row's number is the type
// number. The list does not own the pictures: its owner makes the image list
// (CreateToolTypeImageList) and sets it as the small-icon list. GUI thread only.

#include <wx/listctrl.h>

class ToolTypeList : public wxListCtrl {
public:
    ToolTypeList(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxLC_SMALL_ICON | wxLC_SINGLE_SEL,
                 const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr);
    ~ToolTypeList() override = default;
};
