/*
 * Sends the same synthetic right-button press to a myTextCtrl and to a plain wxTextCtrl, and
 * expects only the first to handle it. The plain control shows that the difference comes from the
 * derived class.
 */
#include "coregui/myTextCtrl.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

TEST(myTextCtrl, RightButtonPressIsConsumedByTheField)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "text", wxDefaultPosition, wxSize(300, 200));
    auto* field = new myTextCtrl(frame, wxID_ANY, "12.5", wxPoint(10, 10), wxSize(120, -1));
    auto* plain = new wxTextCtrl(frame, wxID_ANY, "12.5", wxPoint(10, 60), wxSize(120, -1));
    frame->Show();
    PumpUntil([&] { return field->IsShownOnScreen(); });
    EXPECT_EQ(field->GetValue(), "12.5");

    // Handled means the toolkit stops there: no native context menu opens.
    for (wxTextCtrl* control : {static_cast<wxTextCtrl*>(field), plain}) {
        wxMouseEvent press(wxEVT_RIGHT_DOWN);
        press.SetEventObject(control);
        press.SetPosition(wxPoint(5, 5));
        // ProcessEvent returns true when a handler took the event without skipping it.
        EXPECT_EQ(control->GetEventHandler()->ProcessEvent(press), control == field);
    }
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}
