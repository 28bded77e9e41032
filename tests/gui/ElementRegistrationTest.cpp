// The main window's registrations with its GUI handler: every function number with its
// kind and its controls, both copies of a function changing together with their lamps,
// the displays and what the handler writes into them, the clicks it carries out (override
// steps, torch voltage), and the plasma cutter's controls in place of the spindle's.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/GeneralConfig.h"
#include "widgets/wxLed.h"

#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <vector>

using namespace FrameIds;

namespace {

// Two pictures show the same pixels.
bool SamePicture(const wxBitmap& a, const wxBitmap& b)
{
    // An invalid bitmap never matches, not even another invalid one. The size test must come
    // before the pixel comparison: std::equal takes its length from the first picture only and
    // would read past the end of a smaller second one.
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    const wxImage x = a.ConvertToImage();
    const wxImage y = b.ConvertToImage();
    // wxImage holds three bytes (red, green, blue) a pixel, so a 2 x 2 picture compares 12 bytes.
    // Transparency is stored apart from these bytes, so pictures that differ only in it count as
    // the same.
    return std::equal(x.GetData(), x.GetData() + x.GetWidth() * x.GetHeight() * 3, y.GetData());
}

wxString Text(Corvanto2Frame* frame, wxWindowID id)
{
    auto* field = dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
    return field ? field->GetValue() : wxString("<none>");
}

// Clicks a button the way the toolkit does: its command event, from the button.
void Click(Corvanto2Frame* frame, wxWindowID id)
{
    wxWindow* button = frame->FindWindow(id);
    // A fatal assertion leaves only this helper. The calling test runs on, and its next
    // expectation then sees the unchanged state.
    ASSERT_TRUE(button);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    // ProcessEvent runs the handlers before it returns, so the caller can check the result at once
    // without pumping events. As a command event it also climbs from the button to its parents,
    // which lets a handler bound at the frame receive it.
    button->GetEventHandler()->ProcessEvent(event);
}

} // namespace

