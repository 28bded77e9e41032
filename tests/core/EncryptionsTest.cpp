/*
 * Checks the scrambled text form in which strings are stored: the shifted bytes of the text, then
 * four CRC bytes, all written as base64. Known stored forms are pinned, then round trips, damaged
 * input and foreign tails are decoded, and the CRC is compared with zlib's. The key is one setting
 * shared by encoding and decoding, so the fixture puts the default back after each test.
 */
#include "core/encryptions.h"

#include <gtest/gtest.h>

#include <wx/base64.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Restores the default key whatever a test does to it.
class Scrambler : public testing::Test {
protected:
    // A key left behind by one test would change what the next one encodes.
    void TearDown() override { ASSERT_TRUE(encryptions::SetKey(encryptions::DefaultKey)); }
};

// Undoes the base64 layer alone; the bytes are copied out while the decode buffer still exists.
std::vector<unsigned char> RawBytes(const std::string& stored)
{
    const wxMemoryBuffer buf = wxBase64Decode(stored.c_str());
    const auto* p = static_cast<const unsigned char*>(buf.GetData());
    return {p, p + buf.GetDataLen()};
}

// The reverse of RawBytes, used to pack damaged bytes into a stored text again.
std::string Stored(const std::vector<unsigned char>& bytes)
{
    return std::string(wxBase64Encode(bytes.data(), bytes.size()).utf8_str());
}

} // namespace

// Stored forms made with the default key must stay readable by every later version.
TEST_F(Scrambler, DefaultKeyGivesTheKnownStoredForms)
{
    // The text of 100 characters is longer than the key of 80, so it also fixes what happens once
    // the key is used up.
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"admin", "jJesw6zZvHZ9"},
        {"Grüße 温度", "cqUCFgHGd1cX5t/t17So0z5+"},
        {"", "AAAAAA=="},
        {std::string(100, 'x'),
         "o6u30rafiq+ppq6AlYaufdWWmpyP1NXBj7h9s4fBrc3Ef5/TiaB7tra4qqXFxa+xusm3w5CttoOQ0qWmkMGaooqo"
         "pJKWgcSAoXmzpLevlaGjq7fStp+Kr6mmroCVhq591ZaanIaeUYU="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encryptions::EncodeString(c.text), c.stored) << c.text;
        const DecodedString back = encryptions::DecodeString(c.stored);
        EXPECT_TRUE(back.ok) << c.text;
        EXPECT_EQ(back.text, c.text);
    }
}

TEST_F(Scrambler, RoundTripKeepsAnyTextAndHasTheDocumentedLength)
{
    const std::string texts[] = {"a", "pa$$w0rd=;\"'", "Ärger über Öl, ß", "€ ¥ 日本語 🙂",
                                 std::string(81, 'k') + "ü", "line\nbreak\ttab"};
    for (const auto& text : texts) {
        const std::string stored = encryptions::EncodeString(text);
        // Base64 turns every 3 bytes begun into 4 characters, and the 2 rounds up. For "a", 1 + 4
        // bytes give 4 * (7 / 3) = 8 characters. The size counts UTF-8 bytes, so an umlaut counts
        // twice.
        EXPECT_EQ(stored.size(), 4 * ((text.size() + 4 + 2) / 3)) << text;
        EXPECT_EQ(encryptions::EncodeString(text), stored) << "not deterministic";
        const DecodedString back = encryptions::DecodeString(stored);
        EXPECT_TRUE(back.ok) << text;
        EXPECT_EQ(back.text, text);
    }
}

TEST_F(Scrambler, AnyFlippedByteIsACrcFailure)
{
    const std::string stored = encryptions::EncodeString("operator Jürgen");
    const std::vector<unsigned char> raw = RawBytes(stored);
    // Makes sure the helpers add no change of their own, so that the flipped byte is the sole
    // difference.
    ASSERT_EQ(Stored(raw), stored);
    for (size_t i = 0; i < raw.size(); ++i) {
        // Lowest bit, highest bit and all bits. The loop covers the four CRC bytes too; a CRC-32
        // notices every change confined to one byte.
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            auto damaged = raw;
            damaged[i] ^= mask;
            const DecodedString back = encryptions::DecodeString(Stored(damaged));
            EXPECT_FALSE(back.ok) << "byte " << i;
            EXPECT_EQ(back.text, "CRC-Error") << "byte " << i;
        }
    }
}

