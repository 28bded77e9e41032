/*
 * Runs a CameraSet on a fake capture layer and checks what reaches the devices, the displays and
 * the key file. A test builds the set, adds or alters fake devices, and then calls Start, which
 * opens the devices and loads their stored settings. The set owns the fake layer, so each Build
 * replaces both and leaves no earlier device state behind. Camera numbers given to the set start
 * at 1, while the fake's devices and the set's frames are counted from 0. Time stands still unless
 * a test moves it.
 */
#include "CameraFixture.h"

#include <array>

namespace {

// One set of stored keys and the state expected after loading them. The groups fall back
// differently: an incomplete cross group leaves the cross as it was, an incomplete or absent
// circle group turns the circle off and green, and a name without its device name stops the
// loading, so even the blue circle survives. Colour values keep their low byte, so 300 becomes 300
// - 256 = 44 and 256 becomes 0.
struct FallbackCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    // What camera 1 shows after loading.
    std::string camName;
    bool crossOn;
    CamRgb cross;
    bool circleOn;
    CamRgb circle;
};

// Every case starts with the circle on and blue, to show what the loading changes.
const FallbackCase Fallbacks[] = {
    {"name without device name leaves the defaults",
     {{"CamName:_00", "Left"}, {"CamCross:_00", "0"}, {"CamCross_R:_00", "1"}, {"CamCross_G:_00", "2"}, {"CamCross_B:_00", "3"}},
     "Cam 0", true, {255, 0, 0}, true, {0, 0, 255}},
    {"cross keys with a gap keep the cross",
     {{"CamName:_00", "Left"}, {"CamDevName:_00", "x"}, {"CamCross:_00", "0"}, {"CamCross_R:_00", "7"}, {"CamCross_B:_00", "9"}},
     "Left", true, {255, 0, 0}, false, {0, 255, 0}},
    {"circle keys with a gap switch the circle off, green",
     {{"CamName:_00", "Left"}, {"CamDevName:_00", "x"}, {"CamCircle:_00", "1"}, {"CamCircle_R:_00", "1"}, {"CamCircle_B:_00", "3"}},
     "Left", true, {255, 0, 0}, false, {0, 255, 0}},
    {"colours keep their low eight bits",
     {{"CamName:_00", "Left"}, {"CamDevName:_00", "x"}, {"CamCross:_00", "0"}, {"CamCross_R:_00", "300"}, {"CamCross_G:_00", "1"}, {"CamCross_B:_00", "256"},
      {"CamCircle:_00", "1"}, {"CamCircle_R:_00", "300"}, {"CamCircle_G:_00", "0"}, {"CamCircle_B:_00", "0"}},
     "Left", false, {44, 1, 0}, true, {44, 0, 0}},
};

} // namespace

TEST_F(CameraSetTest, StoredKeysFallBackGroupByGroup)
{
    // Each case gets a new set and a new key file, so nothing loaded by one case can reach the
    // next.
    for (const FallbackCase& c : Fallbacks) {
        SCOPED_TRACE(c.name);
        Build(1);
        ParaFile& f = File(c.keys);
        ASSERT_EQ(set->Start(f), 1);
        // Loading ran at the start; run it again over a circle switched on and blue.
        set->SetCircle(1, true, CamRgb{0, 0, 255});
        set->LoadConfig(f);
        CamRgb cross, circle;
        EXPECT_EQ(set->GetCamName(1), c.camName);
        EXPECT_EQ(set->GetCrossHair(1, cross), c.crossOn);
        EXPECT_EQ(cross, c.cross);
        EXPECT_EQ(set->GetCircle(1, circle), c.circleOn);
        EXPECT_EQ(circle, c.circle);
    }
}

