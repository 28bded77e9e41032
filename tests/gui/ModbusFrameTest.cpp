// Configuration -> "MODBUS..." in the main window, answered with real clicks and keys: two
// devices with registers typed in hexadecimal and in decimal, a conflict met and resolved,
// a device copied and one removed; OK writes the table file as the golden one and the
// dialog opens again showing it. Cancel after many edits leaves the file as it was and the
// table equal to it. A device address of 0 confirmed at once is refused with a message.
// The command checks its right in its handler and is refused while the machine runs.
#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "hwsetupgui/DeviceDialog.h"
#include "hwsetupgui/ModbusDialog.h"
#include "hwsetupgui/RegisterDialog.h"
#include "io/Modbus.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Step = DialogOperator::Step;

// Looks the control up by its window name when a step runs, not when the step is queued, because
// the dialogs do not exist yet while the tests fill the step list.
wxWindow* ModbusNamed(wxDialog& d, const char* name) { return d.FindWindow(name); }

// These two predicates serve as the done condition of clicks that open a second dialog on top of
// the Modbus one: the click counts as done once the dialog handed to the step has the expected
// type.
bool IsRegisterDialog(wxDialog& d) { return dynamic_cast<RegisterDialog*>(&d) != nullptr; }
bool IsDeviceDialog(wxDialog& d) { return dynamic_cast<DeviceDialog*>(&d) != nullptr; }

// The rows of a list, each its cells joined by '|'.
std::vector<std::string> ModbusRows(wxDialog& d, const char* list)
{
    std::vector<std::string> rows;
    auto* l = wxDynamicCast(ModbusNamed(d, list), wxListCtrl);
    // A dialog without this list yields no rows, so a condition that compares the row count simply
    // stays false instead of crashing.
    if (!l) return rows;
    for (int row = 0; row < l->GetItemCount(); ++row) {
        std::string text;
        // The separator goes before each cell but the first, so a register row reads
        // "2|300|R|250|Pump|flow".
        for (int column = 0; column < l->GetColumnCount(); ++column)
            text += (column ? "|" : "") + l->GetItemText(row, column).utf8_string();
        rows.push_back(text);
    }
    return rows;
}

// The table as its file would hold it.
std::string TableText(const Modbus& modbus)
{
    // The text goes through a file of its own in a temporary folder, so taking this snapshot never
    // touches the ModbusTable.txt that the tests compare.
    TempDir dir;
    ParaFile file(ParaFile::KeyFile);
    EXPECT_TRUE(file.Create((dir.Path() / "t.txt").string()));
    modbus.WriteTable(file);
    std::string text;
    for (size_t i = 0; i < file.GetLineCount(); ++i) text += std::string(file.GetLine(i)) + "\n";
    return text;
}

// The program's table as after reading an empty file: no devices, no axis registers.
void ClearModbusTable()
{
    // TheModbus belongs to the whole program and outlives a single test, so each setting is put
    // back here as well as the registers.
    TheModbus.RemoveAll();
    for (int axis = 0; axis < Modbus::Axes; ++axis) {
        TheModbus.SetAxisRegister(axis, nullptr);
        TheModbus.SetAxisStepMode(axis, 0);
    }
    TheModbus.SetDisplayHex(true);
    TheModbus.SetBaudrate(Modbus::MinBaudrate);
    TheModbus.SetTimeout(Modbus::DefaultTimeoutMs);
}

class ModbusFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        // Cleared before the base fixture runs, so that whatever it sets up meets an empty table
        // and not the leftovers of another test.
        ClearModbusTable();
        Corvanto2FrameTest::SetUp();
    }
    void TearDown() override
    {
        ClearModbusTable();
        Corvanto2FrameTest::TearDown();
    }
    void OpenModbusMenu()
    {
        // The event is handled before ProcessWindowEvent returns, and a modal dialog keeps it from
        // returning until it is closed. The steps and box answers must therefore be queued before
        // this call, and results are checked after it.
        wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_MODBUS);
        frame->ProcessWindowEvent(command);
    }
    std::string TableFile() { return root_.Read("ModbusTable.txt"); }
    static std::string Golden(const std::string& name)
    {
        // Binary mode keeps the line ends as they are on disk, so the comparison with the stored
        // table is exact to the byte.
        std::ifstream in(TestDataPath("hwsetupgui/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // ---- The operator's steps ----------------------------------------------------------------
    static Step ClickNamed(const char* name, std::function<bool(wxDialog&)> done)
    {
        // `done` tells when the click has taken effect, for example that another dialog stands or
        // that a list has the new number of rows, so the next step does not act on the old state.
        return DialogOperator::Click([name](wxDialog& d) { return ModbusNamed(d, name); }, std::move(done));
    }
    // The row of the list whose first cell is `text` selected, as a click selects it.
    static Step SelectRow(const char* list, const std::string& text)
    {
        // The text is captured by value because the step runs long after this function has
        // returned; `list` is only a pointer, so callers pass string literals.
        return DialogOperator::Do([=](wxDialog& d) {
            auto* l = wxDynamicCast(ModbusNamed(d, list), wxListCtrl);
            ASSERT_NE(l, nullptr);
            // The first match wins. In the register list the first cell is the device address, so
            // "20" picks the first of that device's registers. The text must also match the
            // display: device 1 is "01" in hexadecimal and "1" in decimal.
            for (int row = 0; row < l->GetItemCount(); ++row)
                if (l->GetItemText(row, 0).utf8_string() == text) {
                    l->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                    return;
                }
            // Reached only when no row matched, since a match returns from the loop. The failure
            // is recorded but does not end the test, so the later steps still run.
            ADD_FAILURE() << "no row " << text << " in " << list;
        });
    }
    // The register dialog filled (empty texts leave a field as it is) and confirmed.
    void AddRegisterSteps(const std::string& deviceName, const std::string& address, const std::string& name,
                          const std::string& number, const std::string& interval, bool write, bool wide = false)
    {
        auto& s = op_.steps;
        const std::pair<const char*, std::string> fields[] = {{"ID_TEXTCTRL1", deviceName}, {"ID_TEXTCTRL2", address},
                                                              {"ID_TEXTCTRL3", name},       {"ID_TEXTCTRL4", number},
                                                              {"ID_TEXTCTRL5", interval}};
        // A skipped field keeps what the dialog offers. The tests rely on this to take over the
        // device, its address and the interval from the register before.
        for (const auto& [field, text] : fields)
            if (!text.empty())
                s.push_back(DialogOperator::Enter([field](wxDialog& d) { return ModbusNamed(d, field); }, text));
        // Unlike the text fields, both choices are set in every case, so `false` selects entry 0
        // whatever the dialog offered. SetSelection sends no event, so nothing in the dialog
        // reacts to it as it would to a user's choice.
        s.push_back(DialogOperator::Do([write, wide](wxDialog& d) {
            wxDynamicCast(ModbusNamed(d, "ID_CHOICE1"), wxChoice)->SetSelection(write ? 1 : 0);
            wxDynamicCast(ModbusNamed(d, "ID_CHOICE2"), wxChoice)->SetSelection(wide ? 1 : 0);
        }));
        s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    }
    void ClickAdd() { op_.steps.push_back(ClickNamed("ID_BUTTON5", IsRegisterDialog)); }

    DialogOperator op_;
};

TEST_F(ModbusFrameTest, TwoDevicesAConflictACopyAndARemovalStoredByOk)
{
    TheModbus.RemoveAll();
    TheModbus.SetDisplayHex(true);
    // A rate the dialog does not offer: it shows 38400, which OK stores.
    TheModbus.SetBaudrate(14400);
    TheModbus.SetTimeout(150);
    auto& s = op_.steps;
    std::vector<std::string> registersAfterConflict;
    // Hexadecimal (the table's default): device 01 "Drive", read 012C (300) and write 012C.
    ClickAdd();
    // 012C is 1 * 256 + 2 * 16 + 12 = 300, the number the decimal rows show later.
    AddRegisterSteps("Drive", "01", "speed", "012C", "100", false);
    ClickAdd();
    // The same number on the same device is no conflict here, because reading and writing are
    // separate keys. The empty device, address and interval come out as Drive, 1 and 100 in the
    // rows expected at the end.
    AddRegisterSteps("", "", "set speed", "012C", "", true, true);
    // Decimal from here: device 2 "Pump", read register 300.
    s.push_back(ClickNamed("ID_CHECKBOX1", [](wxDialog& d) {
        // The box starts ticked because the table was set to hexadecimal above, so one click must
        // leave it unticked. Numbers typed after this are decimal.
        return !wxDynamicCast(ModbusNamed(d, "ID_CHECKBOX1"), wxCheckBox)->GetValue();
    }));
    ClickAdd();
    AddRegisterSteps("Pump", "2", "flow", "300", "250", false);
    // The same key again: the conflict, OK, and the register dialog once more with 301.
    ClickAdd();
    AddRegisterSteps("", "", "pressure", "300", "", false);
    // Waits until the conflict message has been answered and a register dialog stands again; only
    // then may 301 be typed.
    s.push_back({[&](wxDialog& d) { return IsRegisterDialog(d) && op_.boxes.size() == 1; }});
    AddRegisterSteps("", "", "", "301", "", false);
    // Capturing the local by reference is sound because the steps run inside OpenModbusMenu, while
    // this test function is still active.
    s.push_back(DialogOperator::Do([&](wxDialog& d) { registersAfterConflict = ModbusRows(d, "ID_LISTCTRL2"); }));
    // Device 1 copied (to 3), device 2 removed.
    s.push_back(SelectRow("ID_LISTCTRL1", "1"));
    // Devices 1 and 2 become three rows with the copy. The copy takes address 3 since 2 is in use,
    // so "2" in the next selection still means the pump.
    s.push_back(ClickNamed("ID_BUTTON2", [](wxDialog& d) { return ModbusRows(d, "ID_LISTCTRL1").size() == 3; }));
    s.push_back(SelectRow("ID_LISTCTRL1", "2"));
    s.push_back(ClickNamed("ID_BUTTON3", [](wxDialog& d) { return ModbusRows(d, "ID_LISTCTRL1").size() == 2; }));
    s.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
    }));
    s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    op_.boxAnswers = {wxID_OK};
    OpenModbusMenu();
    EXPECT_TRUE(op_.steps.empty()) << op_.steps.size() << " steps left";

    ASSERT_EQ(op_.boxes.size(), 1U);
    EXPECT_EQ(op_.boxes[0].caption, "MODBUS Register");
    // Only device 2's rows are expected although device 1 has two registers by now. The name
    // "pressure" typed before the conflict is kept, as only the number was entered again.
    EXPECT_EQ(registersAfterConflict,
              (std::vector<std::string>{"2|300|R|250|Pump|flow", "2|301|R|250|Pump|pressure"}));
    EXPECT_EQ(TableFile(), Golden("ModbusTable.txt"));

    // Opened again it shows what was stored.
    std::vector<std::string> devices;
    std::vector<std::string> registers;
    op_.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        devices = ModbusRows(d, "ID_LISTCTRL1");
        registers = ModbusRows(d, "ID_LISTCTRL2");
    }));
    op_.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    OpenModbusMenu();
    // The addresses read "1" and "3", not "01" and "03", because OK also stored the decimal
    // display. The copy has taken over the name and both registers of device 1.
    EXPECT_EQ(devices, (std::vector<std::string>{"1|Drive", "3|Drive"}));
    EXPECT_EQ(registers, (std::vector<std::string>{"1|300|R|100|Drive|speed", "1|300|W|100|Drive|set speed",
                                                   "3|300|R|100|Drive|speed", "3|300|W|100|Drive|set speed"}));
}