// Compares two tables with what the window registered in the handler: first the buttons, then the
// displays. The failure messages carry the element or display number, because a loop gives no
// other hint which row failed. A button added to the window needs its row here to be covered.
TEST_F(Corvanto2FrameTest, EveryFunctionNumberIsRegisteredWithItsKindAndControls)
{
    GUI_Handler& g = frame->GetGuiHandler();
    // A row gives the function number, its buttons in the order of registration, and how many
    // lamps go with it. Function 7, for example, has two buttons and two lamps, function 11 four
    // buttons and no lamp.
    const struct {
        int id;
        std::vector<wxWindowID> controls;
        int lamps;
    } buttons[] = {
        {1, {ID_BITMAPBUTTON4}, 0},
        {4, {ID_BITMAPBUTTON5}, 0},
        {2, {ID_BITMAPBUTTON7}, 0},
        {6, {ID_BITMAPBUTTON6}, 0},
        {12, {ID_BITMAPBUTTON8}, 0},
        {5, {ID_BITMAPBUTTON9}, 0},
        {7, {ID_BITMAPBUTTON1, ID_BITMAPBUTTON47}, 2},
        {8, {ID_BITMAPBUTTON18, ID_BITMAPBUTTON48}, 2},
        {10, {ID_BITMAPBUTTON19, ID_BITMAPBUTTON49}, 2},
        {9, {ID_BITMAPBUTTON20, ID_BITMAPBUTTON50}, 2},
        {43, {ID_BITMAPBUTTON23, ID_BITMAPBUTTON51}, 2},
        {11, {ID_BITMAPBUTTON3, ID_BITMAPBUTTON34, ID_BITMAPBUTTON36, ID_BITMAPBUTTON35}, 0},
        {13, {ID_BITMAPBUTTON10, ID_BITMAPBUTTON45}, 0},
        {15, {ID_BITMAPBUTTON13}, 0},
        {14, {ID_BITMAPBUTTON11}, 0},
        {18, {ID_BITMAPBUTTON12}, 0},
        {17, {ID_BITMAPBUTTON16}, 0},
        {16, {ID_BITMAPBUTTON14}, 0},
        {19, {ID_BITMAPBUTTON15}, 0},
        {21, {ID_BITMAPBUTTON21}, 0},
        {20, {ID_BITMAPBUTTON22}, 0},
        {45, {ID_BITMAPBUTTON52}, 0},
        {46, {ID_BITMAPBUTTON53}, 0},
        {44, {ID_BITMAPBUTTON54}, 0},
        {22, {ID_BITMAPBUTTON2, ID_BITMAPBUTTON37, ID_BITMAPBUTTON38}, 0},
        {40, {ID_BITMAPBUTTON24, ID_BITMAPBUTTON39, ID_BITMAPBUTTON44}, 0},
        {47, {ID_BITMAPBUTTON55}, 0},
        {23, {ID_BITMAPBUTTON26}, 0},
        {24, {ID_BITMAPBUTTON27}, 0},
        {25, {ID_BITMAPBUTTON28}, 0},
        {26, {ID_BITMAPBUTTON29}, 0},
        {27, {ID_BITMAPBUTTON30}, 0},
        {28, {ID_BITMAPBUTTON31}, 0},
        {29, {ID_BITMAPBUTTON32}, 0},
        {48, {ID_BITMAPBUTTON58, ID_BITMAPBUTTON59}, 0},
        {49, {ID_BITMAPBUTTON57, ID_BITMAPBUTTON60}, 0},
        {50, {ID_BITMAPBUTTON56, ID_BITMAPBUTTON61}, 0},
        {51, {ID_BITMAPBUTTON33}, 0},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(g.KindOfElement(b.id), GUI_Handler::KindBitmapButton) << "element " << b.id;
        std::vector<wxWindow*> expected;
        for (wxWindowID id : b.controls) {
            wxWindow* w = frame->FindWindow(id);
            // The cast gives null for a missing window as well as for one of another class, so
            // this one check covers both.
            ASSERT_TRUE(dynamic_cast<wxBitmapButton*>(w)) << "element " << b.id;
            expected.push_back(w);
        }
        // Comparing the whole vectors checks order and number too: a copy that is registered
        // twice, left out or added in another place fails here.
        EXPECT_EQ(g.WindowsOf(b.id), expected) << "element " << b.id;
        EXPECT_EQ(static_cast<int>(g.LampsOf(b.id).size()), b.lamps) << "element " << b.id;
    }

    const struct {
        int id;
        int kind;
        std::vector<wxWindowID> controls; // empty: the lamps of the four status blocks
    } displays[] = {
        {10002, GUI_Handler::DisplayText, {ID_TEXTCTRL8}},
        {10003, GUI_Handler::DisplayText, {ID_TEXTCTRL9}},
        {10006, GUI_Handler::DisplayText, {ID_TEXTCTRL10}},
        {10004, GUI_Handler::DisplayText, {ID_TEXTCTRL6}},
        {10001, GUI_Handler::DisplayPicture, {ID_STATICBITMAP2, ID_STATICBITMAP5, ID_STATICBITMAP3, ID_STATICBITMAP8}},
        {10005, GUI_Handler::DisplayPicture, {ID_STATICBITMAP1, ID_STATICBITMAP4}},
        {10009, GUI_Handler::DisplayText, {ID_TEXTCTRL1}},
        {10007, GUI_Handler::DisplayLamp, {}},
        {10008, GUI_Handler::DisplayLamp, {}},
    };
    for (const auto& d : displays) {
        EXPECT_EQ(g.KindOfDisplay(d.id), d.kind) << "display " << d.id;
        if (d.controls.empty()) {
            // The lamps have no window ids to list in the table, so they are checked by number and
            // class instead of by identity.
            const std::vector<wxWindow*> lamps = g.WindowsOf(d.id);
            EXPECT_EQ(lamps.size(), 4u) << "display " << d.id;
            for (wxWindow* lamp : lamps) EXPECT_TRUE(dynamic_cast<wxLed*>(lamp)) << "display " << d.id;
            continue;
        }
        std::vector<wxWindow*> expected;
        for (wxWindowID id : d.controls) expected.push_back(frame->FindWindow(id));
        EXPECT_EQ(g.WindowsOf(d.id), expected) << "display " << d.id;
    }

    // A display of the wrong class is refused and registers nothing.
    EXPECT_FALSE(g.AddDisplayElement(GUI_Handler::DisplayText, 10099, frame->FindWindow(ID_STATICBITMAP2)));
    EXPECT_FALSE(g.AddDisplayElement(GUI_Handler::DisplayLamp, 10099, frame->FindWindow(ID_TEXTCTRL8)));
    // Number 10099 appears in neither table, so a count of zero shows that both refused calls left
    // nothing behind.
    EXPECT_EQ(g.CountDisplays(10099), 0);
    // An id without elements changes nothing and reads false.
    g.SetChecked(30, true);
    // Number 30 has no row in the button table. The SetChecked(30, true) before it must not create
    // a state that could be read back here.
    EXPECT_FALSE(g.IsChecked(30));
    EXPECT_FALSE(g.IsEnabled(30));
}

