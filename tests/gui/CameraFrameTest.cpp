// The main window with camera support on the fake frame source: Configuration, Cameras...
// with the setup dialog, the camera view of the program page, the camera display with its
// machine buttons and the Z jog held on its button, and the command without a camera.

#include "app/FrameIds.h"
#include "cameragui/CamDisplay.h"
#include "cameragui/CamView.h"
#include "cameragui/VideoCam.h"
#include "camera/FakeCaptureLayer.h"
#include "dialogsgui/wxImagePanel.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/RunControl.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "UserFrameFixture.h"

#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <fstream>
#include <sstream>

using namespace FrameIds;

namespace {

constexpr CamRgb CameraQuadrant{0, 0, 255};  // the picture's top left quarter
constexpr CamRgb CameraRest{255, 255, 0};

class CameraFrameTest : public UserFrameTest {
protected:
    void SetUp() override
    {
        TheGuiParameters.CAMSUPPORT = true;
        SetCaptureLayerFactory([this] {
            auto layer = std::make_unique<FakeCaptureLayer>();
            FakeCaptureLayer::Device d = FakeCaptureLayer::Webcam("Fake Cam");
            // Small enough for every view: the pictures are shown at their own size.
            d.sizes = {{160, 120}};
            layer->AddDevice(d);
            fake = layer.get();
            return layer;
        });
        UserFrameTest::SetUp();
        users_->SetCurrentUser(kUserSuperuser);
        ASSERT_TRUE(frame->GetCamera());
        ASSERT_EQ(frame->GetCamera()->GetCameraCount(), 1);
    }
    void TearDown() override
    {
        UserFrameTest::TearDown();
        SetCaptureLayerFactory({});
    }
    void Command(wxWindowID id)
    {
        EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        PumpPending();
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
    }
    // The picture the fake camera sends: its top left quarter blue, the rest yellow.
    static CamImage CameraPicture()
    {
        CamImage picture(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) picture.Set(x, y, x < 80 && y < 60 ? CameraQuadrant : CameraRest);
        return picture;
    }
    // Sends frames and runs the idle hook until the camera view's picture satisfies `check`.
    bool CameraViewShows(const std::function<bool(const wxImage&)>& check)
    {
        auto* panel = dynamic_cast<wxImagePanel*>(frame->FindWindow(ID_IMAGEPANEL1));
        if (!panel) return false;
        frame->GetCamera()->SetGrabInterval(1, 1);
        return PumpUntil([&] {
            fake->DeliverFrame(0, CameraPicture());
            frame->UpdateCamera();
            const wxBitmap b = panel->GetImage();
            return b.IsOk() && check(b.ConvertToImage());
        });
    }
    static bool Is(const wxImage& image, int x, int y, CamRgb c)
    {
        return image.GetRed(x, y) == c.r && image.GetGreen(x, y) == c.g && image.GetBlue(x, y) == c.b;
    }
    // The blue quarter at the corner `right`/`bottom` and the red cross-hair through (px, py) in
    // percent of the picture.
    static bool PictureLike(const wxImage& image, bool right, bool bottom, double px, double py)
    {
        const int w = image.GetWidth(), h = image.GetHeight();
        const int cx = int(w * px / 100.0), cy = int(h * py / 100.0);
        const int qx = right ? w - 3 : 2, qy = bottom ? h - 3 : 2;
        const int ox = right ? 2 : w - 3, oy = bottom ? 2 : h - 3;
        return Is(image, qx, qy, CameraQuadrant) && Is(image, ox, oy, CameraRest) &&
               Is(image, cx, oy, CamRgb{255, 0, 0}) && Is(image, ox, cy, CamRgb{255, 0, 0});
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static wxWindow* In(wxWindow& parent, const char* name) { return parent.FindWindow(name); }
    // The first slider of the "Picture Settings" page: "Brightness".
    static wxSlider* BrightnessSlider(wxDialog& d)
    {
        return dynamic_cast<wxSlider*>(In(*In(d, "ID_PANEL2"), "ID_SLIDER1"));
    }
    static void Choose(wxRadioButton* button)
    {
        button->SetValue(true);
        wxCommandEvent e(wxEVT_RADIOBUTTON, button->GetId());
        e.SetEventObject(button);
        e.SetInt(1);
        button->GetEventHandler()->ProcessEvent(e);
    }
    static void Release(wxSlider* slider, int value, wxEventType type = wxEVT_SCROLL_CHANGED)
    {
        slider->SetValue(value);
        wxScrollEvent e(type, slider->GetId(), value);
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    }
    static DialogOperator::Step ClickButton(wxWindowID id)
    {
        return DialogOperator::ClosingClick([id](wxDialog& d) { return d.FindWindow(id); });
    }

    FakeCaptureLayer* fake = nullptr;
};

} // namespace

TEST_F(CameraFrameTest, SetupChangesReachTheCameraAndOkStoresThemForTheNextStart)
{
    // The camera view of the program page shows camera 1, the cross-hair in the middle.
    Command(ID_TOOL_CAM);
    ASSERT_TRUE(frame->IsShowingCam());
    ASSERT_GE(frame->GetCamViewSlot(), 0);
    frame->GetCamera()->SetCrossPos(1, 25.0, 25.0);
    EXPECT_TRUE(CameraViewShows([](const wxImage& i) { return PictureLike(i, false, false, 25.0, 25.0); }));

    const std::filesystem::path settings = root_.Path() / "GuiSettings.txt";
    const std::string before = ReadFile(settings);
    DialogOperator op;
    op.steps = {
        DialogOperator::Do([&](wxDialog& d) {
            auto& view = dynamic_cast<CamView&>(d);
            EXPECT_EQ(view.GetSelectedCamera(), 1);
            EXPECT_GE(view.GetDisplaySlot(), 0) << "the preview runs";
            wxSlider* brightness = BrightnessSlider(d);
            ASSERT_TRUE(brightness);
            EXPECT_EQ(brightness->GetValue(), 128);
            // Dragging sends nothing; the release does.
            brightness->SetValue(150);
            EXPECT_TRUE(fake->Writes().empty());
            Release(brightness, 200);
            ASSERT_EQ(fake->Writes().size(), 1u);
            EXPECT_EQ(fake->Writes()[0].property, 0);
            EXPECT_EQ(fake->Writes()[0].value, 200);
            Choose(dynamic_cast<wxRadioButton*>(In(d, "ID_RADIOBUTTON4")));  // "180°"
            EXPECT_TRUE(SaveScreenshot(&d, "setup"));
        }),
        ClickButton(wxID_OK),
    };
    Command(ID_MENU_CAMERAS);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 1);

