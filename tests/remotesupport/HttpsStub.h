/*
 * Each connection carries one request: Serve reads and parses it, records it, looks up the answer
 * and replies with Connection: close. Tests set answers and read the records from their own thread
 * while Serve runs for the server, so both containers are used under one mutex.
 */
#pragma once

// A loopback HTTPS stand-in for the remote-support service: it records every request
// (path, headers, body) and answers each endpoint with the status and body set for it.

#include <map>

#include "TlsStub.h"

namespace tlsstub
{
struct HttpRequest
{
    std::string Path;
    std::map<std::string, std::string> Headers;
    std::string Body;
};

class HttpsService
{
public:
    explicit HttpsService(const Pki& pki)
        : server_(pki.CertFile, pki.KeyFile, [this](Connection& c) { Serve(c); })
    {
    }
    // The path is the part from "/api/" on: a request for /support/api/x is answered by the entry
    // "/api/x". A second call for the same path replaces the first answer.
    void Answer(const std::string& path, int status, const std::string& body)
    {
        std::lock_guard lock(mutex_);
        answers_[path] = {status, body};
    }
    // Returns a copy, so the caller can go through it while further requests arrive.
    std::vector<HttpRequest> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::string BaseUrl(const std::string& prefix = "/support/") const
    {
        return "https://localhost:" + std::to_string(server_.Port()) + prefix;
    }

private:
    void Serve(Connection& c)
    {
        std::string head;
        char ch = 0;
        // Reading byte by byte stops exactly after the blank line and leaves the body unread on
        // the connection.
        while (head.find("\r\n\r\n") == std::string::npos && c.ReadExact(&ch, 1))
            head += ch;
        if (head.find("\r\n\r\n") == std::string::npos)
            return;
        HttpRequest request;
        const auto firstSpace = head.find(' ');
        request.Path = head.substr(firstSpace + 1, head.find(' ', firstSpace + 1) - firstSpace - 1);
        size_t pos = head.find("\r\n") + 2;
        // The head ends in two line breaks; the bound leaves out the last, which is the blank
        // line.
        while (pos < head.size() - 2)
        {
            const auto end = head.find("\r\n", pos);
            const std::string line = head.substr(pos, end - pos);
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                request.Headers[line.substr(0, colon)] = line.substr(line.find_first_not_of(' ', colon + 1));
            pos = end + 2;
        }
        const size_t length = std::stoul(request.Headers.count("Content-Length") ? request.Headers["Content-Length"] : "0");
        request.Body.resize(length);
        if (length > 0 && !c.ReadExact(request.Body.data(), length))
            return;
        std::pair<int, std::string> answer{404, "no such endpoint"};
        {
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in Requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            const std::string endpoint = request.Path.substr(request.Path.find("/api/"));
            if (answers_.count(endpoint))
                answer = answers_[endpoint];
        }
        const std::string reply = "HTTP/1.1 " + std::to_string(answer.first) + " X\r\nContent-Type: application/json\r\n"
            + "Content-Length: " + std::to_string(answer.second.size()) + "\r\nConnection: close\r\n\r\n" + answer.second;
        c.WriteAll(reply.data(), reply.size());
    }

    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    std::vector<HttpRequest> requests_;
    // Declared last, so the mutex and containers exist before the server is built and are
    // destroyed after it.
    Server server_;
};
} // namespace tlsstub
