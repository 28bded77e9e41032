/*
 * Runs the remote support dialog against an HTTPS stub for the session requests and a relay stub
 * for the link to the viewer, with real mouse and key events played into a target window. Pressing
 * ID_BUTTON1 opens the session; the relay takes the hello, reports the viewer ready and receives
 * window images, whose origin it uses to turn screen points into the coordinates of input records.
 * Timers, captures and played input need the GUI thread, so tests pump the toolkit while they
 * wait. The relay handler runs beside them and shares its data through a mutex or atomics.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DialogOperator.h"
#include "HttpsStub.h"
#include "RelayStub.h"
#include "StubSettings.h"
#include "TempDir.h"
#include "ToolkitPump.h"
#include "core/ParaFile.h"
#include "remotesupportgui/RemoteSupportDialog.h"
#include "widgets/wxLed.h"

#include <openssl/ssl.h>
#include <poll.h>

namespace
{
using namespace std::chrono_literals;

// A window that notes the mouse and key events XTest plays into it.
class InputTarget : public wxWindow
{
public:
    explicit InputTarget(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 120), wxWANTS_CHARS)
    {
        // The press takes the focus, so that the keys played after it arrive in this window.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { ++clicks; SetFocus(); e.Skip(); });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { wheel += e.GetWheelRotation(); });
        // Without Skip the toolkit would make no wxEVT_CHAR from the key press, and chars would
        // stay empty.
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { keys.push_back(e.GetKeyCode()); e.Skip(); });
        Bind(wxEVT_CHAR, [this](wxKeyEvent& e) { chars.push_back(e.GetUnicodeKey()); });
    }
    bool AcceptsFocus() const override { return true; }
    int clicks = 0;
    int wheel = 0;
    std::vector<int> keys;
    std::vector<wxChar> chars;
};

// Written by the relay handler and read by the test on another thread, so both sides take the
// mutex for each access. One time is kept per image, which lets the test work out the frame rate,
// and closed is set when the handler's read loop ends.
struct RelayView
{
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> blobTimes;
    WindowImage lastBlob;
    bool closed = false;
};

// Builds the payload of one input record; fields that an action does not need stay 0. In the
// tests, actions 2 and 3 carry a button, 4 carries a wheel delta, and 5 and 6 carry either a key
// code or a character.
ByteBuffer Event(uint8_t action, int32_t x, int32_t y, uint8_t button = 0, int32_t wheel = 0, uint32_t key = 0,
                 uint32_t ch = 0)
{
    InputRecord r;
    r.Action = action;
    r.X = x;
    r.Y = y;
    r.Button = button;
    r.WheelDelta = wheel;
    r.KeyCode = key;
    r.Character = ch;
    return EncodeInputRecord(r);
}

class RemoteSupportDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        OpenParameterFiles();
        pki_ = tlsstub::MakePki(root_.Path(), "rs");
        service_ = std::make_unique<tlsstub::HttpsService>(pki_);
        // These answers let a session open and keep polling without an end. A test changes the
        // course of a session by calling Answer again for the same path, even while the dialog is
        // running.
        service_->Answer("/api/client/session_open.php", 200,
                         R"({"session_id":"s-42","session_token":"tok","expires_at_utc":"2026-12-15T06:00:00Z"})");
        service_->Answer("/api/client/poll.php", 200, R"({"has_command":false})");
        service_->Answer("/api/client/close.php", 200, "{}");
    }
    void TearDown() override { CloseParameterFiles(); }

    // The port is known only once the relay stands, so each test calls this after making its relay
    // and before making the dialog.
    void UseRelay(uint16_t port)
    {
        UseRemoteSupportStubs(service_->BaseUrl("/support"), port, pki_.CaFile);
    }
    // Hands the event straight to the button's handlers and returns when they have run, so a
    // caller can check the outcome on the next line. The ASSERT leaves just this helper, not the
    // test that called it.
    static void Click(wxDialog& dialog, const char* name)
    {
        auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(name));
        ASSERT_NE(button, nullptr) << name;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    TempDataRoot root_;
    tlsstub::Pki pki_;
    std::unique_ptr<tlsstub::HttpsService> service_;
};

TEST_F(RemoteSupportDialogTest, SessionStreamsTakesInputAndEndsWhenTheServiceEndsIt)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "target", wxPoint(40, 40), wxSize(220, 140));
    auto* target = new InputTarget(frame);
    frame->Show();
    std::atomic<bool> sendInput{false};
    RelayView view;
    wxRect targetRect;
    tlsstub::RelayServer relay(pki_, [&](tlsstub::RelayPeer& peer) {
        tlsstub::Frame f;
        // A link that does not open with a hello is given up here, and view.closed then stays
        // false.
        if (!peer.Read(f) || f.Header.Type != MsgHello)
            return;
        peer.Write(MsgViewerReady, {});
        bool sent = false;
        while (peer.Read(f))
        {
            if (f.Header.Type != MsgWindowBlob)
                continue;
            WindowImage image;
            DecodeWindowImage(f.Payload.data(), f.Payload.size(), image);
            {
                std::lock_guard lock(view.mutex);
                view.blobTimes.push_back(std::chrono::steady_clock::now());
                view.lastBlob = image;
            }
            // The input goes out once, right after an image has come in, so it refers to a fresh
            // image and to the origin that image carries.
            if (sendInput && !sent)
            {
                sent = true;
                // Input coordinates count from the top left corner of the image, not of the
                // screen. With the target at screen x 45 and an image starting at 40, the point 30
                // pixels into the target is 45 + 30 - 40 = 35.
                const int x = targetRect.x + 30 - image.X, y = targetRect.y + 30 - image.Y;
                peer.Write(MsgInputEvent, Event(2, x, y, 1));
                peer.Write(MsgInputEvent, Event(3, x, y, 1));
                peer.Write(MsgInputEvent, Event(4, x, y, 0, 120));
                peer.Write(MsgInputEvent, Event(2, image.Width + 5, y, 1));  // outside: dropped
                peer.Write(MsgInputEvent, Event(5, 0, 0, 0, 0, 0x61));
                peer.Write(MsgInputEvent, Event(6, 0, 0, 0, 0, 0x61));
                peer.Write(MsgInputEvent, Event(5, 0, 0, 0, 0, 0, 0xE9));
                peer.Write(MsgInputEvent, Event(6, 0, 0, 0, 0, 0, 0xE9));
            }
        }
        std::lock_guard lock(view.mutex);
        view.closed = true;
    });
    UseRelay(relay.Port());

    DialogOperator op;
    // The answer must be queued before the dialog is made, because its constructor already shows
    // the beta notice.
    op.boxAnswers = {wxID_OK};
    auto* dialog = new RemoteSupportDialog(frame);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_NE(op.boxes[0].message.find("Beta-Version"), std::string::npos);
    // The target frame spans x 40 to 260, so a dialog at 300 does not cover the point that is
    // clicked later.
    dialog->Move(300, 40);
    dialog->Show();
    // The LED is looked up by its place among the children, so a change in the order in which the
    // dialog creates its controls breaks this line.
    auto* led = dynamic_cast<wxLed*>(dialog->GetChildren()[2]);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetShownColour(), wxColour(255, 0, 0));

    Click(*dialog, "ID_BUTTON1");
    const wxString pin = dynamic_cast<wxStaticText*>(dialog->FindWindow("ID_STATICTEXT3"))->GetLabel();
    // A failed start leaves its reason in ID_TEXTCTRL2, which is printed here when the PIN does
    // not have its eight characters.
    ASSERT_EQ(pin.length(), 8u) << dynamic_cast<wxTextCtrl*>(dialog->FindWindow("ID_TEXTCTRL2"))->GetValue();
    EXPECT_EQ(pin.utf8_string().find_first_not_of(PinAlphabet), std::string::npos);
    EXPECT_EQ(led->GetShownColour(), wxColour(255, 255, 0));
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog->FindWindow("ID_TEXTCTRL1"))->GetValue(), "2026-12-15T06:00:00Z");

    // About ten composites a second reach the viewer.
    ASSERT_TRUE(PumpToolkitUntil([&] { std::lock_guard l(view.mutex); return view.blobTimes.size() >= 3; }, 15s));
    // Counting begins after three images have arrived, so the time needed to connect does not
    // lower the measured rate.
    const size_t before = [&] { std::lock_guard l(view.mutex); return view.blobTimes.size(); }();
    const auto start = std::chrono::steady_clock::now();
    // The condition is never met, so this pumps for the whole two seconds; the true duration is
    // measured because pumping can overrun.
    PumpToolkitUntil([] { return false; }, 2000ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t during = [&] { std::lock_guard l(view.mutex); return view.blobTimes.size(); }() - before;
    // With exactly 2.0 s measured, 20 images give 10 a second, and anything from 8 to 22 images
    // passes.
    EXPECT_GE(during / seconds, 4.0);
    EXPECT_LE(during / seconds, 11.0);
    {
        std::lock_guard l(view.mutex);
        EXPECT_GT(view.lastBlob.Width, 200);
        ByteBuffer rgb;
        // The pixels are a compressed block of three bytes per pixel: an image of 600 by 400 must
        // unpack to 720000 bytes.
        EXPECT_TRUE(DecompressBlock(view.lastBlob.Pixels.data(), view.lastBlob.Pixels.size(), rgb,
                                    size_t(view.lastBlob.Width) * view.lastBlob.Height * 3));
    }

    // The viewer's clicks, wheel and keys reach the target window.
    targetRect = target->GetScreenRect();
    // targetRect is a plain object, so it is filled before this atomic flag is set; the handler
    // reads it only after seeing the flag.
    sendInput = true;
    EXPECT_TRUE(PumpToolkitUntil([&] { return target->chars.size() >= 2 && target->wheel != 0; }, 15s))
        << target->clicks << " clicks, " << target->keys.size() << " keys";
    // One click and not two: the press at image.Width + 5 must not have been played.
    EXPECT_EQ(target->clicks, 1);
    EXPECT_GT(target->wheel, 0);
    // Key-down events report letters by their upper-case code, so the key 0x61, 'a', arrives as
    // 'A'.
    EXPECT_NE(std::find(target->keys.begin(), target->keys.end(), 'A'), target->keys.end());
    // 0xE9 was sent with key code 0, which checks that a character alone is enough to type it.
    EXPECT_NE(std::find(target->chars.begin(), target->chars.end(), wxChar(0xE9)), target->chars.end());

    // The service ends the session: polling, capture and streaming stop, the window goes idle.
    service_->Answer("/api/client/poll.php", 410, "gone");
    // The answer 410 takes effect at the next poll, which needs the poll timer, hence the pumping
    // until the send thread is gone.
    ASSERT_TRUE(PumpToolkitUntil([&] { return dialog->SendThread() == nullptr; }, 15s));
    EXPECT_FALSE(dialog->PollTimer.IsRunning());
    EXPECT_FALSE(dialog->CaptureTimer.IsRunning());
    EXPECT_EQ(led->GetShownColour(), wxColour(255, 0, 0));
    EXPECT_TRUE(dialog->FindWindow("ID_BUTTON1")->IsEnabled());
    // The relay notices the closed link on its own thread, so the flag is awaited rather than read
    // once.
    EXPECT_TRUE(tlsstub::WaitFor([&] { std::lock_guard l(view.mutex); return view.closed; }));
    const auto requests = service_->Requests();
    // Being last in the list also shows that no poll followed the close request.
    EXPECT_EQ(requests.back().Path, "/support/api/client/close.php");
    // Unlike the stop button, an end that comes from the service leaves the window open.
    EXPECT_TRUE(dialog->IsShown());

    // The frame is the dialog's parent and takes it along. Destroying a top-level window is
    // deferred, so the pump lets it happen before the objects used by its handlers leave scope.
    frame->Destroy();
    PumpToolkitPending();
}

// Whether the relay's side of the link has had nothing to read for `quiet`. With `drain`,
// each frame that comes meanwhile is read and dropped and the wait starts again, until the
// link has been quiet that long (false when it ended); without, it only tells.
bool RelayQuietFor(tlsstub::RelayPeer& peer, std::chrono::milliseconds quiet, bool drain = true)
{
    for (;;)
    {
        pollfd ready{peer.Link.Fd, POLLIN, 0};
        // SSL_pending is asked first because bytes already decrypted inside the SSL object do not
        // make the socket readable; poll alone could report quiet while part of a frame waits.
        if (SSL_pending(peer.Link.Ssl) == 0 && ::poll(&ready, 1, static_cast<int>(quiet.count())) == 0)
            return true;
        if (!drain)
            return false;
        tlsstub::Frame f;
        if (!peer.Read(f))
            return false;
    }
}

TEST_F(RemoteSupportDialogTest, InputMoreThanTwoSecondsAfterTheLastImageIsRefused)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "target", wxPoint(40, 40), wxSize(220, 140));
    auto* target = new InputTarget(frame);
    std::vector<wxPoint> clicks;
    // Handlers bound later are called first, so Skip is needed for the press to reach the one
    // InputTarget bound in its constructor.
    target->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) { clicks.push_back(e.GetPosition()); e.Skip(); });
    frame->Show();
    std::atomic<int> phase{0};  // 1: the images stop, 2: the stale press went, 3: the fresh one went
    wxRect targetRect;
    tlsstub::RelayServer relay(pki_, [&](tlsstub::RelayPeer& peer) {
        tlsstub::Frame f;
        if (!peer.Read(f) || f.Header.Type != MsgHello)
            return;
        peer.Write(MsgViewerReady, {});
        WindowImage image;
        // Uses the origin of the last decoded image and the same offset on both axes. The stale
        // press goes to 30 and the fresh one to 80, so the recorded position tells which of them
        // was played.
        auto press = [&](int at) {
            const int x = targetRect.x + at - image.X, y = targetRect.y + at - image.Y;
            peer.Write(MsgInputEvent, Event(2, x, y, 1));
            peer.Write(MsgInputEvent, Event(3, x, y, 1));
        };
        for (;;)
        {
            // Draining first matters: images already under way when the GUI thread stops would
            // otherwise count as recent. Only after 2300 ms without a frame does the press go out.
            if (phase == 1)
            {
                // No image for well over two seconds: this press is stale when it arrives.
                if (!RelayQuietFor(peer, 2300ms))
                    return;
                press(30);
                phase = 2;
            }
            // Waits for a frame a little at a time, so that phase 1 is seen while none comes.
            if (RelayQuietFor(peer, 20ms, false))
                continue;
            if (!peer.Read(f))
                return;
            if (f.Header.Type != MsgWindowBlob || !DecodeWindowImage(f.Payload.data(), f.Payload.size(), image))
                continue;
            // This point is reached only with an image decoded in the same pass, so the second
            // press follows directly on a new image.
            if (phase == 2)
            {
                // Images go out again: a press now is fresh.
                press(80);
                phase = 3;
            }
        }
    });
    UseRelay(relay.Port());
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    auto* dialog = new RemoteSupportDialog(frame);
    dialog->Move(300, 40);
    dialog->Show();
    Click(*dialog, "ID_BUTTON1");
    ASSERT_NE(dialog->SendThread(), nullptr);
    // A few image sets go out while the target settles where a window manager puts it;
    // then the GUI thread, which captures them, is held for 5 s.
    wxRect settled;
    // The target counts as settled when two looks, 200 ms apart, give the same rectangle and it is
    // not empty. The first look cannot succeed, as settled starts empty. The inner pump lets moves
    // and captures happen between looks.
    ASSERT_TRUE(PumpToolkitUntil([&] {
        const wxRect now = target->IsShownOnScreen() ? target->GetScreenRect() : wxRect();
        const bool same = now == settled && !now.IsEmpty();
        settled = now;
        PumpToolkitUntil([] { return false; }, 200ms);
        return same;
    }, 15s));
    // As with the flag in the test above, the rectangle is stored before the atomic phase lets the
    // relay use it.
    targetRect = settled;
    phase = 1;
    // The hold outlasts the 2300 ms of quiet by about 2.7 s, so the stale press is sent while no
    // new image can be captured.
    std::this_thread::sleep_for(5000ms);
    ASSERT_TRUE(PumpToolkitUntil([&] { return phase == 3 && !clicks.empty(); }, 15s)) << "phase " << phase.load();
    // Half a second more gives a wrongly accepted press time to show up in clicks before they are
    // counted.
    PumpToolkitUntil([] { return false; }, 500ms);
    ASSERT_EQ(clicks.size(), 1u) << "the stale press was played";
    EXPECT_EQ(clicks[0], wxPoint(80, 80));

    frame->Destroy();
    PumpToolkitPending();
}

TEST_F(RemoteSupportDialogTest, FailedStartStaysIdleAndStopHidesTheWindow)
{
    // The status is 200, so the dialog has to find the refusal in the error field of the body.
    service_->Answer("/api/client/session_open.php", 200, R"({"error":"no contract"})");
    tlsstub::RelayServer relay(pki_, [](tlsstub::RelayPeer&) {});
    UseRelay(relay.Port());
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // Without a parent nothing else deletes this dialog, so the test destroys it itself at the
    // end.
    auto* dialog = new RemoteSupportDialog(nullptr);
    dialog->Show();
    Click(*dialog, "ID_BUTTON1");
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog->FindWindow("ID_TEXTCTRL2"))->GetValue(),
              "Remote start failed: no contract");
    EXPECT_EQ(dialog->SendThread(), nullptr);
    EXPECT_TRUE(dialog->FindWindow("ID_BUTTON1")->IsEnabled());
    EXPECT_FALSE(dialog->FindWindow("ID_BUTTON2")->IsEnabled());

    // This answer has no expires_at_utc, and the start must succeed all the same, on the dialog
    // whose first start failed.
    service_->Answer("/api/client/session_open.php", 200, R"({"session_id":"s","session_token":"t"})");
    service_->Answer("/api/client/extend.php", 403, "no more");
    Click(*dialog, "ID_BUTTON1");
    ASSERT_NE(dialog->SendThread(), nullptr);
    Click(*dialog, "ID_BUTTON3");
    // The message joins the HTTP status and the body of the answer.
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog->FindWindow("ID_TEXTCTRL2"))->GetValue(),
              "Extend failed: HTTP 403: no more");
    Click(*dialog, "ID_BUTTON2");
    // Stop hides the window without destroying it, so its send thread can still be asked for.
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->SendThread(), nullptr);
    EXPECT_EQ(service_->Requests().back().Path, "/support/api/client/close.php");
    dialog->Destroy();
    PumpToolkitPending();
}
} // namespace
