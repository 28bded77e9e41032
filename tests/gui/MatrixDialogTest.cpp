// The axis compensation matrix dialog of "Axis Scale": it shows the stored matrix, stores
// the identity after Reset and Save, and refuses to end with Save, naming the field, while a
// field holds a value beyond its range or no number.
#include "app/FrameIds.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "machine/ConfigTransformSet.h"
#include "runctlgui/MatrixDialog.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

using namespace FrameIds;

namespace {

class MatrixDialogTest : public Corvanto2FrameTest {
protected:
    Transformation& Node() { return GetConfigTransforms(TheMachineConfig).Compensation(); }
    void OpenAxisScale()
    {
        wxCommandEvent command(wxEVT_MENU, ID_MENU_AXIS_SCALE);
        frame->ProcessWindowEvent(command);
    }
    static DialogOperator::Finder Field(int ix)
    {
        return [ix](wxDialog& d) -> wxWindow* { return dynamic_cast<MatrixDialog&>(d).GetField(ix); };
    }
    static DialogOperator::Step Click(const char* name)
    {
        return DialogOperator::Do([name](wxDialog& d) {
            wxCommandEvent click(wxEVT_BUTTON, d.FindWindow(name)->GetId());
            click.SetEventObject(d.FindWindow(name));
            d.FindWindow(name)->GetEventHandler()->ProcessEvent(click);
        });
    }
    static DialogOperator::Step Save()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); });
    }
};

} // namespace

TEST_F(MatrixDialogTest, ShowsTheStoredMatrixAndStoresTheIdentityAfterReset)
{
    ASSERT_TRUE(Node().SetMatrixElement({1.0005, 0.002, 0, 0, 1, 0, 0, 0, 0.999}));
    std::vector<std::string> shown;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        for (int ix = 0; ix < NumMatrixEntries; ++ix)
            shown.push_back(dynamic_cast<MatrixDialog&>(d).GetField(ix)->GetValue().utf8_string());
    };
    op.steps.push_back(Click("ID_BUTTON1"));
    op.steps.push_back(Save());
    OpenAxisScale();
    EXPECT_EQ(shown, (std::vector<std::string>{"1.0005", "0.002", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "0.999"}));
    const Matrix3D stored = Node().GetMatrixElement();
    for (int ix = 0; ix < NumMatrixEntries; ++ix) EXPECT_EQ(stored.GetEntry(ix), ix % 4 == 0 ? 1.0 : 0.0) << ix;
    EXPECT_EQ(frame->GetModalDepth(), 0);

    // The file holds it: a fresh load reads the identity back.
    ParameterTableFile.Close();
    ASSERT_TRUE(ParameterTableFile.Open("ParameterTable.txt"));
    ASSERT_TRUE(Node().SetMatrixElement({1.005, 0, 0, 0, 1, 0, 0, 0, 1}));
    GetConfigTransforms(TheMachineConfig).LoadCompensation(ParameterTableFile);
    EXPECT_EQ(Node().GetMatrixElement().GetEntry(0), 1.0);
}

TEST_F(MatrixDialogTest, TypedValuesBeyondTheRangeAndFieldsThatAreNoNumberAreNamedOnSave)
{
    const auto clickSave = DialogOperator::Do([](wxDialog& d) {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(d.FindWindow(wxID_OK));
        d.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
    });
    const auto stays = DialogOperator::Step{[](wxDialog& d) { return d.IsModal(); }};
    const auto set = [](int ix, const char* text) {
        return DialogOperator::Do([ix, text](wxDialog& d) { dynamic_cast<MatrixDialog&>(d).GetField(ix)->ChangeValue(text); });
    };
    DialogOperator op;
    // 0.5 in a diagonal field is kept as typed, also when the field is left; Save names it
    // with the range, and the dialog stays.
    op.steps.push_back(DialogOperator::Type(Field(0), "0.5"));
    op.steps.push_back(DialogOperator::KeyMovesFocus(Field(0), WXK_TAB, Field(1)));
    op.steps.push_back({[](wxDialog& d) { return dynamic_cast<MatrixDialog&>(d).GetField(0)->GetValue() == "0.5"; }});
    op.steps.push_back(clickSave);
    op.steps.push_back(stays);
    op.steps.push_back(set(0, "0.99"));
    // A field that is no number: Save is refused with a message, and the dialog stays.
    op.steps.push_back(set(4, "x"));
    op.steps.push_back(clickSave);
    op.steps.push_back(stays);
    op.steps.push_back(set(4, "1.0"));
    op.steps.push_back(Save());
    op.boxAnswers = {wxID_OK, wxID_OK};
    OpenAxisScale();
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_NE(op.boxes[0].message.find("0.5 is outside the range 0.99 to 1.01."), std::string::npos)
        << op.boxes[0].message;
    EXPECT_NE(op.boxes[1].message.find("no number"), std::string::npos) << op.boxes[1].message;
    EXPECT_DOUBLE_EQ(Node().GetMatrixElement().GetEntry(0), 0.99);
    EXPECT_DOUBLE_EQ(Node().GetMatrixElement().GetEntry(4), 1.0);

    // Cancel leaves the stored matrix.
    DialogOperator cancel;
    cancel.steps.push_back(DialogOperator::Do([](wxDialog& d) { dynamic_cast<MatrixDialog&>(d).ShowMatrix(Matrix3D()); }));
    cancel.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    OpenAxisScale();
    EXPECT_DOUBLE_EQ(Node().GetMatrixElement().GetEntry(0), 0.99);
}
