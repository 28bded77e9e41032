#include "platform/FolderWatch.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What a watch asks for: the ends of writes, renames in and out, creation and removal
// (to tell new files from rewritten ones), and the writes, so that a file opened for
// writing and closed unchanged counts for nothing. The writes of a large copy stay on the
// watch's thread: each file is handed on once.
constexpr uint32_t WatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                               IN_ONLYDIR | IN_EXCL_UNLINK;

// Room for many events per read (an event is at most its header, NAME_MAX and a zero).
constexpr size_t ReadBufferBytes = 64 * (sizeof(inotify_event) + NAME_MAX + 1);

} // namespace

FolderWatch::FolderWatch(Sink sink) : sink_(std::move(sink))
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0 || wakeFd_ < 0) {
        if (fd_ >= 0) close(fd_);
        if (wakeFd_ >= 0) close(wakeFd_);
        fd_ = wakeFd_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

FolderWatch::~FolderWatch()
{
    if (fd_ < 0) return;
    const uint64_t one = 1;
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(fd_);
    close(wakeFd_);
}

bool FolderWatch::Watch(const std::string& folder, std::string* error)
{
    if (fd_ < 0) {
        if (error) *error = "inotify is not available";
        return false;
    }
    const int wd = inotify_add_watch(fd_, folder.c_str(), WatchMask);
    if (wd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    std::lock_guard lock(mutex_);
    // The same folder again gives the same descriptor: the watch stays as it is.
    if (wd_ >= 0 && wd_ != wd) inotify_rm_watch(fd_, wd_);
    if (wd_ != wd) {
        created_.clear();
        written_.clear();
    }
    wd_ = wd;
    folder_ = folder;
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    return true;
}

void FolderWatch::Clear()
{
    {
        std::lock_guard lock(mutex_);
        if (wd_ >= 0) inotify_rm_watch(fd_, wd_);
        wd_ = -1;
        folder_.clear();
        created_.clear();
        written_.clear();
    }
    // A batch already taken is handed over before Clear returns, not after.
    std::lock_guard sinkLock(sinkMutex_);
}

std::string FolderWatch::GetFolder() const
{
    std::lock_guard lock(mutex_);
    return folder_;
}

bool FolderWatch::IsBeingWritten(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    if (folder_.empty() || path.size() <= folder_.size() + 1 || !path.starts_with(folder_) ||
        path[folder_.size()] != '/')
        return false;
    const std::string name = path.substr(folder_.size() + 1);
    return created_.contains(name) || written_.contains(name);
}

void FolderWatch::Run()
{
    alignas(inotify_event) static thread_local char buffer[ReadBufferBytes];
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::vector<Event> batch;
        std::lock_guard sinkLock(sinkMutex_);
        Translate(buffer, n, batch);
        if (!batch.empty() && sink_) sink_(std::move(batch));
    }
}

void FolderWatch::Translate(const char* buffer, long length, std::vector<Event>& batch)
{
    std::lock_guard lock(mutex_);
    for (long at = 0; at + static_cast<long>(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<long>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
            // Lost events: what was created or written is not known any more.
            created_.clear();
            written_.clear();
            continue;
        }
        if (event->wd != wd_ || event->len == 0 || (event->mask & IN_ISDIR)) continue;
        const std::string name(event->name);
        const std::string path = folder_ + "/" + name;
        if (event->mask & IN_CREATE) {
            created_.insert(name);
        } else if (event->mask & IN_MODIFY) {
            written_.insert(name);
        } else if (event->mask & IN_CLOSE_WRITE) {
            const bool created = created_.erase(name) > 0;
            const bool written = written_.erase(name) > 0;
            batch.push_back({created ? Change::Created : written ? Change::Written : Change::Closed, path});
        } else if (event->mask & IN_MOVED_TO) {
            created_.erase(name);
            written_.erase(name);
            batch.push_back({Change::MovedIn, path});
        } else if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
            created_.erase(name);
            written_.erase(name);
            // A file finished and gone again in the same batch is not there to be taken.
            std::erase_if(batch, [&path](const Event& e) { return e.path == path; });
        }
    }
}
