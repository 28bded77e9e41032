// The Modbus configuration's edits on a table of its own, the operator's answers scripted:
// register conflicts and their way back to the register dialog, a device moved with all
// its registers or one register moved alone, devices going with their last register,
// copies, renames and refused moves, the values the register dialog starts from, and the
// line settings as OK stores them in the table file.
#include "hwsetup/ModbusTableEdit.h"

#include "core/ParaFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Failures show a register's values.
void PrintTo(const ModbusRegisterValues& v, std::ostream* os)
{
    *os << v.deviceAddress << " \"" << v.deviceName << "\" " << v.number << " \"" << v.registerName << "\" "
        << v.interval << (v.write ? " write" : " read") << (v.wide ? " 32 bit" : " 16 bit");
}

namespace {

using Mode = ModbusEditQuestions::RegisterMode;

// The operator's answers, in turn: each register dialog enters its values (or cancels),
// each question is answered. An unexpected question fails the test.
class ScriptedQuestions : public ModbusEditQuestions {
public:
    struct RegisterAnswer {
        bool ok;
        ModbusRegisterValues entered;
    };

    bool AskRegister(RegisterMode mode, bool again, ModbusRegisterValues& values) override
    {
        shown.push_back(values);
        modes.push_back(mode);
        agains.push_back(again);
        if (registers.empty()) {
            ADD_FAILURE() << "register dialog not expected";
            return false;
        }
        const RegisterAnswer answer = registers.front();
        registers.pop_front();
        if (answer.ok) values = answer.entered;
        return answer.ok;
    }
    bool AskConflict() override { return Take(conflicts, "conflict"); }
    bool AskMoveDevice() override { return Take(moves, "move question"); }

