#include "core/Logging.h"

#include "core/LogTimeFormat.h"

#include "TempDir.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <printf.h>

#include <regex>
#include <sstream>

namespace {

// Restores the filter and the clock that a test changed.
class LoggingTest : public WxBaseTest {
protected:
    void TearDown() override
    {
        LogLevel = 7;
        LogCategoryMask = 0x10;
        SetLogClock(nullptr);
    }
};

// 999 ms after local midnight of some day in 2024.
int64_t MidnightPlus999Ms() { return int64_t{19800} * 86400 * 1000 + 999; }

std::atomic<int> clockReads{0};
int64_t CountingClock()
{
    ++clockReads;
    return 0;
}

// printf conversion %W: formatting it bumps the counter its argument points at, so a
// test sees whether a format was ever run over the arguments.
int FormatCounted(FILE* stream, const printf_info*, const void* const* args)
{
    int* counter = *static_cast<int* const*>(args[0]);
    ++*counter;
    return std::fputs("W", stream) < 0 ? -1 : 1;
}

int CountedArgInfo(const printf_info*, size_t n, int* types, int*)
{
    if (n > 0) types[0] = PA_POINTER;
    return 1;
}

// Sends the toolkit's log into a string while it lives, formatted as in the log file.
class CapturedLog {
public:
    CapturedLog() : target_(new wxLogStream(&text_))
    {
        delete target_->SetFormatter(new LogTimeFormat);
        previous_ = wxLog::SetActiveTarget(target_);
    }
    ~CapturedLog()
    {
        wxLog::SetActiveTarget(previous_);
        delete target_;
    }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    wxLog* target_;
    wxLog* previous_ = nullptr;
};

} // namespace

TEST_F(LoggingTest, FilterDecidesByLevelCategoryAndAlwaysBit)
{
    struct Case {
        int32_t level;
        int32_t mask;
        int32_t word;
        bool passes;
    };
    const Case cases[] = {
        {7, 0x10, 0x13, true},     // user action at the initial settings
        {7, 0x10, 0x83, false},    // in/output not enabled
        {7, 0x90, 0x83, true},     // ... until it is
        {0, 0x00, 0x8001, true},   // bit 15 passes an empty filter
        {5, 0x10, 0x16, false},    // level 6 needs threshold 6
        {6, 0x10, 0x16, true},
        {7, 0x10, 0x16, true},
        {15, 0x3ff0, 0x07, false}, // no category never passes
        {0, 0x10, 0x10, true},     // level 0 passes even at "none"
        {0, 0x10, 0x11, false},
        {7, 0x2000, 0x2403, true}, // one common category is enough
        {15, 0x3ff0, 0x4001, false},
    };
    for (const auto& c : cases) {
        SetLogPriority(c.level);
        SetLogCategoryMask(c.mask);
        EXPECT_EQ(IsLogEnabled(c.word), c.passes)
            << std::hex << "word 0x" << c.word << " level " << c.level << " mask 0x" << c.mask;
    }
}

TEST_F(LoggingTest, SettersKeepOnlyTheirOwnBits)
{
    SetLogCategoryMask(0x2013);
    EXPECT_EQ(LogCategoryMask.load(), 0x2010);
    SetLogPriority(0x27);
    EXPECT_EQ(LogLevel.load(), 7);
}

TEST_F(LoggingTest, TimeOfDayDropsWholeDays)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"},           {59, "00:00:59"},         {3661, "01:01:01"},
        {86399, "23:59:59"},       {86400, "00:00:00"},      {int64_t{19800} * 86400 + 45296, "12:34:56"},
        {-1, "23:59:59"},          {INT64_MAX, "15:30:07"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatLogTime(seconds), text) << seconds;
}