    // Turned half: the blue quarter bottom right, the cross-hair at 75 %, 75 %.
    EXPECT_TRUE(CameraViewShows([](const wxImage& i) { return PictureLike(i, true, true, 75.0, 75.0); }));
    EXPECT_TRUE(SaveScreenshot(frame, "turned"));
    // The camera keys come after what the file held.
    EXPECT_EQ(ReadFile(settings), before + ReadFile(TestDataPath("cameragui/GuiSettings.cameras.txt")));

    // The next start: the same camera, turned, at the same brightness.
    CloseFrame();
    CloseParameterFiles();
    OpenParameterFiles();
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    ASSERT_TRUE(frame->GetCamera());
    double angle = 0.0;
    EXPECT_EQ(frame->GetCamera()->GetImageFlags(1, angle), CamImageFlags::TurnHalf);
    CamRange brightness;
    ASSERT_TRUE(fake->ReadSetting(0, 0, brightness));
    EXPECT_EQ(brightness.current, 200);
    Command(ID_TOOL_CAM);
    EXPECT_TRUE(CameraViewShows([](const wxImage& i) { return PictureLike(i, true, true, 75.0, 75.0); }));
}

TEST_F(CameraFrameTest, CancelLeavesTheFileAsItWasAndTheChangesLive)
{
    const std::filesystem::path settings = root_.Path() / "GuiSettings.txt";
    const std::string before = ReadFile(settings);
    DialogOperator op;
    op.steps = {
        DialogOperator::Do([&](wxDialog& d) {
            auto* mirror = dynamic_cast<wxRadioBox*>(In(d, "ID_RADIOBOX2"));
            mirror->SetSelection(1);  // "horizontal"
            wxCommandEvent e(wxEVT_RADIOBOX, mirror->GetId());
            e.SetInt(1);
            mirror->GetEventHandler()->ProcessEvent(e);
        }),
        ClickButton(wxID_CANCEL),
    };
    Command(ID_MENU_CAMERAS);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(ReadFile(settings), before);
    double angle = 0.0;
    EXPECT_EQ(frame->GetCamera()->GetImageFlags(1, angle), CamImageFlags::Mirror) << "live until the restart";
    // The dialog gave its preview's slot back.
    EXPECT_EQ(frame->GetCamera()->AttachDisplay(1, frame, 2), 0);
}

