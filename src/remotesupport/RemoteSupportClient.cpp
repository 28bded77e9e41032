/*
 * Talks to the remote-support service over libcurl: a call builds a JSON body, PostJson sends it
 * and hands back status and text, and the caller turns these into a result or an error text. Start
 * makes a support code and a PIN, registers them through OpenSession and keeps the session that
 * comes back. From then on PostJson puts that session's id and token into its headers, so Poll,
 * PostResult and Extend fail until a session is open. Stop sends the closing request, and a poll
 * answered with 410 calls Stop itself.
 */
#include "remotesupport/RemoteSupportClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/Logging.h"

// Exactly 32 symbols, without the look-alikes I, O, 0 and 1. MakeRandomCode draws indexes below
// 32, so the two must change together: a shorter alphabet would be read past its end.
const char* const PinAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

namespace
{
const char* const UserAgent = "Corvanto2RemoteSupport/1.0";

// Status 404 with the answer "no session" gives "HTTP 404: no session". The 32 bytes hold the
// prefix for any int; the answer is appended outside the buffer, at full length.
std::string HttpStatusText(int status, const std::string& response)
{
    char head[32];
    std::snprintf(head, sizeof head, "HTTP %d: ", status);
    return head + response;
}

bool IsSuccess(int status) { return status >= 200 && status <= 299; }

// A 2xx answer parsed as JSON; any other status fails with "HTTP %d: %s".
bool SuccessJson(int status, const std::string& response, nlohmann::json& value, std::string& error)
{
    if (!IsSuccess(status))
    {
        error = HttpStatusText(status, response);
        return false;
    }
    // A 2xx status alone is not enough: an object with an "error" member still fails here, with
    // the service's own text.
    return ParseJsonResponse(response, value, error);
}

// A uniform number below `bound` from the operating system's generator.
uint32_t RandomBelow(uint32_t bound)
{
    // The largest multiple of bound that UINT32_MAX can reach; values from there up are drawn
    // again, because they would favour the small remainders. For 1000000 the limit is 4294000000,
    // so each remainder comes from exactly 4294 values. bound must not be 0.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;)
    {
        uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            continue;
        if (value < limit)
            return value % bound;
    }
}

// libcurl may deliver the body in several pieces, so each is appended. Returning anything but the
// number of bytes given makes libcurl abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Strings of the wrong JSON type fail with a text naming the member.
bool ReadString(const nlohmann::json& value, const char* name, std::string& out, std::string& error)
{
    // at() throws when the member is absent, so callers test contains() first.
    const auto& member = value.at(name);
    if (!member.is_string())
    {
        error = std::string("Invalid response: \"") + name + "\" is not a string";
        return false;
    }
    out = member.get<std::string>();
    return true;
}
} // namespace

bool IsLoopbackHost(const std::string& host)
{
    // rfind with position 0 matches only at the start, so a host that merely contains "127." does
    // not count.
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// After the scheme, "host:8443/rs/" gives host "host", port 8443 and path "/rs". The parts are
// gathered in a local result, so a failure leaves parsed untouched.
bool ParseBaseUrl(const std::string& url, ParsedBaseUrl& parsed, std::string& error)
{
    const auto first = url.find_first_not_of(" \t\r\n\v\f");
    const auto last = url.find_last_not_of(" \t\r\n\v\f");
    // Blank input becomes the empty text here and then fails the scheme test.
    std::string rest = first == std::string::npos ? std::string() : url.substr(first, last - first + 1);
    ParsedBaseUrl result;
    if (rest.rfind("https://", 0) == 0)
    {
        result.Secure = true;
        result.Port = 443;
        rest.erase(0, 8);
    }
    else if (rest.rfind("http://", 0) == 0)
    {
        result.Secure = false;
        result.Port = 80;
        rest.erase(0, 7);
    }
    else
    {
        error = "BaseUrl must start with http:// or https://";
        return false;
    }
    const auto slash = rest.find('/');
    const std::string hostPort = slash == std::string::npos ? rest : rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    const auto colon = hostPort.find(':');
    if (colon != std::string::npos)
    {
        result.Host = hostPort.substr(0, colon);
        const std::string port = hostPort.substr(colon + 1);
        // At most five digits keep stol from throwing. Anything else becomes 0, so an empty port,
        // letters, 0 and 65536 all end in the same range error.
        const bool digits = !port.empty() && port.size() <= 5
            && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
        const long number = digits ? std::stol(port) : 0;
        if (number < 1 || number > 65535)
        {
            error = "Invalid port in BaseUrl";
            return false;
        }
        result.Port = static_cast<uint16_t>(number);
    }
    else
        result.Host = hostPort;
    // PostJson appends endpoints that begin with a slash, so one left here would be doubled. A
    // bare "/" becomes the empty path.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    result.Path = path;
    if (!result.Secure && !IsLoopbackHost(result.Host))
    {
        error = "BaseUrl: http:// is only allowed for a loopback host";
        return false;
    }
    parsed = result;
    return true;
}

std::string MakeSupportCode()
{
    char text[8];
    // Padded to six digits, so 42 becomes "000042"; the buffer has room for these and the
    // terminator.
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(RandomBelow(1000000)));
    return text;
}

