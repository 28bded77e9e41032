// The technician's input during a remote-support session is the logged-in operator's own:
// in the real window, a user who may jog X but not Z has the Z jog button disabled, and a
// press on it played by the relay's viewer starts no jog, while the same press on X+ does.
#include "FrameFixture.h"
#include "HttpsStub.h"
#include "RelayStub.h"
#include "StubSettings.h"
#include "UserFrameFixture.h"

#include "DialogOperator.h"
#include "TempDir.h"
#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "remotesupportgui/RemoteSupportDialog.h"
#include "users/UserManagement.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/notebook.h>

#include <deque>
#include <mutex>

using namespace FrameIds;

namespace {

// The viewer's side: plays the queued moves and presses, at screen positions, once the next
// image set has arrived (the composite's origin turns them into record positions).
class ViewerPresses {
public:
    void Press(wxPoint at, bool down)
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({at, down ? 2 : 3});
    }
    void Move(wxPoint at)
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({at, 1});
    }
    bool Empty()
    {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }
    void Play(tlsstub::RelayPeer& peer)
    {
        tlsstub::Frame f;
        if (!peer.Read(f) || f.Header.Type != MsgHello) return;
        peer.Write(MsgViewerReady, {});
        while (peer.Read(f)) {
            if (f.Header.Type != MsgWindowBlob) continue;
            WindowImage image;
            if (!DecodeWindowImage(f.Payload.data(), f.Payload.size(), image)) continue;
            std::lock_guard lock(mutex_);
            for (const auto& [at, action] : queue_) {
                InputRecord record;
                record.Action = static_cast<uint8_t>(action);
                record.Button = action == 1 ? 0 : 1;
                record.X = at.x - image.X;
                record.Y = at.y - image.Y;
                peer.Write(MsgInputEvent, EncodeInputRecord(record));
            }
            queue_.clear();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<wxPoint, int>> queue_;
};

class RemoteInputRightsFrameTest : public UserFrameTest {};

wxPoint CentreOf(wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

} // namespace

TEST_F(RemoteInputRightsFrameTest, AZJogPlayedByTheViewerIsRefusedWithoutTheRight)
{
    TempDir pkiDir;
    const auto pki = tlsstub::MakePki(pkiDir.Path(), "rights");
    tlsstub::HttpsService service(pki);
    service.Answer("/api/client/session_open.php", 200, R"({"session_id":"s-9","session_token":"t"})");
    service.Answer("/api/client/poll.php", 200, "{}");
    service.Answer("/api/client/close.php", 200, "{}");
    ViewerPresses viewer;
    tlsstub::RelayServer relay(pki, [&](tlsstub::RelayPeer& peer) { viewer.Play(peer); });
    UseRemoteSupportStubs(service.BaseUrl("/support"), relay.Port(), pki.CaFile);

    // The Jog/Setup page and X jogs, no Z jog.
    LogInWith({SECURITY::ScreenSetup, SECURITY::ActionJogX});
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
    wxWindow* zUp = frame->FindWindow(ID_JOGZUP);
    wxWindow* xUp = frame->FindWindow(ID_JOGXUP);
    ASSERT_TRUE(PumpUntil([&] { return xUp->IsShownOnScreen() && xUp->IsEnabled(); }));
    ASSERT_TRUE(PumpUntil([&] { return !zUp->IsEnabled(); })) << "no right to jog Z";

    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    wxCommandEvent command(wxEVT_MENU, ID_MENU_REMOTE_SUPPORT);
    frame->ProcessWindowEvent(command);
    wxDialog* dialog = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<RemoteSupportDialog*>(w)) dialog = d;
    ASSERT_NE(dialog, nullptr);
    // Out of the way of the jog buttons, in the screen's lower right corner.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    dialog->Move(screen.GetRight() - dialog->GetSize().x, screen.GetBottom() - dialog->GetSize().y);
    PumpPending();
    ASSERT_FALSE(dialog->GetScreenRect().Intersects(zUp->GetScreenRect()));
    ASSERT_FALSE(dialog->GetScreenRect().Intersects(xUp->GetScreenRect()));
    auto* start = dynamic_cast<wxButton*>(dialog->FindWindow("ID_BUTTON1"));
    wxCommandEvent click(wxEVT_BUTTON, start->GetId());
    click.SetEventObject(start);
    start->ProcessWindowEvent(click);
    ASSERT_NE(dynamic_cast<RemoteSupportDialog*>(dialog)->SendThread(), nullptr);

    BackEnd& machine = *ActiveBackEnd.load();
    // A press on X+, which the user may jog, moves the machine: the viewer's input arrives.
    const double x = machine.GetCurrentPosition()[0];
    viewer.Press(CentreOf(xUp), true);
    EXPECT_TRUE(PumpUntil([&] { return machine.GetCurrentPosition()[0] > x + 0.01; }, std::chrono::seconds(15)))
        << "the viewer's press on X+ jogs";
    viewer.Press(CentreOf(xUp), false);
    EXPECT_TRUE(PumpUntil([&] { return viewer.Empty() && !machine.IsBusy(); }, std::chrono::seconds(15)));

    const double z = machine.GetCurrentPosition()[2];
    const int jogsBefore = LogCount("Hotkey_JogStart");
    // The same press on Z+ starts nothing.
    viewer.Press(CentreOf(zUp), true);
    viewer.Press(CentreOf(zUp), false);
    ASSERT_TRUE(PumpUntil([&] { return viewer.Empty(); }, std::chrono::seconds(15)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(machine.IsBusy());
    EXPECT_EQ(machine.GetCurrentPosition()[2], z);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogsBefore);

    // After the refused press, the viewer's pointer comes to X+ and presses it: X jogs.
    {
        const double x2 = machine.GetCurrentPosition()[0];
        viewer.Move(CentreOf(xUp));
        ASSERT_TRUE(PumpUntil([&] { return xUp->GetScreenRect().Contains(wxGetMousePosition()); },
                              std::chrono::seconds(15)))
            << "the viewer's pointer reaches X+";
        viewer.Press(CentreOf(xUp), true);
        EXPECT_TRUE(PumpUntil([&] { return machine.GetCurrentPosition()[0] > x2 + 0.01; }, std::chrono::seconds(15)))
            << "X jogs after the refused Z press";
        viewer.Press(CentreOf(xUp), false);
        EXPECT_TRUE(PumpUntil([&] { return viewer.Empty() && !machine.IsBusy(); }, std::chrono::seconds(15)));
    }
    CloseFrame();
}
