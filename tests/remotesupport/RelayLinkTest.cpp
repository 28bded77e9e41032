/*
 * Runs a RelayClient against a TLS relay on the same machine whose script plays the viewer. The
 * script writes frames, good and bad, and stores what it reads through Keep, while the test body
 * drives the client, waits with WaitFor and looks at copies taken by Seen. Both sides run at the
 * same time, so shared data is guarded by a mutex and a test waits for the script's progress
 * before it checks anything. The tests cover frame order, reconnecting, failed handshakes, and
 * input and files coming from the viewer.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RelayStub.h"
#include "remotesupport/RelayClient.h"
#include "TempDir.h"

namespace
{
using tlsstub::Frame;
using tlsstub::RelayPeer;
using tlsstub::WaitFor;

// Two pixels of three bytes each make a block that unpacks to 2 * 1 * 3 = 6 bytes, the size a
// reader has to state to DecompressBlock.
WindowImage TwoPixelImage(int32_t x, int32_t y)
{
    WindowImage image;
    image.X = x;
    image.Y = y;
    image.Width = 2;
    image.Height = 1;
    const uint8_t rgb[] = {255, 0, 0, 0, 128, 255};
    CompressBlock(rgb, sizeof rgb, image.Pixels);
    return image;
}

class RelayLink : public testing::Test
{
protected:
    RelayLink() : pki_(tlsstub::MakePki(dir_.Path(), "relay")) {}

    // Has to stay in front of pki_: members are built in the order of their declaration, and pki_
    // is made from this folder's path.
    TempDir dir_;
    tlsstub::Pki pki_;
    std::mutex mutex_;
    std::vector<Frame> seen_;  // what the viewer side read, in order

    void Keep(const Frame& frame)
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(frame);
    }
    // Hands out a copy, so a test can walk through the frames without holding the lock while the
    // script may still add more.
    std::vector<Frame> Seen()
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
};

TEST_F(RelayLink, HelloPingReadinessAndImagesInOrder)
{
    // Declared before the relay and therefore destroyed after it, because the script refers to it.
    std::promise<void> imageRead;
    tlsstub::RelayServer relay(pki_, [&](RelayPeer& peer) {
        Frame f;
        if (!peer.Read(f))
            return;
        Keep(f);  // the hello
        peer.Write(MsgPing, {});
        if (!peer.Read(f))
            return;
        Keep(f);  // pong before readiness
        peer.Write(2, ByteBuffer(1000, 7));              // unknown type: skipped
        peer.Write(MsgPing, {}, RelayMagic, 2, 0);       // wrong version: refused
        peer.Write(MsgPing, {}, 0x12345678u, 1, 0);      // wrong magic: refused
        // No payload follows this header. A client that went on to read 67108865 bytes would
        // swallow the next ping, and the second pong would not come.
        peer.Write(0x77, {}, RelayMagic, 1, 67108865);   // over the limit: refused
        peer.Write(MsgPing, {});
        if (!peer.Read(f))
            return;
        Keep(f);  // pong after the refused headers
        peer.Write(MsgViewerReady, {});
        for (int i = 0; i < 2 && peer.Read(f); ++i)
            Keep(f);  // client ready, then the image
        imageRead.set_value();
        Frame rest;
        // Keeps the connection open until the client leaves; returning from the script would drop
        // the link.
        while (peer.Read(rest))
        {
        }
    });
    RelayClient client(pki_.CaFile);
    std::string error;
    ASSERT_TRUE(client.Connect("localhost", relay.Port(), "PIN23456", "", error)) << error;
    // The viewer's ready frame must have arrived before the image is sent, since the expected
    // order has the client's own ready frame in front of the image.
    ASSERT_TRUE(WaitFor([&] { return client.ViewerReady(); }));
    CaptureFrame frame;
    frame.Images.push_back(TwoPixelImage(100, 50));
    ASSERT_TRUE(client.SendWindowsBlob(frame, error)) << error;
    // A finished send does not mean that the script has read the frame. Without this wait the copy
    // below could lack the fifth entry.
    ASSERT_EQ(imageRead.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 5u);
    // Four pings went out, but one had a wrong version and one a wrong magic, so exactly two pongs
    // are expected.
    const uint16_t types[] = {MsgHello, MsgPong, MsgPong, MsgClientReady, MsgWindowBlob};
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].Header.Type, types[i]) << i;
        // One count runs over all frame types: the hello is 1 and the image 5. Frames the client
        // skipped or refused use up no number.
        EXPECT_EQ(seen[i].Header.Sequence, i + 1) << i;
    }
    EXPECT_EQ(std::string(seen[0].Payload.begin(), seen[0].Payload.end()), R"({"role":"client","token":"PIN23456"})");
    WindowImage image;
    ASSERT_TRUE(DecodeWindowImage(seen[4].Payload.data(), seen[4].Payload.size(), image));
    EXPECT_EQ(image.X, 100);
    ByteBuffer rgb;
    ASSERT_TRUE(DecompressBlock(image.Pixels.data(), image.Pixels.size(), rgb, 6));
    EXPECT_EQ(rgb, (ByteBuffer{255, 0, 0, 0, 128, 255}));
}

TEST_F(RelayLink, LargestFrameIsTakenAndSequenceGoesOnAcrossAReconnect)
{
    // Lets the script tell the first connection from the second, as the same script serves both.
    std::atomic<int> connection{0};
    tlsstub::RelayServer relay(pki_, [&](RelayPeer& peer) {
        Frame f;
        if (!peer.Read(f))
            return;
        Keep(f);
        if (++connection == 1)
        {
            // 67108864 is 64 * 1024 * 1024. The ping behind it is answered only if the client has
            // read the unwanted payload away to its last byte.
            peer.Write(0x77, ByteBuffer(67108864u, 1));  // the largest payload, of an unknown type
            peer.Write(MsgPing, {});
            if (peer.Read(f))
                Keep(f);
            return;  // the relay drops the link
        }
        while (peer.Read(f))
        {
        }
    });
    RelayClient client(pki_.CaFile);
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port(), "T", "s-9", error)) << error;
    ASSERT_TRUE(WaitFor([&] { return Seen().size() == 2; }));
    // The second Connect has to wait until the client has noticed the drop, or it would meet a
    // link that still counts as connected.
    ASSERT_TRUE(WaitFor([&] { return !client.IsConnected(); }));
    ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port(), "T", "s-9", error)) << error;
    ASSERT_TRUE(WaitFor([&] { return Seen().size() == 3; }));
    const auto seen = Seen();
    EXPECT_EQ(seen[1].Header.Type, MsgPong);
    EXPECT_EQ(seen[2].Header.Type, MsgHello);
    // Hello 1 and pong 2 went over the first link, so the second hello carries 3: the count
    // belongs to the client object, not to the connection.
    EXPECT_EQ(seen[2].Header.Sequence, 3u);
    EXPECT_EQ(nlohmann::json::parse(seen[2].Payload)["machine_id"], "s-9");
    client.Disconnect();
}

TEST_F(RelayLink, PlainOrForeignRelayGetsNoConnection)
{
    tlsstub::Server plain("", "", [](tlsstub::Connection& c) { c.WriteAll("HELLO\r\n\r\n", 9); });
    RelayClient client(pki_.CaFile);
    std::string error;
    EXPECT_FALSE(client.Connect("127.0.0.1", plain.Port(), "T", "", error));
    // Only the start of the text is compared, because the rest describes the cause.
    EXPECT_EQ(error.rfind("TLS handshake failed", 0), 0u) << error;
    EXPECT_FALSE(client.IsConnected());

    // A second authority in the same folder. The client still trusts pki_.CaFile alone, so a
    // properly working TLS server with this certificate must be turned away.
    const auto other = tlsstub::MakePki(dir_.Path(), "foreign");
    tlsstub::RelayServer foreign(other, [](RelayPeer&) {});
    EXPECT_FALSE(client.Connect("localhost", foreign.Port(), "T", "", error));
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;

    std::string unreachable;
    // Names under .invalid are reserved and do not resolve, so this fails in the name lookup,
    // before any connection is tried.
    EXPECT_FALSE(client.Connect("host.invalid", 9443, "T", "", unreachable));
    EXPECT_EQ(unreachable, "getaddrinfo failed");
    EXPECT_FALSE(client.SendWindowsBlob(CaptureFrame(), unreachable));
}

TEST_F(RelayLink, InputAndFilesReachTheHandlersOnlyWhenSound)
{
    // Guards the two lists and requestedLink, which the handlers fill while the test body reads
    // them.
    std::mutex got;
    std::vector<InputRecord> inputs;
    std::vector<FileRecord> files;
    std::shared_ptr<RelayClient> requestedLink;
    RelayClient::Handlers handlers;
    handlers.Input = [&](const InputRecord& r, const RelayClient::Rect&) {
        std::lock_guard lock(got);
        inputs.push_back(r);
    };
    handlers.FileReceived = [&](FileRecord f) {
        std::lock_guard lock(got);
        files.push_back(std::move(f));
    };
    handlers.FileRequest = [&](std::weak_ptr<RelayClient> link) {
        std::lock_guard lock(got);
        requestedLink = link.lock();
    };
    auto input = [](uint8_t action, int32_t x, int32_t y) {
        InputRecord r;
        r.Action = action;
        r.X = x;
        r.Y = y;
        return EncodeInputRecord(r);
    };
    tlsstub::RelayServer relay(pki_, [&](RelayPeer& peer) {
        Frame f;
        peer.Read(f);                            // hello
        peer.Write(MsgInputEvent, input(2, 1, 0));  // before any image: dropped
        peer.Write(MsgViewerReady, {});
        peer.Read(f);                            // client ready
        peer.Read(f);                            // the image
        // Answered at once, as a viewer may: the client has not yet returned from sending it.
        peer.Write(MsgInputEvent, input(2, 1, 0));   // inside: taken
        peer.Write(MsgInputEvent, input(1, 2, 0));   // right of the image: dropped
        peer.Write(MsgInputEvent, input(1, 0, -1));  // above it: dropped
        peer.Write(MsgInputEvent, input(5, 99, 99)); // a key: taken wherever the pointer is
        ByteBuffer shortRecord = input(1, 0, 0);
        // One byte less than the 27 a record needs.
        shortRecord.resize(26);
        peer.Write(MsgInputEvent, shortRecord);      // too short: dropped
        ByteBuffer file;
        std::string error;
        EncodeFileRecord("../../x", ByteBuffer{'o', 'k'}, file, error);
        peer.Write(MsgFileFromViewer, file);
        ByteBuffer broken = file;
        // The record starts with the file size, low byte first, so the stated size goes from 2 to
        // 3 while the data stays at two bytes.
        broken[0] = 3;  // states another size
        peer.Write(MsgFileFromViewer, broken);
        peer.Write(MsgFileRequest, {});
        if (peer.Read(f))
            Keep(f);  // the file sent back
        while (peer.Read(f))
        {
        }
    });
    // The file request handler gets a weak_ptr, and its lock() can yield the client only if a
    // shared_ptr owns it.
    auto client = std::make_shared<RelayClient>(pki_.CaFile, handlers);
    std::string error;
    ASSERT_TRUE(client->Connect("localhost", relay.Port(), "T", "", error)) << error;
    ASSERT_TRUE(WaitFor([&] { return client->ViewerReady(); }));
    CaptureFrame frame;
    // The image lies at (10, 20), yet the pointer positions in the script count from the image's
    // own corner. With width 2 and height 1, x may be 0 or 1 and y only 0, so (1, 0) is inside and
    // (2, 0) is not.
    frame.Images.push_back(TwoPixelImage(10, 20));
    ASSERT_TRUE(client->SendWindowsBlob(frame, error));
    // The file request is the last frame the script sends before it waits, so once its handler has
    // run, the earlier frames have been dealt with and the counts below are final.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(got);
        return requestedLink != nullptr;
    }));
    {
        std::lock_guard lock(got);
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[0].Action, 2);
        EXPECT_EQ(inputs[1].Action, 5);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].Name, "x");
        EXPECT_EQ(files[0].Data, (ByteBuffer{'o', 'k'}));
        EXPECT_EQ(requestedLink.get(), client.get());
    }
    ASSERT_TRUE(requestedLink->SendFile("a.nc", ByteBuffer{'G', '0'}, error)) << error;
    ASSERT_TRUE(WaitFor([&] { return Seen().size() == 1; }));
    FileRecord back;
    const auto seen = Seen();
    EXPECT_EQ(seen[0].Header.Type, MsgFileToViewer);
    ASSERT_TRUE(DecodeFileRecord(seen[0].Payload.data(), seen[0].Payload.size(), back));
    EXPECT_EQ(back.Name, "a.nc");
    // Gives up the second owner. Otherwise the client would live on after the relay and the
    // handlers object, which are destroyed before requestedLink.
    requestedLink.reset();
    client->Disconnect();
}
} // namespace

TEST_F(RelayLink, ARelayThatSaysNothingIsNamedAsSuch)
{
    // Takes the connection and reads what comes, answering nothing.
    tlsstub::Server silent("", "", [](tlsstub::Connection& c) {
        char bytes[512];
        while (::recv(c.Fd, bytes, sizeof bytes, 0) > 0) {
        }
    });
    RelayClient client(pki_.CaFile);
    // Must be set before Connect. The value also appears in the expected error text as "1 s".
    client.SetHandshakeTimeout(std::chrono::seconds(1));
    std::string error;
    EXPECT_FALSE(client.Connect("127.0.0.1", silent.Port(), "T", "", error));
    EXPECT_EQ(error, "TLS handshake failed: the relay did not answer within 1 s");
    EXPECT_FALSE(client.IsConnected());
}
