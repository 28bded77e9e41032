// The tool management in the real window on the machine of the shipped "3-axis mill" set,
// in demo mode: "Tools..." adds a tool named and coloured by the operator, saves the table
// and draws the tool's path in the colour of the picker's button; a tool removed and the
// list cancelled comes back with the file untouched; the trajectory settings replace the
// program's feed in the simulated run and leave a tool out (its path hidden, its lines
// skipped), and "Only for this job" does not survive a restart; the manual tool change
// opens on the current tool and sorts behind "no tool"; "Move ATC to tool" runs M61 with
// the place in #0; "Tools..." asks for its right.
#include "FrameFixture.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/ParameterStartup.h"
#include "core/Folders.h"
#include "core/ParaFile.h"
#include "dialogsgui/AskDialogPresenter.h"
#include "motion/Simulation.h"
#include "motion/TickClock.h"
#include "machine/ToolTable.h"
#include "runctl/PrgExecState.h"
#include "runctl/ToolChangePlan.h"
#include "runctlgui/TextDisplay.h"
#include "tooltablegui/MaterialPicker.h"
#include "tooltablegui/ToolChangeDialog.h"
#include "tooltablegui/ToolDialog.h"
#include "tooltablegui/ToolListCtrl.h"
#include "tooltablegui/ToolListDialog.h"
#include "tooltablegui/ToolSelectCtrl.h"
#include "tooltablegui/ToolTypeList.h"
#include "tooltablegui/TrajectoryDialog.h"
#include "users/ParameterPackage.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include "ControlEvents.h"
#include "DialogOperator.h"
#include "GlCapture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/uiaction.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

const char* const MillSetFile = "3-axis mill.ini";

// Paces the simulated machine at ten times real time and notes, on the machine's thread,
// the feed along T1's cut and the farthest Y reached.
class CutWatchClock : public TickClock {
public:
    void Sleep(int milliseconds) override
    {
        if (BackEnd* machine = ActiveBackEnd.load()) {
            const AxisVector at = machine->GetCurrentPosition();
            std::lock_guard<std::mutex> lock(mutex);
            if (at[2] < -90.5 && at[0] > 40.0) cutFeed = machine->GetFeed();
            highestY = std::max(highestY, at[1]);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100 * milliseconds));
    }
    std::mutex mutex;
    double cutFeed = 0.0;
    double highestY = 0.0;
};

class ToolManagementFrameTest : public Corvanto2FrameTest {
protected:
    // As the first start after the operator chose the set.
    void ConfigureMachine() override
    {
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(GetResourceSubDir("defaults") + "/" + MillSetFile, AllParameterParts));
        ParseParameterFiles();
        EXPECT_TRUE(MakeDataFolders().empty());
    }
    void TearDown() override
    {
        if (frame) frame->GetSimulation()->SetClock(nullptr);
        SetAskPresenter(nullptr);
        TheUserManagement = nullptr;
        Corvanto2FrameTest::TearDown();
        GlobalToolTable.Clear();
    }

    void Menu(wxWindowID id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }
    void Press(wxWindowID id)
    {
        wxWindow* button = frame->FindWindow(id);
        ASSERT_NE(button, nullptr);
        PressButton(button);
    }
    // The operator message list, for a failure's report.
    std::string MessageLines()
    {
        std::string text;
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        for (long row = 0; list && row < MessageList::kMaxLines; ++row) {
            const std::string line = list->GetLineText(row).utf8_string();
            if (!line.empty()) text += line + "\n";
        }
        return text;
    }
    bool Idle() { return !ActiveBackEnd.load()->IsBusy() && !frame->GetExecState().IsRunning(); }

    // The 3D view drawn with its last build; GL context current afterwards.
    void DrawView()
    {
        GCodeGrafic* view = frame->GetView();
        ASSERT_TRUE(PumpUntil([&] { return view->IsShownOnScreen(); }));
        GCodeGrafic::EnableGraphicRendering();
        ASSERT_TRUE(PumpUntil([&] {
            view->OnIdle();
            return view->IsReady() && view->IsPathComplete() && !view->IsLogoShown();
        }));
        view->Render();
        ASSERT_TRUE(view->MakeCurrent());
    }
    // The list's row of a tool number.
    static int RowOf(const ToolRowList& list, int number)
    {
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (!list.GetRows().IsNoTool(row) && list.GetRows().GetNumber(row) == number) return row;
        return -1;
    }
    static DialogOperator::Step Ok()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); });
    }
    static DialogOperator::Step Cancel()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); });
    }
    // Selects a tool's row of the list in the shown dialog as a click does.
    static DialogOperator::Step SelectRow(std::function<ToolRowList*(wxDialog&)> list, int number)
    {
        return DialogOperator::Do([=](wxDialog& d) {
            ToolRowList* l = list(d);
            l->SetItemState(RowOf(*l, number), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        });
    }
    // Presses a button that opens another dialog, and is done once that one is up. The
    // press is posted, so that the other dialog's loop does not run inside the step.
    static DialogOperator::Step PressOpening(std::function<wxWindow*(wxDialog&)> button)
    {
        auto pressedIn = std::make_shared<wxDialog*>(nullptr);
        return {[=](wxDialog& d) {
            if (*pressedIn) return &d != *pressedIn;
            *pressedIn = &d;
            wxWindow* b = button(d);
            d.CallAfter([b] { PressButton(b); });
            return false;
        }};
    }
    static ToolListDialog& ToolList(wxDialog& d) { return dynamic_cast<ToolListDialog&>(d); }
    static ToolDialog& Editor(wxDialog& d) { return dynamic_cast<ToolDialog&>(d); }
    static MaterialPicker& Picker(wxDialog& d) { return dynamic_cast<MaterialPicker&>(d); }
    static TrajectoryDialog& Trajectory(wxDialog& d) { return dynamic_cast<TrajectoryDialog&>(d); }
};

