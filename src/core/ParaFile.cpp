/*
 * Keeps line-based "key=value" text files in memory and saves them whole. A load turns the bytes
 * into UTF-8 and splits them into records that point into one shared text buffer; neighbouring
 * empty lines share a record whose bytes are their line endings. Keys are found through a hash
 * index of line numbers, built at the first lookup, so code that shifts records has to drop it.
 * Setting a value changes only memory and marks the file modified until Write puts it on disk. The
 * typed functions further down turn numbers, flags and texts into values under composed keys.
 */
#include "core/ParaFile.h"

#include "core/Assert.h"
#include "platform/AtomicFile.h"
#include "core/AxisIds.h"
#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/UnwritableFolder.h"
#include "core/OperatorMessage.h"
#include "core/Parameters.h"
#include "core/Utf8.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The start asks about a parameter table cut short: each save says how many lines it holds.
ParaFile ParameterTableFile(ParaFile::KeyFile, ParameterTableCountKey);
// These are static objects: at a normal exit their destructors still save what is modified, while
// std::_Exit, as used in Open, skips them.
ParaFile VariableTableFile(ParaFile::KeyFile);
ParaFile ToolTableFile(ParaFile::KeyFile);
ParaFile MappingTableFile(ParaFile::KeyFile);
ParaFile GuiSettingsFile(ParaFile::KeyFile);
ParaFile UsersFile(ParaFile::KeyFile);
ParaFile StorageFile(ParaFile::KeyFile);
ParaFile SpindleMappingFile(ParaFile::KeyFile);
ParaFile LogicArrayFile(ParaFile::KeyFile);
ParaFile DealerFile(ParaFile::KeyFile);
ParaFile ModbusTableFile(ParaFile::KeyFile);
ParaFile HotkeysFile(ParaFile::KeyFile);