// Follows function 7 through on and off. A checked button is shown by putting its pressed picture
// in place of its normal label, so the test compares pictures, not just the handler's flag. It
// then covers enabling with and without the user's right, the alarm lamps and the offset buttons.
TEST_F(Corvanto2FrameTest, SettingOneFunctionChangesBothCopiesAndTheirLamps)
{
    GUI_Handler& g = frame->GetGuiHandler();
    auto* program = dynamic_cast<wxBitmapButton*>(frame->FindWindow(ID_BITMAPBUTTON1));
    auto* jog = dynamic_cast<wxBitmapButton*>(frame->FindWindow(ID_BITMAPBUTTON47));
    ASSERT_TRUE(program && jog);
    // Both pictures are taken before the first SetChecked, which replaces the label; after that
    // the normal picture could no longer be read from it.
    const wxBitmap normal = program->GetBitmapLabel();
    const wxBitmap pressed = program->GetBitmapPressed();
    // With equal pictures the comparisons below would hold even if the label never changed.
    ASSERT_FALSE(SamePicture(normal, pressed));
    const std::vector<wxLed*> lamps = g.LampsOf(7);
    ASSERT_EQ(lamps.size(), 2u);
    const std::vector<wxLed*> plasmaLamps = g.LampsOf(43);

    g.SetChecked(7, true);
    EXPECT_TRUE(g.IsChecked(7));
    EXPECT_TRUE(SamePicture(program->GetBitmapLabel(), pressed));
    EXPECT_TRUE(SamePicture(jog->GetBitmapLabel(), pressed));
    for (wxLed* lamp : lamps) {
        EXPECT_TRUE(lamp->IsOn());
        // The colour is checked besides the on state, since the lamp must also show it: green when
        // on and, further down, black when off.
        EXPECT_EQ(lamp->GetShownColour(), wxColour(0, 218, 0));
    }
    // Function 43 shows the same state only when it is set as well.
    EXPECT_FALSE(g.IsChecked(43));
    for (wxLed* lamp : plasmaLamps) EXPECT_FALSE(lamp->IsOn());

    // ToggleChecked returns the new state: function 7 was on, so the call switches it off and
    // gives false.
    EXPECT_FALSE(g.ToggleChecked(7));
    EXPECT_TRUE(SamePicture(program->GetBitmapLabel(), normal));
    EXPECT_TRUE(SamePicture(jog->GetBitmapLabel(), normal));
    for (wxLed* lamp : lamps) {
        EXPECT_FALSE(lamp->IsOn());
        EXPECT_EQ(lamp->GetShownColour(), *wxBLACK);
    }

    // Enabling acts on every copy; the user's right decides.
    g.SetEnabled(40, false);
    for (wxWindowID id : {ID_BITMAPBUTTON24, ID_BITMAPBUTTON39, ID_BITMAPBUTTON44})
        EXPECT_FALSE(frame->FindWindow(id)->IsEnabled());
    // The check is called with the number of a right and refuses just this one, so the refusal
    // below comes from the right that function 40 asks for.
    g.SetRightCheck([](int right) { return right != 11020000; });
    g.SetEnabled(40, true);
    // SetEnabled(40, true) was called, yet the buttons stay disabled: a missing right outweighs
    // the request.
    EXPECT_FALSE(g.IsEnabled(40)) << "without the homing right";
    // A null check lifts the restriction, and the same request now succeeds for the three copies.
    g.SetRightCheck(nullptr);
    g.SetEnabled(40, true);
    for (wxWindowID id : {ID_BITMAPBUTTON24, ID_BITMAPBUTTON39, ID_BITMAPBUTTON44})
        EXPECT_TRUE(frame->FindWindow(id)->IsEnabled());

    // The alarm lamps of all four status blocks follow their input.
    g.UpdateFeedSpindleDisplay(GUI_Handler::AlarmLamp2, 1.0);
    for (wxWindow* lamp : g.WindowsOf(GUI_Handler::AlarmLamp2)) {
        EXPECT_TRUE(static_cast<wxLed*>(lamp)->IsOn());
        EXPECT_EQ(static_cast<wxLed*>(lamp)->GetShownColour(), wxColour(255, 20, 0));
    }
    // Input 2 must not light the lamps of input 1.
    for (wxWindow* lamp : g.WindowsOf(GUI_Handler::AlarmLamp1)) EXPECT_FALSE(static_cast<wxLed*>(lamp)->IsOn());

    // The offset buttons: exactly the active one pressed.
    auto* g56 = dynamic_cast<wxBitmapButton*>(frame->FindWindow(ID_BITMAPBUTTON29));
    // The argument counts from element 23: 3 presses element 26, whose button is
    // ID_BITMAPBUTTON29, and 0 presses element 23.
    g.SelectOffsetButton(3);
    EXPECT_TRUE(g.IsChecked(26));
    EXPECT_TRUE(SamePicture(g56->GetBitmapLabel(), g56->GetBitmapPressed()));
    g.SelectOffsetButton(0);
    // Selecting another offset has to release the earlier button as well as press the new one.
    EXPECT_FALSE(g.IsChecked(26));
    EXPECT_TRUE(g.IsChecked(23));
}