// The stored count decides how many settings are read. With 0 nothing is written to the device,
// although the entries are there. With 2 both are read, but only property 0 is offered by the
// camera, so a single write of 77 arrives.
TEST_F(CameraSetTest, StoredSettingsReachTheDeviceOnlyWhenCountedAndOffered)
{
    Build(1);
    const std::vector<std::pair<std::string, std::string>> base = {
        {"CamName:_00", "Left"}, {"CamDevName:_00", "Cam 0"},
        {"Cam00-ID:_00", "0"}, {"Cam00-val:_00", "77"}, {"Cam00-flag:_00", "2"},
        // Not offered by the camera: skipped.
        {"Cam00-ID:_01", "9"}, {"Cam00-val:_01", "5"}, {"Cam00-flag:_01", "2"}};
    auto keys = base;
    keys.push_back({"ParameterCnt:_00", "0"});
    ASSERT_EQ(set->Start(File(keys)), 1);
    EXPECT_TRUE(fake->Writes().empty());

    // The new fake starts with an empty list of writes, so the count below belongs to this run
    // alone.
    Build(1);
    keys = base;
    keys.push_back({"ParameterCnt:_00", "2"});
    ASSERT_EQ(set->Start(File(keys)), 1);
    ASSERT_EQ(fake->Writes().size(), 1u);
    EXPECT_EQ(fake->Writes()[0].property, 0);
    EXPECT_EQ(fake->Writes()[0].value, 77);
}

// With two cameras, 0, -1 and 3 all lie outside. Each call answers with a fixed value and leaves
// its output arguments alone, which the odd starting values make visible.
TEST_F(CameraSetTest, NumbersOutsideTheCountAnswerWithoutEffect)
{
    Build(2);
    ASSERT_EQ(set->Start(File()), 2);
    for (int n : {0, -1, 3}) {
        SCOPED_TRACE(n);
        double angle = 12.5, x = 1.0, y = 2.0;
        CamRgb colour{1, 2, 3};
        CamSetting s;
        int w = 7, h = 8;
        EXPECT_EQ(set->GetCamName(n), "");
        EXPECT_FALSE(set->SetCamName(n, "x"));
        EXPECT_EQ(set->GetDeviceName(n), "");
        EXPECT_EQ(set->GetImageFlags(n, angle), 0);
        EXPECT_EQ(angle, 12.5);
        // The answer for an unknown camera is a cross that is on and a circle that is off, with
        // the colour untouched.
        EXPECT_TRUE(set->GetCrossHair(n, colour));
        EXPECT_FALSE(set->GetCircle(n, colour));
        EXPECT_EQ(colour, (CamRgb{1, 2, 3}));
        set->GetCrossPos(n, x, y);
        EXPECT_EQ(x, 1.0);
        EXPECT_EQ(set->GetCircleRadius(n), 0.0);
        EXPECT_FALSE(set->GetFirstSetting(n, s));
        EXPECT_FALSE(set->SetSetting(n, 0, 10, 2));
        set->GetHWResolution(n, w, h);
        EXPECT_EQ(w, 7);
        EXPECT_FALSE(set->SetHWResolution(n, 320, 240));
        EXPECT_EQ(set->GetGrabInterval(n), -1);
        EXPECT_FALSE(set->SetGrabInterval(n, 100));
        EXPECT_EQ(set->AttachDisplay(n, this, 2), -1);
        EXPECT_FALSE(set->GrabFrame(n));
    }
    // The grab interval has limits of its own for a valid camera: 0 and 10001 are refused, 10000
    // is still taken.
    EXPECT_FALSE(set->SetGrabInterval(1, 0));
    EXPECT_FALSE(set->SetGrabInterval(1, 10001));
    EXPECT_TRUE(set->SetGrabInterval(1, 10000));
    EXPECT_EQ(set->GetGrabInterval(1), 10000);
}

// Controls 0 and 1 both report a current value above their maximum, yet only control 0, the
// brightness, is left out of the listing. Control 7 is sound and stays.
TEST_F(CameraSetTest, ControlsWithAnUnsoundRangeAreLeftOutForBrightnessOnly)
{
    // The set is built without devices because the altered one must be added before Start opens
    // them.
    Build(0);
    FakeCaptureLayer::Device d = FakeCaptureLayer::Webcam("Odd");
    d.controls[0].current = 300;  // above its maximum of 255
    d.controls[1].current = 300;  // above its maximum of 100
    d.controls[7] = CamRange{2800, 6500, 10, 4600, CamFlags::Automatic, 4600};
    fake->AddDevice(d);
    ASSERT_EQ(set->Start(File()), 1);
    std::vector<int> ids;
    CamSetting s;
    // The set remembers the place in the listing: the first call rewinds it and each further call
    // moves it on until one answers false.
    for (bool more = set->GetFirstSetting(1, s); more; more = set->GetNextSetting(1, s)) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 7}));
    // The cursor ran off the end: next without a first answers false.
    EXPECT_FALSE(set->GetNextSetting(1, s));
}