TEST_F(CameraFrameTest, WithoutCameraSupportTheCommandOffersToSwitchItOn)
{
    TheGuiParameters.CAMSUPPORT = false;
    CloseFrame();
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    ASSERT_FALSE(frame->GetCamera());
    Command(ID_TOOL_CAM);
    EXPECT_FALSE(frame->IsShowingCam()) << "no camera view without a camera";
    DialogOperator op;
    op.boxAnswers = {wxID_NO};
    Command(ID_MENU_CAMERAS);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Camera module");
    EXPECT_FALSE(TheGuiParameters.CAMSUPPORT);
    op.boxAnswers = {wxID_YES, wxID_OK};
    Command(ID_MENU_CAMERAS);
    ASSERT_EQ(op.boxes.size(), 3u);
    EXPECT_EQ(op.boxes[2].message, "Please restart the software to\nactivate the camera module.");
    EXPECT_TRUE(TheGuiParameters.CAMSUPPORT);
    EXPECT_FALSE(frame->GetCamera()) << "only at the next start";
}

TEST_F(CameraFrameTest, TheCommandAndTheDisplaysButtonsNeedTheirRights)
{
    LogInWith({});
    DialogOperator op;
    Command(ID_MENU_CAMERAS);
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);

    frame->ToggleCamDisplay();
    CamDisplay* display = frame->GetCamDisplay();
    ASSERT_TRUE(display);
    auto* move = dynamic_cast<wxToggleButton*>(display->FindWindow("ID_TOGGLEBUTTON1"));
    EXPECT_FALSE(move->IsEnabled());
    EXPECT_FALSE(display->FindWindow("ID_JOGZUP")->IsEnabled());
    // Reached another way, the move is refused all the same and the toggle comes back.
    messages.clear();
    move->SetValue(true);
    wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, move->GetId());
    toggle.SetEventObject(move);
    move->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_FALSE(move->GetValue());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);
    EXPECT_FALSE(ActiveBackEnd.load()->IsBusy());
}

namespace {

// The camera display on a machine in demo mode, homed, ready for manual moves.
class CamDisplayFrameTest : public CameraFrameTest {
protected:
    void SetUp() override
    {
        CameraFrameTest::SetUp();
        TheMachineConfig.JogRapid = true;
        frame->FillJogChoices();
        frame->SetJogSpeed(0);
        frame->GetRunControl().SetShownEStopState(RunControl::EStopReady);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetRunControl().GetTrafficLight() != RunControl::LightRed; }));
        MarkHomed();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        frame->ToggleCamDisplay();
        display = frame->GetCamDisplay();
        ASSERT_TRUE(display);
        up = display->FindWindow("ID_JOGZUP");
        ASSERT_TRUE(PumpUntil([&] { return up->IsShownOnScreen() && up->IsEnabled(); }));
        PumpPending();
    }
    static double Z() { return ActiveBackEnd.load()->GetCurrentPosition()[2]; }
    static bool Busy() { return ActiveBackEnd.load()->IsBusy(); }
    // Holds the jog-up button until Z has risen a little.
    void HoldJogUp()
    {
        const double start = Z();
        const wxRect r = up->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        PumpPending();
        sim.MouseDown();
        ASSERT_TRUE(PumpUntil([&] { return Busy() && Z() > start + 0.01; })) << "the held button moves Z up";
        EXPECT_TRUE(display->IsJogging());
    }
    void ExpectStopped()
    {
        ASSERT_TRUE(PumpUntil([&] { return !Busy(); })) << "the jog stops";
        EXPECT_FALSE(display->IsJogging());
        EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    }

    CamDisplay* display = nullptr;
    wxWindow* up = nullptr;
    wxUIActionSimulator sim;
};

} // namespace

