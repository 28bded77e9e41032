#pragma once

// A loopback FTP server of pyftpdlib (ftp-server.py) that serves a folder to one account,
// and a watch over every process's command line for a secret while a transfer runs.

#include "ScopedEnv.h"
#include "SpawnWait.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class FtpStub {
public:
    // The password goes to the server through its environment, never its command line.
    FtpStub(const std::filesystem::path& folder, const std::string& user, const std::string& password)
    {
        const ScopedEnv secret("CORVANTO_FTP_TEST_PASSWORD", password);
        // The system Python, which the Debian package of pyftpdlib serves.
        server_ = std::make_unique<SpawnedProcess>(
            std::vector<std::string>{"/usr/bin/python3", CORVANTO_FTP_SERVER, folder.string(), user});
        port_ = server_->ReadLine();
    }

    bool Started() const { return !port_.empty(); }
    // host:port for the update's settings.
    std::string Host() const { return "127.0.0.1:" + port_; }

private:
    std::unique_ptr<SpawnedProcess> server_;
    std::string port_;
};

// Reads the command line of every process again and again on a thread of its own while it
// lives; Seen() tells whether one of them held the secret.
class CommandLineWatch {
public:
    explicit CommandLineWatch(std::string secret) : secret_(std::move(secret))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                ScanOnce();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~CommandLineWatch() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Seen() const { return seen_; }
    int Scans() const { return scans_; }

private:
    void ScanOnce()
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            // Plain reads: a process may end while it is read.
            const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            std::string bytes;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
            ::close(fd);
            if (bytes.find(secret_) != std::string::npos) seen_ = true;
        }
        ++scans_;
    }

    std::string secret_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> seen_ = false;
    std::atomic<int> scans_ = 0;
    std::thread thread_;
};