// A failed decode must never look like a value a user could type, not even the failure
// text itself.
TEST_F(Scrambler, FailureIsFlaggedEvenWhenTheTextLooksLikeAValue)
{
    // The same text can be a real value or a failure, so callers have to look at ok.
    const std::string storedLooksLikeError = encryptions::EncodeString("CRC-Error");
    const DecodedString real = encryptions::DecodeString(storedLooksLikeError);
    EXPECT_TRUE(real.ok);
    EXPECT_EQ(real.text, "CRC-Error");

    // Too few bytes give the length error, enough bytes with a wrong sum the CRC error. A leading
    // "!" stops decoding at once and leaves no bytes; the 11 characters of the last case still
    // yield 8.
    const struct {
        std::string stored;
        std::string text;
    } failures[] = {
        {"", "LEN-Error"},
        {"QUJD", "LEN-Error"},       // 3 bytes
        {"QUJDRA==", "LEN-Error"},   // 4 bytes that are not the empty text
        {"QUJDREU", "CRC-Error"},    // 7 characters: 5 bytes pass the length test
        {"!jJesw6zZvHZ9", "LEN-Error"},
        {"jJesw6zZvHZ", "CRC-Error"}, // last character lost
    };
    for (const auto& f : failures) {
        const DecodedString back = encryptions::DecodeString(f.stored);
        EXPECT_FALSE(back.ok) << f.stored;
        EXPECT_EQ(back.text, f.text) << f.stored;
    }
}

TEST_F(Scrambler, DecodingStopsAtFillOrForeignCharacter)
{
    const std::string stored = encryptions::EncodeString("Grüße");
    // "Grüße" has 7 bytes, with the CRC 11, so the stored text already ends in one fill character
    // and the tails stand behind it.
    for (const std::string tail : {"=", "==garbage", "=QUJD", "!QUJD", " QUJD", "\nQUJD"}) {
        const DecodedString back = encryptions::DecodeString(stored + tail);
        EXPECT_TRUE(back.ok) << tail;
        EXPECT_EQ(back.text, "Grüße") << tail;
    }
}

TEST_F(Scrambler, CrcEqualsZlibAndChains)
{
    const std::string check = "123456789";
    // The usual check value of CRC-32 for these nine digits.
    EXPECT_EQ(encryptions::Crc32Update(0, check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(encryptions::Crc32Update(0, nullptr, 0), 0u);

    // The fixed seed gives the same bytes on every run.
    std::mt19937 rng(7);
    std::vector<unsigned char> data(5000);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    const uLong expected = crc32(0, data.data(), static_cast<uInt>(data.size()));
    uint32_t chained = 0;
    // Pieces of 1, 4, 13, 40 bytes and so on, between 1 and 997 and never empty; min cuts the last
    // one to what is left.
    for (size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step * 3 % 997 + 1)
        chained = encryptions::Crc32Update(chained, data.data() + pos, std::min(step, data.size() - pos));
    EXPECT_EQ(chained, expected);

    // The stored form carries zlib's CRC of the shifted bytes, least significant first.
    const std::vector<unsigned char> raw = RawBytes(encryptions::EncodeString("spindle hours 1234"));
    const size_t n = raw.size() - 4;
    const uLong crc = crc32(0, raw.data(), static_cast<uInt>(n));
    // The top byte is widened before its shift, since as an int it could run into the sign bit.
    EXPECT_EQ(raw[n] | raw[n + 1] << 8 | raw[n + 2] << 16 | static_cast<uLong>(raw[n + 3]) << 24, crc);
}

TEST_F(Scrambler, KeyIsASettingThatDefaultsToTheBuiltInKey)
{
    EXPECT_EQ(encryptions::GetKey(), encryptions::DefaultKey);
    const std::string withDefault = encryptions::EncodeString("admin");

    const std::string other(80, 'Q');
    ASSERT_TRUE(encryptions::SetKey(other));
    EXPECT_EQ(encryptions::GetKey(), other);
    const std::string withOther = encryptions::EncodeString("admin");
    EXPECT_NE(withOther, withDefault);
    EXPECT_EQ(encryptions::DecodeString(withOther).text, "admin");
    // The text is compared, not ok: the CRC covers the shifted bytes and so does not depend on the
    // key.
    EXPECT_NE(encryptions::DecodeString(withDefault).text, "admin");

    // The first two have the wrong length. The last two are 80 bytes long and are refused for a
    // character: a line break and a non-ASCII letter. A refused key leaves the current one in
    // force.
    const std::string refused[] = {std::string(79, 'Q'), std::string(81, 'Q'),
                                   std::string(79, 'Q') + "\n", std::string(78, 'Q') + "ü"};
    for (const auto& key : refused) {
        EXPECT_FALSE(encryptions::SetKey(key)) << key;
        EXPECT_EQ(encryptions::GetKey(), other);
    }
}