namespace {

// ---- Reading bytes and decoding them to UTF-8 -------------------------------------------

bool ReadBytes(const std::string& path, std::string& bytes)
{
    // Opened without blocking: a FIFO or a device in the file's place would otherwise hold
    // the open until someone writes to it. Only a regular file is read, and that blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    // The check is made on the open descriptor, so the file judged is the file read. Setting the
    // status flags to 0 takes O_NONBLOCK off again for the reads below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    // Up to here a failure leaves the caller's text as it was; a later one may leave it empty or
    // partly filled.
    bytes.clear();
    // Read at once to its size (a larger file is not taken), so the text is held once.
    if (static_cast<unsigned long long>(st.st_size) > ParaFile::MaxFileBytes) {
        ::close(fd);
        return false;
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    // Runs to the end of the file, not to the size seen above: a file that grows meanwhile may
    // pass the limit here, and Load checks the length once more.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal came before any byte was read; nothing is lost by reading again.
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Turns pairs of bytes into code points and those into UTF-8. An odd byte at the end is dropped.
std::string DecodeUtf16(std::string_view s, bool bigEndian)
{
    std::string out;
    out.reserve(s.size());
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(s[i + 1]);
        return bigEndian ? char32_t((a << 8) | b) : char32_t((b << 8) | a);
    };
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate needs a whole second unit behind it, hence i + 3. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of 2 passes over the low
        // half. Without a matching low half the unit is handed on by itself.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < s.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Four bytes make one code point; up to three left over at the end are dropped.
std::string DecodeUtf32(std::string_view s, bool bigEndian)
{
    std::string out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i + 3 < s.size(); i += 4) {
        char32_t c = 0;
        for (int k = 0; k < 4; ++k) {
            // Picks the bytes from the most significant down in either order: little-endian 41 00
            // 00 00 is read at offsets 3, 2, 1, 0 and gives 0x41.
            const size_t at = i + static_cast<size_t>(bigEndian ? k : 3 - k);
            const auto b = static_cast<unsigned char>(s[at]);
            c = (c << 8) | b;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// A UTF-16 or UTF-32 byte-order mark selects that encoding, and the text is turned into
// UTF-8 as a whole. Anything else stays as it is: its lines are decoded one by one
// (LoadedLine).
std::string DecodeText(std::string&& bytes)
{
    auto startsWith = [&](std::string_view bom) {
        return std::string_view(bytes).substr(0, bom.size()) == bom;
    };
    using namespace std::string_view_literals;
    // The UTF-32 marks must be tested first: the little-endian one begins with FF FE, which is
    // also the whole UTF-16 mark. The sv suffix keeps the zero bytes, at which a plain C string
    // would end.
    if (startsWith("\xFF\xFE\x00\x00"sv)) return DecodeUtf32(std::string_view(bytes).substr(4), false);
    if (startsWith("\x00\x00\xFE\xFF"sv)) return DecodeUtf32(std::string_view(bytes).substr(4), true);
    if (startsWith("\xFF\xFE"sv)) return DecodeUtf16(std::string_view(bytes).substr(2), false);
    if (startsWith("\xFE\xFF"sv)) return DecodeUtf16(std::string_view(bytes).substr(2), true);
    return std::move(bytes);
}

// The byte-order mark in UTF-8. Loading strips it from the start of a line, so IsValidKey refuses
// a key that begins with it.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// One line of a file as it is kept: byte-order marks at its start dropped (a file may
// begin with more than one, and files joined together carry one at the start of each
// part), then its key and its value each taken as UTF-8 when they are, else as
// Windows-1252. Decoding each value on its own keeps a value written in one encoding
// from deciding how all the others are read; the lines kept are always UTF-8, so a
// saved file loads back as it was.
std::string LoadedLine(std::string_view raw)
{
    while (raw.starts_with(ByteOrderMark)) raw.remove_prefix(ByteOrderMark.size());
    if (IsValidUtf8(raw)) return std::string(raw);
    // Only the first "=" parts the line; later ones belong to the value. Key and value are decoded
    // separately, so a Windows-1252 value leaves a UTF-8 key as it is.
    const size_t equals = raw.find('=');
    if (equals == std::string_view::npos) return Utf8OrWindows1252(raw);
    return Utf8OrWindows1252(raw.substr(0, equals)) + '=' + Utf8OrWindows1252(raw.substr(equals + 1));
}

// A value as it is kept: UTF-8 (see LoadedLine) and on one line.
std::string StoredValue(std::string_view value)
{
    // A real line break would split the value into two lines at the next load, so it is kept as a
    // backslash and an "n".
    return EscapeNewlines(Utf8OrWindows1252(value));
}

// Appends the value as it is kept. Most values are plain ASCII on one line (numbers, flags,
// names), which are kept as they are, without the copies of the general way.
void AppendStoredValue(std::string& line, std::string_view value)
{
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // as ASCII.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n';
    });
    if (plain)
        line.append(value);
    else
        line += StoredValue(value);
}

// A key as a line can hold it and a load finds it again.
bool IsValidKey(std::string_view key)
{
    // An "=" would end the key early in KeyOf, a line break would split the line, and bytes that
    // are not UTF-8 would be decoded to other text by LoadedLine. An empty key passes.
    return key.find_first_of("=\r\n") == std::string_view::npos && !key.starts_with(ByteOrderMark) &&
           IsValidUtf8(key);
}

// The bytes Write puts behind a line. None belongs to a last line that the file ended without a
// line break, and adds nothing.
const char* LineEndText(ParaFile::LineEnd end)
{
    switch (end) {
    case ParaFile::LineEnd::Lf: return "\n";
    case ParaFile::LineEnd::CrLf: return "\r\n";
    case ParaFile::LineEnd::Cr: return "\r";
    case ParaFile::LineEnd::None: break;
    }
    return "";
}

// A line without "=" is its own key as a whole, because substr takes a length of npos as "to the
// end". GetValue then reports an empty value for it.
std::string_view KeyOf(std::string_view line)
{
    return line.substr(0, line.find('='));
}

bool IsHeading(std::string_view line)
{
    // The length is tested first, since front and back may not be called on an empty view.
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The integer reading of a value: leading white space, an optional sign and the decimal
// digits that follow; whatever comes after them is ignored, no digits give 0. Values
// beyond the int range are clamped.
int ReadLeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at 2147483648, one above INT_MAX, so that no number of digits can overflow and
        // INT_MIN can still be reached: "-9999999999" gives -2147483648 and "9999999999" gives
        // 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

// The text buffer of a file: a record's place in it has 31 bits.
constexpr size_t MaxTextBytes = (size_t(1) << 31) - 1;
// Unused bytes in the buffer are let go of once they are more than its used ones, and more
// than this.
constexpr size_t CompactionFloor = 64 * 1024;

std::string ParameterFilePath(const std::string& name)
{
    return GetParameterDir() + "/" + name;
}

} // namespace

// ---- ParaFile -------------------------------------------------------------------------

ParaFile::ParaFile(int mode) : mode_(mode) {}

// With a count key, each save puts a line with GetLineTotal first, and Load takes that line off
// again into statedLines_.
ParaFile::ParaFile(int mode, std::string countKey) : mode_(mode), countKey_(std::move(countKey)) {}

// Counts lines as they stand in the file, not records: two key lines with three empty lines
// between them are three records but give 5. The count line of a save is not among them.
size_t ParaFile::GetLineTotal() const
{
    size_t total = 0;
    for (const Line& line : lines_) total += line.emptyRun ? line.size : 1;
    return total;
}

ParaFile::~ParaFile()
{
    if (modified_) {
        LogMessage(LogUserError, "Parameter file %s Close() without Write()!", name_.c_str());
        // At process exit nobody is left to tell: a failed save is logged by Write.
        static_cast<void>(Write());
    }
}

// Replaces the lines by those of a file. If the file cannot be read or is too long, the old lines
// stay and only statedLines_ is reset; if storing the lines fails, the object is left closed and
// empty. sectionEnd_ is not touched here: the opening methods set it after the load.
bool ParaFile::Load(const std::string& fullPath)
{
    statedLines_.reset();
    std::string text;
    if (!ReadBytes(fullPath, text)) return false;
    text = DecodeText(std::move(text));
    // Checked again after decoding because UTF-8 can be longer than what was read: a character of
    // two bytes in UTF-16 may take three.
    if (text.size() > MaxFileBytes) {
        LogMessage(0x12, "#PARAMETERS %s holds more than %zu bytes: not read", fullPath.c_str(), MaxFileBytes);
        return false;
    }

    name_ = fullPath;
    lines_.clear();
    ClearText();
    DropIndex();
    // The lines' text is at most the file's (unless old text grows as UTF-8).
    text_.reserve(text.size());
    const auto append = [this](std::string_view raw, LineEnd end) {
        while (raw.starts_with(ByteOrderMark)) raw.remove_prefix(ByteOrderMark.size());
        // A line that is valid already goes on as a view, without the copy LoadedLine makes.
        if (IsValidUtf8(raw))
            AppendLine(raw, end);
        else
            AppendLine(LoadedLine(raw), end);
    };
    try {
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c != '\n' && c != '\r') continue;
            LineEnd end = LineEnd::Lf;
            size_t next = i + 1;
            if (c == '\r') {
                end = LineEnd::Cr;
                // CR directly followed by LF is one ending, not a line and an empty line:
                // "a=1\r\nb=2\r" gives "a=1" with CrLf and "b=2" with Cr.
                if (next < text.size() && text[next] == '\n') {
                    end = LineEnd::CrLf;
                    ++next;
                }
            }
            append(std::string_view(text).substr(start, i - start), end);
            start = next;
            // The loop's own increment then lands on the first byte of the next line.
            i = next - 1;
        }
        if (start < text.size()) {
            // Text behind the last line end is a last line, unless nothing but byte-order
            // marks was there: saved without a line end, an empty line would not come back.
            const std::string last = LoadedLine(std::string_view(text).substr(start));
            if (!last.empty()) AppendLine(last, LineEnd::None);
        }
    } catch (const std::length_error&) {
        // Old text that grows beyond the buffer as UTF-8.
        LogMessage(0x12, "#PARAMETERS %s holds more text than a file takes: not read", fullPath.c_str());
        // Part of the lines may be stored by now and the old ones are gone, so the object must not
        // count as open: Write would replace the file with the part.
        opened_ = false;
        modified_ = false;
        lines_.clear();
        ClearText();
        return false;
    }
    // The count line a save put first.
    if (!countKey_.empty() && !lines_.empty() && !lines_.front().emptyRun) {
        const std::string_view first = TextOf(lines_.front());
        // Asks for at least one character behind the "=". With from_chars having to use up the
        // rest, only a plain unsigned number is taken; any other first line stays an ordinary
        // line.
        if (first.size() > countKey_.size() + 1 && first.starts_with(countKey_) && first[countKey_.size()] == '=') {
            const std::string_view digits = first.substr(countKey_.size() + 1);
            size_t stated = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), stated);
            if (error == std::errc() && end == digits.data() + digits.size()) {
                statedLines_ = stated;
                // The line's bytes stay in the buffer until the next Compact, so they are counted
                // as unused. Taking the first record away shifts all others, which does no harm
                // while no index is built.
                unused_ += lines_.front().size;
                lines_.pop_front();
            }
        }
    }
    opened_ = true;
    modified_ = false;
    cursor_ = 0;
    runCursor_ = 0;
    return true;
}