// Each character carries five bits, so the eight that Start asks for make a PIN out of 2^40
// possible ones.
std::string MakeRandomCode(size_t n)
{
    std::string code;
    for (size_t i = 0; i < n; ++i)
        code += PinAlphabet[RandomBelow(32)];
    return code;
}

std::string RandomHex(size_t n)
{
    std::string bytes(n, '\0');
    // Repeated until the generator succeeds, as the buffer would otherwise still hold zeros. With
    // n of 0 the draw is skipped and the result is empty; 16 bytes give 32 characters.
    while (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
    {
    }
    return ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), n);
}

std::string ToHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        // High half first, so the byte 0xA7 becomes "a7".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Gives 64 lowercase hex characters. A failed digest shows only as the empty text.
std::string Sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        return {};
    return ToHex(digest, length);
}

// Strings inside value must be valid UTF-8: the strict handler throws on others instead of
// replacing the bad bytes.
std::string DumpJson(const nlohmann::json& value)
{
    // nlohmann's objects are ordered maps by name, and dump() without indent is compact.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Valid bytes come back unchanged, so an empty return means either an empty body or an invalid
// one.
std::string DecodeUtf8Body(const std::string& bytes)
{
    try
    {
        // The strict dump of a string fails on invalid UTF-8.
        (void)nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        return bytes;
    }
    catch (const nlohmann::json::exception&)
    {
        return {};
    }
}

// Fails on malformed text and also on a well-formed object with an "error" member. value is
// assigned only on success.
bool ParseJsonResponse(const std::string& text, nlohmann::json& value, std::string& error)
{
    try
    {
        nlohmann::json parsed = nlohmann::json::parse(text);
        if (parsed.is_object() && parsed.contains("error"))
        {
            // An "error" member that is not a string, null included, makes get throw and is
            // reported by the catch below as a parse failure.
            error = parsed.at("error").get<std::string>();
            // A failure must say something: the service gave an empty text.
            if (error.empty())
                error = "The service reported an error without a text";
            return false;
        }
        value = std::move(parsed);
        return true;
    }
    catch (const nlohmann::json::exception& e)
    {
        error = std::string("JSON parse failed: ") + e.what();
        return false;
    }
}

RemoteSupportClient::RemoteSupportClient(RemoteSupportClientConfig config, ClientInfoProvider provider)
    : config_(std::move(config)), provider_(std::move(provider))
{
    // Static, so libcurl's global setup runs once, at the first construction and before any
    // request; later clients reuse it.
    static CurlGlobal curlGlobal;
}

// Without a provider the service gets an empty object. The provider runs on the calling thread,
// with the mutex free.
nlohmann::json RemoteSupportClient::ClientInfo() const
{
    return provider_ ? provider_() : nlohmann::json::object();
}

// A copy, so callers can use the id and token without the lock while another thread replaces the
// session.
SupportSession RemoteSupportClient::GetSession() const
{
    std::lock_guard lock(mutex_);
    return session_;
}

bool RemoteSupportClient::IsRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

// True means that an HTTP answer arrived, whatever its status: a 404 or 500 returns true too, and
// callers must check status themselves.
bool RemoteSupportClient::PostJson(const std::string& endpoint, const std::string& body,
                                   std::string& response, int& status, std::string& error)
{
    ParsedBaseUrl url;
    if (!ParseBaseUrl(config_.BaseUrl, url, error))
        return false;
    // One snapshot for the whole request, so id and token in the headers belong to the same
    // session.
    const SupportSession session = GetSession();
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        error = "curl_easy_init failed";
        return false;
    }
    // An IPv6 literal needs brackets, or its colons would run into the port that follows.
    const std::string host = url.Host.find(':') != std::string::npos && url.Host.front() != '[' ? "[" + url.Host + "]" : url.Host;
    const std::string target = std::string(url.Secure ? "https://" : "http://") + host + ":"
        + std::to_string(url.Port) + url.Path + endpoint;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (session.IsActive())
    {
        headers = curl_slist_append(headers, ("X-Session-Id: " + session.SessionId).c_str());
        headers = curl_slist_append(headers, ("X-Session-Token: " + session.SessionToken).c_str());
    }
    // An empty value removes libcurl's own "Expect: 100-continue", which would make larger posts
    // wait for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    std::string bytes;
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so body must live until curl_easy_perform returns. The
    // explicit size below spares it from looking for a terminator.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // With the default of 15000 connecting may take 15 seconds and the whole request, connecting
    // included, 45.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config_.TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.TimeoutMs) * 3);
    // Keeps libcurl from using signals for timeouts, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    if (!config_.CaFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, config_.CaFile.c_str());
    if (url.Secure && !config_.VerifyCertificates)
    {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    const CURLcode code = curl_easy_perform(curl);
    long httpStatus = 0;
    if (code == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
    curl_easy_cleanup(curl);
    // The handle refers to this list during the transfer, so it is freed only afterwards, on
    // success and failure alike.
    curl_slist_free_all(headers);
    if (code != CURLE_OK)
    {
        error = std::string("HttpSendRequest (") + curl_easy_strerror(code) + ") " + curlError;
        return false;
    }
    status = static_cast<int>(httpStatus);
    // An invalid body becomes empty here; callers that expect JSON then fail in the parser.
    response = DecodeUtf8Body(bytes);
    return true;
}

bool RemoteSupportClient::Start(SupportSession& session, std::string& error)
{
    {
        // Held only for the test, since OpenSession below locks the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (running_)
        {
            error = "Remote support already running";
            return false;
        }
    }
    if (!config_.VerifyCertificates)
        LogMessageIfEnabled(LogPassAlways, "RS: certificate verification is switched off (VerifyCertificates=false)");
    SupportSession fresh;
    fresh.SupportCode = MakeSupportCode();
    fresh.Pin = MakeRandomCode(8);
    fresh.PinSalt = RandomHex(16);
    // The hash covers the 32 hex characters of the salt followed by the PIN, as text and not as
    // raw salt bytes. OpenSession sends salt and hash; the PIN itself stays in the session given
    // to the caller.
    fresh.PinHash = Sha256Hex(fresh.PinSalt + fresh.Pin);
    if (!OpenSession(fresh, error))
        return false;
    {
        std::lock_guard lock(mutex_);
        session_ = fresh;
        running_ = true;
    }
    session = fresh;
    return true;
}

void RemoteSupportClient::Stop()
{
    bool close = false;
    {
        // Reading and clearing the flag in one step lets only one caller send the close, and a
        // repeated Stop does nothing. The lock must end before CloseSession, which takes it again.
        std::lock_guard lock(mutex_);
        close = running_;
        running_ = false;
    }
    if (close)
    {
        std::string ignored;
        CloseSession(ignored);
    }
}

bool RemoteSupportClient::OpenSession(SupportSession& session, std::string& error)
{
    nlohmann::json body = nlohmann::json::object();
    body["support_code"] = session.SupportCode;
    body["pin_salt"] = session.PinSalt;
    body["pin_hash"] = session.PinHash;
    body["client_info"] = ClientInfo();
    // PostJson adds headers for any active session_, so it is blanked during this request to keep
    // an earlier session's id and token out of it. The earlier one is put back afterwards, whether
    // or not the request worked.
    SupportSession previous;
    {
        std::lock_guard lock(mutex_);
        previous = session_;
        session_ = SupportSession();
    }
    std::string response;
    int status = 0;
    const bool sent = PostJson("/api/client/session_open.php", DumpJson(body), response, status, error);
    {
        std::lock_guard lock(mutex_);
        session_ = previous;
    }
    if (!sent)
        return false;
    nlohmann::json value;
    if (!SuccessJson(status, response, value, error))
        return false;
    if (!value.is_object() || !value.contains("session_id") || !value.contains("session_token"))
    {
        error = "session_open: missing session_id/session_token";
        return false;
    }
    // Filled as a copy, so a wrongly typed member leaves both the caller's session and session_ as
    // they were.
    SupportSession opened = session;
    if (!ReadString(value, "session_id", opened.SessionId, error)
        || !ReadString(value, "session_token", opened.SessionToken, error))
        return false;
    // The expiry is optional; clearing it keeps a value passed in by the caller from passing for
    // the new one.
    opened.ExpiresAtUtc.clear();
    if (value.contains("expires_at_utc") && !ReadString(value, "expires_at_utc", opened.ExpiresAtUtc, error))
        return false;
    {
        std::lock_guard lock(mutex_);
        session_ = opened;
    }
    session = opened;
    return true;
}

// True with hasCommand false means that nothing is waiting or that the session has ended;
// IsRunning tells the two apart.
bool RemoteSupportClient::Poll(bool& hasCommand, RemoteCommand& command, std::string& error)
{
    hasCommand = false;
    if (!HasActiveSession(error))
        return false;
    nlohmann::json body = nlohmann::json::object();
    body["status"] = ClientInfo();
    std::string response;
    int status = 0;
    if (!PostJson("/api/client/poll.php", DumpJson(body), response, status, error))
        return false;
    // The service no longer knows the session. That counts as a normal end, so it is handled
    // before SuccessJson would turn it into an error.
    if (status == 410)
    {
        Stop();
        return true;
    }
    nlohmann::json value;
    if (!SuccessJson(status, response, value, error))
        return false;
    if (!value.is_object())
    {
        error = "poll: response is not an object";
        return false;
    }
    bool has = false;
    if (value.contains("has_command"))
    {
        if (!value["has_command"].is_boolean())
        {
            error = "Invalid response: \"has_command\" is not a boolean";
            return false;
        }
        has = value["has_command"].get<bool>();
    }
    if (!has)
        return true;
    if (!value.contains("command"))
    {
        // The one failure that leaves hasCommand true: a command was announced but did not come.
        hasCommand = true;
        error = "poll: missing command";
        return false;
    }
    const auto& object = value["command"];
    // Missing members keep their defaults: id 0, an empty type, an empty object as payload.
    // command is written only once all of them have passed.
    RemoteCommand read;
    if (!object.is_object())
    {
        error = "Invalid response: \"command\" is not an object";
        return false;
    }
    if (object.contains("id"))
    {
        if (!object["id"].is_number_integer())
        {
            error = "Invalid response: \"id\" is not an integer";
            return false;
        }
        read.Id = object["id"].get<int64_t>();
    }
    if (object.contains("type") && !ReadString(object, "type", read.Type, error))
        return false;
    if (object.contains("payload"))
        read.Payload = object["payload"];
    hasCommand = true;
    command = std::move(read);
    return true;
}

// For requests whose answer carries nothing needed: the status alone decides, and a 2xx body is
// not parsed.
bool RemoteSupportClient::PostSessionRequest(const char* endpoint, const std::string& body, std::string& error)
{
    std::string response;
    int status = 0;
    if (!PostJson(endpoint, body, response, status, error))
        return false;
    if (!IsSuccess(status))
    {
        error = HttpStatusText(status, response);
        return false;
    }
    return true;
}

bool RemoteSupportClient::HasActiveSession(std::string& error) const
{
    if (!GetSession().IsActive())
    {
        error = "No active session";
        return false;
    }
    return true;
}

bool RemoteSupportClient::PostResult(int64_t commandId, const CommandResult& result, std::string& error)
{
    if (!HasActiveSession(error))
        return false;
    nlohmann::json body = nlohmann::json::object();
    body["command_id"] = commandId;
    body["ok"] = result.Ok;
    body["result"] = result.Result;
    return PostSessionRequest("/api/client/result.php", DumpJson(body), error);
}

bool RemoteSupportClient::Extend(std::string& error)
{
    if (!HasActiveSession(error))
        return false;
    return PostSessionRequest("/api/client/extend.php", "{}", error);
}

// Best effort: the outcome of the request is dropped and the result is always true, so stopping
// cannot fail on a lost connection.
bool RemoteSupportClient::CloseSession(std::string& /*error*/)
{
    if (GetSession().IsActive())
    {
        std::string response, ignored;
        int status = 0;
        PostJson("/api/client/close.php", "{}", response, status, ignored);
    }
    return true;
}
