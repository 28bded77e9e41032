// The main window's message block: the frame publishes its message list, and its 40 ms
// poll brings lines from other threads onto the screen, in the list and in its mirrors.
#include "app/Corvanto2Frame.h"
#include "core/MessageSink.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

template <typename T>
void FindAll(wxWindow* window, std::vector<T*>& found)
{
    if (auto* match = dynamic_cast<T*>(window)) found.push_back(match);
    for (wxWindow* child : window->GetChildren()) FindAll(child, found);
}

} // namespace

TEST(Corvanto2Frame, LineFromAnotherThreadAppearsAfterThePollRuns)
{
    auto* frame = new Corvanto2Frame(nullptr);
    frame->Show();
    std::vector<MessageList*> lists;
    std::vector<MessageMirror*> mirrors;
    FindAll(frame, lists);
    FindAll(frame, mirrors);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(mirrors.size(), 3u);
    MessageList* list = lists.front();
    EXPECT_EQ(TheMessageList.load(), list);
    for (MessageMirror* mirror : mirrors) EXPECT_EQ(mirror->GetSource(), list);
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));

    std::thread worker([] { TheMessageList.load()->AddLine("Completed at: 10:11:12 "); });
    worker.join();
    EXPECT_EQ(list->GetItemCount(), 0);

    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    EXPECT_FALSE(list->IsUpdatePending());
    EXPECT_EQ(list->GetItemText(0), "Completed at: 10:11:12 ");
    for (MessageMirror* mirror : mirrors) {
        ASSERT_EQ(mirror->GetItemCount(), 1);
        EXPECT_EQ(mirror->GetItemText(0), "Completed at: 10:11:12 ");
    }

    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    EXPECT_EQ(TheMessageList.load(), nullptr);
}