// Loads a file of the parameter folder. False means that it could not be loaded and a new, empty
// one was created. Create refuses a path that exists, so a file that is there but unreadable is
// not replaced: that case ends the process.
bool ParaFile::Open(const std::string& fileName)
{
    const std::string path = ParameterFilePath(fileName);
    LogMessage(LogUserMessage, "Loading file %s", path.c_str());
    if (Load(path)) {
        // The whole file counts as one section, so NextLine reads from the first line to the last.
        sectionEnd_ = static_cast<int>(lines_.size());
        return true;
    }
    LogMessage(LogUserWarning, "#PARAMETERS Loading file %s failed.", path.c_str());
    std::error_code ec;
    // An error here is not looked at: without the folder, Create fails and reports it.
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!Create(path)) {
        LogMessage(LogUserError, "#PARAMETERS Creating file %s failed.", path.c_str());
        ShowOperatorMessage(
            {Translate("Fatal error"),
             Translate("Parameter files don't exist or are corrupted,\nPlease re-install the program."),
             true});
        // Ends the process without static destructors, so no other parameter file is saved on the
        // way out.
        std::_Exit(EXIT_FAILURE);
    }
    LogMessage(LogUserMessage, "#PARAMETERS new File %s created.", path.c_str());
    return false;
}

// Makes an empty file and takes it as the open one. O_EXCL lets the system check and create in one
// step, so an existing file makes the call fail; the lines and the name in memory then stay as
// they were. The descriptor is not kept, because Write goes by the name.
bool ParaFile::Create(const std::string& fullPath)
{
    const int fd = ::open(fullPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    name_ = fullPath;
    lines_.clear();
    ClearText();
    DropIndex();
    statedLines_.reset();
    opened_ = true;
    modified_ = false;
    cursor_ = 0;
    runCursor_ = 0;
    sectionEnd_ = 0;
    return true;
}

// Builds the whole file in one string and hands it over in one call. After a failure modified_ is
// left as it was and writeError_ holds the reason, so a later Write can try again; a success
// clears both.
bool ParaFile::Write()
{
    bool ok = opened_;
    std::string error = "the file is not open";
    if (ok) {
        std::string bytes;
        // The count is taken at the time of the save and goes only into the output, not into
        // lines_.
        const std::string countLine =
            countKey_.empty() ? std::string() : countKey_ + "=" + std::to_string(GetLineTotal()) + "\r\n";
        size_t size = countLine.size();
        // An upper bound, with two bytes for each ending: a line of 5 bytes counts 7, a run of
        // three empty lines counts 6. The string then need not grow while it is filled.
        for (const Line& line : lines_) size += line.emptyRun ? 2 * size_t(line.size) : line.size + 2;
        bytes.reserve(size);
        bytes += countLine;
        for (const Line& line : lines_) {
            if (line.emptyRun) {
                // Each byte of a run is the LineEnd of one empty line, so mixed endings come back
                // as they were read.
                for (const char end : TextOf(line)) bytes += LineEndText(static_cast<LineEnd>(end));
                continue;
            }
            bytes += TextOf(line);
            bytes += LineEndText(static_cast<LineEnd>(line.end));
        }
        ok = WriteFileAtomically(name_, bytes, &error, accessMode_);
    }
    if (ok) {
        modified_ = false;
        writeError_.clear();
    } else {
        LogMessage(LogUserError, "Parameter file %s write failed!", name_.c_str());
        LogMessage(LogUserError, "#PARAMETERS %s", error.c_str());
        writeError_ = error;
    }
    return ok;
}

// Takes its reason from the last failed Write, so it has to be called before a successful one
// clears it.
std::string FailedWriteText(const ParaFile& file)
{
    return Translate("Could not write Parameterfile.") + "\n" + file.GetName() + ": " + file.GetWriteError();
}

namespace {

// The innermost collector alive on this thread. Being thread_local, it does not catch the failures
// of other threads.
thread_local FailedWriteCollector* heldCollector = nullptr;
// Once set, a failed save opens no box of its own any more; it goes to the log and the message
// list.
std::atomic<bool> unwritableFolderTold{false};

} // namespace

// Three ways, tried in this order: a collector on this thread takes the file and nothing is shown
// yet; after the folder has been reported, a line in log and list is enough; otherwise the
// operator gets a message. The caption is used only in the last case.
void TellFailedWrite(const std::string& caption, const ParaFile& file)
{
    if (heldCollector) {
        heldCollector->Add(file);
        return;
    }
    const std::string text = FailedWriteText(file);
    if (unwritableFolderTold.load()) {
        LogMessage(LogUserError, "%s", text.c_str());
        if (MessageSink* list = TheMessageList.load()) list->AddLine(text);
        return;
    }
    ShowOperatorMessage({caption, text, false});
}

bool WriteOrTell(ParaFile& file)
{
    return TellIfNotSaved(file.Write(), file);
}

// Hands `saved` back unchanged, so a caller can report and return in one expression.
bool TellIfNotSaved(bool saved, const ParaFile& file)
{
    if (!saved) TellFailedWrite(Translate("System error!"), file);
    return saved;
}

void SetUnwritableFolderTold(bool told)
{
    unwritableFolderTold.store(told);
}

// Collectors nest: each remembers the one it replaces and the destructor puts that back. They must
// therefore end on the thread that made them and in reverse order, as local variables do.
FailedWriteCollector::FailedWriteCollector() : previous_(heldCollector)
{
    heldCollector = this;
}

FailedWriteCollector::~FailedWriteCollector()
{
    heldCollector = previous_;
}

void FailedWriteCollector::Add(const ParaFile& file)
{
    // Keeps a pointer, so the file must outlive the collector. A file that fails several times is
    // listed once.
    if (std::find(files_.begin(), files_.end(), &file) == files_.end()) files_.push_back(&file);
}

std::string FailedWriteCollector::Text() const
{
    // Empty when nothing failed, which a caller can use as the test for showing a message.
    if (files_.empty()) return {};
    std::string text = Translate("These parameter files could not be saved; each keeps what it held before:");
    // The reason of the latest try (a file tried twice names why it failed last).
    for (const ParaFile* file : files_) text += "\n" + file->GetName() + ": " + file->GetWriteError();
    return text;
}

// Saves what is still modified, then gives up the lines and their memory. Closing a closed file
// does nothing but log a warning, and that only once ParameterFilesLoaded is set.
void ParaFile::Close()
{
    if (!opened_) {
        if (ParameterFilesLoaded.load())
            LogMessage(LogUserWarning, "#PARAMETERS warning: file %s already closed", name_.c_str());
        return;
    }
    if (modified_) {
        LogMessage(LogUserError, "#PARAMETERS warning: file %s not written!", name_.c_str());
        // A failed save keeps the lines, so that a later close or the destructor tries
        // again instead of losing them.
        if (!Write()) return;
    }
    opened_ = false;
    // Swapping with an empty container gives the memory back; clear may keep it.
    std::deque<Line>().swap(lines_);
    ClearText();
    std::vector<std::uint32_t>().swap(keySlots_);
    DropIndex();
    cursor_ = 0;
    runCursor_ = 0;
    sectionEnd_ = 0;
}

void ParaFile::SyncFile()
{
    LogMessage(LogUserDebug, "#PARAFILE SyncFile called");
}

// Loads the file and steps from heading to heading until the name matches exactly; NextLine then
// reads the lines of that section. An empty name is not accepted as a match. When the section is
// not found, the lines are dropped and the object counts as closed.
bool ParaFile::OpenSection(const std::string& fullPath, const std::string& section)
{
    if (!Load(fullPath)) return false;
    // NextSection starts at sectionEnd_, which still has its value from before the load; it is cut
    // to the number of lines the new file has.
    sectionEnd_ = std::min(sectionEnd_, static_cast<int>(lines_.size()));
    for (;;) {
        const std::string name = NextSection();
        if (name == section && !name.empty()) return true;
        if (name.empty()) break;
    }
    opened_ = false;
    lines_.clear();
    ClearText();
    DropIndex();
    return false;
}

bool ParaFile::OpenPath(const std::string& fullPath)
{
    if (!Load(fullPath)) return false;
    // With the end at 0, NextLine gives nothing until NextSection has stepped to a heading, and
    // that search begins at the first line.
    sectionEnd_ = 0;
    return true;
}

// Goes to the next heading behind the current section and returns its name without the brackets,
// or an empty text when there is none. With the lines "[A]", "x=1", "[B]" the first call returns
// "A", leaves cursor_ at 1 and sectionEnd_ at 2, where the next call starts.
std::string ParaFile::NextSection()
{
    const int count = static_cast<int>(lines_.size());
    cursor_ = sectionEnd_;
    runCursor_ = 0;
    std::string heading;
    for (;;) {
        if (cursor_ >= count) return {};
        const Line& line = lines_[static_cast<size_t>(cursor_++)];
        if (!line.emptyRun && IsHeading(TextOf(line))) {
            heading = TextOf(line);
            break;
        }
    }
    sectionEnd_ = cursor_;
    // A section ends before any line that starts with "[", even one without a closing bracket; the
    // next call then passes over such a line, as it is no heading.
    while (sectionEnd_ < count && (lines_[static_cast<size_t>(sectionEnd_)].emptyRun ||
                                   !TextOf(lines_[static_cast<size_t>(sectionEnd_)]).starts_with('[')))
        ++sectionEnd_;
    return heading.substr(1, heading.size() - 2);
}

// An empty result can be an empty line or the end, so a reading loop has to ask AtSectionEnd.
std::string ParaFile::NextLine()
{
    if (AtSectionEnd()) return {};
    const Line& line = lines_[static_cast<size_t>(cursor_)];
    if (!line.emptyRun) {
        ++cursor_;
        return std::string(TextOf(line));
    }
    // A run is given out one empty line at a time: for a run of three, the third call moves
    // cursor_ on and sets runCursor_ back to 0.
    if (++runCursor_ >= size_t(line.size)) {
        ++cursor_;
        runCursor_ = 0;
    }
    return {};
}

// The view points into the shared buffer and holds only until the next change of the lines. The
// index is not checked.
std::string_view ParaFile::GetLine(size_t index) const
{
    return lines_[index].emptyRun ? std::string_view() : TextOf(lines_[index]);
}

// How many lines of the file the record stands for: 1 for a text line, the number of empty lines
// for a run.
size_t ParaFile::GetLineRepeat(size_t index) const
{
    return lines_[index].emptyRun ? lines_[index].size : 1;
}

bool ParaFile::AtSectionEnd() const
{
    // The second test is needed because RemoveKey takes lines away without moving sectionEnd_.
    return cursor_ >= sectionEnd_ || cursor_ >= static_cast<int>(lines_.size());
}

void ParaFile::AddSection(std::string_view name)
{
    if (mode_ != PackageWriter) return;
    // The name is stored like a value, so a line break in it cannot split the heading.
    AppendLine("[" + StoredValue(name) + "]");
}

// Appends the text as a whole line without looking for its key. If the key is there already,
// lookups go on finding the earlier line.
void ParaFile::AddLine(std::string_view text)
{
    if (mode_ == SectionReader || !opened_) return;
    AppendLine(StoredValue(text));
    modified_ = true;
}

// Leaves the file open but empty and marks it modified, so the next Write empties it on disk as
// well, except for a count line.
void ParaFile::ClearLines()
{
    if (mode_ != KeyFile || !opened_) return;
    lines_.clear();
    ClearText();
    DropIndex();
    cursor_ = 0;
    runCursor_ = 0;
    sectionEnd_ = 0;
    modified_ = true;
}

// Starts reading over with the whole file as one section, including lines added since it was
// opened.
void ParaFile::RewindLines()
{
    if (mode_ != KeyFile) return;
    cursor_ = 0;
    runCursor_ = 0;
    sectionEnd_ = static_cast<int>(lines_.size());
}

ParaFile::LineEnd ParaFile::LastEnd(const Line& line) const
{
    // A text line has its ending in the record; a run has one byte for each ending in the buffer.
    // A run at 40 with size 3 has its last ending at 42.
    return static_cast<LineEnd>(line.emptyRun ? text_[size_t(line.at) + line.size - 1] : line.end);
}

void ParaFile::SetLastEnd(Line& line, LineEnd end)
{
    if (line.emptyRun)
        text_[size_t(line.at) + line.size - 1] = static_cast<char>(end);
    else
        line.end = static_cast<std::uint32_t>(end);
}

// Appends bytes to the buffer and returns their place. It may compact first, which moves the text
// of every record, so `bytes` must not point into text_ and views taken before the call are no
// longer good. When it throws, nothing has been appended.
std::uint32_t ParaFile::Store(std::string_view bytes)
{
    if (bytes.size() > MaxRecordSize) throw std::length_error("a parameter file's line is longer than 1 GiB");
    // Both limits must be passed: a buffer of 100 KiB with 70 KiB unused is packed, one with 60
    // KiB unused is not. Small files are thus left alone, and large ones are not copied at every
    // change.
    if (unused_ > CompactionFloor && unused_ > text_.size() / 2) Compact();
    if (text_.size() + bytes.size() > MaxTextBytes) {
        // Short of room, even a little unused space is worth a compaction before giving up.
        Compact();
        if (text_.size() + bytes.size() > MaxTextBytes)
            throw std::length_error("a parameter file holds more than 2 GiB of text");
    }
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_.append(bytes);
    return at;
}

// Stores the new bytes before touching the record: a compaction inside Store still needs the old
// place and size, and after an exception the line keeps its old text. The old bytes are counted as
// unused only afterwards, because a compaction sets that count to 0 while the old text is still
// held.
void ParaFile::Rewrite(Line& line, std::string_view bytes)
{
    const std::uint32_t old = line.size;
    const std::uint32_t at = Store(bytes);
    unused_ += old;
    line.at = at;
    line.size = static_cast<std::uint32_t>(bytes.size());
}

void ParaFile::Compact()
{
    std::string packed;
    // What remains after unused_ is the text of the records. This holds only while all code that
    // drops or rewrites a record adds its old size to unused_.
    packed.reserve(text_.size() - unused_);
    for (Line& line : lines_) {
        // The view is on the old buffer, which stays whole until the swap, so the record can be
        // pointed to its new place first. The key index holds line numbers, not places, and stays
        // valid.
        const std::string_view bytes = TextOf(line);
        line.at = static_cast<std::uint32_t>(packed.size());
        packed.append(bytes);
    }
    text_.swap(packed);
    unused_ = 0;
}

void ParaFile::ClearText()
{
    std::string().swap(text_);
    unused_ = 0;
}

// Adds one line at the end. A line with text gets its own record; an empty one adds only its
// ending to the run before it, so a thousand empty lines take one record and a thousand bytes.
void ParaFile::AppendLine(std::string_view text, LineEnd end)
{
    if (!lines_.empty() && LastEnd(lines_.back()) == LineEnd::None) {
        // The old last line had no ending; without one the new line would be glued to it.
        LineEnd before = LineEnd::CrLf;
        // Follows the style of the file: when "a=1" ends in LF and the last line "b=2" has no
        // ending, "b=2" gets LF too. A file of a single line gets CR LF.
        if (lines_.size() >= 2) before = LastEnd(lines_[lines_.size() - 2]);
        SetLastEnd(lines_.back(), before);
    }
    if (!text.empty()) {
        Line line{};
        line.at = Store(text);
        line.size = static_cast<std::uint32_t>(text.size());
        line.end = static_cast<std::uint32_t>(end);
        lines_.push_back(line);
        // An index in use is kept up to date here; one not yet built will take in this line when
        // BuildIndex runs. Empty runs have no key and stay out of it.
        if (indexValid_) IndexLine(lines_.size() - 1);
        return;
    }
    // A new run is begun when the last record is a text line or its run is full.
    if (lines_.empty() || !lines_.back().emptyRun || lines_.back().size == MaxRecordSize) {
        Line run{};
        run.emptyRun = 1;
        lines_.push_back(run);
    }
    Line& run = lines_.back();
    const char byte = static_cast<char>(end);
    if (run.size == 0) {
        run.at = Store(std::string_view(&byte, 1));
        run.size = 1;
    } else if (size_t(run.at) + run.size == text_.size()) {
        // Its endings stand last in the buffer (also after a compaction): one more behind.
        Store(std::string_view(&byte, 1));
        ++run.size;
    } else {
        // Other text was stored behind the run, for instance by SetValue rewriting an earlier
        // line. The run must lie in one piece, so it moves to the end as a whole, by way of a
        // copy, as Store may move the buffer.
        std::string endings(TextOf(run));
        endings += byte;
        Rewrite(run, endings);
    }
    // A line of one byte-order mark after one that ends in a lone CR.
    if (run.size == 1)
        KeepEndApart(lines_.size() - 1);
    else if (end == LineEnd::Lf && text_[size_t(run.at) + run.size - 2] == static_cast<char>(LineEnd::Cr))
        text_[size_t(run.at) + run.size - 2] = static_cast<char>(LineEnd::CrLf);
}

// Looks at the seam in front of the record `index`. An index of 0 or one behind the last record
// does nothing, which RemoveKey relies on after taking out the first or the last line.
void ParaFile::KeepEndApart(size_t index)
{
    // A line that ends in a lone CR, followed by an empty line that ends in LF (a line
    // removed between them, or one that held only a byte-order mark), would be written
    // as one CR LF and read back as one line: the first takes the CR LF itself.
    if (index > 0 && index < lines_.size() && LastEnd(lines_[index - 1]) == LineEnd::Cr && lines_[index].emptyRun &&
        text_[lines_[index].at] == static_cast<char>(LineEnd::Lf))
        SetLastEnd(lines_[index - 1], LineEnd::CrLf);
}

void ParaFile::BuildIndex()
{
    // A slot holds a line number plus one, so 0 means free. The size must be a power of two, since
    // the hash is cut to it with a mask; 16 and later doublings keep to that.
    keySlots_.assign(16, 0);
    keyCount_ = 0;
    // Going from the first line to the last lets the first of several lines with the same key win.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i].emptyRun) IndexLine(i);
    indexValid_ = true;
}

void ParaFile::IndexLine(size_t index)
{
    const auto keyOfSlot = [this](std::uint32_t slot) { return KeyOf(TextOf(lines_[slot - 1])); };
    // At most half the slots are used: with 16 slots the eighth key still fits, and the ninth
    // doubles the table to 32. So there is a free slot at all times, without which the probing
    // loops here and in LookUp might not end.
    if ((keyCount_ + 1) * 2 > keySlots_.size()) {
        // Twice the room, each key where its hash now puts it.
        std::vector<std::uint32_t> old(std::max<size_t>(16, keySlots_.size() * 2), 0);
        old.swap(keySlots_);
        const size_t mask = keySlots_.size() - 1;
        for (const std::uint32_t slot : old) {
            if (slot == 0) continue;
            size_t s = std::hash<std::string_view>{}(keyOfSlot(slot)) & mask;
            while (keySlots_[s] != 0) s = (s + 1) & mask;
            keySlots_[s] = slot;
        }
    }
    const std::string_view key = KeyOf(TextOf(lines_[index]));
    const size_t mask = keySlots_.size() - 1;
    // Starts at the slot the hash names and steps on, wrapping round at the end, until a free slot
    // or the same key turns up.
    for (size_t s = std::hash<std::string_view>{}(key) & mask;; s = (s + 1) & mask) {
        if (keySlots_[s] == 0) {
            keySlots_[s] = static_cast<std::uint32_t>(index + 1);
            ++keyCount_;
            return;
        }
        // An earlier line has this key already and keeps the slot.
        if (keyOfSlot(keySlots_[s]) == key) return;
    }
}

int ParaFile::LookUp(std::string_view key) const
{
    // Without slots the mask below would be useless and the first access out of range.
    if (keySlots_.empty()) return -1;
    const size_t mask = keySlots_.size() - 1;
    for (size_t s = std::hash<std::string_view>{}(key) & mask; keySlots_[s] != 0; s = (s + 1) & mask) {
        const std::uint32_t slot = keySlots_[s];
        // Different keys can share a chain of slots, so the text itself is compared. A free slot
        // ends the chain: the key is not there.
        if (KeyOf(TextOf(lines_[slot - 1])) == key) return static_cast<int>(slot - 1);
    }
    return -1;
}

// Gives the line number of a key, or -1. In KeyFile mode the whole file counts; in the other modes
// only the lines before sectionEnd_ do.
int ParaFile::FindKey(std::string_view key)
{
    if (mode_ == KeyFile) sectionEnd_ = static_cast<int>(lines_.size());
    if (!indexValid_) BuildIndex();
    // The first line of a key in the whole file is also its first line in any leading part.
    const int index = LookUp(key);
    if (index < 0 || index >= sectionEnd_) return -1;
    return index;
}

// Leaves `value` alone when the key is not found. The value is all that follows the first "=": the
// line "a=b=c" gives "b=c" for the key "a".
bool ParaFile::GetValue(std::string_view key, std::string& value)
{
    const int index = FindKey(key);
    if (index < 0) return false;
    const std::string_view line = TextOf(lines_[static_cast<size_t>(index)]);
    const size_t equals = line.find('=');
    value = equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
    return true;
}

// In KeyFile mode the first line with the key is replaced where it stands, or a new one is
// appended. The other writing mode appends without looking, so a key can occur again in another
// section.
void ParaFile::SetValue(std::string_view key, std::string_view value)
{
    if (mode_ == SectionReader) return;
    CORVA_ASSERT_MSG(opened_, "setting a key of a parameter file that is not open");
    const bool validKey = IsValidKey(key);
    CORVA_ASSERT_MSG(validKey, "a parameter key must be UTF-8 without '=', line breaks or a leading byte-order mark");
    // Turns the call away without any change if execution goes on past the assertions.
    if (!opened_ || !validKey) return;

    // Put together in a string of its own, so key and value may be views into this file's text:
    // both are copied before Store can move the buffer.
    std::string line;
    line.reserve(key.size() + value.size() + 1);
    line.append(key);
    line += '=';
    AppendStoredValue(line, value);
    const int index = mode_ == KeyFile ? FindKey(key) : -1;
    // The key stays: so does its place in the index.
    if (index >= 0)
        Rewrite(lines_[static_cast<size_t>(index)], line);
    else
        AppendLine(line);
    modified_ = true;
}

// Takes out the first line with the key; if the key occurs again, the next such line is the one
// found from then on. A key that is not there changes nothing.
void ParaFile::RemoveKey(std::string_view key)
{
    if (mode_ != KeyFile) return;
    const int index = FindKey(key);
    if (index < 0) return;
    const size_t at = static_cast<size_t>(index);
    // Has to come before the erase, while the record still knows its size.
    unused_ += lines_[at].size;
    lines_.erase(lines_.begin() + index);
    KeepEndApart(at);
    // The runs of empty lines on either side of the removed line are one run now, as a
    // reload would read them.
    if (at > 0 && at < lines_.size() && lines_[at - 1].emptyRun && lines_[at].emptyRun &&
        size_t(lines_[at - 1].size) + lines_[at].size <= MaxRecordSize) {
        // Joined in a copy, since Rewrite stores into the buffer these views point to. An empty
        // line on each side of the removed key becomes one run of two.
        std::string endings(TextOf(lines_[at - 1]));
        endings += TextOf(lines_[at]);
        unused_ += lines_[at].size;
        Rewrite(lines_[at - 1], endings);
        lines_.erase(lines_.begin() + index);
    }
    // All lines behind the removed one have moved up, so the numbers in the slots are wrong; the
    // next lookup builds them anew.
    DropIndex();
}

// ---- The global files -----------------------------------------------------------------

namespace {

// Ties a file object to its name in the parameter folder. Opening, saving and the check of the
// main tables go through the table below, but CloseParameterFiles has its own list in another
// order: a new file has to be entered in both.
struct GlobalFile {
    ParaFile* file;
    const char* name;
    bool main; // its absence means a first start
};

// In the order in which they are opened.
const GlobalFile globalFiles[] = {
    {&ParameterTableFile, "ParameterTable.txt", true},
    {&VariableTableFile, "VariableTable.txt", true},
    {&ToolTableFile, "ToolTable.txt", true},
    {&MappingTableFile, "MappingTable.txt", true},
    {&GuiSettingsFile, "GuiSettings.txt", true},
    {&UsersFile, "Users.txt", true},
    {&StorageFile, "storage.txt", false},
    {&SpindleMappingFile, "SpindleMapping.txt", false},
    {&LogicArrayFile, "LogicArray.txt", false},
    {&DealerFile, "dealer.txt", false},
    {&ModbusTableFile, "ModbusTable.txt", false},
    {&HotkeysFile, "Hotkeys.txt", false},
};

} // namespace

// Opens all global files and returns false when a main one had to be created.
bool OpenParameterFiles()
{
    // A save cut short by a kill leaves its hidden temporary file; nothing else will.
    std::vector<std::string> names;
    for (const GlobalFile& g : globalFiles) names.emplace_back(g.name);
    for (const std::string& name : RemoveLeftoverTemporaries(GetParameterDir(), names))
        LogMessage(LogUserMessage, "#PARAMETERS leftover %s of an interrupted save removed", name.c_str());
    bool allMainExisted = true;
    for (const GlobalFile& g : globalFiles) {
        // Opened before the result is judged, so a main file that is not there does not keep the
        // rest from being opened.
        const bool existed = g.file->Open(g.name);
        if (g.main && !existed) allMainExisted = false;
    }
    return allMainExisted;
}

// Looks at the disk only and opens nothing. It has to run before OpenParameterFiles, which creates
// what is not there and would hide it.
MainTables FindMainTables()
{
    MainTables found;
    for (const GlobalFile& g : globalFiles) {
        if (!g.main) continue;
        struct stat s {};
        if (::stat(ParameterFilePath(g.name).c_str(), &s) != 0) {
            found.missing.emplace_back(g.name);
            continue;
        }
        // An empty file proves no earlier start, since Create leaves just such a file behind.
        if (s.st_size > 0) found.earlierStart = true;
    }
    return found;
}

// Goes on after a failed save, so one bad file does not hold up the others. `failed` may be null;
// the reason is then found only in the log and in the file's write error.
void WriteModifiedParameterFiles(FailedWriteCollector* failed)
{
    for (const GlobalFile& g : globalFiles)
        if (g.file->IsModified() && !g.file->Write() && failed) failed->Add(*g.file);
}

// Close saves a file that is still modified; if that fails, the file stays open with its lines.
void CloseParameterFiles()
{
    for (ParaFile* file : {&ParameterTableFile, &VariableTableFile, &ToolTableFile,
                           &MappingTableFile, &GuiSettingsFile, &HotkeysFile, &StorageFile,
                           &SpindleMappingFile, &LogicArrayFile, &UsersFile, &DealerFile,
                           &ModbusTableFile})
        file->Close();
}

// ---- Keys and text values -------------------------------------------------------------

std::string MakeIndexedKey(std::string_view name, int index)
{
    // "Speed" with 7 gives "Speed_07", with 12 "Speed_12" and with 123 "Speed_123". The padding is
    // part of the file format: without it the keys of existing files would not be found.
    std::string key(name);
    key += '_';
    if (index >= 0 && index < 10) key += '0';
    key += std::to_string(index);
    return key;
}

// "Pin" with 3 gives "outPin_03" for an output and "inPin_03" for an input, so both can stand in
// the same file.
std::string MakeIoKey(bool output, std::string_view name, int index)
{
    return (output ? "out" : "in") + MakeIndexedKey(name, index);
}

// 5 gives "#05" and 100 gives "#100".
std::string MakeVarKey(int number)
{
    std::string key = "#";
    if (number >= 0 && number < 10) key += '0';
    key += std::to_string(number);
    return key;
}

// Not padded, unlike the other keys: motor 2 gives "Axis#2".
std::string MakeAxisIdKey(int motor)
{
    return "Axis#" + std::to_string(motor);
}

// Writes each line break as a backslash and an "n". Which kind it was is lost: "a", CR LF, "b"
// comes back from UnescapeNewlines with a plain LF.
std::string EscapeNewlines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and LF are each one line break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeNewlines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end, or before another character, stays as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- Typed access ---------------------------------------------------------------------

namespace {

// The result says whether the key exists, not whether its value is a number: "abc" gives 0 and
// true. Without the key `value` keeps what the caller put there, so a default set beforehand
// survives.
bool ReadInt(ParaFile& file, std::string_view key, int& value)
{
    std::string text;
    if (!file.GetValue(key, text)) return false;
    value = ReadLeadingInt(text);
    return true;
}

// Any number other than 0 is true. A word such as "true" has no digits, reads as 0 and so gives
// false.
bool ReadBool(ParaFile& file, std::string_view key, bool& value)
{
    int number = 0;
    if (!ReadInt(file, key, number)) return false;
    value = number != 0;
    return true;
}

bool ReadDouble(ParaFile& file, std::string_view key, double& value)
{
    std::string text;
    if (!file.GetValue(key, text)) return false;
    // A text that is no number as a whole gives 0.0, also "12abc", which ReadInt would read as 12.
    value = StringToDouble(text);
    return true;
}

bool ReadText(ParaFile& file, std::string_view key, std::string& value)
{
    std::string text;
    if (!file.GetValue(key, text)) return false;
    value = UnescapeNewlines(text);
    return true;
}

// Stores one line for each element: three values named "Pos" go to "Pos_00", "Pos_01" and
// "Pos_02".
template <size_t N>
void WriteFloats(ParaFile& file, std::string_view name, const std::array<float, N>& values)
{
    for (size_t i = 0; i < N; ++i)
        file.SetValue(MakeIndexedKey(name, static_cast<int>(i)), DoubleToFullString(values[i]));
}

// Stops at the first key that is not there. The elements before it are overwritten by then, so
// after false the array may be partly new.
template <size_t N>
bool ReadFloats(ParaFile& file, std::string_view name, std::array<float, N>& values)
{
    for (size_t i = 0; i < N; ++i) {
        double value = 0.0;
        if (!ReadDouble(file, MakeIndexedKey(name, static_cast<int>(i)), value)) return false;
        values[i] = static_cast<float>(value);
    }
    return true;
}

} // namespace

void SetParaInt(ParaFile& file, std::string_view name, int value)
{
    file.SetValue(name, std::to_string(value));
}

bool GetParaInt(ParaFile& file, std::string_view name, int& value)
{
    return ReadInt(file, name, value);
}

void SetParaBool(ParaFile& file, std::string_view name, bool value)
{
    file.SetValue(name, value ? "1" : "0");
}

bool GetParaBool(ParaFile& file, std::string_view name, bool& value)
{
    return ReadBool(file, name, value);
}

void SetParaDouble(ParaFile& file, std::string_view name, double value)
{
    file.SetValue(name, DoubleToFullString(value));
}

bool GetParaDouble(ParaFile& file, std::string_view name, double& value)
{
    return ReadDouble(file, name, value);
}

// SetValue would escape line breaks too; it finds none left here, so the value is escaped once.
// GetParaText turns them back.
void SetParaText(ParaFile& file, std::string_view name, std::string_view value)
{
    file.SetValue(name, EscapeNewlines(value));
}

bool GetParaText(ParaFile& file, std::string_view name, std::string& value)
{
    return ReadText(file, name, value);
}

void SetParaString(ParaFile& file, std::string_view name, std::string_view value)
{
    file.SetValue(name, value);
}

// Gives the value as it stands in the line: an escaped line break stays a backslash and an "n",
// where GetParaText would return a real one.
bool GetParaString(ParaFile& file, std::string_view name, std::string& value)
{
    return file.GetValue(name, value);
}

// The functions ending in "At" differ from the plain ones only in the key, which MakeIndexedKey
// builds from name and index.
void SetParaIntAt(ParaFile& file, std::string_view name, int index, int value)
{
    SetParaInt(file, MakeIndexedKey(name, index), value);
}

bool GetParaIntAt(ParaFile& file, std::string_view name, int index, int& value)
{
    return ReadInt(file, MakeIndexedKey(name, index), value);
}

bool GetParaBoolAt(ParaFile& file, std::string_view name, int index, bool& value)
{
    return ReadBool(file, MakeIndexedKey(name, index), value);
}

void SetParaDoubleAt(ParaFile& file, std::string_view name, int index, double value)
{
    SetParaDouble(file, MakeIndexedKey(name, index), value);
}

bool GetParaDoubleAt(ParaFile& file, std::string_view name, int index, double& value)
{
    return ReadDouble(file, MakeIndexedKey(name, index), value);
}

void SetParaStringAt(ParaFile& file, std::string_view name, int index, std::string_view value)
{
    file.SetValue(MakeIndexedKey(name, index), value);
}

bool GetParaStringAt(ParaFile& file, std::string_view name, int index, std::string& value)
{
    return file.GetValue(MakeIndexedKey(name, index), value);
}

// The functions with "Io" in their names take their key from MakeIoKey; `output` chooses between
// the two sets of keys.
void SetParaIoInt(ParaFile& file, bool output, std::string_view name, int index, int value)
{
    SetParaInt(file, MakeIoKey(output, name, index), value);
}

bool GetParaIoInt(ParaFile& file, bool output, std::string_view name, int index, int& value)
{
    return ReadInt(file, MakeIoKey(output, name, index), value);
}

bool GetParaIoBool(ParaFile& file, bool output, std::string_view name, int index, bool& value)
{
    return ReadBool(file, MakeIoKey(output, name, index), value);
}

void SetParaIoDouble(ParaFile& file, bool output, std::string_view name, int index, double value)
{
    SetParaDouble(file, MakeIoKey(output, name, index), value);
}

bool GetParaIoDouble(ParaFile& file, bool output, std::string_view name, int index,
                     double& value)
{
    return ReadDouble(file, MakeIoKey(output, name, index), value);
}

void SetParaIoString(ParaFile& file, bool output, std::string_view name, int index,
                     std::string_view value)
{
    file.SetValue(MakeIoKey(output, name, index), value);
}

// Undoes the escaping of line breaks that SetParaIoString gets from SetValue, so texts of several
// lines come back with theirs.
bool GetParaIoText(ParaFile& file, bool output, std::string_view name, int index,
                   std::string& value)
{
    return ReadText(file, MakeIoKey(output, name, index), value);
}

void SetParaFloat3(ParaFile& file, std::string_view name, const std::array<float, 3>& values)
{
    WriteFloats(file, name, values);
}

// Needs all three keys; after false the first elements may already be changed.
bool GetParaFloat3(ParaFile& file, std::string_view name, std::array<float, 3>& values)
{
    return ReadFloats(file, name, values);
}

void SetParaFloat4(ParaFile& file, std::string_view name, const std::array<float, 4>& values)
{
    WriteFloats(file, name, values);
}

bool GetParaFloat4(ParaFile& file, std::string_view name, std::array<float, 4>& values)
{
    return ReadFloats(file, name, values);
}

// Has an effect only on a file in KeyFile mode.
void RemoveParaKey(ParaFile& file, std::string_view name)
{
    file.RemoveKey(name);
}

void RemoveParaKeyAt(ParaFile& file, std::string_view name, int index)
{
    file.RemoveKey(MakeIndexedKey(name, index));
}

void SetParaAxisId(ParaFile& file, int motor, int axisId)
{
    // The axis is stored by name, not by number. An id outside 0 to NumAxisIds - 1 is stored as
    // the name of id 0.
    file.SetValue(MakeAxisIdKey(motor), AxisNames[axisId >= 0 && axisId < NumAxisIds ? axisId : 0]);
}

bool GetParaAxisId(ParaFile& file, int motor, int& axisId)
{
    std::string text;
    // Unlike the other getters, this one sets the result even when it returns false: 0 for a key
    // that is not there and for a name FindAxisId does not know.
    axisId = 0;
    if (!file.GetValue(MakeAxisIdKey(motor), text)) return false;
    const int id = FindAxisId(text);
    if (id < 0) return false;
    axisId = id;
    return true;
}

// Compares the start of each line, so a repeated key counts each time. A run of empty lines is
// seen as one empty text and matches only an empty prefix.
size_t CountKeysStartingWith(const ParaFile& file, std::string_view prefix)
{
    size_t count = 0;
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        if (std::string_view(file.GetLine(i)).starts_with(prefix)) ++count;
    return count;
}