TEST_F(ModbusFrameTest, CancelAfterManyEditsLeavesFileAndTableAsTheyWere)
{
    root_.Write("ModbusTable.txt", Golden("ModbusTable.txt"));
    // The file was just replaced on disk, so it is opened again before the table is read from it;
    // otherwise ReadTable would work on the lines loaded earlier.
    ASSERT_TRUE(ModbusTableFile.Open("ModbusTable.txt"));
    TheModbus.ReadTable(ModbusTableFile);
    // Two snapshots are taken, the file's bytes and the table written out as text, because Cancel
    // has to leave both the disk and the memory unchanged.
    const std::string file = TableFile();
    const std::string table = TableText(TheModbus);
    auto& s = op_.steps;
    // The golden table is stored with decimal display, so this click ticks the box. From here
    // addresses are matched and typed in hexadecimal, such as "01" and "03".
    s.push_back(ClickNamed("ID_CHECKBOX1", [](wxDialog& d) {
        return wxDynamicCast(ModbusNamed(d, "ID_CHECKBOX1"), wxCheckBox)->GetValue();
    }));
    ClickAdd();
    AddRegisterSteps("Valve", "07", "open", "0010", "20", true);
    s.push_back(SelectRow("ID_LISTCTRL1", "01"));
    // With Valve added there are the devices 01, 03 and 07; removing 01 leaves two.
    s.push_back(ClickNamed("ID_BUTTON3", [](wxDialog& d) { return ModbusRows(d, "ID_LISTCTRL1").size() == 2; }));
    s.push_back(SelectRow("ID_LISTCTRL1", "03"));
    s.push_back(ClickNamed("ID_BUTTON1", IsDeviceDialog));
    s.push_back(DialogOperator::Enter([](wxDialog& d) { return ModbusNamed(d, "ID_TEXTCTRL1"); }, "Renamed"));
    s.push_back(DialogOperator::Enter([](wxDialog& d) { return ModbusNamed(d, "ID_TEXTCTRL2"); }, "20"));
    s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    s.push_back(DialogOperator::Do([](wxDialog& d) {
        // Changing the address from 03 to 20 moves the device behind 07 and takes its registers
        // along with it.
        EXPECT_EQ(ModbusRows(d, "ID_LISTCTRL1"), (std::vector<std::string>{"07|Valve", "20|Renamed"}));
        EXPECT_EQ(ModbusRows(d, "ID_LISTCTRL2"),
                  (std::vector<std::string>{"20|012C|R|100|Renamed|speed", "20|012C|W|100|Renamed|set speed"}));
    }));
    // A register renamed in its dialog, then one removed.
    s.push_back(SelectRow("ID_LISTCTRL2", "20"));
    s.push_back(ClickNamed("ID_BUTTON4", IsRegisterDialog));
    s.push_back(DialogOperator::Enter([](wxDialog& d) { return ModbusNamed(d, "ID_TEXTCTRL3"); }, "rpm"));
    s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    s.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_EQ(ModbusRows(d, "ID_LISTCTRL2"),
                  (std::vector<std::string>{"20|012C|R|100|Renamed|rpm", "20|012C|W|100|Renamed|set speed"}));
    }));
    // Picks the first row of device 20 again, which is now "rpm", so the write register is the one
    // that remains.
    s.push_back(SelectRow("ID_LISTCTRL2", "20"));
    s.push_back(ClickNamed("ID_BUTTON6", [](wxDialog& d) { return ModbusRows(d, "ID_LISTCTRL2").size() == 1; }));
    s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    OpenModbusMenu();
    EXPECT_TRUE(op_.steps.empty()) << op_.steps.size() << " steps left";

    EXPECT_EQ(TableFile(), file);
    EXPECT_EQ(TableText(TheModbus), table);
    // The display mode was switched by the first step, so it too must be back at decimal after
    // Cancel.
    EXPECT_FALSE(TheModbus.IsDisplayHex());
}

