// The operator message list and its mirrors in a real window: what the controls show after
// lines are added on the GUI thread and on worker threads.
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Runs real list controls in a shown frame and compares the rows, column width and scroll position
// they report with what was added. Lines go in directly on the GUI thread, where they show at
// once, or from a joined worker thread, where they wait until UpdateView runs on the GUI thread.
// Attached mirrors follow the list's updates. Each test gets its own frame and list from the
// fixture, and the frame owns the controls created in it.
std::string Line(int n) { return "line " + std::to_string(n); }

// The rows the control shows, top to bottom, as the control itself reports them.
std::vector<std::string> Rows(const wxListCtrl* control)
{
    std::vector<std::string> rows;
    for (long i = 0; i < control->GetItemCount(); ++i)
        rows.push_back(control->GetItemText(i).utf8_string());
    return rows;
}

std::vector<std::string> Lines(int first, int last)
{
    std::vector<std::string> lines;
    for (int n = first; n <= last; ++n) lines.push_back(Line(n));
    return lines;
}

// The last row must lie in the page that starts at the top row: with 100 rows, top 93 and 7 per
// page, 99 < 100 holds. An empty control gives last = -1 and so false.
bool LastRowVisible(const wxListCtrl* control)
{
    const long last = control->GetItemCount() - 1;
    const long top = control->GetTopItem();
    return top <= last && last < top + control->GetCountPerPage();
}

// Joining before the return keeps the captured references valid and ensures that all lines are in.
// The GUI thread handles no events during the join, so a caller can still observe the state before
// an update.
void AddFromWorker(MessageList* list, const std::vector<std::string>& lines)
{
    std::thread worker([&] {
        for (const std::string& line : lines) list->AddLine(line);
    });
    worker.join();
}

int TextWidth(const wxWindow* window, const std::string& text)
{
    return window->GetTextExtent(wxString::FromUTF8(text)).x;
}

class MessageListTest : public testing::Test {
protected:
    MessageListTest()
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "messages", wxDefaultPosition, wxSize(500, 400));
        frame_->Show();
        list = NewList();
    }

    // Destroying a frame is deferred to the event loop, so the pump runs until no top-level window
    // is left to leak into the next test.
    ~MessageListTest() override
    {
        frame_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    MessageList* NewList()
    {
        auto* l = new MessageList(frame_, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
        PumpUntil([&] { return l->IsShownOnScreen(); });
        return l;
    }

    MessageMirror* NewMirror()
    {
        return new MessageMirror(frame_, wxID_ANY, wxPoint(0, 200), wxSize(300, 150));
    }

    MessageList* list = nullptr;

private:
    wxFrame* frame_ = nullptr;
};

} // namespace

TEST_F(MessageListTest, KeepsTheLatestHundredLinesNewestAsLastRow)
{
    struct Case {
        int added, firstShown;
    };
    // From 101 lines on, the first row shown is added - 99: 250 lines leave 151 to 250. Zero lines
    // make Lines(1, 0), an empty vector.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{100, 1}, Case{101, 2}, Case{250, 151}}) {
        SCOPED_TRACE(c.added);
        MessageList* l = NewList();
        for (const std::string& line : Lines(1, c.added)) l->AddLine(line);
        PumpPending();
        EXPECT_EQ(Rows(l), Lines(c.firstShown, c.added));
        if (c.added > 0) {
            EXPECT_TRUE(LastRowVisible(l));
        }
        EXPECT_FALSE(l->IsUpdatePending());
        l->Destroy();
    }
}

TEST_F(MessageListTest, LinesFromAWorkerAppearAfterTheNextUpdateView)
{
    AddFromWorker(list, Lines(1, 250));
    EXPECT_TRUE(list->IsUpdatePending());
    EXPECT_EQ(list->GetItemCount(), 0) << "a worker thread touched the control";

    list->UpdateView();
    PumpPending();
    EXPECT_FALSE(list->IsUpdatePending());
    EXPECT_EQ(Rows(list), Lines(151, 250));
    EXPECT_TRUE(LastRowVisible(list));
}

