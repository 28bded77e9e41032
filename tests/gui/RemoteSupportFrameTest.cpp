/*
 * Opens the remote-support window from the real main window's menu command, starts a session
 * against HTTPS and relay stubs run by the test, and closes the program while the session is up.
 * The relay's callback counts the window images that arrive and notes the end of the connection in
 * two atomics, which the test polls. The helpers count the session's threads by name and find the
 * dialog among the top-level windows.
 */
#include <filesystem>
#include <fstream>

#include <wx/button.h>
#include <wx/stattext.h>

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "HttpsStub.h"
#include "RelayStub.h"
#include "StubSettings.h"
#include "app/FrameIds.h"
#include "remotesupportgui/RemoteSupportDialog.h"

namespace
{
// Names of this process's threads that belong to remote support.
int RemoteSupportThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // rfind from position 0 can match only at the start, so "rs-x" counts and "x-rs-" does
        // not.
        count += name.rfind("rs-", 0) == 0 ? 1 : 0;
    }
    return count;
}

wxDialog* RemoteSupportWindow()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<RemoteSupportDialog*>(w)) return dynamic_cast<wxDialog*>(w);
    return nullptr;
}
} // namespace

TEST_F(Corvanto2FrameTest, RemoteSupportCommandOpensTheWindowAndClosingTheProgramEndsTheSession)
{
    TempDir pkiDir;
    const auto pki = tlsstub::MakePki(pkiDir.Path(), "frame");
    tlsstub::HttpsService service(pki);
    service.Answer("/api/client/session_open.php", 200, R"({"session_id":"s-7","session_token":"t"})");
    service.Answer("/api/client/poll.php", 200, "{}");
    service.Answer("/api/client/close.php", 200, "{}");
    std::atomic<int> blobs{0};
    std::atomic<bool> relayClosed{false};
    tlsstub::RelayServer relay(pki, [&](tlsstub::RelayPeer& peer) {
        tlsstub::Frame f;
        if (!peer.Read(f)) return;
        peer.Write(MsgViewerReady, {});
        // Read fails once the connection has ended, so relayClosed turns true only after a session
        // that got past its first frame.
        while (peer.Read(f))
            if (f.Header.Type == MsgWindowBlob) ++blobs;
        relayClosed = true;
    });
    UseRemoteSupportStubs(service.BaseUrl("/support"), relay.Port(), pki.CaFile);

    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_REMOTE_SUPPORT);
    frame->ProcessWindowEvent(command);
    wxDialog* dialog = RemoteSupportWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(op.boxes.size(), 1u);
    // A hidden window must come back as the same object: the second command may not build another
    // dialog.
    dialog->Hide();
    frame->ProcessWindowEvent(command);
    EXPECT_EQ(RemoteSupportWindow(), dialog);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(op.boxes.size(), 1u);  // the notice comes at the first use only

    auto* start = dynamic_cast<wxButton*>(dialog->FindWindow("ID_BUTTON1"));
    wxCommandEvent click(wxEVT_BUTTON, start->GetId());
    click.SetEventObject(start);
    start->ProcessWindowEvent(click);
    EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog->FindWindow("ID_STATICTEXT3"))->GetLabel().length(), 8u);
    ASSERT_TRUE(PumpUntil([&] { return blobs >= 3; }));
    EXPECT_EQ(RemoteSupportThreads(), 2);

    CloseFrame();
    // Checked at once, without pumping: both session threads must have ended by the time
    // CloseFrame returns.
    EXPECT_EQ(RemoteSupportThreads(), 0);
    // The relay notices the end on its own side, perhaps a little later, hence the wait.
    EXPECT_TRUE(tlsstub::WaitFor([&] { return relayClosed.load(); }));
    EXPECT_EQ(service.Requests().back().Path, "/support/api/client/close.php");
}
