/*
 * Fills the list once, at construction, inserting at ascending indexes from 0 so that each row
 * lands on its own type number.
 */
#include "tooltablegui/ToolTypeList.h"

#include "machine/ToolTypes.h"

ToolTypeList::ToolTypeList(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, position, size, style, validator, name)
{
    for (int type = 0; type < NumToolTypes; ++type)
        InsertItem(type, wxString::FromUTF8(GetToolTypeName(type)), ToolTypeImageIndex(type));
}