// There are ten display slots, 0 to 9, so the eleventh request gets -1. A freed slot is the next
// one handed out.
TEST_F(CameraSetTest, SlotsAreHandedOutFirstFreeFirst)
{
    Build(1);
    ASSERT_EQ(set->Start(File()), 1);
    std::vector<int> slots;
    for (int i = 0; i < 11; ++i) slots.push_back(set->AttachDisplay(1, this, 2));
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}));
    set->DetachDisplay(3);
    // No slot has this number, so the call must change nothing. The last request below still finds
    // all slots taken, which shows that only slot 3 was freed.
    set->DetachDisplay(42);
    EXPECT_EQ(set->AttachDisplay(1, this, 2), 3);
    EXPECT_EQ(set->AttachDisplay(1, this, 2), -1);
}

TEST_F(CameraSetTest, WithoutDevicesNothingStarts)
{
    Build(0);
    // Starting without devices is no error but a count of 0, and a display then finds no camera 1
    // to attach to.
    EXPECT_EQ(set->Start(File()), 0);
    EXPECT_EQ(set->AttachDisplay(1, this, 2), -1);
}

// Only the first ten devices are tried, and a failed one is not replaced by the eleventh. The
// cameras close up behind the gap: with device 0 out, camera 1 is device 1, where it would
// otherwise be device 0. Every call has to go through that mapping.
TEST_F(CameraSetTest, TenOfTwelveDevicesOpenAndAFailedOneKeepsTheNumbersOnTheirDevices)
{
    Build(12);
    fake->DeviceAt(0).opens = false;
    ASSERT_EQ(set->Start(File()), 9);  // devices 1..9 of the first ten
    EXPECT_EQ(set->GetDeviceName(1), "Cam 1");
    EXPECT_EQ(set->GetDeviceName(9), "Cam 9");
    // Camera 1 is device 1: its frames, sizes and settings.
    fake->DeliverFrame(1, Plain(640, 480, {1, 2, 3}));
    EXPECT_TRUE(set->GrabFrame(1));
    // Frames are counted by camera and not by device, so camera 1 has frame 0 even though its
    // picture came from device 1.
    EXPECT_EQ(set->Frame(0).lastImage.At(0, 0), (CamRgb{1, 2, 3}));
    ASSERT_TRUE(set->SetHWResolution(1, 320, 240));
    EXPECT_EQ(fake->Width(1), 320);
    EXPECT_EQ(fake->OpenCount(0), 0);
    EXPECT_TRUE(set->SetSetting(1, 1, 60, CamFlags::Manual));
    // The write must name device 1. Using the camera's place in the list would have sent it to
    // device 0, which never opened.
    EXPECT_EQ(fake->Writes().back().device, 1);

    Build(12);
    EXPECT_EQ(set->Start(File()), 10);
}

