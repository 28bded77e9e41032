#include "core/Utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, WellFormedTextIsToldFromEverythingElse)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xFC", false},                 // a Latin-1 byte
        {"\xC3", false},                 // cut short at the end
        {"\xE2\x82", false},
        {"\xC3\x28", false},             // continuation byte missing
        {"\xC0\xAF", false},             // overlong
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", false}, // no such lead byte
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, CodePointsAreEncodedAndInvalidOnesReplaced)
{
    std::string out;
    for (char32_t c : {U'A', U'\u00FC', U'\u20AC', U'\U0001F600', char32_t(0xD800), char32_t(0x110000)})
        AppendUtf8(out, c);
    EXPECT_EQ(out, "A\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(IsValidUtf8(out));
}

TEST(Utf8, TextThatIsNotUtf8IsReadAsWindows1252)
{
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"Z\xC3\xA4hler", "Z\xC3\xA4hler"},                     // UTF-8 stays
        {"Z\xE4hler", "Z\xC3\xA4hler"},                         // Latin letters
        {"\x80 \x9F \x81", "\xE2\x82\xAC \xC5\xB8 \xC2\x81"},   // the euro sign, Y umlaut, unassigned
        {"M\xFC \xC3\xA4", "M\xC3\xBC \xC3\x83\xC2\xA4"},       // one bad byte: all of it is old text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8OrWindows1252(c.bytes), c.utf8) << c.bytes;
        EXPECT_TRUE(IsValidUtf8(Utf8OrWindows1252(c.bytes)));
    }
}