    std::deque<RegisterAnswer> registers;
    std::deque<bool> conflicts;
    std::deque<bool> moves;
    std::vector<ModbusRegisterValues> shown;
    std::vector<Mode> modes;
    std::vector<bool> agains;

private:
    static bool Take(std::deque<bool>& answers, const char* what)
    {
        if (answers.empty()) {
            ADD_FAILURE() << what << " not expected";
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

ModbusRegisterValues Reg(int address, const std::string& device, int number, const std::string& name, bool write = false,
                         bool wide = false, int interval = 100)
{
    return {address, device, number, name, interval, write, wide};
}

// Device 1 "Drive" with read register 100 and a 32-bit write register 200, device 2
// "Pump" with read register 10.
void FillSampleTable(Modbus& modbus)
{
    for (const ModbusRegisterValues& v :
         {Reg(1, "Drive", 100, "speed"), Reg(1, "Drive", 200, "set speed", true, true), Reg(2, "Pump", 10, "flow")})
        modbus.AddRegister(v.deviceAddress, v.deviceName, v.number, v.registerName, v.interval, v.write, v.wide);
}

// "address name registers" of every device, in address order.
std::vector<std::string> DevicesOf(const Modbus& modbus)
{
    std::vector<std::string> out;
    for (ModbusDevice* d = modbus.NextDevice(nullptr); d; d = modbus.NextDevice(d))
        out.push_back(std::to_string(d->GetAddress()) + " " + d->name + " " + std::to_string(d->registerCount));
    return out;
}

class ModbusTableEditTest : public testing::Test {
protected:
    void SetUp() override { FillSampleTable(modbus_); }
    // Every register as its values, in key order.
    std::vector<ModbusRegisterValues> Table() const
    {
        std::vector<ModbusRegisterValues> out;
        for (ModbusRegister* r = modbus_.NextRegister(nullptr); r; r = modbus_.NextRegister(r))
            out.push_back(*edit_.ValuesOf(r->GetKey()));
        return out;
    }
    std::vector<std::string> Devices() const { return DevicesOf(modbus_); }
    static uint32_t Key(int address, int number, bool write = false)
    {
        return MakeModbusKey(address, number, write ? ModbusWrite : ModbusRead);
    }

    Modbus modbus_;
    ModbusTableEdit edit_{modbus_};
    ScriptedQuestions ask_;
};

TEST_F(ModbusTableEditTest, AddStartsFromTheSelectedOrTheRememberedValuesAndReadAndWriteOfOneNumberCoexist)
{
    // The first Add without a selection: device 1, no names, 200 ms, read, 16 bit, number 0.
    ask_.registers = {{true, Reg(3, "Valve", 7, "open", true, false, 50)}};
    const auto first = edit_.AddRegister(ask_, std::nullopt);
    EXPECT_EQ(ask_.shown[0], (ModbusRegisterValues{1, "", 0, "", 200, false, false}));
    EXPECT_EQ(ask_.modes[0], Mode::Add);
    EXPECT_EQ(first.selectDevice, 3);
    EXPECT_TRUE(first.devicesChanged);

    // The next starts from what the dialog closed with, number and name afresh.
    ask_.registers = {{true, Reg(3, "Valve", 7, "closed", false, false, 50)}};
    edit_.AddRegister(ask_, std::nullopt);
    EXPECT_EQ(ask_.shown[1], (ModbusRegisterValues{3, "Valve", 0, "", 50, true, false}));
    // Read and write of number 7: no conflict, both exist.
    EXPECT_TRUE(modbus_.FindRegister(Key(3, 7, false)));
    EXPECT_TRUE(modbus_.FindRegister(Key(3, 7, true)));

    // With a register selected it starts from all its values; OK unchanged is a conflict,
    // and Cancel there adds nothing.
    const auto before = Table();
    ask_.registers = {{true, Reg(1, "Drive", 200, "set speed", true, true)}};
    ask_.conflicts = {false};
    const auto unchanged = edit_.AddRegister(ask_, Key(1, 200, true));
    EXPECT_EQ(ask_.shown[2], Reg(1, "Drive", 200, "set speed", true, true));
    EXPECT_FALSE(unchanged.changed);
    EXPECT_EQ(Table(), before);

    // OK on the conflict goes back to the dialog with the values just entered.
    ask_.registers = {{true, Reg(2, "Pump", 10, "flow")}, {true, Reg(2, "Pump", 11, "flow 2")}};
    ask_.conflicts = {true};
    edit_.AddRegister(ask_, std::nullopt);
    EXPECT_EQ(ask_.shown.back(), Reg(2, "Pump", 10, "flow"));
    EXPECT_TRUE(ask_.agains.back());
    EXPECT_TRUE(modbus_.FindRegister(Key(2, 11)));
}

TEST_F(ModbusTableEditTest, EditConflictsAndMoves)
{
    struct Case {
        const char* name;
        ModbusRegisterValues entered;
        std::deque<bool> moves;
        std::deque<bool> conflicts;
        std::vector<std::string> devices;
        std::vector<uint32_t> keys; // every register's key afterwards
        uint32_t edited = Key(1, 100);
    } cases[] = {
        {"a new name and interval stay in place, the device renamed", Reg(1, "Main drive", 100, "rpm", false, false, 40),
         {}, {}, {"1 Main drive 2", "2 Pump 1"}, {Key(1, 100), Key(1, 200, true), Key(2, 10)}},
        {"edit onto an existing key conflicts, Cancel changes nothing", Reg(2, "Pump", 10, "speed"), {}, {false},
         {"1 Drive 2", "2 Pump 1"}, {Key(1, 100), Key(1, 200, true), Key(2, 10)}},
        {"a free address answered Yes moves the device with all its registers", Reg(9, "Drive", 100, "speed"), {true}, {},
         {"2 Pump 1", "9 Drive 2"}, {Key(2, 10), Key(9, 100), Key(9, 200, true)}},
        {"answered No moves the register alone to a new device", Reg(9, "Spare", 100, "speed"), {false}, {},
         {"1 Drive 1", "2 Pump 1", "9 Spare 1"}, {Key(1, 200, true), Key(2, 10), Key(9, 100)}},
        {"the last register moved away takes its device along", Reg(1, "Drive", 10, "flow"), {}, {},
         {"1 Drive 3"}, {Key(1, 10), Key(1, 100), Key(1, 200, true)}, Key(2, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Modbus modbus;
        FillSampleTable(modbus);
        ModbusTableEdit edit(modbus);
        ScriptedQuestions ask;
        ask.registers = {{true, c.entered}};
        ask.moves = c.moves;
        ask.conflicts = c.conflicts;
        edit.EditRegister(ask, c.edited);
        EXPECT_TRUE(ask.moves.empty() && ask.conflicts.empty() && ask.registers.empty()) << "questions left";
        EXPECT_EQ(ask.modes[0], Mode::Edit);
        EXPECT_EQ(DevicesOf(modbus), c.devices);
        std::vector<uint32_t> keys;
        for (ModbusRegister* r = modbus.NextRegister(nullptr); r; r = modbus.NextRegister(r)) keys.push_back(r->GetKey());
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(ModbusTableEditTest, AMoveAnsweredYesStaysWhenTheConflictAfterItIsCancelled)
{
    // Register 1/100 to 5/200 write: Yes moves device 1 to 5, and then 5/200 write is the
    // device's other register: a conflict, cancelled. The move stays, nothing else changes.
    ask_.registers = {{true, Reg(5, "Drive", 200, "speed", true)}};
    ask_.moves = {true};
    ask_.conflicts = {false};
    const auto outcome = edit_.EditRegister(ask_, Key(1, 100));
    EXPECT_TRUE(outcome.changed);
    EXPECT_TRUE(outcome.devicesChanged);
    EXPECT_EQ(Devices(), (std::vector<std::string>{"2 Pump 1", "5 Drive 2"}));
    EXPECT_EQ(Table(), (std::vector<ModbusRegisterValues>{Reg(2, "Pump", 10, "flow"), Reg(5, "Drive", 100, "speed"),
                                                          Reg(5, "Drive", 200, "set speed", true, true)}));
}

TEST_F(ModbusTableEditTest, DevicesRenameMoveCopyAndRemove)
{
    // A taken address keeps the device where it is; the name is taken.
    auto outcome = edit_.EditDevice(1, 2, "Spindle");
    EXPECT_EQ(Devices(), (std::vector<std::string>{"1 Spindle 2", "2 Pump 1"}));
    EXPECT_EQ(outcome.selectDevice, 2);
    // A free one moves it with its registers.
    edit_.EditDevice(1, 4, "Spindle");
    EXPECT_EQ(Devices(), (std::vector<std::string>{"2 Pump 1", "4 Spindle 2"}));
    EXPECT_TRUE(modbus_.FindRegister(Key(4, 200, true)));
    edit_.EditDevice(4, 1, "Drive");

    // Copy of device 1 while 1 and 2 exist: device 3, same name, every register with its size.
    outcome = edit_.CopyDevice(1);
    EXPECT_EQ(outcome.selectDevice, 3);
    EXPECT_EQ(Devices(), (std::vector<std::string>{"1 Drive 2", "2 Pump 1", "3 Drive 2"}));
    EXPECT_EQ(edit_.ValuesOf(Key(3, 200, true)), Reg(3, "Drive", 200, "set speed", true, true));
    EXPECT_EQ(edit_.ValuesOf(Key(3, 100)), Reg(3, "Drive", 100, "speed"));

    // Removing the last register of a device removes the device.
    outcome = edit_.RemoveRegister(Key(2, 10));
    EXPECT_TRUE(outcome.devicesChanged);
    EXPECT_FALSE(modbus_.FindDevice(2));
    outcome = edit_.RemoveRegister(Key(3, 100));
    EXPECT_FALSE(outcome.devicesChanged);
    edit_.RemoveDevice(3);
    EXPECT_EQ(Devices(), (std::vector<std::string>{"1 Drive 2"}));
    EXPECT_FALSE(edit_.RemoveDevice(3).changed) << "no such device";
    EXPECT_FALSE(edit_.CopyDevice(3).changed) << "no such device";

    // With 255 devices Copy does nothing.
    for (int address = 2; address <= 255; ++address) modbus_.AddRegister(address, "d", 1, "r", 0, false, false);
    ASSERT_EQ(modbus_.GetDeviceCount(), 255);
    EXPECT_FALSE(edit_.CopyDevice(1).changed);
    EXPECT_EQ(modbus_.GetDeviceCount(), 255);
}

TEST_F(ModbusTableEditTest, LineSettingsAndTheTableFile)
{
    struct {
        int stored;
        int shown;
    } rates[] = {{9600, 9600}, {230400, 230400}, {14400, 38400}, {0, 38400}};
    for (const auto& r : rates)
        EXPECT_EQ(ModbusTableEdit::Baudrates[static_cast<size_t>(ModbusTableEdit::BaudrateIndex(r.stored))], r.shown)
            << r.stored;
    EXPECT_EQ(ModbusTableEdit::ClampTimeout(0), 10) << "an empty field";
    EXPECT_EQ(ModbusTableEdit::ClampTimeout(2001), 2000);
    EXPECT_EQ(ModbusTableEdit::ClampTimeout(150), 150);

    TempDir dir;
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Create((dir.Path() / "ModbusTable.txt").string()));
    ASSERT_TRUE(edit_.Apply(38400, 0, false, file));
    std::ifstream in(dir.Path() / "ModbusTable.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("Baudrate=38400"), std::string::npos) << text;
    EXPECT_NE(text.find("Timeout=10"), std::string::npos) << text;
    EXPECT_NE(text.find("DisplayHex=0"), std::string::npos) << text;
    EXPECT_NE(text.find("RegSize_01=1"), std::string::npos) << text;
}

} // namespace