TEST_F(CamDisplayFrameTest, TheZJogRunsOnlyWhileTheButtonIsHeld)
{
    const int clicks = LogCount("UserAction: CameraDisplay JogMouseClick");
    HoldJogUp();
    EXPECT_EQ(LogCount("UserAction: CameraDisplay JogMouseClick"), clicks + 1);
    // Held: the jog goes on.
    const double held = Z();
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(Busy());
    EXPECT_TRUE(display->IsJogging());
    EXPECT_GT(Z(), held);
    // Off the button, the mouse button still down.
    const wxRect picture = display->FindWindow("ID_IMAGEPANEL1")->GetScreenRect();
    sim.MouseMove(picture.x + picture.width / 2, picture.y + picture.height / 2);
    ExpectStopped();
    sim.MouseUp();
    PumpPending();
    EXPECT_FALSE(Busy()) << "the release starts nothing";

    // The focus taken away, the capture lost: each stops a held jog.
    for (wxEventType lost : {wxEventType(wxEVT_KILL_FOCUS), wxEventType(wxEVT_MOUSE_CAPTURE_LOST)}) {
        HoldJogUp();
        if (lost == wxEVT_KILL_FOCUS) {
            wxFocusEvent e(wxEVT_KILL_FOCUS, up->GetId());
            e.SetEventObject(up);
            up->GetEventHandler()->ProcessEvent(e);
        } else {
            wxMouseCaptureLostEvent e(up->GetId());
            e.SetEventObject(up);
            up->GetEventHandler()->ProcessEvent(e);
        }
        ExpectStopped();
        sim.MouseUp();
        PumpPending();
    }

    // Hidden by the main window's toggle while held.
    HoldJogUp();
    frame->ToggleCamDisplay();
    EXPECT_FALSE(display->IsShown());
    ExpectStopped();
    sim.MouseUp();
    PumpPending();
    EXPECT_FALSE(Busy());
}

// A press whose release never reaches the button (the mouse's button is not held at all
// here): the jog stops once the pointer says the button is not held.
TEST_F(CamDisplayFrameTest, AJogWhoseReleaseNeverCameStopsOnceTheButtonIsNotHeld)
{
    const wxRect r = up->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    ASSERT_TRUE(PumpUntil([&] { return r.Contains(wxGetMousePosition()); }));
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(up);
    up->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualJog) << "the press starts a jog";
    ExpectStopped();
}

TEST_F(CamDisplayFrameTest, MovesToTheCrossHairAndBackAndSizesTheCircle)
{
    MachineState& view = *ActiveMachineState.load();
    view.SetVar(978, 12.0);
    view.SetVar(979, 4.0);
    const AxisVector start = ActiveBackEnd.load()->GetCurrentPosition();
    auto* move = dynamic_cast<wxToggleButton*>(display->FindWindow("ID_TOGGLEBUTTON1"));
    const auto press = [&](bool value) {
        move->SetValue(value);
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, move->GetId());
        e.SetEventObject(move);
        move->GetEventHandler()->ProcessEvent(e);
        ASSERT_TRUE(PumpUntil([&] { return !Busy() && frame->GetManualMove() == Corvanto2Frame::ManualNone; }));
    };
    press(true);
    AxisVector p = ActiveBackEnd.load()->GetCurrentPosition();
    EXPECT_NEAR(p[0], start[0] + 12.0, 1e-6);
    EXPECT_NEAR(p[1], start[1] + 4.0, 1e-6);
    press(false);
    p = ActiveBackEnd.load()->GetCurrentPosition();
    EXPECT_NEAR(p[0], start[0], 1e-6);
    EXPECT_NEAR(p[1], start[1], 1e-6);

    auto* slider = dynamic_cast<wxSlider*>(display->FindWindow("ID_SLIDER1"));
    Release(slider, 25, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_DOUBLE_EQ(frame->GetCamera()->GetCircleRadius(1), 12.5);
    // A click on the track (not a drag) changes nothing.
    Release(slider, 40, wxEVT_SCROLL_CHANGED);
    EXPECT_DOUBLE_EQ(frame->GetCamera()->GetCircleRadius(1), 12.5);
}

TEST_F(CamDisplayFrameTest, TheCircleSliderFollowsTheCameraAndACloseRequestGivesTheSlotBack)
{
    auto* slider = display->FindWindow("ID_SLIDER1");
    EXPECT_FALSE(slider->IsShown()) << "the circle is off";
    EXPECT_FALSE(display->FindWindow("ID_STATICTEXT3")->IsShown());
    frame->GetCamera()->SetCircle(1, true, CamRgb{0, 255, 0});
    frame->GetCamera()->SetCircleRadius(1, 12.5);
    display->ShowCamera();
    EXPECT_TRUE(slider->IsShown());
    EXPECT_EQ(dynamic_cast<wxSlider*>(slider)->GetValue(), 25);
    ASSERT_GE(display->GetDisplaySlot(), 0);

    display->Close();
    EXPECT_EQ(display->GetDisplaySlot(), -1);
    EXPECT_FALSE(display->IsShown());
    // Shown again by the toggle: the picture comes back.
    frame->ToggleCamDisplay();
    EXPECT_TRUE(display->IsShown());
    EXPECT_GE(display->GetDisplaySlot(), 0);
}
