// The camera setup dialog in a real window on two fake cameras: what it loads from the
// camera object, what each control hands to it at once, the picture settings rows of the
// chosen camera, the cross-hair arrows, and the module switched off.
#include "cameragui/CamView.h"
#include "cameragui/VideoCam.h"
#include "camera/FakeCaptureLayer.h"
#include "core/GuiParameters.h"
#include "core/ParaFile.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "ToolkitComplaints.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

namespace {

// Runs the dialog on a VideoCam whose capture layer is a fake, so a test can compare what a
// control shows, what the camera object holds and what reached the device. Open may be called
// again in one test, but the previous dialog has to be destroyed first, since view keeps just the
// latest.
class CamViewTest : public ::testing::Test {
protected:
    // Two cameras: "Left" with brightness and contrast, "Right" with gain only.
    void SetUp() override
    {
        // The factory has to be in place while VideoCam is constructed and is cleared right after,
        // so that the lambda with its captured fixture does not outlive the test. The raw pointer
        // is taken before the layer is handed over.
        SetCaptureLayerFactory([this] {
            auto layer = std::make_unique<FakeCaptureLayer>();
            layer->AddDevice(FakeCaptureLayer::Webcam("Left"));
            FakeCaptureLayer::Device right;
            right.name = "Right";
            // Property 9 appears as the "Gain" row, and the last number, 4, is the value its
            // button brings back.
            right.controls[9] = CamRange{0, 10, 1, 3, CamFlags::Manual, 4};
            layer->AddDevice(right);
            fake = layer.get();
            return layer;
        });
        cameras = std::make_unique<VideoCam>();
        SetCaptureLayerFactory({});
        // The qualified call runs the base class's Start, whatever VideoCam declares itself.
        ASSERT_EQ(cameras->CameraSet::Start(file), 2);
    }
    void TearDown() override
    {
        // The dialog works on a reference to the cameras, and Destroy may defer the deletion of a
        // top-level window. Pumping the events here lets it finish while the cameras still exist.
        if (view) view->Destroy();
        PumpPending();
        // The parameters are global, and the deactivation test changes them.
        TheGuiParameters = GuiParameters();
    }
    void Open()
    {
        view = new CamView(nullptr, *cameras, wxID_ANY);
        view->Show();
        ASSERT_TRUE(PumpUntil([&] { return view->IsShownOnScreen(); }));
    }
    template <typename T>
    T* Find(const char* name, const char* page = nullptr)
    {
        // Control names repeat across pages: "ID_SLIDER1" is the frame rate on "ID_PANEL3" and a
        // picture setting on "ID_PANEL2". Naming the page picks the right one. A control of
        // another type gives null.
        wxWindow* in = page ? view->FindWindow(page) : view;
        return dynamic_cast<T*>(in->FindWindow(name));
    }
    template <typename T>
    static void Send(T* control, wxEventType type, int value = 0)
    {
        // Setting a control's value from code does not send the command event a user's action
        // would, so the tests set the value and then send the event. ProcessEvent runs the
        // handlers before it returns, so results can be checked on the next line.
        wxCommandEvent e(type, control->GetId());
        e.SetEventObject(control);
        e.SetInt(value);
        control->GetEventHandler()->ProcessEvent(e);
    }
    static void Scroll(wxSlider* slider, int value, wxEventType type)
    {
        slider->SetValue(value);
        wxScrollEvent e(type, slider->GetId(), value);
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    }
    void Choose(const char* radio)
    {
        auto* b = Find<wxRadioButton>(radio);
        b->SetValue(true);
        Send(b, wxEVT_RADIOBUTTON, 1);
    }
    void SelectCamera(int index)
    {
        // The index is the list entry: 0 stands for no camera, 1 for "Left", 2 for "Right".
        auto* choice = Find<wxChoice>("ID_CHOICE1");
        choice->SetSelection(index);
        Send(choice, wxEVT_CHOICE, index);
    }
    // The names on the "Picture Settings" page.
    std::vector<std::string> RowNames()
    {
        std::vector<std::string> names;
        for (wxWindow* child : view->FindWindow("ID_PANEL2")->GetChildren())
            if (child->GetName() == "ID_NAME") names.push_back(child->GetLabel().utf8_string());
        return names;
    }
    int Flags()
    {
        double angle = 0.0;
        return cameras->GetImageFlags(1, angle);
    }