// The clicks build on each other: each expected value starts from the one left by the step before,
// so a step added or moved changes the numbers after it. For the feed, the value is compared in
// the frame, in its text field and in the back end.
TEST_F(Corvanto2FrameTest, OverrideButtonsStepShowAndPassTheirValues)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    ASSERT_TRUE(backEnd);
    // Feed: 100 -> 97 -> 95 ... the display shows the value, the machine takes it.
    Click(frame, ID_BITMAPBUTTON13);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 97);
    EXPECT_EQ(Text(frame, ID_TEXTCTRL8), "97 %");
    EXPECT_DOUBLE_EQ(backEnd->GetFeedOverride(), 97);
    Click(frame, ID_BITMAPBUTTON11);
    // A step up from 97 leads to 99, not back to 100, so one step down and one up do not cancel
    // out.
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 99);
    Click(frame, ID_BITMAPBUTTON12);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 100);
    EXPECT_EQ(Text(frame, ID_TEXTCTRL8), "100 %");

    // A feed override of 0 % colours the feed panel and its buttons; leaving 0 % restores it.
    wxWindow* feedPanel = frame->FindWindow(ID_PANEL6);
    // The colour is read while the override is still 100 %, as it is the one expected back after
    // leaving 0 %.
    const wxColour before = feedPanel->GetBackgroundColour();
    frame->SetFeedOverride(0);
    EXPECT_EQ(feedPanel->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(frame->FindWindow(ID_BITMAPBUTTON13)->GetBackgroundColour(), *wxRED);
    // This 50 stays in force to the end of the test, where the refused click must leave it
    // unchanged.
    frame->SetFeedOverride(50);
    EXPECT_EQ(feedPanel->GetBackgroundColour(), before);

    // Spindle: from the exact value.
    Click(frame, ID_BITMAPBUTTON14);
    EXPECT_DOUBLE_EQ(frame->GetSpindleOverride(), 103);
    EXPECT_EQ(Text(frame, ID_TEXTCTRL9), "103 %");
    Click(frame, ID_BITMAPBUTTON15);
    EXPECT_DOUBLE_EQ(frame->GetSpindleOverride(), 100);

    // The torch voltage in half steps, reset to exactly 100.
    Click(frame, ID_BITMAPBUTTON53);
    Click(frame, ID_BITMAPBUTTON53);
    // Two clicks of 0.5 lead from 100 over 100.5 to 101. The field shows a whole value without
    // decimals ("101 %") and a half with one ("100.5 %").
    EXPECT_DOUBLE_EQ(frame->GetThcAdjust(), 101);
    EXPECT_EQ(Text(frame, ID_TEXTCTRL10), "101 %");
    Click(frame, ID_BITMAPBUTTON52);
    EXPECT_DOUBLE_EQ(frame->GetThcAdjust(), 100.5);
    EXPECT_EQ(Text(frame, ID_TEXTCTRL10), "100.5 %");
    Click(frame, ID_BITMAPBUTTON54);
    EXPECT_DOUBLE_EQ(frame->GetThcAdjust(), 100);

    // Without the override right the setters change and show nothing.
    frame->GetGuiHandler().SetRightCheck([](int) { return false; });
    Click(frame, ID_BITMAPBUTTON11);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 50);
    EXPECT_EQ(Text(frame, ID_TEXTCTRL8), "50 %");
}

