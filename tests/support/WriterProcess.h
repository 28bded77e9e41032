#pragma once

// For the tests of files that another process is still writing: a writer in a process of
// its own (forked from the test), holding a file open until Close. Made by a test running
// as root, it is another user's writer to a test part that acts as "nobody"
// (RunAsOrdinaryUser).

#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The file is created and `initial` written at once; Write adds to it. With `user` (a
// test running as root) the writer runs as that user (its group the same number).
class WriterProcess {
public:
    explicit WriterProcess(const std::string& path, const std::string& initial = "G0 X", uid_t user = geteuid())
    {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            if (user != geteuid() && (setgid(user) != 0 || setuid(user) != 0)) _exit(1);
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            bool ok = fd >= 0 && write(fd, initial.data(), initial.size()) == static_cast<ssize_t>(initial.size());
            for (char c = 'r'; ok && write(up[1], &c, 1) == 1 && read(down[0], &c, 1) == 1;) {
                if (c == 'w') ok = write(fd, "1\nG0 X", 6) == 6;
                if (c == 'c') close(fd);
            }
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        to_ = down[1];
        from_ = up[0];
        char ready = 0;
        ready_ = pid_ > 0 && read(from_, &ready, 1) == 1;
    }
    ~WriterProcess()
    {
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool IsReady() const { return ready_; }
    bool Write() { return Tell('w'); }
    bool Close() { return Tell('c'); }

private:
    bool Tell(char c)
    {
        char done = 0;
        return write(to_, &c, 1) == 1 && read(from_, &done, 1) == 1;
    }
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    bool ready_ = false;
};