// Hue in degrees of an RGB colour; -1 for a grey.
double Hue(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    if (max - min < 1e-9) return -1.0;
    double h = 0.0;
    if (max == r)
        h = std::fmod((g - b) / (max - min), 6.0);
    else if (max == g)
        h = (b - r) / (max - min) + 2.0;
    else
        h = (r - g) / (max - min) + 4.0;
    h *= 60.0;
    return h < 0 ? h + 360.0 : h;
}

// The colour shares (r, g, b over their sum), which light and shade leave as they are.
std::array<double, 3> Shares(double r, double g, double b)
{
    const double sum = r + g + b;
    if (sum <= 0) return {1.0 / 3, 1.0 / 3, 1.0 / 3};
    return {r / sum, g / sum, b / sum};
}

double ShareDistance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

} // namespace

// Configuration > Tools... > Add: the editor names the new tool, the picker colours it;
// "Save" writes the table; the program's path of that tool is drawn in the button's
// colour; the picker opens on that button again.
TEST_F(ToolManagementFrameTest, AddedToolIsNamedColouredSavedAndDrawnInItsColour)
{
    constexpr int Colour = 1;
    const auto valueField = [](int row) {
        return [row](wxDialog& d) -> wxWindow* { return Editor(d).GetValueField(row); };
    };
    {
        DialogOperator op;
        op.steps = {
            PressOpening([](wxDialog& d) -> wxWindow* { return ToolList(d).GetAddButton(); }),
            DialogOperator::Do([](wxDialog& d) {
                Editor(d).GetTypeList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }),
            DialogOperator::Enter(valueField(0), "6"),
            DialogOperator::Enter(valueField(2), "30"),
            {[](wxDialog& d) {
                return Editor(d).GetNameField()->GetValue() == "end mill D=6.0 L=30.0" &&
                       Editor(d).GetNumberField()->GetValue() == "6";
            }},
            DialogOperator::Click([](wxDialog& d) -> wxWindow* { return Editor(d).GetColourButton(); },
                                  [](wxDialog& d) { return dynamic_cast<MaterialPicker*>(&d) != nullptr; }),
            DialogOperator::Click(
                [](wxDialog& d) -> wxWindow* { return Picker(d).GetColourButtons().at(Colour); },
                [](wxDialog& d) {
                    int n = -1;
                    Picker(d).GetSelection(n);
                    return n == Colour;
                }),
            Ok(),
            Ok(),
            {[](wxDialog& d) { return ToolList(d).GetList()->GetItemCount() == 6; }},
            Ok(),
        };
        Menu(ID_MENU_TOOLS);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.opened, 3);
    }
    ToolRecord added;
    ASSERT_TRUE(GlobalToolTable.GetTool(added, 6, 0));
    EXPECT_EQ(added.name, "end mill D=6.0 L=30.0");
    EXPECT_EQ(added.colour, Colour);
    // The shipped five tools and the new one, every key written anew.
    std::ifstream golden(TestDataPath("gui/ToolTable-added.txt"), std::ios::binary);
    EXPECT_EQ(root_.Read("ToolTable.txt"),
              std::string(std::istreambuf_iterator<char>(golden), std::istreambuf_iterator<char>()));

    // A square cut with the new tool, drawn in its colour (feed moves only: rapid moves are
    // drawn red and dotted). The path's pixels are those that go when its list is hidden.
    const std::string program = root_
                                    .Write("square.nc", "%\nG90 G21 G17 G54\nT6 M6\nG1 Z5 F1000\nG1 X20 Y20\n"
                                                        "G1 Z-1 F300\nG1 X200\nG1 Y150\nG1 X20\nG1 Y20\nG1 Z5\nM30\n")
                                    .string();
    frame->LoadNcFile(program, "");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    GCodeGrafic* view = frame->GetView();
    DrawView();
    const wxImage with = Screenshot("with-path");
    ASSERT_TRUE(view->ShowToolPaths(6, true));
    view->ShowToolPaths(6, false);
    view->Render();
    ASSERT_TRUE(view->MakeCurrent());
    const wxImage without = Screenshot("without-path");
    view->ShowToolPaths(6, true);
    ASSERT_EQ(with.GetWidth(), without.GetWidth());
    double r = 0, g = 0, b = 0;
    int pathPixels = 0;
    for (int i = 0; i < with.GetWidth() * with.GetHeight(); ++i) {
        const unsigned char* p = with.GetData() + 3 * i;
        const unsigned char* q = without.GetData() + 3 * i;
        if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
        r += p[0];
        g += p[1];
        b += p[2];
        ++pathPixels;
    }
    ASSERT_GT(pathPixels, 200) << "the square is drawn";
    const auto drawn = Shares(r, g, b);
    // The picker's button of that number is the one whose colour the path shows.
    int nearest = -1;
    double best = 1e9;
    for (int n = 0; n < PathColourChoices(GcgMaterial::MaterialCount); ++n) {
        const wxColour c = MaterialPicker::ColourOfNumber(n);
        const double distance = ShareDistance(drawn, Shares(c.Red(), c.Green(), c.Blue()));
        if (distance < best) {
            best = distance;
            nearest = n;
        }
    }
    const wxColour button = MaterialPicker::ColourOfNumber(Colour);
    EXPECT_EQ(nearest, Colour) << "path " << r / pathPixels << " " << g / pathPixels << " " << b / pathPixels
                               << ", button " << int(button.Red()) << " " << int(button.Green()) << " "
                               << int(button.Blue());
    EXPECT_NEAR(Hue(r, g, b), Hue(button.Red(), button.Green(), button.Blue()), 15.0);

    // Opened again on T6: the picker marks the same button. Cancel everywhere changes nothing.
    const std::string saved = root_.Read("ToolTable.txt");
    {
        DialogOperator op;
        op.steps = {
            SelectRow([](wxDialog& d) -> ToolRowList* { return ToolList(d).GetList(); }, 6),
            PressOpening([](wxDialog& d) -> wxWindow* { return ToolList(d).GetEditButton(); }),
            DialogOperator::Click([](wxDialog& d) -> wxWindow* { return Editor(d).GetColourButton(); },
                                  [](wxDialog& d) { return dynamic_cast<MaterialPicker*>(&d) != nullptr; }),
            {[](wxDialog& d) {
                EXPECT_EQ(Picker(d).GetColourButtons().at(Colour)->GetLabel(), MaterialPicker::SelectedMark);
                EXPECT_EQ(Picker(d).GetCurrentColourButton()->GetBackgroundColour(),
                          MaterialPicker::ColourOfNumber(Colour));
                return true;
            }},
            Cancel(),
            Cancel(),
            Cancel(),
        };
        Menu(ID_MENU_TOOLS);
        EXPECT_TRUE(op.steps.empty());
    }
    EXPECT_EQ(root_.Read("ToolTable.txt"), saved);
}