    // Declared before the cameras that are started with it, so it is destroyed after them.
    ParaFile file{ParaFile::KeyFile};
    // Not owned; valid as long as the cameras exist.
    FakeCaptureLayer* fake = nullptr;
    std::unique_ptr<VideoCam> cameras;
    CamView* view = nullptr;
};

} // namespace

TEST_F(CamViewTest, LoadsTheFirstCameraAndShowsItsFlags)
{
    // Mirror and flip add up to entry 3 of the radio box. With both TurnCw and TurnHalf set, the
    // button for the half turn is the one shown.
    struct {
        int flags;
        int mirror;
        const char* rotation;
        bool angleEnabled;
    } cases[] = {
        {CamImageFlags::Mirror | CamImageFlags::Flip, 3, "ID_RADIOBUTTON1", false},
        {CamImageFlags::TurnCw | CamImageFlags::TurnHalf, 0, "ID_RADIOBUTTON4", false},
        {CamImageFlags::FreeRotation | CamImageFlags::Grey, 0, "ID_RADIOBUTTON5", true},
    };
    cameras->SetCircleRadius(1, 10.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        cameras->SetImageFlags(1, c.flags, 30.0);
        Open();
        EXPECT_EQ(view->GetSelectedCamera(), 1);
        // Two cameras and the entry for none.
        EXPECT_EQ(Find<wxChoice>("ID_CHOICE1")->GetCount(), 3u);
        EXPECT_EQ(Find<wxTextCtrl>("ID_TEXTCTRL4")->GetValue(), "Left");
        EXPECT_EQ(Find<wxStaticText>("ID_STATICTEXT5")->GetLabel(), "Left");
        EXPECT_EQ(Find<wxRadioBox>("ID_RADIOBOX2")->GetSelection(), c.mirror);
        EXPECT_TRUE(Find<wxRadioButton>(c.rotation)->GetValue());
        EXPECT_EQ(Find<wxTextCtrl>("ID_TEXTCTRL3")->IsEnabled(), c.angleEnabled);
        EXPECT_EQ(Find<wxCheckBox>("ID_CHECKBOX2")->GetValue(), (c.flags & CamImageFlags::Grey) != 0);
        // The slider counts half percents, so a radius of 10.0 stands at 20.
        EXPECT_EQ(Find<wxSlider>("ID_SLIDER2")->GetValue(), 20);
        EXPECT_EQ(Find<wxSlider>("ID_SLIDER1", "ID_PANEL3")->GetValue(), 5) << "200 ms a frame";
        EXPECT_EQ(Find<wxChoice>("ID_CHOICE2")->GetStringSelection(), "640 x 480");
        EXPECT_EQ(RowNames(), (std::vector<std::string>{"Brightness", "Contrast"}));
        view->Destroy();
        // Cleared so that TearDown does not destroy the same dialog a second time.
        view = nullptr;
        PumpPending();
    }
}

