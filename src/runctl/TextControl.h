#pragma once

#include "runctl/TextIndex.h"

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct TextFileNode;

// The text of an NC program in memory: the main program and, appended behind it, every
// subprogram and macro file read while it runs, all addressed by one run of global line
// numbers.
//
// Each file is held in one buffer exactly as read (no decoding: older programs use an
// 8-bit code page, newer ones UTF-8) and split in place: line ends become zero bytes and
// an index entry points at each line's first byte. Lines end at CR, at LF or at the pair
// CR LF; text after the last line end is a last line. A file takes a block of keys: an
// empty entry in front, one entry per line, an empty entry behind, so reading line by line
// stops at the end of each file. After a clear the first file's lines are 1..n.
//
// Line pointers stay valid until Clear or the store's destruction.
//
// Threads: the store belongs to the thread that reads it with the cursor (the
// interpreter), which alone loads files, moves the cursor, clears and abandons it. While
// it appends files, other threads (the program view) may call GetLine, GetFileLineRange,
// GetMaxLineLength and GetLineCount: a file's lines and its range appear together once
// the file is complete. Clearing or destroying the store while another thread reads it is
// not allowed; the view lets go of it first.
class TextControl {
public:
    // The store's error codes (GetErrorCode).
    static constexpr int kOk = 0;
    static constexpr int kCannotOpen = 1;
    static constexpr int kNoMemory = 2;
    static constexpr int kNoNextLine = 6;
    static constexpr int kTooLong = 7;
    static constexpr int kShortRead = 8;

    // An empty store with one user.
    TextControl();
    // A store holding one text (an MDI line or a command text) split as a file would be,
    // its bytes (UTF-8) kept as given; the cursor stands on line 1.
    explicit TextControl(std::string_view text);
    // Only for the last user; others leave through Abandon.
    virtual ~TextControl();
    TextControl(const TextControl&) = delete;
    TextControl& operator=(const TextControl&) = delete;

    // One more user; returns this store.
    TextControl* Share();
    // One user less: the last one destroys the store. Sets the caller's pointer to null
    // either way; a null pointer is left alone.
    static void Abandon(TextControl*& text);

    // Drops every file and line; the numbering starts again at 1.
    void Clear();

    // Reads a file and appends it; returns its first line, or 0 with the error code set.
    // A file already in the store (FindFile) is not read again, even when it changed on
    // disk, and its first line is returned. A name not found as written is looked up
    // without regard to case in its folder. A failure leaves the store as it was.
    int LoadFile(const std::string& path);
    // The same for a file the caller has opened for reading (and closes): `fd`, or -1
    // when it could not be opened, `openError` saying why. It is read from the
    // descriptor, never looked up by name, and appended under `path` (FindFile).
    int LoadOpenFile(const std::string& path, int fd, int openError = 0);
    // The first line of a loaded file requested under exactly this path; failing that,
    // for a bare file name (no '/'), of the first loaded file whose name (the part after
    // the last '/') is exactly this one; 0 when none.
    int FindFile(const std::string& path) const;

    // Puts the cursor on line n when it is a line; otherwise on no line (0, null), and
    // the error code stays as it was.
    void SeekLine(int n);
    // Moves the cursor on by one and returns its number with the line's bytes; at an
    // empty entry or beyond the last key returns 0 with null text and error code 6 (the
    // cursor has still moved on).
    int NextLine(char*& text)
    {
        if (cursorLine_ < INT_MAX) ++cursorLine_;
        cursorText_ = index_.Find(cursorLine_, cursorLeaf_);
        text = cursorText_;
        if (!text) {
            errorCode_ = kNoNextLine;
            return 0;
        }
        errorCode_ = kOk;
        return cursorLine_;
    }
    int GetCursorLine() const { return cursorLine_; }
    char* GetCursorText() const { return cursorText_; }
    int GetErrorCode() const { return errorCode_; }
    // Why the last LoadFile that could not open or read its file failed, in the system's
    // words (empty when it has none to give).
    const std::string& GetLoadReason() const { return loadReason_; }

    // Bytes of global line n; null for an empty entry or a number outside the store.
    // The cursor does not move. Safe while the owner appends.
    const char* GetLine(int n) const { return index_.Find(n); }
    // First and last global line of the file that holds line n: true; false with first 1
    // and last 0 when no file holds it. Safe while the owner appends.
    bool GetFileLineRange(int n, int& first, int& last) const;
    // The longest line in bytes (line ends not counted) since the last clear.
    int GetMaxLineLength() const { return maxLineLength_.load(std::memory_order_relaxed); }
    // The longest line of the file that holds line n (the macros a run appends have their
    // own); 0 when no file holds it. Safe while the owner appends.
    int GetFileMaxLineLength(int n) const;
    // Global line numbers used so far, empty entries included.
    int GetLineCount() const { return index_.GetCount(); }

private:
    int AddFile(std::unique_ptr<TextFileNode> node, size_t length);
    int SplitLines(TextFileNode& node, size_t length);

    TextIndex index_;
    std::atomic<int> useCount{1};
    // Files in loading order. The vector is guarded by filesLock_ because the view walks
    // it while the owner appends; a node does not change once it is in the list.
    std::vector<std::unique_ptr<TextFileNode>> files_;
    mutable std::mutex filesLock_;
    std::atomic<int> maxLineLength_{0};
    char* cursorText_ = nullptr;
    int cursorLine_ = 0;
    // The index leaf of the cursor's last lookup, so stepping on needs no descent.
    const IndexLeaf* cursorLeaf_ = nullptr;
    int errorCode_ = kOk;
    std::string loadReason_;
};