// A tool removed and the list cancelled: the table is read back from its file, which
// stays as it was.
TEST_F(ToolManagementFrameTest, RemovedToolComesBackWhenTheListIsCancelled)
{
    ToolTableFile.ClearLines();
    ASSERT_TRUE(GlobalToolTable.Write(ToolTableFile));
    const std::string before = root_.Read("ToolTable.txt");
    {
        DialogOperator op;
        op.steps = {
            SelectRow([](wxDialog& d) -> ToolRowList* { return ToolList(d).GetList(); }, 3),
            DialogOperator::Do([](wxDialog& d) { PressButton(ToolList(d).GetRemoveButton()); }),
            {[](wxDialog& d) { return ToolList(d).GetList()->GetItemCount() == 4 && ToolList(d).IsModified(); }},
            Cancel(),
        };
        Menu(ID_MENU_TOOLS);
        EXPECT_TRUE(op.steps.empty());
    }
    ToolRecord three;
    EXPECT_TRUE(GlobalToolTable.GetTool(three, 3, 0));
    EXPECT_EQ(three.name, "Ball nose 6 mm");
    EXPECT_EQ(GlobalToolTable.GetCount(), 5);
    EXPECT_EQ(root_.Read("ToolTable.txt"), before);
}

// The trajectory settings: F replaced by 500 for this job makes the simulated run cut at
// 500 mm/min; T2 left out has its path hidden and its lines skipped; after a restart the
// replacement is off and its value kept.
TEST_F(ToolManagementFrameTest, TrajectorySettingsReplaceTheFeedAndLeaveAToolOut)
{
    const std::string program = root_
                                    .Write("two-tools.nc",
                                           "%\nG90 G21 G17 G54\nT1 M6\nG1 Z5 F1000\nG1 X20 Y20\nG1 Z-1 F200\n"
                                           "G1 X120\nG1 Z5\nT2 M6\nG1 X30 Y60 F300\nG1 Z-1\nG1 X150\nG1 Z5\nM30\n")
                                    .string();
    frame->LoadNcFile(program, "");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    const auto visible = [&](int tool) {
        for (const ListRecord& record : frame->GetView()->GetPathLists())
            if (record.tool == tool) return record.visible;
        return false;
    };
    ASSERT_TRUE(visible(2));

    const auto field = [](wxDialog& d) -> wxWindow* { return Trajectory(d).GetReplaceFField(); };
    {
        DialogOperator op;
        op.steps = {
            DialogOperator::Enter(field, "500"),
            DialogOperator::Do([](wxDialog& d) {
                Trajectory(d).GetReplaceFBox()->SetValue(true);
                Trajectory(d).GetPermanentChoice()->SetSelection(1);
                EXPECT_EQ(Trajectory(d).GetToolList()->GetString(1).Left(3), "T2 ");
                Trajectory(d).GetToolList()->Check(1, false);
            }),
            Ok(),
        };
        Press(ID_BITMAPBUTTON17);
        EXPECT_TRUE(op.steps.empty());
    }
    EXPECT_FALSE(visible(2)) << "T2's path hidden";
    EXPECT_TRUE(visible(1));
    EXPECT_EQ(ActiveMachineState.load()->GetLetterVar('F'), 500.0);

    // The run: T1's cut at 500 mm/min; T2's lines never reached.
    MarkHomed();
    InstallAskDialogs();
    CutWatchClock clock;
    frame->GetSimulation()->SetClock(&clock);
    {
        DialogOperator op;
        // T1's change asks for the tool: put in, OK.
        op.steps = {Ok()};
        Press(ID_BITMAPBUTTON4);
        ASSERT_TRUE(PumpUntil([&] { return Idle() && Messages("Completed at: "); }, std::chrono::seconds(60)))
            << MessageLines();
    }
    frame->GetSimulation()->SetClock(nullptr);
    {
        std::lock_guard<std::mutex> lock(clock.mutex);
        EXPECT_NEAR(clock.cutFeed, 500.0, 1e-6);
        EXPECT_LT(clock.highestY, 10.0 + 60.0) << "T2's moves to Y60 were skipped";
    }

    // Restart: the window goes, the files are read from the disk as at start.
    CloseFrame();
    CloseParameterFiles();
    OpenParameterFiles();
    TheGeneralConfig = GeneralConfig();
    TheGeneralConfig.Load(ParameterTableFile, true);
    ParseParameterFiles();
    EXPECT_FALSE(TheGeneralConfig.DoReplaceF) << "only for this job";
    EXPECT_EQ(TheGeneralConfig.ReplaceFby.Get(), 500.0);
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    {
        DialogOperator op;
        op.steps = {{[](wxDialog& d) {
                        EXPECT_FALSE(Trajectory(d).GetReplaceFBox()->GetValue());
                        EXPECT_EQ(Trajectory(d).GetReplaceFField()->GetValue(), "500.0");
                        EXPECT_EQ(Trajectory(d).GetPermanentChoice()->GetSelection(), 1);
                        return true;
                    }},
                    Cancel()};
        Press(ID_BITMAPBUTTON17);
        EXPECT_TRUE(op.steps.empty());
    }
}

