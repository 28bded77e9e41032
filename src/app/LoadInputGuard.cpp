#include "app/LoadInputGuard.h"

#include "app/Corvanto2Frame.h"
#include "app/FrameIds.h"
#include "core/Logging.h"
#include "view3d/GCodeGrafic.h"

#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

#include <algorithm>

using namespace FrameIds;

namespace {

bool IsMouseButton(wxEventType type)
{
    return type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
           type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MIDDLE_DCLICK ||
           type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_RIGHT_DCLICK ||
           type == wxEVT_AUX1_DOWN || type == wxEVT_AUX1_UP || type == wxEVT_AUX1_DCLICK ||
           type == wxEVT_AUX2_DOWN || type == wxEVT_AUX2_UP || type == wxEVT_AUX2_DCLICK;
}

bool IsKey(wxEventType type)
{
    return type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR || type == wxEVT_CHAR_HOOK;
}

// The commands of the pages' controls (the menus and tools are judged by their ids). The
// lists' selections are not among them: the load itself selects the code list's first
// line, and the operator's clicks into the lists are refused before they select.
bool IsControlCommand(wxEventType type)
{
    return type == wxEVT_BUTTON || type == wxEVT_TOGGLEBUTTON || type == wxEVT_CHECKBOX ||
           type == wxEVT_RADIOBUTTON || type == wxEVT_CHOICE || type == wxEVT_COMBOBOX || type == wxEVT_LISTBOX ||
           type == wxEVT_LISTBOX_DCLICK || type == wxEVT_CHECKLISTBOX || type == wxEVT_SPIN_UP ||
           type == wxEVT_SPIN_DOWN || type == wxEVT_SPIN || type == wxEVT_SLIDER || type == wxEVT_TEXT_ENTER ||
           type == wxEVT_LIST_ITEM_ACTIVATED;
}

// The toolbar's tools that only change what the window shows: the pages and the views.
bool IsLookingTool(int id)
{
    const wxWindowID tools[] = {ID_TOOL_HOME, ID_TOOL_JOG, ID_TOOL_CUSTOM, ID_TOOL_DIAG,
                                ID_TOOL_GCODE, ID_TOOL_CAM, ID_TOOL_GRAFIC};
    return std::find(std::begin(tools), std::end(tools), id) != std::end(tools);
}

bool IsWithin(const wxWindow* window, const wxWindow* outer)
{
    for (; window; window = window->GetParent())
        if (window == outer) return true;
    return false;
}

// The window an event is for: its object, or the window of a menu.
wxWindow* WindowOf(const wxEvent& event)
{
    wxObject* object = event.GetEventObject();
    if (auto* window = dynamic_cast<wxWindow*>(object)) return window;
    if (auto* menu = dynamic_cast<wxMenu*>(object)) return menu->GetWindow();
    return nullptr;
}

} // namespace

bool LoadInputGuard::anyStanding_ = false;

LoadInputGuard::LoadInputGuard(Corvanto2Frame& frame) : frame_(frame)
{
    if (anyStanding_) return;
    anyStanding_ = standing_ = true;
    frame_.SuspendInputDevices();
    wxEvtHandler::AddFilter(this);
}

LoadInputGuard::~LoadInputGuard()
{
    if (!standing_) return;
    wxEvtHandler::RemoveFilter(this);
    frame_.ResumeInputDevices();
    anyStanding_ = false;
    LogMessage(LogUserMessage, "Input taken again: the load has ended");
}

int LoadInputGuard::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (!IsMouseButton(type) && !IsKey(type) && type != wxEVT_MENU && !IsControlCommand(type)) return Event_Skip;
    wxWindow* window = WindowOf(event);
    // Menus without a window are the frame's own.
    if (window ? wxGetTopLevelParent(window) != &frame_ : type != wxEVT_MENU) return Event_Skip;
    if (!Refuses(event, window)) return Event_Skip;
    if (type != wxEVT_LEFT_UP && type != wxEVT_MIDDLE_UP && type != wxEVT_RIGHT_UP && type != wxEVT_KEY_UP &&
        type != wxEVT_CHAR)
        LogMessage(
            LogUserMessage, "Input refused while a program loads: event %d of %s (id %d)", static_cast<int>(type),
            window ? wxString(window->GetClassInfo()->GetClassName()).utf8_string().c_str() : "a menu", event.GetId());
    return Event_Processed;
}

bool LoadInputGuard::Refuses(const wxEvent& event, wxWindow* window) const
{
    const wxEventType type = event.GetEventType();
    // The 3D view turns and moves, and its menu switches what it shows.
    if (IsWithin(window, frame_.GetView())) return !IsMouseButton(type) && type != wxEVT_MENU;
    if (type == wxEVT_MENU) return !IsLookingTool(event.GetId()) || !dynamic_cast<wxToolBar*>(window);
    // The notebook's tabs and the toolbar's tools go on to their own events.
    if (IsMouseButton(type)) return !dynamic_cast<wxBookCtrlBase*>(window) && !dynamic_cast<wxToolBar*>(window);
    return true;
}