TEST_F(ModbusFrameTest, DeviceAddressZeroConfirmedAtOnceIsRefused)
{
    TheModbus.RemoveAll();
    TheModbus.SetDisplayHex(true);
    TheModbus.AddRegister(1, "Drive", 300, "speed", 100, false, false);
    // Cancel reads the table back from its file. Without this write, device 1 would be gone at the
    // end and the check for it would fail.
    TheModbus.WriteTable(ModbusTableFile);
    ASSERT_TRUE(ModbusTableFile.Write());
    const auto address = [](wxDialog& d) { return ModbusNamed(d, "ID_TEXTCTRL2"); };
    auto& s = op_.steps;
    s.push_back(SelectRow("ID_LISTCTRL1", "01"));
    s.push_back(ClickNamed("ID_BUTTON1", IsDeviceDialog));
    s.push_back(DialogOperator::Type(address, "00"));
    // Enter in the field, until the refusal came (again only if the key was lost).
    s.push_back(DialogOperator::PressUntil(address, WXK_RETURN, [this](wxDialog&) { return !op_.boxes.empty(); }));
    // The dialog stands; the field holds what was typed.
    s.push_back(DialogOperator::Do([address](wxDialog& d) {
        EXPECT_TRUE(IsDeviceDialog(d));
        EXPECT_EQ(wxDynamicCast(address(d), wxTextCtrl)->GetValue(), "00");
    }));
    // The first Cancel closes the device dialog, the second the Modbus dialog beneath it.
    s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    s.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    op_.boxAnswers = {wxID_OK};
    OpenModbusMenu();
    EXPECT_TRUE(op_.steps.empty()) << op_.steps.size() << " steps left";
    ASSERT_EQ(op_.boxes.size(), 1U);
    // The range is worded in the display mode of the table: 01 to FF in hexadecimal, which is 1 to
    // 255.
    EXPECT_EQ(op_.boxes[0].message, "Device address: please enter a whole number from 01 to FF.");
    EXPECT_TRUE(TheModbus.FindDevice(1));
    EXPECT_FALSE(TheModbus.FindDevice(0));
}