TEST_F(CameraSetTest, FramesComeAtTheGrabIntervalAndAtTheSizeOpened)
{
    Build(1);
    ASSERT_EQ(set->Start(File()), 1);
    // The cross is on by default. It is switched off so that the pixels compared below can come
    // only from the frames.
    set->SetCrossHair(1, false, 0, 0, 0);
    EXPECT_FALSE(set->GrabFrame(1));  // nothing arrived yet
    EXPECT_FALSE(set->Frame(0).valid);
    ASSERT_TRUE(set->SetHWResolution(1, 320, 240));
    fake->DeliverFrame(0, Plain(320, 240, {9, 9, 9}));
    ASSERT_TRUE(set->GrabFrame(1));
    EXPECT_EQ(set->Frame(0).lastGrab, 1000u);
    // The grab was at 1000, and the next is due only when more than 200 has passed: at 1200 not
    // yet, at 1201 it is.
    EXPECT_FALSE(set->IsGrabDue(1));
    now += 200;
    EXPECT_FALSE(set->IsGrabDue(1));
    now += 1;
    EXPECT_TRUE(set->IsGrabDue(1));
    // Opened again larger than the first frame: the frame is taken whole.
    ASSERT_TRUE(set->SetHWResolution(1, 640, 480));
    CamImage big = Plain(640, 480, {5, 5, 5});
    // The last pixel gets a colour of its own. It lies outside 320 by 240, so a picture still held
    // at the earlier size could not contain it.
    big.Set(639, 479, {200, 100, 50});
    fake->DeliverFrame(0, big);
    ASSERT_TRUE(set->GrabFrame(1));
    const CamImage& last = set->Frame(0).lastImage;
    // The size is asserted first because the pixel read below needs a picture that large.
    ASSERT_EQ(last.Width(), 640);
    ASSERT_EQ(last.Height(), 480);
    EXPECT_EQ(last.At(639, 479), (CamRgb{200, 100, 50}));
}

// Asking for a redraw also uses it up: the same question at the same size answers false until a
// new frame, a changed setting or another display size gives a new reason.
TEST_F(CameraSetTest, RedrawOnlyForANewFrameChangedSettingsOrAnotherSize)
{
    Build(1);
    ASSERT_EQ(set->Start(File()), 1);
    const int slot = set->AttachDisplay(1, this, 2);
    EXPECT_FALSE(set->TakeRedraw(slot, 100, 100));  // no frame yet
    fake->DeliverFrame(0, Plain(640, 480, {1, 1, 1}));
    ASSERT_TRUE(set->GrabFrame(1));
    EXPECT_TRUE(set->TakeRedraw(slot, 100, 100));
    EXPECT_FALSE(set->TakeRedraw(slot, 100, 100));
    EXPECT_TRUE(set->TakeRedraw(slot, 100, 90));
    set->SetImageFlags(1, CamImageFlags::TurnHalf, 0.0);
    EXPECT_TRUE(set->TakeRedraw(slot, 100, 90));
    // A grab that finds no new frame must not bring about a redraw, or displays would repaint the
    // same picture at every interval.
    EXPECT_FALSE(set->GrabFrame(1));  // no new frame
    EXPECT_FALSE(set->TakeRedraw(slot, 100, 90));
}

TEST_F(CameraSetTest, AFailedReopenOrSizeListingLeavesThePictureGoingAtItsSize)
{
    Build(1);
    fake->DeviceAt(0).sizes = {{1280, 720}, {640, 480}, {320, 240}};
    ASSERT_EQ(set->Start(File()), 1);
    ASSERT_TRUE(set->SetHWResolution(1, 640, 480));
    // From here on the fake refuses to open at this size, while 640 by 480 still works.
    fake->DeviceAt(0).failSize = {320, 240};
    EXPECT_FALSE(set->SetHWResolution(1, 320, 240));
    int w = 0, h = 0;
    set->GetHWResolution(1, w, h);
    // After the refused change the set must report the size that is running and not the one asked
    // for.
    EXPECT_EQ(std::pair(w, h), std::pair(640, 480));

    std::array<std::pair<int, int>, 17> sizes{};
    // The count goes in as the room in the array and comes back as the number of sizes found. Room
    // for 16 is refused although the camera has only three sizes, and 17 is enough.
    int count = 16;
    EXPECT_FALSE(set->EnumerateResolutions(1, count, sizes.data()));
    count = 17;
    ASSERT_TRUE(set->EnumerateResolutions(1, count, sizes.data()));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(sizes[0], std::pair(1280, 720));
    EXPECT_EQ(sizes[2], std::pair(320, 240));
    fake->DeviceAt(0).listsSizes = false;
    // The successful call left 3 in the count, so it is set again. Otherwise the call would fail
    // for lack of room and not because the listing fails.
    count = 17;
    EXPECT_FALSE(set->EnumerateResolutions(1, count, sizes.data()));
    set->GetHWResolution(1, w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(640, 480));
}

