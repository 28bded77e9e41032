#include "core/Logging.h"

#include "core/Assert.h"
#include "core/LogTimeFormat.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

std::atomic<int32_t> LogLevel{7};
std::atomic<int32_t> LogCategoryMask{0x10};

namespace {

int64_t LocalWallClockMs()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return utcMs + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

std::atomic<LogClock> currentClock{&LocalWallClockMs};

// Floor division keeps a time before the epoch on the right day and millisecond.
int64_t FloorMod(int64_t value, int64_t divisor)
{
    const int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

std::string FormatV(const char* format, va_list args)
{
    char small[256];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (needed < 0) {
        text = "(unformattable log line)";
    } else if (static_cast<size_t>(needed) < sizeof small) {
        text.assign(small, static_cast<size_t>(needed));
    } else {
        text.resize(static_cast<size_t>(needed));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

wxString ToWxLine(const std::string& text)
{
    wxString message = wxString::FromUTF8(text.data(), text.size());
    if (message.empty() && !text.empty()) message = wxString(text.data(), wxConvISO8859_1, text.size());
    return message;
}

// Hands a finished line to the toolkit's log as an ordinary message (no "Error:" or
// "Warning:" prefix). Lines are UTF-8; bytes that are not are kept one to one rather
// than dropping the line.
void PassToToolkitLog(const std::string& text)
{
    if (!wxLog::IsLevelEnabled(wxLOG_Info, wxASCII_STR(wxLOG_COMPONENT))) return;
    wxLog::OnLog(wxLOG_Info, ToWxLine(text), wxLogRecordInfo(__FILE__, __LINE__, "LogMessage", wxLOG_COMPONENT));
}

// Takes the stamp and writes the line in one step, so that the file is in time order
// whatever thread a line comes from (the toolkit would hold a worker's lines back until
// the GUI thread goes idle, after lines stamped later). Recursive: the file target takes
// it again for the toolkit's own lines, which reach it through the toolkit.
std::recursive_mutex logFileMutex;

// A logged value (a file name, a program's PRINT text) may hold line breaks and other
// control characters: written as they are, it could begin a line of its own that reads
// like one of the program's. Each is written as an escape instead ("\n", "\r", "\x1b",
// "\u2028"), so one call is one line; a tab stays.
wxString OneLine(const wxString& message)
{
    const auto isControl = [](wxUniChar c) {
        const auto v = c.GetValue();
        return (v < 0x20 && v != '\t') || (v >= 0x7f && v < 0xa0) || v == 0x2028 || v == 0x2029;
    };
    if (std::none_of(message.begin(), message.end(), isControl)) return message;
    wxString line;
    line.reserve(message.length() + 8);
    for (const wxUniChar c : message) {
        const auto v = c.GetValue();
        if (!isControl(c)) line += c;
        else if (v == '\n') line += "\\n";
        else if (v == '\r') line += "\\r";
        else if (v < 0x100) line += wxString::Format("\\x%02x", static_cast<unsigned>(v));
        else line += wxString::Format("\\u%04x", static_cast<unsigned>(v));
    }
    return line;
}

class LogFileTarget : public wxLogStream {
public:
    using wxLogStream::wxLogStream;

protected:
    void DoLogText(const wxString& message) override
    {
        std::lock_guard<std::recursive_mutex> lock(logFileMutex);
        wxLogStream::DoLogText(OneLine(message));
    }
};

// Standard error, while the file cannot be opened: one line per call as well.
class LogStderrTarget : public wxLogStderr {
public:
    using wxLogStderr::wxLogStderr;

protected:
    void DoLogText(const wxString& message) override { wxLogStderr::DoLogText(OneLine(message)); }
};

// The log file while the application runs. Opened and closed by the GUI thread; `target`
// is read by every thread under logFileMutex.
struct LogFileState {
    std::unique_ptr<std::ofstream> stream;
    wxLog* target = nullptr;
    wxLog* previous = nullptr;
};
LogFileState logFile;

} // namespace

void SetLogCategoryMask(int32_t mask) { LogCategoryMask.store(mask & ~LogLevelBits, std::memory_order_relaxed); }

void SetLogPriority(int32_t level) { LogLevel.store(level & LogLevelBits, std::memory_order_relaxed); }

std::string FormatLogTime(int64_t seconds)
{
    const int64_t ofDay = FloorMod(seconds, 86400);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(ofDay / 3600),
                  static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
    return text;
}

LogClock SetLogClock(LogClock clock) { return currentClock.exchange(clock ? clock : &LocalWallClockMs); }

void LogMessageIfEnabled(int32_t word, const char* format, ...)
{
    if (!IsLogEnabled(word)) return;

    va_list args;
    va_start(args, format);
    const std::string body = FormatV(format, args);
    va_end(args);

    const auto stamped = [&body] {
        const int64_t nowMs = currentClock.load()();
        const int64_t seconds = (nowMs - FloorMod(nowMs, 1000)) / 1000;
        char millis[8];
        std::snprintf(millis, sizeof millis, ".%03d ", static_cast<int>(FloorMod(nowMs, 1000)));
        return FormatLogTime(seconds) + millis + body;
    };
    {
        std::lock_guard<std::recursive_mutex> lock(logFileMutex);
        if (logFile.target) {
            if (wxLog::IsLevelEnabled(wxLOG_Info, wxASCII_STR(wxLOG_COMPONENT)))
                logFile.target->LogTextAtLevel(wxLOG_Info, ToWxLine(stamped()));
            return;
        }
    }
    PassToToolkitLog(stamped());
}

bool OpenLogFile(const std::filesystem::path& dataDir, std::string* why)
{
    CORVA_ASSERT_MSG(!logFile.target, "the log file is already open");
    if (logFile.target) return true;

    // Unbuffered, so every line is in the file the moment it is logged: the log must tell
    // what happened right before a crash.
    auto stream = std::make_unique<std::ofstream>();
    stream->rdbuf()->pubsetbuf(nullptr, 0);
    stream->open(dataDir / "log.txt", std::ios::out | std::ios::app | std::ios::binary);
    const bool opened = stream->is_open();
    // Taken at once: what follows may set errno again.
    if (!opened && why) *why = std::strerror(errno);
    // Without the file the lines go to standard error: the toolkit's own target would
    // show every line in a message box of its own.
    wxLog* target = opened ? static_cast<wxLog*>(new LogFileTarget(stream.get(), wxConvWhateverWorks))
                           : static_cast<wxLog*>(new LogStderrTarget(nullptr, wxConvWhateverWorks));
    delete target->SetFormatter(new LogTimeFormat);
    std::lock_guard<std::recursive_mutex> lock(logFileMutex);
    if (opened) logFile.stream = std::move(stream);
    logFile.target = target;
    logFile.previous = wxLog::SetActiveTarget(target);
    PassToToolkitLog("start of log");
    return opened;
}

void CloseLogFile()
{
    if (!logFile.target) return;
    // Lines that worker threads logged since the last idle flush come before the end line.
    wxLog::FlushActive();
    PassToToolkitLog("end of log");
    std::lock_guard<std::recursive_mutex> lock(logFileMutex);
    wxLog::SetActiveTarget(logFile.previous);
    delete logFile.target;
    if (logFile.stream) logFile.stream->close();
    logFile = LogFileState{};
}