// The manual tool change opens on the current tool, sorts by "Len1" behind "no tool", and
// "Execute" makes the chosen tool the current one.
TEST_F(ToolManagementFrameTest, ManualToolChangeOpensOnTheCurrentToolAndSorts)
{
    TheGeneralConfig.WarnHomeMode = 2;
    TheGeneralConfig.ToolChangeMode = 2;
    MachineState& state = *ActiveMachineState.load();
    state.SetCurrTool(3, 0, 50.0);
    auto* display = dynamic_cast<wxTextCtrl*>(frame->GetGuiHandler().WindowsOf(GUI_Handler::ToolDisplay).at(0));
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return display->GetValue() == "T3"; }));
    const auto list = [](wxDialog& d) { return dynamic_cast<ToolChangeDialog&>(d).GetList(); };
    {
        DialogOperator op;
        op.steps = {
            {[list](wxDialog& d) {
                int number = 0, place = 0;
                EXPECT_TRUE(dynamic_cast<ToolChangeDialog&>(d).GetSelection(number, place));
                EXPECT_EQ(number, 3) << "opened on the current tool";
                EXPECT_EQ(list(d)->GetItemText(3, 1), "3");
                return true;
            }},
            // "Len1": the shipped tools by their lengths (45, 40, 50, 50, 60), "no tool" first.
            DialogOperator::Do([list](wxDialog& d) {
                wxListEvent click(wxEVT_LIST_COL_CLICK, list(d)->GetId());
                click.m_col = 5;
                click.SetEventObject(list(d));
                list(d)->GetEventHandler()->ProcessEvent(click);
            }),
            {[list](wxDialog& d) {
                std::vector<int> numbers;
                for (int row = 0; row < list(d)->GetItemCount(); ++row)
                    numbers.push_back(list(d)->GetRows().GetNumber(row));
                EXPECT_EQ(numbers, (std::vector<int>{0, 2, 5, 1, 3, 4}));
                EXPECT_EQ(list(d)->GetItemText(0, 3), "no tool (T0, ejected)");
                return true;
            }},
            SelectRow(list, 4),
            DialogOperator::Do([](wxDialog& d) { dynamic_cast<ToolChangeDialog&>(d).SetMode(ToolChangeMode::NumberOnly); }),
            Ok(),
        };
        Press(ID_BITMAPBUTTON10);
        EXPECT_TRUE(op.steps.empty());
    }
    EXPECT_EQ(state.GetCurrTool(), 4);
    EXPECT_TRUE(PumpUntil([&] { return display->GetValue() == "T4"; })) << display->GetValue();
}

