// The mouse navigation and the view menu of the view.
#include "view3d/GCodeGrafic.h"

#include "core/GuiParameters.h"

#include <wx/intl.h>
#include <wx/menu.h>

#include <memory>

namespace {

// Reports through the result whether the event belongs to a button. On false the reference is left
// unassigned, so a caller must test the result before reading it.
bool ButtonOf(const wxMouseEvent& event, MouseButton& button)
{
    if (event.LeftDown() || event.LeftUp() || event.LeftDClick()) {
        button = MouseButton::Left;
    } else if (event.RightDown() || event.RightUp() || event.RightDClick()) {
        button = MouseButton::Right;
    } else if (event.MiddleDown() || event.MiddleUp()) {
        button = MouseButton::Middle;
    } else {
        return false;
    }
    return true;
}

} // namespace

void GCodeGrafic::OnMouseDown(wxMouseEvent& event)
{
    MouseButton button;
    if (ButtonOf(event, button)) {
        const wxPoint p = event.GetPosition();
        // The press is recorded before the grab point is tried, so navigation learns of it even
        // when the depth read is skipped.
        nav_.Press(button, p.x, p.y);
        // While a preview is built its list is open: nothing may be drawn or read then.
        if (button == MouseButton::Right && ViewMode() == View3D && !builder_.IsBuilding() && MakeCurrent()) {
            // The grab point lies at the depth of what is drawn under the cursor: the
            // frame's depth buffer, read with the frame's own state.
            const wxSize size = GetClientSize();
            SetupGL();
            // Mouse rows count from the top of the window, glReadPixels rows from the bottom,
            // hence the conversion.
            const auto pixel = ViewNavigation::GrabDepthPixel(p.x, p.y, size.x, size.y);
            // 1 is the far end of the default depth range. It stands when glReadPixels fails,
            // since a GL error leaves the target unwritten.
            GLfloat depth = 1.0f;
            glReadPixels(pixel[0], pixel[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            nav_.TakeGrabPoint(p.x, p.y, depth, size.x, size.y);
        }
    }
    // Skipping lets the toolkit's default handling run too, which gives the clicked window the
    // keyboard focus.
    event.Skip();
}

void GCodeGrafic::OnMouseUp(wxMouseEvent& event)
{
    MouseButton button;
    if (ButtonOf(event, button)) {
        const wxPoint p = event.GetPosition();
        const bool doubleClick = event.LeftDClick() || event.RightDClick();
        if (nav_.Release(button, doubleClick, p.x, p.y)) ShowViewMenu();
    }
    event.Skip();
}

void GCodeGrafic::OnMouseMove(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    const wxSize size = GetClientSize();
    // No SceneChanged is needed here: FrameInputs carries the navigation state, so a change in it
    // makes the next idle step draw.
    nav_.Move(p.x, p.y, ViewMode(), size.x, size.y);
}

void GCodeGrafic::OnMouseWheel(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    const wxSize size = GetClientSize();
    nav_.Wheel(event.GetWheelRotation(), p.x, p.y, ViewMode(), size.x, size.y, glContext_ != nullptr);
}

// Builds the menu afresh on each call, so the ticks match the current settings. PopupMenu returns
// only once the menu is dismissed and does not take ownership, so the local pointer may free it
// afterwards.
void GCodeGrafic::ShowViewMenu()
{
    auto menu = std::make_unique<wxMenu>();
    const int mode = ViewMode();
    const auto add = [&](int id, const char* label, bool ticked) {
        menu->AppendCheckItem(id, wxGetTranslation(label));
        menu->Check(id, ticked);
    };
    add(MenuView3D, "3D-View", mode == View3D);
    add(MenuViewTop, "Top-View", mode == ViewTop);
    add(MenuViewRight, "Right View", mode == ViewRight);
    add(MenuViewFront, "Front-View", mode == ViewFront);
    menu->AppendSeparator();
    add(MenuMachine, "Machine", TheGuiParameters.ShowMachine);
    add(MenuSimpleMachine, "simple Machine", TheGuiParameters.simpleMachine);
    PopupMenu(menu.get()); // at the mouse position
}

// Only writes the settings; view mode and machine flags are part of FrameInputs, so the picture
// follows at a later idle step.
void GCodeGrafic::OnViewMenu(wxCommandEvent& event)
{
    GuiParameters& p = TheGuiParameters;
    switch (event.GetId()) {
    case MenuView3D: p.ViewMode = View3D; break;
    case MenuViewTop: p.ViewMode = ViewTop; break;
    case MenuViewRight: p.ViewMode = ViewRight; break;
    case MenuViewFront: p.ViewMode = ViewFront; break;
    case MenuMachine: p.ShowMachine = !p.ShowMachine; break;
    case MenuSimpleMachine: p.simpleMachine = !p.simpleMachine; break;
    default: return;
    }
}
