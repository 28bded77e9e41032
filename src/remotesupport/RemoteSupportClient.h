#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

// The client of the remote-support service: registers a session (support code, salted PIN
// hash, installation description), keeps it alive by polling, extends and closes it. Every
// endpoint is a JSON POST under a configured base URL. Failures come back as a text and a
// false result; nothing is shown from here. Requests are synchronous; the mutex guards
// only the running flag and the session, never a request.

struct RemoteSupportClientConfig
{
    std::string BaseUrl;
    int32_t TimeoutMs = 15000;
    bool VerifyCertificates = true;
    // Extra trusted authorities (a PEM file); empty: the system's store.
    std::string CaFile;
};

struct ParsedBaseUrl
{
    bool Secure = false;
    std::string Host;
    uint16_t Port = 80;
    std::string Path;
};

struct SupportSession
{
    std::string SupportCode;
    std::string Pin;
    std::string PinSalt;
    std::string PinHash;
    std::string SessionId;
    std::string SessionToken;
    std::string ExpiresAtUtc;

    bool IsActive() const { return !SessionId.empty() && !SessionToken.empty(); }
};

struct RemoteCommand
{
    int64_t Id = 0;
    std::string Type;
    nlohmann::json Payload = nlohmann::json::object();
};

struct CommandResult
{
    bool Ok = false;
    nlohmann::json Result;
};

class RemoteSupportClient
{
public:
    using ClientInfoProvider = std::function<nlohmann::json()>;

    RemoteSupportClient(RemoteSupportClientConfig config, ClientInfoProvider provider);

    bool Start(SupportSession& session, std::string& error);
    void Stop();
    bool IsRunning() const;
    bool Poll(bool& hasCommand, RemoteCommand& command, std::string& error);
    bool PostResult(int64_t commandId, const CommandResult& result, std::string& error);
    bool Extend(std::string& error);
    bool CloseSession(std::string& error);
    bool OpenSession(SupportSession& session, std::string& error);
    bool PostJson(const std::string& endpoint, const std::string& body, std::string& response,
                  int& status, std::string& error);
    SupportSession GetSession() const;

private:
    nlohmann::json ClientInfo() const;
    bool HasActiveSession(std::string& error) const;
    bool PostSessionRequest(const char* endpoint, const std::string& body, std::string& error);

    RemoteSupportClientConfig config_;
    ClientInfoProvider provider_;
    mutable std::mutex mutex_;
    SupportSession session_;
    bool running_ = false;
};

bool ParseBaseUrl(const std::string& url, ParsedBaseUrl& parsed, std::string& error);
// "http://" only to a loopback host: a session token must not travel in the clear.
bool IsLoopbackHost(const std::string& host);
// Uniform over the ranges, from the operating system's generator (rejection sampling).
std::string MakeSupportCode();
std::string MakeRandomCode(size_t n);
std::string RandomHex(size_t n);
std::string ToHex(const unsigned char* bytes, size_t count);
std::string Sha256Hex(const std::string& text);
// Compact, members sorted by name, UTF-8 unescaped.
std::string DumpJson(const nlohmann::json& value);
bool ParseJsonResponse(const std::string& text, nlohmann::json& value, std::string& error);
// Bytes that are not valid UTF-8 give the empty text.
std::string DecodeUtf8Body(const std::string& bytes);

extern const char* const PinAlphabet;
