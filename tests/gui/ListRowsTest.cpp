// The small list operations of the main window on real lists: the rows in view and a
// check that is set only when it changes.
#include "app/ListRows.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/frame.h>

TEST(ListRows, TenRowsInAViewOfTwentyFiveAreAllInView)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "rows");
    auto* list = new wxCheckListBox(frame, wxID_ANY);
    for (int i = 0; i < 10; ++i) list->Append(wxString::Format("row %d", i));
    frame->SetClientSize(300, list->GetCharHeight() * 25 + 8);
    list->SetSize(frame->GetClientSize());
    frame->Show();
    PumpPending();
    int first = -1, last = -1;
    GetVisibleLines(list, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 9);

    // A tick follows the value; the same value again leaves the row as it is.
    SetCheckIfChanged(list, 3, true);
    EXPECT_TRUE(list->IsChecked(3));
    SetCheckIfChanged(list, 3, true);
    SetCheckIfChanged(list, 4, false);
    EXPECT_TRUE(list->IsChecked(3));
    EXPECT_FALSE(list->IsChecked(4));
    SetCheckIfChanged(list, 3, false);
    EXPECT_FALSE(list->IsChecked(3));
    frame->Destroy();
    PumpPending();
}