TEST_F(CamViewTest, EveryControlHandsItsChangeToTheCameraAtOnce)
{
    Open();
    auto* rate = Find<wxSlider>("ID_SLIDER1", "ID_PANEL3");
    // The interval is 1000 ms divided by the rate, cut to whole milliseconds: 1000 / 60 = 16.7
    // gives 16 and 1000 / 7 = 142.9 gives 142.
    for (auto [value, interval] : {std::pair{60, 16}, std::pair{1, 1000}, std::pair{7, 142}}) {
        rate->SetValue(value);
        Send(rate, wxEVT_SLIDER, value);
        EXPECT_EQ(cameras->GetGrabInterval(1), interval);
    }
    // The circle already follows while the knob is being dragged, unlike the picture settings,
    // which wait for the end of the scroll.
    Scroll(Find<wxSlider>("ID_SLIDER2"), 25, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_DOUBLE_EQ(cameras->GetCircleRadius(1), 12.5);

    Choose("ID_RADIOBUTTON4");
    EXPECT_EQ(Flags(), CamImageFlags::TurnHalf);
    // "adjustable" waits for Enter in the angle field.
    Choose("ID_RADIOBUTTON5");
    EXPECT_EQ(Flags(), CamImageFlags::TurnHalf);
    auto* angle = Find<wxTextCtrl>("ID_TEXTCTRL3");
    EXPECT_TRUE(angle->IsEnabled());
    angle->ChangeValue("30");
    Send(angle, wxEVT_TEXT_ENTER);
    double degrees = 0.0;
    EXPECT_EQ(cameras->GetImageFlags(1, degrees), CamImageFlags::FreeRotation);
    EXPECT_EQ(degrees, 30.0);
    auto* mirror = Find<wxRadioBox>("ID_RADIOBOX2");
    mirror->SetSelection(3);
    Send(mirror, wxEVT_RADIOBOX, 3);
    // Flags and angle are set together in one call, so a change of the mirroring has to pass on
    // the rotation and its angle or they would be lost.
    EXPECT_EQ(cameras->GetImageFlags(1, degrees), CamImageFlags::FreeRotation | CamImageFlags::Mirror | CamImageFlags::Flip);
    EXPECT_EQ(degrees, 30.0) << "the angle goes along";
    auto* grey = Find<wxCheckBox>("ID_CHECKBOX2");
    grey->SetValue(true);
    Send(grey, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(Flags() & CamImageFlags::Grey);

    // A new name with Enter.
    auto* name = Find<wxTextCtrl>("ID_TEXTCTRL4");
    // The name field is locked until the button opens it, and Enter locks it again.
    EXPECT_FALSE(name->IsEnabled());
    Send(Find<wxButton>("ID_BUTTON3"), wxEVT_BUTTON);
    EXPECT_TRUE(name->IsEnabled());
    name->ChangeValue("Spindle");
    Send(name, wxEVT_TEXT_ENTER);
    EXPECT_EQ(cameras->GetCamName(1), "Spindle");
    EXPECT_FALSE(name->IsEnabled());

    // The capture size list re-opens the camera.
    auto* sizes = Find<wxChoice>("ID_CHOICE2");
    sizes->SetSelection(1);
    Send(sizes, wxEVT_CHOICE, 1);
    int w = 0, h = 0;
    cameras->GetHWResolution(1, w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(320, 240));
}

TEST_F(CamViewTest, PictureSettingRowsBelongToTheChosenCamera)
{
    // The rows are laid out at the room they need, also before the dialog's first show:
    // the toolkit has nothing to complain about (a slider squeezed below its knob).
    testing::internal::CaptureStderr();
    Open();
    // Layout and drawing happen while events are processed, so their messages are collected before
    // the capture ends.
    PumpPending();
    EXPECT_EQ(ToolkitComplaints(testing::internal::GetCapturedStderr()), "");
    wxSlider* brightness = Find<wxSlider>("ID_SLIDER1", "ID_PANEL2");
    ASSERT_TRUE(brightness);
    brightness->SetValue(90);  // a drag: nothing yet
    EXPECT_TRUE(fake->Writes().empty());
    Scroll(brightness, 90, wxEVT_SCROLL_CHANGED);
    ASSERT_EQ(fake->Writes().size(), 1u);
    EXPECT_EQ(fake->Writes()[0].value, 90);

    SelectCamera(2);
    EXPECT_EQ(RowNames(), std::vector<std::string>{"Gain"});
    EXPECT_EQ(Find<wxChoice>("ID_CHOICE2")->GetCount(), 2u);
    wxSlider* gain = Find<wxSlider>("ID_SLIDER1", "ID_PANEL2");
    Scroll(gain, 9, wxEVT_SCROLL_CHANGED);
    // Presses the button of each row; "Right" has a single one, which takes gain from 9 back to 4.
    for (wxWindow* child : view->FindWindow("ID_PANEL2")->GetChildren())
        if (child->GetName() == "ID_BUTTON1") Send(dynamic_cast<wxButton*>(child), wxEVT_BUTTON);
    EXPECT_EQ(gain->GetValue(), 4);
    // The layer counts devices from 0, so the second camera is device 1.
    EXPECT_EQ(fake->Writes().back().device, 1);
    EXPECT_EQ(fake->Writes().back().value, 4);

    SelectCamera(0);
    EXPECT_TRUE(RowNames().empty());
    // Without a chosen camera there is no slot to display, which is reported as -1.
    EXPECT_EQ(view->GetDisplaySlot(), -1);
}

TEST_F(CamViewTest, ArrowsMoveTheCrossHairByOnePixelOfTheCaptureSize)
{
    // Both values lie closer to the border than one step, so the first press in each direction
    // meets the limit.
    cameras->SetCrossPos(1, 0.1, 99.9);
    Open();
    const auto press = [&](const char* button) { Send(Find<wxButton>(button), wxEVT_BUTTON); };
    double x = 0.0, y = 0.0;
    press("ID_LEFT");
    cameras->GetCrossPos(1, x, y);
    // One step is 100 / 640 = 0.15625 %. From 0.1 % a step to the left would end below zero, so
    // the position stops at one pixel.
    EXPECT_DOUBLE_EQ(x, 0.15625) << "not below one pixel of 640";
    press("ID_DOWN");
    cameras->GetCrossPos(1, x, y);
    // One step down is 100 / 480 = 0.208 %, and 99.9 + 0.208 is cut to 100.
    EXPECT_DOUBLE_EQ(y, 100.0);
    press("ID_RIGHT");
    cameras->GetCrossPos(1, x, y);
    EXPECT_DOUBLE_EQ(x, 0.3125);
    EXPECT_EQ(Find<wxTextCtrl>("ID_TEXTCTRL1")->GetValue(), "0.31%");
    press("ID_RESET");
    cameras->GetCrossPos(1, x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(50.0, 50.0));
}

TEST_F(CamViewTest, WithoutCamerasOrAfterDeactivationNothingIsHandedOver)
{
    Open();
    TheGuiParameters.CAMSUPPORT = true;
    DialogOperator op;
    // The message box is answered by the operator; without a prepared answer the button's handler
    // would have none to go on.
    op.boxAnswers = {wxID_OK};
    Send(Find<wxButton>("ID_BUTTON1", "ID_PANEL1"), wxEVT_BUTTON);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Camera module");
    EXPECT_FALSE(TheGuiParameters.CAMSUPPORT);
    EXPECT_EQ(cameras->GetCameraCount(), 0);
    EXPECT_FALSE(view->FindWindow("ID_BUTTON1")->IsEnabled());
    // The dialog stays open after the cameras are gone, so its controls must cope with a camera
    // number that no longer exists.
    Choose("ID_RADIOBUTTON4");
    EXPECT_EQ(cameras->GetCameraCount(), 0);

    // A dialog opened now shows no camera.
    view->Destroy();
    PumpPending();
    Open();
    // Just the entry for no camera is left, and the text fields show their placeholder texts.
    EXPECT_EQ(Find<wxChoice>("ID_CHOICE1")->GetCount(), 1u);
    EXPECT_EQ(Find<wxTextCtrl>("ID_TEXTCTRL4")->GetValue(), "MyCamera");
    EXPECT_EQ(Find<wxStaticText>("ID_STATICTEXT5")->GetLabel(), "/dev/video0");
    EXPECT_TRUE(RowNames().empty());
    EXPECT_EQ(view->GetDisplaySlot(), -1);
}