TEST_F(LoggingTest, LogFileGetsStampedAdmittedLinesBetweenStartAndEnd)
{
    TempDir data;
    data.Write("log.txt", "earlier run\n");
    wxLog* const before = wxLog::GetActiveTarget();
    SetLogClock(&MidnightPlus999Ms);

    ASSERT_TRUE(OpenLogFile(data.Path()));
    LogMessage(0x13, "value %d of %s", 42, "ten");
    LogMessage(0x83, "refused %d", 1);
    LogMessage(0x8001, "%s", "100% outside text %s %n");
    const std::string longText(1000, 'x');
    LogMessage(0x10, "%s|", longText.c_str());
    LogMessage(0x10, "not UTF-8: %s", "caf\xe9"); // kept, not dropped
    // Already in the file before it is closed, as after a crash.
    EXPECT_NE(data.Read("log.txt").find("00:00:00.999 value 42 of ten\n"), std::string::npos);
    CloseLogFile();

    const std::string expected = "earlier run\n"
                                 "start of log\n"
                                 "00:00:00.999 value 42 of ten\n"
                                 "00:00:00.999 100% outside text %s %n\n"
                                 "00:00:00.999 " + longText + "|\n"
                                 "00:00:00.999 not UTF-8: caf\xc3\xa9\n"
                                 "end of log\n";
    EXPECT_EQ(data.Read("log.txt"), expected);
    EXPECT_EQ(wxLog::GetActiveTarget(), before);
}

TEST_F(LoggingTest, ALoggedValueNeverBeginsALineOfItsOwn)
{
    // A file name with line breaks, a program's PRINT text: each call stays one line, its
    // control characters written as escapes; a tab stays.
    TempDir data;
    SetLogClock(&MidnightPlus999Ms);
    ASSERT_TRUE(OpenLogFile(data.Path()));
    LogMessage(0x10, "FileWatch: spooling %s", "/spool/a.nc\n07:00:00.000 Login user 2\r\n");
    LogMessage(0x10, "Print: %s", "\x1b[2Jcleared\tand\vmore\xc2\x85next\xe2\x80\xa8sep");
    wxLogMessage("%s", "toolkit\nline");
    CloseLogFile();

    const std::string expected = "start of log\n"
                                 "00:00:00.999 FileWatch: spooling /spool/a.nc\\n07:00:00.000 Login user 2\\r\\n\n"
                                 "00:00:00.999 Print: \\x1b[2Jcleared\tand\\x0bmore\\x85next\\u2028sep\n"
                                 "toolkit\\nline\n"
                                 "end of log\n";
    EXPECT_EQ(data.Read("log.txt"), expected);
}

TEST_F(LoggingTest, WallClockStampHasMillisecondForm)
{
    CapturedLog log;
    LogMessage(0x11, "UserAction: %s", "LogfileOptions");
    EXPECT_TRUE(std::regex_match(log.Text(), std::regex(R"([0-2]\d:[0-5]\d:[0-5]\d\.\d{3} UserAction: LogfileOptions\n)")))
        << log.Text();
}

TEST_F(LoggingTest, RefusedLineReadsNoClockAndFormatsNothing)
{
    ASSERT_EQ(register_printf_specifier('W', &FormatCounted, &CountedArgInfo), 0);
    CapturedLog log;
    SetLogClock(&CountingClock);
    clockReads = 0;
    int formatted = 0;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    LogMessage(0x83, "refused %W", &formatted);
    LogMessage(0x07, "refused %W", &formatted);
    EXPECT_EQ(clockReads.load(), 0);
    EXPECT_EQ(formatted, 0);
    EXPECT_EQ(log.Text(), "");

    LogMessage(0x13, "admitted %W", &formatted);
#pragma GCC diagnostic pop
    EXPECT_EQ(clockReads.load(), 1);
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(log.Text(), "00:00:00.000 admitted W\n");
}

TEST_F(LoggingTest, AnUnopenableFileSendsTheLogToStandardErrorUntilClosed)
{
    TempDir data;
    wxLog* const before = wxLog::GetActiveTarget();
    // No box per line: the lines go to standard error.
    EXPECT_FALSE(OpenLogFile(data.Path() / "missing"));
    EXPECT_NE(dynamic_cast<wxLogStderr*>(wxLog::GetActiveTarget()), nullptr);
    CloseLogFile();
    EXPECT_EQ(wxLog::GetActiveTarget(), before);
    CloseLogFile(); // nothing open: no effect
    EXPECT_EQ(wxLog::GetActiveTarget(), before);
}
