// The application-wide key filter: which keys go to the hotkey table, what happens to the
// repeats of a held key, and which keys text fields keep.
#include "app/KeyEventFilter.h"
#include "core/Logging.h"

#include "GuiPump.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <vector>

namespace {

// The hotkey table: assigned keys run a command, which is noted.
class FakeHotkeys : public KeyCommandTarget {
public:
    bool IsEnabled() const override { return enabled; }
    void Enable(bool on) override { enabled = on; }
    // Answers true only for J, Up, Escape and F5. Whether the event is a press or a release plays
    // no part in the answer, so a release of J counts as a command too.
    bool DispatchEvent(wxKeyEvent& event) override
    {
        const int key = event.GetKeyCode();
        const bool assigned = key == 'J' || key == WXK_UP || key == WXK_ESCAPE || key == WXK_F5;
        // Only assigned keys are noted: a Q that reaches the table returns false and leaves no
        // entry in the list.
        if (assigned) ran.push_back({event.GetEventType(), key});
        return assigned;
    }

    bool enabled = true;
    struct Run {
        wxEventType type;
        int key;
    };
    std::vector<Run> ran;
};

// Sets just the event type and the key code; no modifier key is set, and the event names no window
// as its source.
wxKeyEvent Key(wxEventType type, int code)
{
    wxKeyEvent event(type);
    event.m_keyCode = code;
    return event;
}

constexpr int Skip = wxEventFilter::Event_Skip;
constexpr int Processed = wxEventFilter::Event_Processed;

// The filter's lines go to "log.txt" of a fresh folder, as in the program.
class KeyEventFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test looks for log lines
        // without an open log.
        ASSERT_TRUE(logFile.IsOpen());
    }

    // Must stay declared before the log file, which is built from its path. Members are destroyed
    // in reverse order, so the log goes first and the folder after it.
    TempDir folder;
    ScopedLogFile logFile{folder.Path(), 7, 0x10};
};

} // namespace

TEST_F(KeyEventFilterTest, AHeldKeyRunsOnceDownAndOnceUp)
{
    FakeHotkeys hotkeys;
    KeyEventFilter filter;
    filter.SetTarget(&hotkeys);
    struct Step {
        const char* name;
        wxEventType type;
        int key;
        int result;
    };
    // The order of the rows matters: one filter sees them all, and the result of a row can depend
    // on the one before. J runs again in the seventh row because its key-up and the Q came in
    // between.
    const Step steps[] = {
        {"first key-down runs", wxEVT_CHAR_HOOK, 'J', Processed},
        {"repeat swallowed", wxEVT_CHAR_HOOK, 'J', Processed},
        {"second repeat swallowed", wxEVT_CHAR_HOOK, 'J', Processed},
        {"key-up runs", wxEVT_KEY_UP, 'J', Processed},
        {"unassigned key passes", wxEVT_CHAR_HOOK, 'Q', Skip},
        {"its repeat is swallowed too", wxEVT_CHAR_HOOK, 'Q', Processed},
        {"pressed again runs again", wxEVT_CHAR_HOOK, 'J', Processed},
        {"plain key-down events are not hotkeys", wxEVT_KEY_DOWN, 'J', Skip},
        {"nor are characters", wxEVT_CHAR, 'J', Skip},
    };
    for (const Step& s : steps) {
        wxKeyEvent event = Key(s.type, s.key);
        EXPECT_EQ(filter.Filter(event), s.result) << s.name;
    }
    // The three are J down, J up and J down again. The two repeats of J, and the key-down and
    // character events at the end, never reached the table, or they would be noted here as well.
    ASSERT_EQ(hotkeys.ran.size(), 3u);
    EXPECT_EQ(hotkeys.ran[1].type, wxEVT_KEY_UP);
    const std::string log = folder.Read("log.txt");
    EXPECT_NE(log.find("ERRORDEBUG: Filterevent same type"), std::string::npos) << log;
    EXPECT_NE(log.find("ERRORDEBUG: Filterevent type changed"), std::string::npos) << log;

    // Other events are no business of the filter.
    wxCommandEvent button(wxEVT_BUTTON);
    EXPECT_EQ(filter.Filter(button), Skip);
}