// A full round: change everything, save, start a new set from the same file, compare, then remove
// the stored keys.
TEST_F(CameraSetTest, SaveStoresTheValuesInEffectAndLoadBringsThemBack)
{
    Build(1);
    // Saving does not need these two keys. They are there so that the removal at the end can be
    // seen to take them away as well.
    ParaFile& f = File({{"Cam00-ResX:_00", "1"}, {"Cam00-ResY:_00", "1"}});
    ASSERT_EQ(set->Start(f), 1);
    set->SetCamName(1, "Spindle cam");
    set->SetImageFlags(1, CamImageFlags::Mirror | CamImageFlags::FreeRotation, 12.5);
    set->SetCrossHair(1, true, 0, 0, 255);
    set->SetCrossPos(1, 25.0, 75.5);
    set->SetCircle(1, true, CamRgb{255, 255, 0});
    set->SetCircleRadius(1, 12.5);
    ASSERT_TRUE(set->SetHWResolution(1, 320, 240));
    EXPECT_TRUE(set->SetSetting(1, 0, 200, CamFlags::Manual));
    // The refused 500 must not be remembered. The file later holds 50 for this control, the value
    // the device really has.
    EXPECT_FALSE(set->SetSetting(1, 1, 500, CamFlags::Manual));  // refused by the device
    set->SaveConfig(f);
    EXPECT_EQ(Value("CamName:_00"), "Spindle cam");
    EXPECT_EQ(Value("CamDevName:_00"), "Cam 0");
    // The two flags are combined into one number, 33, which comes back unchanged after loading.
    EXPECT_EQ(Value("CamFlags:_00"), "33");
    EXPECT_EQ(Value("CamAngle:_00"), "12.5");
    EXPECT_EQ(Value("HWResX:_00"), "320");
    EXPECT_EQ(Value("Cam00-Name:_00"), "Brightness");
    EXPECT_EQ(Value("Cam00-val:_00"), "200");
    EXPECT_EQ(Value("Cam00-val:_01"), "50");
    EXPECT_EQ(Value("ParameterCnt:_00"), "2");

    // A new fake device knows nothing of the earlier changes, so the width of 320 and the
    // brightness of 200 found below can only have come from the file. The key file must stay the
    // same one, as File would replace it and leave f pointing at nothing.
    Build(1);
    ASSERT_EQ(set->Start(f), 1);
    double angle = 0.0, x = 0.0, y = 0.0;
    CamRgb colour;
    EXPECT_EQ(set->GetCamName(1), "Spindle cam");
    EXPECT_EQ(set->GetImageFlags(1, angle), 33);
    EXPECT_EQ(angle, 12.5);
    EXPECT_TRUE(set->GetCrossHair(1, colour));
    EXPECT_EQ(colour, (CamRgb{0, 0, 255}));
    set->GetCrossPos(1, x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(25.0, 75.5));
    EXPECT_TRUE(set->GetCircle(1, colour));
    EXPECT_EQ(set->GetCircleRadius(1), 12.5);
    EXPECT_EQ(fake->Width(0), 320);
    CamRange brightness;
    ASSERT_TRUE(fake->ReadSetting(0, 0, brightness));
    EXPECT_EQ(brightness.current, 200);

    // Removing also empties the set, so the camera count drops to 0 and no display can attach any
    // more. Not every key goes: the circle's keys and the names of the settings stay in the file,
    // while the camera name, sizes and setting values are gone.
    set->RemoveConfig(f);
    EXPECT_EQ(set->GetCameraCount(), 0);
    EXPECT_EQ(Value("CamName:_00"), "<absent>");
    EXPECT_EQ(Value("Cam00-val:_00"), "<absent>");
    EXPECT_EQ(Value("Cam00-ResX:_00"), "<absent>");
    EXPECT_EQ(Value("HWResY:_00"), "<absent>");
    EXPECT_EQ(Value("CamCircle:_00"), "1");
    EXPECT_EQ(Value("CamCircleRad:_00"), "12.5");
    EXPECT_EQ(Value("Cam00-Name:_00"), "Brightness");
    EXPECT_EQ(set->AttachDisplay(1, this, 2), -1);
}
