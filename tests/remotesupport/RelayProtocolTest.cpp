/*
 * Checks the byte layouts and rules of the relay protocol without any connection: frame headers,
 * the hello text, compressed blocks, window images, input records and files. Records are encoded,
 * decoded again and compared, and then damaged, shortened or oversized bytes must be refused. Two
 * further tests fix when viewer input is still accepted, depending on the age of the last image
 * and the kind of action.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "remotesupport/RelayProtocol.h"

namespace
{
// Builds only a header, with no payload behind it, since DecodeHeader judges the stated length by
// itself. The time stamp has eight different bytes, so a swapped byte order shows up.
ByteBuffer HeaderBytes(uint32_t magic, uint16_t version, uint32_t length)
{
    RelayFrameHeader header;
    header.Magic = magic;
    header.Version = version;
    header.Type = MsgPing;
    header.Length = length;
    header.Sequence = 9;
    header.TimeStamp = 0x0102030405060708ull;
    return EncodeHeader(header);
}

TEST(RelayFrames, HeaderLimits)
{
    // The limit is inclusive: 67108864 bytes, which is 64 MiB, pass and one more is refused. An
    // empty payload is valid too.
    struct
    {
        const char* name;
        ByteBuffer bytes;
        bool ok;
    } cases[] = {
        {"largest payload", HeaderBytes(RelayMagic, 1, 67108864u), true},
        {"empty payload", HeaderBytes(RelayMagic, 1, 0), true},
        {"one byte over", HeaderBytes(RelayMagic, 1, 67108865u), false},
        {"version 2", HeaderBytes(RelayMagic, 2, 10), false},
        {"other magic", HeaderBytes(0xB2B2B2B3u, 1, 10), false},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.bytes.size(), RelayHeaderSize);
        RelayFrameHeader header;
        EXPECT_EQ(DecodeHeader(c.bytes.data(), header), c.ok) << c.name;
    }
    const ByteBuffer bytes = HeaderBytes(RelayMagic, 1, 5);
    EXPECT_EQ(bytes[0], 0xB2);
    // The time stamp begins at offset 16 with its lowest byte, which is 08 in 0x0102030405060708.
    EXPECT_EQ(bytes[16], 0x08);  // little endian
    RelayFrameHeader header;
    ASSERT_TRUE(DecodeHeader(bytes.data(), header));
    EXPECT_EQ(header.Type, MsgPing);
    EXPECT_EQ(header.Sequence, 9u);
    EXPECT_EQ(header.TimeStamp, 0x0102030405060708ull);
}

TEST(RelayFrames, HelloIsJsonInItsOrderAndCannotBeInjected)
{
    // An empty machine id leaves the member out altogether. The comparison as text also fixes the
    // order role, token, machine_id, which nlohmann::json would by default sort to machine_id,
    // role, token.
    EXPECT_EQ(BuildHelloText("ABCD2345", ""), R"({"role":"client","token":"ABCD2345"})");
    EXPECT_EQ(BuildHelloText("ABCD2345", "s-17"), R"({"role":"client","token":"ABCD2345","machine_id":"s-17"})");
    // The token holds quotes that would close its string and add a second role if it were pasted
    // in unescaped. After parsing, it must come back whole and the role must still be "client".
    const auto hello = nlohmann::json::parse(BuildHelloText("x\",\"role\":\"viewer", "m\"}"));
    EXPECT_EQ(hello["role"], "client");
    EXPECT_EQ(hello["token"], "x\",\"role\":\"viewer");
    EXPECT_EQ(hello["machine_id"], "m\"}");
}

TEST(RelayFrames, BlocksRoundTripAndRefuseWrongSizes)
{
    ByteBuffer source(10000);
    // Gives runs of seven equal bytes, with the value wrapping round after 255, so the block is
    // sure to shrink noticeably.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i / 7);
    ByteBuffer packed, out;
    ASSERT_TRUE(CompressBlock(source.data(), source.size(), packed));
    EXPECT_LT(packed.size(), source.size());
    ASSERT_TRUE(DecompressBlock(packed.data(), packed.size(), out, source.size()));
    EXPECT_EQ(out, source);
    // The caller states the exact unpacked size. A block that yields fewer or more bytes than
    // stated is refused, here by a difference of one in either direction.
    EXPECT_FALSE(DecompressBlock(packed.data(), packed.size(), out, source.size() + 1));
    EXPECT_FALSE(DecompressBlock(packed.data(), packed.size(), out, source.size() - 1));
    EXPECT_FALSE(CompressBlock(source.data(), 0, packed));
    EXPECT_FALSE(DecompressBlock(packed.data(), 0, out, 10));
}

TEST(RelayFrames, WindowImageRecordRoundTrips)
{
    WindowImage image;
    // A window can lie partly left of the screen's origin, so the sign of the position has to
    // survive the round trip.
    image.X = -5;
    image.Y = 20;
    image.Width = 2;
    image.Height = 1;
    const uint8_t rgb[] = {255, 0, 0, 0, 0, 255};
    ASSERT_TRUE(CompressBlock(rgb, sizeof rgb, image.Pixels));
    const ByteBuffer bytes = EncodeWindowImage(image);
    // 22 bytes of fixed fields come before the packed pixels.
    ASSERT_EQ(bytes.size(), 22 + image.Pixels.size());
    WindowImage back;
    ASSERT_TRUE(DecodeWindowImage(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.X, -5);
    EXPECT_EQ(back.Width, 2);
    ByteBuffer pixels;
    ASSERT_TRUE(DecompressBlock(back.Pixels.data(), back.Pixels.size(), pixels, 6));
    EXPECT_EQ(0, std::memcmp(pixels.data(), rgb, 6));
    // With the last byte missing the pixel block is incomplete, and the record as a whole must be
    // refused.
    EXPECT_FALSE(DecodeWindowImage(bytes.data(), bytes.size() - 1, back));
}

TEST(RelayInput, RecordsBelow27BytesAreIgnored)
{
    InputRecord record;
    record.Action = 5;
    record.KeyCode = 0x61;
    // Lies above 127, so a decoder that treated the byte as signed would return another value.
    record.Character = 0xE9;
    record.X = -3;
    const ByteBuffer bytes = EncodeInputRecord(record);
    ASSERT_EQ(bytes.size(), 27u);
    InputRecord back;
    ASSERT_TRUE(DecodeInputRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.KeyCode, 0x61u);
    EXPECT_EQ(back.Character, 0xE9u);
    EXPECT_EQ(back.X, -3);
    EXPECT_FALSE(DecodeInputRecord(bytes.data(), 26, back));
}

TEST(RelayInput, FreshnessRule)
{
    // Times are in microseconds: 1'900'000 is the case of 1.9 s. The limit of 2 s is inclusive,
    // and a last image time of 0 means that none was sent. When the clock goes back, a plain
    // unsigned now - last would wrap to a huge age, yet the input must count as fresh.
    const uint64_t t = 13'000'000'000'000'000ull;
    struct
    {
        const char* name;
        uint64_t last;
        uint64_t now;
        bool fresh;
    } cases[] = {
        {"no image yet", 0, t, false},
        {"1.9 s after the image", t, t + 1'900'000, true},
        {"exactly 2 s", t, t + 2'000'000, true},
        {"2.5 s after the image", t, t + 2'500'000, false},
        {"clock went back", t, t - 10, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInputFresh(c.last, c.now), c.fresh) << c.name;
}

// A release is never dropped for its age: a held jog button would stay pressed on this side.
TEST(RelayInput, ReleasesAreTakenWhateverTheImagesAge)
{
    const uint64_t t = 13'000'000'000'000'000ull;
    // Age matters for presses and moves, but a release passes even 10 s after the image. Without
    // any image, where last is 0, the release is dropped as well.
    struct
    {
        const char* name;
        InputAction action;
        uint64_t last;
        uint64_t now;
        bool taken;
    } cases[] = {
        {"button down 1 s after the image", InputAction::ButtonDown, t, t + 1'000'000, true},
        {"button down 10 s after the image", InputAction::ButtonDown, t, t + 10'000'000, false},
        {"key down 10 s after the image", InputAction::KeyDown, t, t + 10'000'000, false},
        {"move 10 s after the image", InputAction::Move, t, t + 10'000'000, false},
        {"button up 10 s after the image", InputAction::ButtonUp, t, t + 10'000'000, true},
        {"key up 10 s after the image", InputAction::KeyUp, t, t + 10'000'000, true},
        {"button up before any image", InputAction::ButtonUp, 0, t, false},
    };
    for (const auto& c : cases)
    {
        InputRecord record;
        record.Action = static_cast<uint8_t>(c.action);
        EXPECT_EQ(IsInputTaken(record, c.last, c.now), c.taken) << c.name;
    }
}

TEST(RelayFiles, RecordsRoundTripWithTheirBaseName)
{
    const ByteBuffer data = {'h', 'e', 'l', 'l', 'o'};
    ByteBuffer payload;
    std::string error;
    // Only the last part of the path may survive the round trip; with its folder steps the name
    // could point outside the folder where the file is put.
    ASSERT_TRUE(EncodeFileRecord("../../x", data, payload, error)) << error;
    FileRecord record;
    ASSERT_TRUE(DecodeFileRecord(payload.data(), payload.size(), record));
    EXPECT_EQ(record.Name, "x");
    EXPECT_EQ(record.Data, data);
    // Backslashes separate folders too, whatever the platform, and a name that is nothing but a
    // folder step leaves an empty text.
    EXPECT_EQ(FileBaseName("C:\\temp\\a.nc"), "a.nc");
    EXPECT_EQ(FileBaseName(".."), "");
}

TEST(RelayFiles, MalformedRecordsAreDropped)
{
    const ByteBuffer data(100, 'a');
    ByteBuffer good;
    std::string error;
    ASSERT_TRUE(EncodeFileRecord("f.txt", data, good, error));
    // Changes four bytes in a copy, so good stays intact for the next case. memcpy writes in the
    // machine's byte order, which suits the record on a little-endian machine.
    auto withU32 = [&](size_t pos, uint32_t value) {
        ByteBuffer b = good;
        std::memcpy(b.data() + pos, &value, 4);
        return b;
    };
    // 11 bytes end inside the field at offset 8. The value 0xFFFFFFF0 there is so close to the
    // 32-bit limit that adding 16 or more in 32 bits would wrap to a small sum and seem to fit.
    struct
    {
        const char* name;
        ByteBuffer bytes;
    } cases[] = {
        {"11 bytes", ByteBuffer(good.begin(), good.begin() + 11)},
        {"name and block exceed the payload", withU32(8, 0xFFFFFFF0u)},
        {"stated size differs", withU32(0, 101)},
        {"stated size over 50 MiB", withU32(0, MaxTransferFileSize + 1)},
        {"name is a folder step", [&] {
             // The encoder's result is ignored on purpose: whether it writes a record or leaves
             // the buffer empty, decoding must fail.
             ByteBuffer b;
             std::string e;
             EncodeFileRecord("..", data, b, e);
             return b;
         }()},
    };
    for (const auto& c : cases)
    {
        FileRecord record;
        EXPECT_FALSE(DecodeFileRecord(c.bytes.data(), c.bytes.size(), record)) << c.name;
    }
}

TEST(RelayFiles, OutgoingSizeLimit)
{
    ByteBuffer payload;
    std::string error;
    ByteBuffer largest(MaxTransferFileSize, 0);
    EXPECT_TRUE(EncodeFileRecord("big.bin", largest, payload, error)) << error;
    // Exactly MaxTransferFileSize bytes were accepted above; this single extra byte crosses the
    // limit.
    largest.push_back(0);
    EXPECT_FALSE(EncodeFileRecord("big.bin", largest, payload, error));
    EXPECT_EQ(error, "Datei zu groß (max 50 MB)!");
    EXPECT_FALSE(EncodeFileRecord("empty", ByteBuffer(), payload, error));
}
} // namespace
