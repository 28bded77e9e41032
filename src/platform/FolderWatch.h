#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Watches one folder (not its sub-folders) through inotify for files that are there
// complete: a file counts once its writer has closed it after writing, or once it was
// renamed into the folder, never while it is being written. A file written in many
// chunks is therefore reported once, after its close; reads, attribute changes and the
// writes themselves report nothing. A new file is told apart from a rewritten one by
// its creation since the watch began. A file closed after writing that the watch saw
// neither made nor written (opened for writing before the watch began, or opened for
// writing and closed unwritten) is reported as closed, apart from the other two, for
// those who wait for a file's writer to let go of it. A file that is renamed away within
// the same batch
// it was finished in (the temporary file of a save that replaces its target) is left
// out.
//
// A thread of the watch reads the events and hands them, a batch per read, to the sink
// on that thread: the sink passes them on to where they are handled. Watch and Clear
// may be called from any thread; the sink is never called after Clear or the
// destructor has returned.
class FolderWatch {
public:
    enum class Change {
        Created, // a file that appeared since the watch began, written and closed
        Written, // a file that was there before, written and closed
        MovedIn, // a file renamed into the folder (or over a file of it)
        Closed,  // a file closed after writing that the watch saw neither made nor written
    };
    struct Event {
        Change change;
        std::string path; // the folder, '/', the file's name
    };
    using Sink = std::function<void(std::vector<Event>&& batch)>;

    explicit FolderWatch(Sink sink);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Whether inotify could be opened (else every Watch fails).
    bool IsOpen() const { return fd_ >= 0; }
    // Makes the folder the one watched. On failure (no such folder, no inotify) the
    // previous watch stays in force and `error` says why.
    bool Watch(const std::string& folder, std::string* error = nullptr);
    // Stops watching; nothing more is reported until the next Watch.
    void Clear();
    // The folder watched now (empty when none).
    std::string GetFolder() const;
    // Whether the watch saw the writing of the file (the folder, '/', its name) begin, by
    // its creation or a write, and has not yet seen it closed: its writer is not done,
    // whoever that is. False for a file whose writer began before the watch did.
    bool IsBeingWritten(const std::string& path) const;

private:
    void Run();
    void Translate(const char* buffer, long length, std::vector<Event>& batch);

    Sink sink_;
    int fd_ = -1;
    int wakeFd_ = -1;
    // The watch descriptor, its folder, the files created since and those written and not
    // yet closed, under mutex_; the
    // sink is called under sinkMutex_, which Clear takes to know no call is under way.
    mutable std::mutex mutex_;
    std::mutex sinkMutex_;
    int wd_ = -1;
    std::string folder_;
    std::set<std::string> created_;
    std::set<std::string> written_;
    std::thread thread_;
};
