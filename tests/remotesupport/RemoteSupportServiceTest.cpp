/*
 * Drives RemoteSupportClient through real HTTPS requests to a local service that gives prepared
 * answers by path and records what it receives. Start opens a session, and its id and token then
 * go as headers with polling, extending, posting results and closing. A test sets the answer for a
 * path before the call that needs it, then checks both what the client reports and what reached
 * the service. Failures are tested as closely as successes, above all whether the session is still
 * running afterwards.
 */
#include <gtest/gtest.h>

#include "HttpsStub.h"
#include "remotesupport/RemoteSupportClient.h"
#include "TempDir.h"

namespace
{
const char* const OpenPath = "/api/client/session_open.php";
const char* const PollPath = "/api/client/poll.php";
const char* const ExtendPath = "/api/client/extend.php";
const char* const ClosePath = "/api/client/close.php";

class RemoteSupportService : public testing::Test
{
protected:
    RemoteSupportService() : pki_(tlsstub::MakePki(dir_.Path(), "service")), service_(pki_) {}

    // Without an argument the client trusts the authority that signed the service's certificate; a
    // test passes another file to provoke a refusal.
    std::unique_ptr<RemoteSupportClient> MakeClient(const std::string& caFile = {})
    {
        RemoteSupportClientConfig config;
        config.BaseUrl = service_.BaseUrl();
        config.TimeoutMs = 5000;
        config.CaFile = caFile.empty() ? pki_.CaFile : caFile;
        // The client takes its description from this callback, which supplies client_info when
        // opening and status when polling. The umlaut shows that UTF-8 reaches the service
        // unchanged.
        return std::make_unique<RemoteSupportClient>(config, [] {
            return nlohmann::json{{"Client_Name", "M\xC3\xBCller"}, {"corvanto_version", "1.0"}};
        });
    }
    // The id and token given here are the ones the tests later expect in the session headers.
    void AnswerOpen()
    {
        service_.Answer(OpenPath, 200, R"({"session_id":"s-1","session_token":"tok-1","expires_at_utc":"2026-12-15 05:00"})");
    }

    // The order of these three matters: the folder must exist before the certificates are made in
    // it, and the service is built from the certificates.
    TempDir dir_;
    tlsstub::Pki pki_;
    tlsstub::HttpsService service_;
};

TEST_F(RemoteSupportService, OpenPollExtendAndCloseExchangeHeadersAndBodies)
{
    AnswerOpen();
    service_.Answer(PollPath, 200, R"({"has_command":true,"command":{"type":"noop"}})");
    service_.Answer(ExtendPath, 200, "{}");
    service_.Answer(ClosePath, 200, "{}");
    auto client = MakeClient();
    SupportSession session;
    std::string error;
    ASSERT_TRUE(client->Start(session, error)) << error;
    EXPECT_TRUE(client->IsRunning());
    EXPECT_EQ(session.SessionId, "s-1");
    EXPECT_EQ(session.ExpiresAtUtc, "2026-12-15 05:00");
    // The salt comes first and the PIN second. Whoever verifies the PIN has to join them in the
    // same order, or the hashes differ.
    EXPECT_EQ(session.PinHash, Sha256Hex(session.PinSalt + session.Pin));

    bool has = false;
    RemoteCommand command;
    ASSERT_TRUE(client->Poll(has, command, error)) << error;
    EXPECT_TRUE(has);
    // The command carried neither id nor payload, so the defaults apply: 0 and an empty object.
    EXPECT_EQ(command.Id, 0);
    EXPECT_EQ(command.Type, "noop");
    EXPECT_EQ(command.Payload, nlohmann::json::object());
    ASSERT_TRUE(client->Extend(error)) << error;
    // Stop posts the close request itself, which makes it the fourth request in the list below.
    client->Stop();
    EXPECT_FALSE(client->IsRunning());

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string paths[] = {OpenPath, PollPath, ExtendPath, ClosePath};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& r = requests[i];
        EXPECT_EQ(r.Path, "/support" + paths[i]);
        EXPECT_EQ(r.Headers.at("Content-Type"), "application/json");
        EXPECT_EQ(r.Headers.at("User-Agent"), "Corvanto2RemoteSupport/1.0");
        // Only the request at index 0, the opening one, goes without session headers, as no
        // session exists until it is answered.
        EXPECT_EQ(r.Headers.count("X-Session-Id"), i == 0 ? 0u : 1u) << paths[i];
        if (i > 0)
        {
            EXPECT_EQ(r.Headers.at("X-Session-Id"), "s-1");
            EXPECT_EQ(r.Headers.at("X-Session-Token"), "tok-1");
        }
    }
    // The body is compared as a whole, which also shows that the PIN itself is not sent, just its
    // hash and salt.
    EXPECT_EQ(requests[0].Body, "{\"client_info\":{\"Client_Name\":\"M\xC3\xBCller\",\"corvanto_version\":\"1.0\"},"
                                "\"pin_hash\":\"" + session.PinHash + "\",\"pin_salt\":\"" + session.PinSalt
                                    + "\",\"support_code\":\"" + session.SupportCode + "\"}");
    EXPECT_EQ(requests[1].Body, "{\"status\":{\"Client_Name\":\"M\xC3\xBCller\",\"corvanto_version\":\"1.0\"}}");
    EXPECT_EQ(requests[2].Body, "{}");
    EXPECT_EQ(requests[3].Body, "{}");