TEST_F(ModbusFrameTest, TheCommandChecksTheHardwareRightInItsHandler)
{
    UserManagement users;
    users.RemoveRightsOfUser(kUserDefault);
    users.SetCurrentUser(kUserDefault);
    TheUserManagement = &users;
    messages.clear();
    OpenModbusMenu();
    // The pointer refers to a local object, so it is reset before the first ASSERT, which could
    // leave the function early and let the pointer outlive `users`.
    TheUserManagement = nullptr;
    EXPECT_EQ(op_.opened, 0);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].caption, "User management");
}

TEST_F(ModbusFrameTest, TheCommandIsRefusedWhileTheMachineRuns)
{
    // 20 units at a feed of 60 per minute take about 20 seconds, which leaves time to try the
    // command while the machine is still moving.
    const std::string program = root_.Write("slow.nc", "%\nG1 X20 F60\nM2\n").string();
    frame->LoadNcFile(program, "");
    MarkHomed();
    DialogOperator op;
    frame->StartButton();
    // The start takes effect only while events are pumped, and there may be no active back end at
    // first, hence the null check before IsBusy.
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load() && ActiveBackEnd.load()->IsBusy(); }));
    // Drops whatever was reported during loading and starting, so that the single message counted
    // below is the refusal.
    messages.clear();
    OpenModbusMenu();
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].caption, "Machine running");
    frame->StopButton();
    // Waits for the machine to stand still, so that the fixture is not taken down in the middle of
    // a move.
    EXPECT_TRUE(PumpUntil([] { return !ActiveBackEnd.load()->IsBusy(); }));
}

} // namespace