// Switches to the plasma cutter (type 5) and then back to type 1, so the second pass also proves
// that the spindle's controls return and the torch voltage's disappear again. The last part runs
// with type 1 still set.
TEST_F(Corvanto2FrameTest, PlasmaCutterSwapsSpindleRowForTorchVoltage)
{
    GUI_Handler& g = frame->GetGuiHandler();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    const struct {
        int machineType;
        bool plasma;
    } cases[] = {{5, true}, {1, false}};
    for (const auto& c : cases) {
        // The type goes into the global configuration first; the layout is then applied by the
        // call that follows.
        TheGeneralConfig.MachineType = c.machineType;
        g.ApplyMachineTypeLayout();
        PumpPending();
        // The torch-voltage row or the spindle override row, never both.
        for (wxWindowID id : {ID_BITMAPBUTTON52, ID_TEXTCTRL10, ID_BITMAPBUTTON53, ID_BITMAPBUTTON54})
            EXPECT_EQ(frame->FindWindow(id)->IsShown(), c.plasma) << "type " << c.machineType;
        for (wxWindowID id : {ID_BITMAPBUTTON16, ID_TEXTCTRL9, ID_BITMAPBUTTON14, ID_BITMAPBUTTON15})
            EXPECT_EQ(frame->FindWindow(id)->IsShown(), !c.plasma) << "type " << c.machineType;
        // The clockwise switch: the plasma cutter's copy (element 43) or the spindle's (7),
        // each with its lamps; the G49/G43 buttons only on other machines.
        for (wxWindow* w : g.WindowsOf(43)) EXPECT_EQ(w->IsShown(), c.plasma);
        for (wxLed* lamp : g.LampsOf(43)) EXPECT_EQ(lamp->IsShown(), c.plasma);
        for (wxWindow* w : g.WindowsOf(7)) EXPECT_EQ(w->IsShown(), !c.plasma);
        for (wxLed* lamp : g.LampsOf(7)) EXPECT_EQ(lamp->IsShown(), !c.plasma);
        for (wxWindow* w : g.WindowsOf(11)) EXPECT_EQ(w->IsShown(), !c.plasma);
    }
    // "DisplayM4" and "DisplayM7" show the counter-clockwise and the mist switches.
    TheGeneralConfig.DisplayM4 = true;
    // The two switches get opposite values, so showing and hiding are both checked in one pass:
    // element 8 follows DisplayM4 and element 9 follows DisplayM7.
    TheGeneralConfig.DisplayM7 = false;
    g.ApplyMachineTypeLayout();
    for (wxWindow* w : g.WindowsOf(8)) EXPECT_TRUE(w->IsShown());
    for (wxLed* lamp : g.LampsOf(8)) EXPECT_TRUE(lamp->IsShown());
    for (wxWindow* w : g.WindowsOf(9)) EXPECT_FALSE(w->IsShown());
}