    // A second open carries no headers of the earlier session either.
    ASSERT_TRUE(client->Start(session, error)) << error;
    EXPECT_EQ(service_.Requests().back().Headers.count("X-Session-Token"), 0u);
}

TEST_F(RemoteSupportService, PollAnswered410PostsCloseAndStops)
{
    AnswerOpen();
    service_.Answer(PollPath, 410, "gone");
    auto client = MakeClient();
    SupportSession session;
    std::string error;
    ASSERT_TRUE(client->Start(session, error)) << error;
    // Starts as true so that the test notices if Poll leaves it untouched.
    bool has = true;
    RemoteCommand command;
    // HTTP 410 means gone: the service has ended the session. Poll treats this as a regular end
    // and not as a failure, so it returns true with no command.
    ASSERT_TRUE(client->Poll(has, command, error)) << error;
    EXPECT_FALSE(has);
    EXPECT_FALSE(client->IsRunning());
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Path, std::string("/support") + ClosePath);
    // The close request still needs the token, so the session data may be cleared only after this
    // request has been made.
    EXPECT_EQ(requests[2].Headers.at("X-Session-Token"), "tok-1");
}

TEST_F(RemoteSupportService, BadAnswersFailAndLeaveTheClientAsBefore)
{
    // Status 200 alone is not enough. A missing id or token, a wrong type or an answer that is no
    // object must each fail with its own text, and a refusal reports the status together with the
    // body.
    struct
    {
        const char* name;
        int status;
        const char* body;
        const char* error;
    } cases[] = {
        {"error member wins", 200, R"({"session_id":"a","session_token":"b","error":"no contract"})", "no contract"},
        {"token missing", 200, R"({"session_id":"a"})", "session_open: missing session_id/session_token"},
        {"id is a number", 200, R"({"session_id":5,"session_token":"b"})", "Invalid response: \"session_id\" is not a string"},
        {"array", 200, R"([1])", "session_open: missing session_id/session_token"},
        {"refused", 403, "denied", "HTTP 403: denied"},
    };
    for (const auto& c : cases)
    {
        service_.Answer(OpenPath, c.status, c.body);
        // A new client for each case, so no state of an earlier failure can hide a fault.
        auto client = MakeClient();
        SupportSession session;
        std::string error;
        EXPECT_FALSE(client->Start(session, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(client->IsRunning()) << c.name;
        EXPECT_FALSE(client->GetSession().IsActive()) << c.name;
    }
}

TEST_F(RemoteSupportService, WrongPollTypesFail)
{
    AnswerOpen();
    auto client = MakeClient();
    SupportSession session;
    std::string error;
    ASSERT_TRUE(client->Start(session, error)) << error;
    // In turn: a text instead of a boolean, an array instead of an object, an array as the
    // command, a text as the id, and a command announced but absent.
    const char* bodies[] = {R"({"has_command":"yes"})", R"([true])", R"({"has_command":true,"command":[1]})",
                            R"({"has_command":true,"command":{"id":"7"}})", R"({"has_command":true})"};
    for (const char* body : bodies)
    {
        service_.Answer(PollPath, 200, body);
        bool has = false;
        RemoteCommand command;
        // Emptied each time, so a text found afterwards must come from this very call.
        error.clear();
        EXPECT_FALSE(client->Poll(has, command, error)) << body;
        EXPECT_FALSE(error.empty()) << body;
        // Unlike a 410, a malformed answer does not end the session, and the client may poll
        // again.
        EXPECT_TRUE(client->IsRunning()) << body;
    }
}

TEST_F(RemoteSupportService, ResponseSplitInsideACharacterDecodesIntact)
{
    AnswerOpen();
    auto client = MakeClient();
    SupportSession session;
    std::string error;
    ASSERT_TRUE(client->Start(session, error)) << error;
    // After 4095 letters the two bytes of the accented character lie at offsets 4095 and 4096, on
    // either side of a 4096-byte boundary. Decoding piece by piece would break the character
    // there, so the bytes have to be joined first.
    const std::string body = std::string(4095, 'a') + "\xC3\xA9" + std::string(5000, 'b');
    // A failing status is used because its error text repeats the body, which makes the decoded
    // text visible to the test.
    service_.Answer(ExtendPath, 500, body);
    EXPECT_FALSE(client->Extend(error));
    EXPECT_EQ(error, "HTTP 500: " + body);
}

TEST_F(RemoteSupportService, PostResultSendsTheAnswerWithTheSessionHeaders)
{
    const char* const ResultPath = "/api/client/result.php";
    auto client = MakeClient();
    std::string error;
    // Before a session nothing is sent.
    EXPECT_FALSE(client->PostResult(7, {true, nlohmann::json::object()}, error));
    EXPECT_EQ(error, "No active session");
    EXPECT_TRUE(service_.Requests().empty());

    AnswerOpen();
    SupportSession session;
    ASSERT_TRUE(client->Start(session, error)) << error;
    service_.Answer(ResultPath, 200, "{}");
    CommandResult result;
    result.Ok = true;
    result.Result = nlohmann::json{{"text", "Gr\xC3\xBC\xC3\x9F"}, {"lines", 3}};
    // This is -(2^53 + 1), which a double cannot hold exactly. The id must stay a 64-bit integer
    // all the way, or the service would get the number of another command.
    ASSERT_TRUE(client->PostResult(-9007199254740993LL, result, error)) << error;
    auto requests = service_.Requests();
    // The opening and this result; the attempt before the session left no trace.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Path, std::string("/support") + ResultPath);
    EXPECT_EQ(requests[1].Headers.at("X-Session-Id"), "s-1");
    EXPECT_EQ(requests[1].Headers.at("X-Session-Token"), "tok-1");
    EXPECT_EQ(requests[1].Body,
              "{\"command_id\":-9007199254740993,\"ok\":true,\"result\":{\"lines\":3,\"text\":\"Gr\xC3\xBC\xC3\x9F\"}}");

    // A refusal of the service is a failure with its status and text.
    service_.Answer(ResultPath, 409, "stale command");
    EXPECT_FALSE(client->PostResult(8, {false, nullptr}, error));
    EXPECT_EQ(error, "HTTP 409: stale command");
    EXPECT_EQ(service_.Requests().back().Body, "{\"command_id\":8,\"ok\":false,\"result\":null}");
    // A refused result concerns that one command, so the session goes on.
    EXPECT_TRUE(client->IsRunning());
}

TEST_F(RemoteSupportService, CertificateOfAnotherAuthorityIsRefused)
{
    AnswerOpen();
    // An authority the service's certificate was not signed by; the client is told to trust only
    // this one.
    const auto other = tlsstub::MakePki(dir_.Path(), "other");
    auto client = MakeClient(other.CaFile);
    SupportSession session;
    std::string error;
    EXPECT_FALSE(client->Start(session, error));
    EXPECT_NE(error.find("HttpSendRequest"), std::string::npos) << error;
    EXPECT_FALSE(client->IsRunning());
    // Nothing arrived at the service, so the certificate is checked before the body with the PIN
    // hash goes out.
    EXPECT_TRUE(service_.Requests().empty());
}
} // namespace
