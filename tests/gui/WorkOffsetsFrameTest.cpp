// Configuration > Offsets... on the shipped mill (X, Y, Z): the fields show the offsets as
// the position display shows positions, each whole in its field; the rows of the axes
// the machine does not have are not shown; a Save that changed nothing keeps every stored
// value exactly, and a typed value is taken.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "core/MachineConfig.h"
#include "runctlgui/OffsetDialog.h"

#include "DialogOperator.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace FrameIds;

namespace {

class WorkOffsetsFrameTest : public MillFrameTest {
protected:
    void OpenOffsets()
    {
        wxCommandEvent menu(wxEVT_MENU, ID_MENU_OFFSETS);
        frame->GetEventHandler()->ProcessEvent(menu);
    }
};

} // namespace

TEST_F(WorkOffsetsFrameTest, FieldsShowTheDisplaysFormatForThePresentAxesAndSaveKeepsWhatWasNotTyped)
{
    TheMachineConfig.WorkOffsets[0] = Axes({5.907477006, 10.25, -90.123456789});
    TheMachineConfig.WorkOffsets[1] = Axes({1, 2, 3});
    struct Shown {
        std::string x, y, z;
        bool whole = true;
        int rowsShown = 0;
    } shown;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<OffsetDialog&>(d);
        shown.x = dialog.GetValueField(0)->GetValue().utf8_string();
        shown.y = dialog.GetValueField(1)->GetValue().utf8_string();
        shown.z = dialog.GetValueField(2)->GetValue().utf8_string();
    };
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        auto& dialog = dynamic_cast<OffsetDialog&>(d);
        for (int axis = 0; axis < NumAxes; ++axis) {
            wxTextCtrl* field = dialog.GetValueField(axis);
            if (!field->IsShown()) continue;
            ++shown.rowsShown;
            if (field->GetTextExtent(field->GetValue()).x >= field->GetClientSize().x) shown.whole = false;
        }
        SaveScreenshot(&d);
    }));
    // Y of G54 typed anew; the rest untouched.
    op.steps.push_back(DialogOperator::Type([](wxDialog& d) { return dynamic_cast<OffsetDialog&>(d).GetValueField(1); },
                                            "12.5"));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    OpenOffsets();
    ASSERT_TRUE(PumpUntil([&] { return op.steps.empty(); }, std::chrono::seconds(20)));

    EXPECT_EQ(shown.x, "5.907");
    EXPECT_EQ(shown.y, "10.250");
    EXPECT_EQ(shown.z, "-90.123");
    EXPECT_EQ(shown.rowsShown, 3) << "X, Y and Z only";
    EXPECT_TRUE(shown.whole) << "no value cut off";
    const AxisVector g54 = TheMachineConfig.WorkOffsets[0];
    EXPECT_EQ(g54[0], 5.907477006) << "kept exactly";
    EXPECT_EQ(g54[1], 12.5) << "typed";
    EXPECT_EQ(g54[2], -90.123456789) << "kept exactly";
    ExpectNear(TheMachineConfig.WorkOffsets[1], Axes({1, 2, 3}), 0.0);
}