TEST_F(MessageListTest, LeadingFormFeedClearsOnEveryThreadOtherFormFeedsAreKept)
{
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker" : "GUI thread");
        for (const std::string& line : Lines(1, 5)) list->AddLine(line);
        if (worker)
            AddFromWorker(list, {"\fnot shown"});
        else
            list->AddLine("\fnot shown");
        // On the GUI thread the clear has already happened; from a worker it stays pending until
        // UpdateView. Either way the text after the form feed adds no row, so the second pass
        // starts empty.
        EXPECT_EQ(list->IsUpdatePending(), worker);
        list->UpdateView();
        EXPECT_TRUE(Rows(list).empty());
    }
    list->AddLine("a\fb");
    list->AddLine("");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"a\fb", ""}));
}

TEST_F(MessageListTest, ColumnWidensToTheWidestLineAndNarrowsOnlyByClear)
{
    const int initial = list->GetColumnWidth(0);
    list->AddLine("short");
    EXPECT_EQ(list->GetColumnWidth(0), initial);

    const std::string wide(120, 'W');
    list->AddLine(wide);
    const int wideWidth = TextWidth(list, wide) + 10;
    // The wide line has to exceed the starting width, or the checks below could not show any
    // widening.
    ASSERT_GT(wideWidth, initial);
    EXPECT_EQ(list->GetColumnWidth(0), wideWidth);
    list->AddLine("short again");
    EXPECT_EQ(list->GetColumnWidth(0), wideWidth);

    // Clearing remembers the column as it is now; the next lines widen from there.
    list->SetColumnWidth(0, 50);
    list->Clear();
    const std::string medium(30, 'M');
    list->AddLine(medium);
    // Had Clear not reset the remembered width, the column would still be as wide as the
    // 120-character line.
    EXPECT_EQ(list->GetColumnWidth(0), std::max(50, TextWidth(list, medium) + 10));

    // A worker's line is measured on the GUI thread, at the next update.
    const std::string wider(160, 'W');
    AddFromWorker(list, {wider});
    EXPECT_NE(list->GetColumnWidth(0), TextWidth(list, wider) + 10);
    list->UpdateView();
    EXPECT_EQ(list->GetColumnWidth(0), TextWidth(list, wider) + 10);
}

TEST_F(MessageListTest, MirrorsShowTheListsLinesAfterItsNextUpdate)
{
    for (const std::string& line : Lines(1, 120)) list->AddLine(line);
    MessageMirror* late = NewMirror();
    late->Attach(list);
    EXPECT_EQ(late->GetItemCount(), 0);

    AddFromWorker(list, {std::string(150, 'W')});
    list->UpdateView();
    PumpPending();
    EXPECT_EQ(Rows(late), Rows(list));
    EXPECT_EQ(late->GetColumnWidth(0), list->GetColumnWidth(0));
    EXPECT_TRUE(LastRowVisible(late));

    list->Clear();
    EXPECT_TRUE(Rows(late).empty());

    MessageMirror* unattached = NewMirror();
    unattached->SetItemCount(3);
    EXPECT_EQ(Rows(unattached), (std::vector<std::string>{"", "", ""}));
}

TEST_F(MessageListTest, MirrorsAndListMayBeDestroyedInEitherOrder)
{
    MessageMirror* first = NewMirror();
    MessageMirror* second = NewMirror();
    MessageMirror* third = NewMirror();
    // Attaching three puts the one destroyed next between two others, which must both stay
    // connected.
    for (MessageMirror* m : {first, second, third}) m->Attach(list);

    // A destroyed mirror leaves the chain; the others go on being updated.
    second->Destroy();
    list->AddLine("after the mirror went");
    EXPECT_EQ(Rows(first), Rows(list));
    EXPECT_EQ(Rows(third), Rows(list));

    // Attaching elsewhere moves a mirror to the other list.
    MessageList* other = NewList();
    third->Attach(other);
    list->AddLine("only in the first list");
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(third->GetItemCount(), 1) << "the first list still updates a mirror it lost";
    other->AddLine("in the other list");
    // The texts are compared because the row count is 1 both before and after this update.
    EXPECT_EQ(Rows(third), (std::vector<std::string>{"in the other list"}));

    // The list going first leaves its mirrors showing nothing, and unpublished.
    TheMessageList = list;
    // From here on the fixture's list pointer dangles; the destructor uses only the frame, which
    // also takes down the remaining controls.
    list->Destroy();
    EXPECT_EQ(TheMessageList.load(), nullptr);
    EXPECT_EQ(first->GetSource(), nullptr);
    EXPECT_EQ(first->GetItemCount(), 0);
    first->Destroy();
}