TEST_F(KeyEventFilterTest, WithoutEnabledHotkeysEveryKeyGoesItsWay)
{
    KeyEventFilter filter;
    wxKeyEvent down = Key(wxEVT_CHAR_HOOK, 'J');
    EXPECT_EQ(filter.Filter(down), Skip);
    FakeHotkeys hotkeys;
    hotkeys.enabled = false;
    filter.SetTarget(&hotkeys);
    // The same event goes in twice: with the hotkeys off the second is passed on as well, where an
    // enabled filter would swallow it as a repeat.
    EXPECT_EQ(filter.Filter(down), Skip);
    EXPECT_EQ(filter.Filter(down), Skip);
    EXPECT_TRUE(hotkeys.ran.empty());
}

// Text fields of every kind, spin controls among them, keep their typing keys; Escape and
// the function keys reach the hotkeys from them too.
TEST_F(KeyEventFilterTest, TextFieldsAndSpinControlsKeepTheirTypingKeys)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "keys");
    const struct {
        const char* kind;
        wxWindow* control;
    } fields[] = {
        {"text field", new wxTextCtrl(frame, wxID_ANY)},
        {"spin control", new wxSpinCtrl(frame, wxID_ANY)},
        {"spin button", new wxSpinButton(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxSP_VERTICAL | wxSP_ARROW_KEYS)},
    };
    frame->Show();
    for (const auto& f : fields) {
        SCOPED_TRACE(f.kind);
        f.control->SetFocus();
        // The focus can arrive some events after the request, and the expectations below depend on
        // which control has it.
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == f.control; }));
        // A fresh table and filter for each control, so no key of the previous round counts as
        // held and the count below starts from zero.
        FakeHotkeys hotkeys;
        KeyEventFilter filter;
        filter.SetTarget(&hotkeys);
        // J and Up are both assigned in the table, so a Skip for them comes from the focused
        // control and not from a missing hotkey.
        wxKeyEvent letter = Key(wxEVT_CHAR_HOOK, 'J');
        wxKeyEvent arrow = Key(wxEVT_CHAR_HOOK, WXK_UP);
        wxKeyEvent escape = Key(wxEVT_CHAR_HOOK, WXK_ESCAPE);
        wxKeyEvent f5 = Key(wxEVT_CHAR_HOOK, WXK_F5);
        EXPECT_EQ(filter.Filter(letter), Skip);
        EXPECT_EQ(filter.Filter(arrow), Skip);
        EXPECT_EQ(filter.Filter(escape), Processed);
        EXPECT_EQ(filter.Filter(f5), Processed);
        EXPECT_EQ(hotkeys.ran.size(), 2u);
    }
    // Destroying a top-level window is deferred in wxWidgets; the pumping after it lets the
    // deletion happen within this test.
    frame->Destroy();
    PumpPending();
}

TEST_F(KeyEventFilterTest, TextInputKeysAreAllButEscapeAndTheFunctionKeys)
{
    EXPECT_FALSE(IsTextInputKey(Key(wxEVT_CHAR_HOOK, WXK_ESCAPE)));
    // F1 and F24 are the two ends of the function key range.
    EXPECT_FALSE(IsTextInputKey(Key(wxEVT_CHAR_HOOK, WXK_F1)));
    EXPECT_FALSE(IsTextInputKey(Key(wxEVT_CHAR_HOOK, WXK_F24)));
    EXPECT_TRUE(IsTextInputKey(Key(wxEVT_CHAR_HOOK, 'a')));
    EXPECT_TRUE(IsTextInputKey(Key(wxEVT_CHAR_HOOK, WXK_RETURN)));
    EXPECT_TRUE(IsTextInputKey(Key(wxEVT_CHAR_HOOK, WXK_NUMPAD5)));
}