TEST_F(Corvanto2FrameTest, StatusPicturesAndRunButtonsFollowTheState)
{
    GUI_Handler& g = frame->GetGuiHandler();
    // The path is relative, so the test needs a working directory that contains the images folder.
    // The picture must load, because SamePicture reports an invalid bitmap as different from
    // everything.
    const wxBitmap demo = wxBitmap(wxImage("images/Demo_Sign.png", wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(demo.IsOk());
    g.ShowEStopState(-1);
    for (wxWindow* w : g.WindowsOf(GUI_Handler::StatusPicture)) {
        auto* picture = static_cast<wxStaticBitmap*>(w);
        EXPECT_TRUE(SamePicture(picture->GetBitmap(), demo)) << w->GetName();
        EXPECT_EQ(picture->GetToolTipText(), "Software runs in demo mode\n(no hardware connected)");
    }
    g.ShowEStopState(0);
    // Leaving demo mode must clear the tooltip on every copy, or it would go on telling the
    // operator that no hardware is connected.
    for (wxWindow* w : g.WindowsOf(GUI_Handler::StatusPicture)) EXPECT_EQ(w->GetToolTipText(), "");

    // Running: only stop; idle with a program: only start; after moving the cursor: run from.
    const struct {
        int state;
        bool start;
        bool stop;
        bool runFrom;
    } states[] = {{2, false, true, false}, {1, true, false, false}, {3, false, false, true}, {0, false, false, false}};
    // Each state follows one with other buttons enabled, so the old button must go off as the new
    // one comes on: from 2 to 1, stop is disabled and start enabled. State 0 comes last and must
    // disable all three.
    for (const auto& s : states) {
        g.SetProgramState(s.state, true);
        EXPECT_EQ(frame->FindWindow(ID_BITMAPBUTTON4)->IsEnabled(), s.start) << "state " << s.state;
        EXPECT_EQ(frame->FindWindow(ID_BITMAPBUTTON7)->IsEnabled(), s.stop) << "state " << s.state;
        EXPECT_EQ(frame->FindWindow(ID_BITMAPBUTTON5)->IsEnabled(), s.runFrom) << "state " << s.state;
    }

    // The jog speed in both fields.
    g.ShowJogSpeed(0.1, false);
    // The speed is passed per second and shown per minute: 0.1 x 60 gives "6.0 mm/min", with one
    // decimal.
    EXPECT_EQ(Text(frame, ID_TEXTCTRL6), "6.0 mm/min");
    EXPECT_EQ(Text(frame, ID_TEXTCTRL7), "6.0 mm/min");
    g.ShowJogSpeed(10, false);
    // 10 x 60 gives 600, shown without decimals.
    EXPECT_EQ(Text(frame, ID_TEXTCTRL7), "600 mm/min");
    g.ShowJogSpeed(0, true);
    // With the second argument true, the field shows this text in place of a number, and the speed
    // of 0 does not appear.
    EXPECT_EQ(Text(frame, ID_TEXTCTRL6), "Rapid move");
}
