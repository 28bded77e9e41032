#include "runctl/TextControl.h"

#include "core/Assert.h"
#include "core/PathLookup.h"
#include "platform/HeapReuse.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// One loaded file (or the text of the text constructor): its bytes, split in place.
struct TextFileNode {
    std::unique_ptr<char[]> buffer; // length + 1 bytes, the last one a terminating zero
    std::string path;               // as requested; empty for a text
    int firstLine = 0;
    int lineCount = 0;
    int longest = 0; // bytes of its longest line
};

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `length` bytes; a single read may return less than asked even for a
// regular file, so it goes on until the length or the end of the file.
size_t ReadFully(int fd, char* into, size_t length)
{
    size_t got = 0;
    while (got < length) {
        const size_t chunk = std::min<size_t>(length - got, size_t(1) << 30);
        const ssize_t n = ::read(fd, into + got, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

struct SplitResult {
    int lines = 0;
    int longest = 0;
};

// Splits buffer[0..length) into lines (buffer[length] must be writable) and appends a
// pointer to each line's first byte to the index, unpublished. Line ends become zero
// bytes; CR LF is one line end. The search for line ends goes sixteen bytes at a time:
// lines are short and programs long, so this pass is most of the cost of a load.
SplitResult SplitIntoLines(char* buffer, size_t length, TextIndex& index)
{
    buffer[length] = 0;
    size_t lineStart = 0;
    size_t longest = 0;
    int lines = 0;
    // buffer[pos] is a CR or an LF that ends the line starting at lineStart.
    const auto endLine = [&](size_t pos) {
        size_t next = pos + 1;
        if (buffer[pos] == '\r' && buffer[pos + 1] == '\n') {
            buffer[pos + 1] = 0;
            next = pos + 2;
        }
        buffer[pos] = 0;
        index.Append(buffer + lineStart);
        longest = std::max(longest, pos - lineStart);
        lineStart = next;
        ++lines;
    };

    size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= length; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        while (mask) {
            const size_t pos = i + size_t(__builtin_ctz(mask));
            mask &= mask - 1;
            // The LF of a CR LF was taken with its CR.
            if (pos >= lineStart) endLine(pos);
        }
    }
#endif
    for (; i < length; ++i)
        if ((buffer[i] == '\r' || buffer[i] == '\n') && i >= lineStart) endLine(i);

    if (lineStart < length) {
        index.Append(buffer + lineStart);
        longest = std::max(longest, length - lineStart);
        ++lines;
    }
    return {lines, int(longest)};
}

} // namespace

TextControl::TextControl() = default;

TextControl::TextControl(std::string_view text)
{
    // The bytes are kept as given (all of them: UTF-8 takes more bytes than characters).
    try {
        auto node = std::make_unique<TextFileNode>();
        node->buffer.reset(new char[text.size() + 1]);
        std::memcpy(node->buffer.get(), text.data(), text.size());
        AddFile(std::move(node), text.size());
    } catch (const std::bad_alloc&) {
        errorCode_ = kNoMemory;
    }
}

TextControl::~TextControl()
{
    CORVA_ASSERT_MSG(useCount == 1, "store destroyed while others still use it");
    Clear();
    useCount = 0;
}

TextControl* TextControl::Share()
{
    CORVA_ASSERT_MSG(useCount > 0, "sharing a store that has no user");
    useCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void TextControl::Abandon(TextControl*& text)
{
    if (!text) return;
    CORVA_ASSERT_MSG(text->useCount > 0, "abandoning a store that has no user");
    int users = text->useCount.load(std::memory_order_acquire);
    while (users > 1 &&
           !text->useCount.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel))
        ;
    if (users <= 1) delete text;
    text = nullptr;
}

void TextControl::Clear()
{
    index_.Clear();
    cursorLeaf_ = nullptr;
    {
        std::lock_guard lock(filesLock_);
        files_.clear();
    }
    maxLineLength_.store(0, std::memory_order_relaxed);
    cursorText_ = nullptr;
    cursorLine_ = 0;
    errorCode_ = kOk;
}

int TextControl::FindFile(const std::string& path) const
{
    // The text of the text constructor was requested under no path: nothing finds it.
    if (path.empty()) return 0;
    std::lock_guard lock(filesLock_);
    for (const auto& node : files_)
        if (node->path == path) return node->firstLine;
    if (path.find('/') != std::string::npos) return 0;
    for (const auto& node : files_) {
        const size_t slash = node->path.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view(node->path)
                                          : std::string_view(node->path).substr(slash + 1);
        if (name == path) return node->firstLine;
    }
    return 0;
}

int TextControl::LoadFile(const std::string& path)
{
    if (const int first = FindFile(path)) {
        errorCode_ = kOk;
        return first;
    }
    const std::string found = FindFileCaseInsensitive(path);
    if (found.empty()) return LoadOpenFile(path, -1, ENOENT);
    // Non-blocking so that a FIFO given as a program cannot hang the open; only regular
    // files are programs.
    const FileDescriptor fd(::open(found.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return LoadOpenFile(path, fd.Get(), errno);
}

int TextControl::LoadOpenFile(const std::string& path, int fd, int openError)
{
    if (const int first = FindFile(path)) {
        errorCode_ = kOk;
        return first;
    }
    loadReason_.clear();
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        loadReason_ = std::strerror(fd < 0 ? openError : errno);
        errorCode_ = kCannotOpen;
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        errorCode_ = kCannotOpen;
        return 0;
    }
    if (info.st_size > INT_MAX) {
        errorCode_ = kTooLong;
        return 0;
    }
    const size_t length = size_t(info.st_size);

    std::unique_ptr<TextFileNode> node;
    try {
        node = std::make_unique<TextFileNode>();
        node->buffer.reset(new char[length + 1]);
        // Written at once by the read: a fault per 2 MB where the system allows.
        AdviseHugePages(node->buffer.get(), length + 1);
        node->path = path;
    } catch (const std::bad_alloc&) {
        errorCode_ = kNoMemory;
        return 0;
    }
    errno = 0;
    if (ReadFully(fd, node->buffer.get(), length) < length) {
        if (errno != 0) loadReason_ = std::strerror(errno);
        // Nothing is kept of the file, so asking for it again reads it again rather than
        // handing out a file without text as if it had loaded.
        errorCode_ = kShortRead;
        return 0;
    }
    return AddFile(std::move(node), length);
}

int TextControl::AddFile(std::unique_ptr<TextFileNode> node, size_t length)
{
    // A file of n bytes has at most n lines, plus the empty keys around it: numbers are
    // ints, and the whole block must fit before anything is added.
    if (size_t(index_.GetAppendedCount()) + length + 2 > size_t(INT_MAX)) {
        errorCode_ = kTooLong;
        return 0;
    }
    const int first = index_.GetAppendedCount() + 1;
    char* const start = node->buffer.get();
    SplitResult split;
    try {
        index_.Append(nullptr);
        split = SplitIntoLines(node->buffer.get(), length, index_);
        index_.Append(nullptr);
        node->firstLine = first;
        node->lineCount = split.lines;
        node->longest = split.longest;
        std::lock_guard lock(filesLock_);
        files_.push_back(std::move(node));
    } catch (const std::bad_alloc&) {
        index_.DropUnpublished();
        errorCode_ = kNoMemory;
        return 0;
    }
    // The file is listed before its lines appear, so whoever sees a line also finds the
    // file that holds it.
    index_.Publish();
    if (split.longest > maxLineLength_.load(std::memory_order_relaxed))
        maxLineLength_.store(split.longest, std::memory_order_relaxed);
    // The cursor stands on the file's first line (its buffer's start, also for a file
    // without lines).
    cursorLine_ = first;
    cursorText_ = start;
    errorCode_ = kOk;
    return first;
}

void TextControl::SeekLine(int n)
{
    char* text = n > 0 ? index_.Find(n, cursorLeaf_) : nullptr;
    if (text) {
        cursorLine_ = n;
        cursorText_ = text;
        errorCode_ = kOk;
    } else {
        cursorLine_ = 0;
        cursorText_ = nullptr;
    }
}

bool TextControl::GetFileLineRange(int n, int& first, int& last) const
{
    std::lock_guard lock(filesLock_);
    for (const auto& node : files_) {
        if (node->lineCount > 0 && node->firstLine <= n && n <= node->firstLine + node->lineCount - 1) {
            first = node->firstLine;
            last = node->firstLine + node->lineCount - 1;
            return true;
        }
    }
    first = 1;
    last = 0;
    return false;
}

int TextControl::GetFileMaxLineLength(int n) const
{
    std::lock_guard lock(filesLock_);
    for (const auto& node : files_)
        if (node->lineCount > 0 && node->firstLine <= n && n <= node->firstLine + node->lineCount - 1)
            return node->longest;
    return 0;
}
