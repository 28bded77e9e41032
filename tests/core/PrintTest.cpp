/*
 * Checks that Print passes each text on unchanged to the toolkit's log and, when TheMessageList is
 * set, to that list too. The fixture swaps in a recording log for the length of a test; a test
 * that wants the list sets it itself.
 */
#include "core/MessageSink.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <string>
#include <vector>

namespace {

// Takes the place of the main window's list.
class RecordingSink : public MessageSink {
public:
    void AddLine(const std::string& text) override { lines.push_back(text); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

// Records what reaches the toolkit's log, before any formatter adds to it.
class RecordingLog : public wxLog {
public:
    struct Entry {
        wxLogLevel level;
        wxString text;
    };
    std::vector<Entry> entries;

protected:
    // Only stores the record; nothing is passed on to the base class, so the tests show no output.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        entries.push_back({level, msg});
    }
};

class PrintTest : public testing::Test {
protected:
    // Keeps the target that was active, so the destructor can put it back before log is destroyed.
    PrintTest() { previous_ = wxLog::SetActiveTarget(&log); }
    ~PrintTest() override
    {
        wxLog::SetActiveTarget(previous_);
        TheMessageList = nullptr;
    }

    RecordingLog log;
    RecordingSink sink;

private:
    wxLog* previous_ = nullptr;
};

} // namespace

TEST_F(PrintTest, TextGoesUnchangedToTheLogAndTheMessageList)
{
    TheMessageList = &sink;
    // The percent signs would be changed or misread if the text were used as a format; the empty
    // text must still give a line.
    const std::string texts[] = {"Completed at: 10:11:12 ", "100% done %s %d %n", "",
                                 "S limited to max. RPM of tool = 24000.000000"};
    for (const std::string& text : texts) Print(text);

    ASSERT_EQ(log.entries.size(), std::size(texts));
    ASSERT_EQ(sink.lines.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(log.entries[i].level, wxLOG_Info);
        EXPECT_EQ(log.entries[i].text.utf8_string(), texts[i]);
        EXPECT_EQ(sink.lines[i], texts[i]);
    }
}

TEST_F(PrintTest, WithoutAMessageListOnlyTheLogGetsTheLine)
{
    Print("Homing axis X");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, "Homing axis X");
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PrintTest, TextThatIsNotUtf8StillReachesTheLog)
{
    // Neither byte is valid UTF-8, so the text is read as Latin-1: 0xDF becomes U+00DF, in UTF-8
    // C3 9F, and 0xB0 becomes C2 B0.
    Print("Ma\xdf 5\xb0");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, wxString::FromUTF8("Ma\xc3\x9f 5\xc2\xb0"));
}