// "Move ATC to tool" with the macro M61: #0 takes the tool's place (its number at place 0)
// and M61 runs on the machine.
TEST_F(ToolManagementFrameTest, MoveAtcToToolRunsM61)
{
    // The macro moves X by #0.
    std::ofstream(fs::path(GetMacroDir()) / "M61.txt") << "%\nSimulation\nG91\nG0 X=#0\nG90\n";
    const double startX = ActiveBackEnd.load()->GetCurrentPosition()[0];
    // An MDI line runs once the tool changer's state is known and the machine homed.
    ActiveMachineState.load()->SetVar(ToolChangerKnownVar, 1.0);
    MarkHomed();
    {
        DialogOperator op;
        op.steps = {
            SelectRow([](wxDialog& d) -> ToolRowList* { return ToolList(d).GetList(); }, 2),
            DialogOperator::Do([](wxDialog& d) {
                EXPECT_TRUE(ToolList(d).GetMoveAtcButton()->IsShown());
                PressButton(ToolList(d).GetMoveAtcButton());
            }),
            {[this, startX](wxDialog&) {
                return Idle() && std::abs(ActiveBackEnd.load()->GetCurrentPosition()[0] - startX - 2.0) < 1e-6;
            }},
            Cancel(),
        };
        Menu(ID_MENU_TOOLS);
        EXPECT_TRUE(op.steps.empty());
    }
    EXPECT_NEAR(ActiveBackEnd.load()->GetCurrentPosition()[0], startX + 2.0, 1e-6) << MessageLines();
    EXPECT_EQ(ActiveMachineState.load()->GetVar(0), 2.0);
}

// "Tools..." asks for its right in its handler, whatever enabled the menu item.
TEST_F(ToolManagementFrameTest, ToolsAsksForItsRight)
{
    auto users = std::make_unique<UserManagement>();
    TheUserManagement = users.get();
    users->RemoveRightsOfUser(kUserDefault);
    DialogOperator op;
    messages.clear();
    Menu(ID_MENU_TOOLS);
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("You have no rights for this operation"), std::string::npos) << messages[0].text;

    users->AddEntry(kUserDefault, SECURITY::MenuConfigTools);
    op.steps = {Cancel()};
    Menu(ID_MENU_TOOLS);
    EXPECT_EQ(op.opened, 1);
    TheUserManagement = nullptr;
}
