/*
 * Checks the parts of the support client that work without a server: splitting the base address,
 * writing and reading JSON, checking a response body for valid UTF-8, and making codes, PINs and
 * salts. The address cases sit in a table and run as one named test each, while the other tests
 * call their functions directly. Results with a fixed form are compared in full, and random ones
 * by length and character set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "remotesupport/RemoteSupportClient.h"

namespace
{
// One address with its expected outcome. If ok is false only error is compared, and the fields
// after it are mere fillers.
struct BaseUrlCase
{
    const char* name;
    const char* url;
    bool ok;
    const char* error;
    bool secure;
    const char* host;
    uint16_t port;
    const char* path;
};

// Without a port, https gives 443; a stated port must lie between 1 and 65535. The path loses one
// trailing slash at most, so "/support//" becomes "/support/". Clear http is accepted for a
// loopback host only, and the scheme must be in lower case.
const BaseUrlCase BaseUrlCases[] = {
    {"LoopbackHttpWithPort", "http://127.0.0.1:8080", true, "", false, "127.0.0.1", 8080, ""},
    {"HttpsHostAlone", "https://support.example.net", true, "", true, "support.example.net", 443, ""},
    {"OneTrailingSlashGoes", "https://h/support/", true, "", true, "h", 443, "/support"},
    {"OnlyOneTrailingSlashGoes", "https://h/support//", true, "", true, "h", 443, "/support/"},
    {"BlanksAroundIgnored", "  https://h:9000/p \t", true, "", true, "h", 9000, "/p"},
    {"HighestPort", "https://h:65535", true, "", true, "h", 65535, ""},
    {"PortZero", "https://h:0", false, "Invalid port in BaseUrl", false, "", 0, ""},
    {"Port65536", "https://h:65536", false, "Invalid port in BaseUrl", false, "", 0, ""},
    {"PortWithLetter", "https://h:80a", false, "Invalid port in BaseUrl", false, "", 0, ""},
    {"EmptyPort", "https://h:/x", false, "Invalid port in BaseUrl", false, "", 0, ""},
    {"CapitalScheme", "HTTPS://h", false, "BaseUrl must start with http:// or https://", false, "", 0, ""},
    {"OtherScheme", "ftp://h", false, "BaseUrl must start with http:// or https://", false, "", 0, ""},
    {"Empty", "", false, "BaseUrl must start with http:// or https://", false, "", 0, ""},
    {"ClearTextToRemoteHost", "http://support.example.net", false, "BaseUrl: http:// is only allowed for a loopback host", false, "", 0, ""},
};

// GoogleTest finds this by argument lookup in the type's namespace. Without it, a failing case
// would be printed as the raw bytes of the struct.
void PrintTo(const BaseUrlCase& c, std::ostream* os) { *os << c.url; }

class BaseUrlTable : public testing::TestWithParam<BaseUrlCase>
{
};

TEST_P(BaseUrlTable, ParsesOrFailsWithItsText)
{
    const auto& c = GetParam();
    ParsedBaseUrl parsed;
    std::string error;
    ASSERT_EQ(ParseBaseUrl(c.url, parsed, error), c.ok) << error;
    if (!c.ok)
    {
        EXPECT_EQ(error, c.error);
        return;
    }
    EXPECT_EQ(parsed.Secure, c.secure);
    EXPECT_EQ(parsed.Host, c.host);
    EXPECT_EQ(parsed.Port, c.port);
    EXPECT_EQ(parsed.Path, c.path);
}

// The case names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(RemoteSupport, BaseUrlTable, testing::ValuesIn(BaseUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemoteSupportJson, BodiesAreSortedCompactUtf8AsPythonWritesThem)
{
    // The bytes json.dumps(..., sort_keys=True, separators=(',',':'), ensure_ascii=False) gives.
    nlohmann::json body = nlohmann::json::object();
    // The members are added out of order to show that the output is sorted. Sorting goes by byte
    // value, which puts "Client_Name" before "b" because capitals come first.
    body["support_code"] = "012345";
    body["pin_salt"] = "ab";
    body["pin_hash"] = "cd";
    body["client_info"] = {{"b", "\xE2\x82\xAC\n"}, {"Client_Name", "M\xC3\xBCller \"x\""}};
    EXPECT_EQ(DumpJson(body),
              "{\"client_info\":{\"Client_Name\":\"M\xC3\xBCller \\\"x\\\"\",\"b\":\"\xE2\x82\xAC\\n\"},"
              "\"pin_hash\":\"cd\",\"pin_salt\":\"ab\",\"support_code\":\"012345\"}");
    EXPECT_EQ(DumpJson(nlohmann::json::object()), "{}");
    nlohmann::json result = {{"command_id", 7}, {"ok", true}, {"result", nullptr}};
    EXPECT_EQ(DumpJson(result), "{\"command_id\":7,\"ok\":true,\"result\":null}");
}

TEST(RemoteSupportJson, ErrorMemberWinsAndBadJsonFailsWithTheParserText)
{
    nlohmann::json value;
    std::string error;
    // The answer has everything a session needs, yet the error member alone makes it a failure.
    EXPECT_FALSE(ParseJsonResponse(R"({"session_id":"a","session_token":"b","error":"denied"})", value, error));
    EXPECT_EQ(error, "denied");
    // An empty error text still counts as an error and gets a fixed message, so the user does not
    // see a blank one.
    EXPECT_FALSE(ParseJsonResponse(R"({"error":""})", value, error));
    EXPECT_EQ(error, "The service reported an error without a text");
    EXPECT_FALSE(ParseJsonResponse("<html>", value, error));
    EXPECT_EQ(error.rfind("JSON parse failed: ", 0), 0u) << error;
    // An error member that is not a string is reported like broken JSON.
    EXPECT_FALSE(ParseJsonResponse(R"({"error":5})", value, error));
    EXPECT_EQ(error.rfind("JSON parse failed: ", 0), 0u) << error;
    EXPECT_FALSE(ParseJsonResponse("{\"a\":1,}", value, error));
    // Any valid JSON passes here, even an array; whether the shape fits is for the caller to
    // check.
    ASSERT_TRUE(ParseJsonResponse(R"([1,2])", value, error));
    EXPECT_TRUE(value.is_array());
}

TEST(RemoteSupportJson, InvalidUtf8BodyGivesTheEmptyText)
{
    EXPECT_EQ(DecodeUtf8Body("ok \xC3\xA9"), "ok \xC3\xA9");
    // C3 opens a two-byte character whose second byte is missing. The whole text is given up, not
    // just its damaged end.
    EXPECT_EQ(DecodeUtf8Body("cut \xC3"), "");
}

TEST(RemoteSupportCodes, CodesPinsAndSaltsHaveTheirForm)
{
    std::set<std::string> pins;
    // The values are random, so a wrong character might appear only now and then; many rounds make
    // it likely to be caught.
    for (int i = 0; i < 500; ++i)
    {
        const std::string code = MakeSupportCode();
        ASSERT_EQ(code.size(), 6u);
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) << code;
        const std::string pin = MakeRandomCode(8);
        ASSERT_EQ(pin.size(), 8u);
        EXPECT_EQ(pin.find_first_not_of(PinAlphabet), std::string::npos) << pin;
        // Names the look-alike characters itself, so the test also fails if someone adds one of
        // them to PinAlphabet, which the check above would let through.
        EXPECT_EQ(pin.find_first_of("IO01"), std::string::npos) << pin;
        pins.insert(pin);
        const std::string salt = RandomHex(16);
        ASSERT_EQ(salt.size(), 32u);
        EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos) << salt;
    }
    // Among 500 draws from about 1.1 * 10^12 values even a single repeat is very unlikely, so the
    // bound leaves ample room.
    EXPECT_GT(pins.size(), 495u);  // 32^8 values: repeats would show a weak source
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
} // namespace
