// The Input/Output page's operations on a real signal mapping (a Tarvik or Selmarin axis
// controller, a Pexlo extension, a Modbus device with a read and a write register), with
// the assignment dialog played by a script: the rows and their module column, the
// emergency-stop input's protection, refused assignments shown again and cancelled edits
// putting back what was there, and the selection looked up again after each operation.
#include "config/ConfigSignalPage.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/PexloModule.h"
#include "io/SelmarinModule.h"
#include "io/TarvikModule.h"

#include "IoTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

namespace {

// One answer of the assignment dialog: OK with these values, or Cancel (nullopt).
struct Entry {
    int number = -1; // -1: as shown
    // Unlike the number, the pin and the name are copied on every OK, so an entry that leaves the
    // name out hands back an empty one.
    IoPin pin;
    std::string name;
    bool invert = false;
    // The analogue tick and the range do not travel through the arguments of the Edit calls; the
    // page collects them afterwards through IsAnalog and GetScaling.
    bool analog = false;
    double minVal = 0, maxVal = 1;
    int minReg = 0, maxReg = 1;
};

// Plays the dialog from a queue: each Edit call first records what it was shown and then uses up
// one answer. Tests fill the answers beforehand and afterwards read shown, refusals and
// shownSafety. Assigning a new ScriptedEditor resets the script and the records together.
class ScriptedEditor final : public SignalEditor {
public:
    struct Shown {
        bool isNew;
        int number;
        IoPin pin;
        std::string name;
        bool invert;
    };

    bool EditInput(bool isNew, int& number, IoPin& pin, std::string& name, bool& invert) override
    {
        // Recorded before Answer overwrites the references, so the entry holds what the page
        // proposed and not what the script replied.
        shown.push_back({isNew, number, pin, name, invert});
        return Answer(number, pin, name, &invert);
    }
    bool EditOutput(bool isNew, int& number, IoPin& pin, std::string& name, int safetyLevel) override
    {
        // Outputs have no polarity argument, so false is recorded in its place; the safety level
        // goes into its own field, which keeps the latest one shown.
        shown.push_back({isNew, number, pin, name, false});
        shownSafety = safetyLevel;
        return Answer(number, pin, name, nullptr);
    }
    void SetScaling(bool a, double minV, double maxV, int minR, int maxR) override
    {
        // What the page presents stays in place until an OK replaces it with the entry's own tick
        // and range.
        analog = a;
        scaling = {minV, maxV, minR, maxR};
    }
    void GetScaling(double& minV, double& maxV, int& minR, int& maxR) const override
    {
        minV = scaling.minVal;
        maxV = scaling.maxVal;
        minR = scaling.minReg;
        maxR = scaling.maxReg;
    }
    bool IsAnalog() const override { return analog; }
    void Refuse(const std::string& caption, const std::string& text) override { refusals.push_back(caption + ": " + text); }

    std::deque<std::optional<Entry>> answers;
    std::vector<Shown> shown;
    std::vector<std::string> refusals;
    int shownSafety = -1;

private:
    struct Range {
        double minVal = 0, maxVal = 1;
        int minReg = 0, maxReg = 1;
    };
    // An empty optional and an exhausted queue both mean Cancel and leave the arguments untouched.
    // A page that asks again after a refusal therefore stops when the script runs out. Only an
    // existing front is popped, since popping an empty deque is undefined.
    bool Answer(int& number, IoPin& pin, std::string& name, bool* invert)
    {
        if (answers.empty() || !answers.front()) {
            if (!answers.empty()) answers.pop_front();
            return false;
        }
        // Copied before pop_front destroys the element it comes from.
        const Entry e = *answers.front();
        answers.pop_front();
        if (e.number >= 0) number = e.number;
        pin = e.pin;
        name = e.name;
        // Null for outputs, which have no polarity to hand back.
        if (invert) *invert = e.invert;
        analog = e.analog;
        scaling = {e.minVal, e.maxVal, e.minReg, e.maxReg};
        return true;
    }
    bool analog = false;
    Range scaling;
};

IoPin ModulePin(int n) { return IoPin(IoPin::ModulePin, n); }
IoPin Register(int device, int reg) { return IoPin(IoPin::ModbusRegister, 0, device, reg, 0); }

// Holds a mapping, its Modbus devices and the page under test as ordinary members, so each test
// starts with fresh ones. The modules are left to the test because the controller type differs.
class ConfigSignalPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        modbus.AddRegister(1, "drive", 100, "speed", 100, false, false);
        modbus.AddRegister(1, "drive", 200, "setpoint", 0, true, false);
        mapping.SetRegisterLookup(&modbus);
    }
    template <typename Primary>
    void AddModules()
    {
        // The order gives the numbers in the module column: the axis controller is #1 and the
        // extension #2.
        AddPinModel<Primary>(mapping, "00:1A:2B:3C:4D:01");
        AddPinModel<PexloModule>(mapping, "00:1A:2B:3C:4D:02");
    }
    // Rows are rebuilt by the page's operations, so tests ask for the index by signal number each
    // time instead of keeping it. The result is -1 when the number is not listed, which is also
    // how a removed row is recognised.
    int InputRow(int number) const
    {
        const auto& rows = page.GetInputRows();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].number == number) return static_cast<int>(r);
        return -1;
    }
    // Lists the assigned pins in the order the output holds them, which the tests compare exactly.
    // An unknown output gives an empty list.
    std::vector<int> OutputPins(int number) const
    {
        std::vector<int> pins;
        if (const OutputSignal* s = mapping.GetOutput(number))
            for (const IoPin& pin : s->pins)
                if (pin.IsAssigned()) pins.push_back(pin.GetPinNumber());
        return pins;
    }

    // Members are constructed in the order of declaration: modbus needs the mapping and the page
    // needs both, so the order must stay.
    IoMapping mapping;
    Modbus modbus{mapping};
    ConfigSignalPage page{mapping, modbus};
    ScriptedEditor editor;
};

} // namespace

TEST_F(ConfigSignalPageTest, RowsNameThePinsTheirModulesAndThePolarity)
{
    AddModules<TarvikModule>();
    ASSERT_TRUE(mapping.AssignInputPin(4, 12, true, ""));
    ASSERT_TRUE(mapping.AssignInputRegister(150, Register(1, 100), 0, 10, 0, 1000, "pressure"));
    ASSERT_TRUE(mapping.AssignOutputPin(300, 41, "fan"));
    page.RefreshInputs();
    page.RefreshOutputs();
    ASSERT_TRUE(page.HasModuleColumn());
    const SignalRow& probe = page.GetInputRows()[static_cast<size_t>(InputRow(4))];
    EXPECT_EQ(probe.signal, "I4");
    // The input was assigned with inversion set, which shows as a minus.
    EXPECT_EQ(probe.polarity, "-");
    EXPECT_EQ(probe.pin, mapping.GetPinText(ModulePin(12)));
    EXPECT_EQ(probe.module, "#1");
    const SignalRow& pressure = page.GetInputRows()[static_cast<size_t>(InputRow(150))];
    EXPECT_EQ(pressure.description, "pressure");
    EXPECT_EQ(pressure.module, "MB: 01");
    // The register number appears as four hexadecimal digits: 100 is 0x0064.
    EXPECT_EQ(pressure.pin, "MB: 0064-0");
    EXPECT_EQ(page.GetInputRows().front().number, 1) << "number 0 is never listed";
    const auto& outputs = page.GetOutputRows();
    const auto fan = std::find_if(outputs.begin(), outputs.end(), [](const SignalRow& r) { return r.number == 300; });
    ASSERT_NE(fan, outputs.end());
    EXPECT_EQ(fan->signal, "O300");
    // Pin 41 lies on the extension, the second module added, whereas pin 12 above lies on the
    // first.
    EXPECT_EQ(fan->module, "#2");
    EXPECT_EQ(outputs.front().pin, "0") << "an output without a pin is listed once";

    // One module and no Modbus device: no module column.
    IoMapping single;
    // A separate mapping is used because the fixture's own already has a Modbus device, which
    // alone would be a reason for the column.
    AddPinModel<TarvikModule>(single, "00:1A:2B:3C:4D:01");
    Modbus none(single);
    ConfigSignalPage plain(single, none);
    plain.RefreshInputs();
    EXPECT_FALSE(plain.HasModuleColumn());
}

TEST_F(ConfigSignalPageTest, TheEmergencyStopInputIsKeptUnlessTheControllerIsASelmarin)
{
    struct Case {
        const char* name;
        bool selmarin;
        bool edited;
    };
    for (const Case& c : {Case{"Tarvik: refused", false, false}, Case{"Selmarin: edited", true, true}}) {
        SCOPED_TRACE(c.name);
        // Both passes share one fixture, so the modules of the first are deleted before the other
        // controller is added.
        mapping.DeleteModules();
        mapping.AddDefaultSignals();
        if (c.selmarin)
            AddModules<SelmarinModule>();
        else
            AddModules<TarvikModule>();
        editor = ScriptedEditor();
        page.RefreshInputs();
        page.SelectInput(InputRow(1));
        EXPECT_TRUE(page.CanEditInput());
        EXPECT_FALSE(page.CanRemoveInput());
        // Called directly although CanRemoveInput already said no: the operation itself has to
        // refuse, not just the button state.
        EXPECT_FALSE(page.RemoveInput()) << "never removed";
        ASSERT_NE(mapping.GetInput(1), nullptr);
        // With the Selmarin the dialog opens and takes this Cancel, and the edit still counts as a
        // change. With the Tarvik the refusal comes before any dialog, so nothing is shown and the
        // answer stays unused.
        editor.answers = {std::nullopt};
        EXPECT_EQ(page.EditInput(editor), c.edited) << "a refusal does not count as a change";
        EXPECT_EQ(editor.shown.size(), c.edited ? 1u : 0u);
        EXPECT_EQ(editor.refusals.size(), c.edited ? 0u : 1u);
        if (!c.edited) {
            EXPECT_NE(editor.refusals[0].find("E-stop input is hardwired"), std::string::npos);
        }
        // Still selected, still protected.
        EXPECT_EQ(page.GetSelectedInputRow(), InputRow(1));
        EXPECT_FALSE(page.CanRemoveInput());
    }
}

TEST_F(ConfigSignalPageTest, ARefusedThenCancelledEditPutsBackWhatWasThere)
{
    AddModules<TarvikModule>();
    ASSERT_TRUE(mapping.AssignInputPin(4, 12, true, ""));
    ASSERT_TRUE(mapping.AssignInputRegister(150, Register(1, 100), -5, 10, 20, 1000, "pressure"));
    ASSERT_TRUE(mapping.AssignOutputRegister(310, Register(1, 200), 0, 24, 0, 4095, "valve"));
    ASSERT_TRUE(mapping.AssignOutputPin(300, 14, "fan"));
    {
        // The field of a live output is written under the mapping's lock. The block ends the lock
        // before the page is used.
        const auto lock = mapping.Lock();
        mapping.GetOutput(300)->safetyLevel = 1;
    }
    page.RefreshInputs();
    page.RefreshOutputs();

    // Digital input 4: first a pin that is no input (refused), then Cancel.
    page.SelectInput(InputRow(4));
    editor.answers = {Entry{-1, ModulePin(14), "", true}, std::nullopt};
    // True although the dialog ended with Cancel; only an edit refused before the dialog opens
    // reports no change.
    EXPECT_TRUE(page.EditInput(editor));
    EXPECT_EQ(editor.refusals, std::vector<std::string>{"Edit Input: Input pin assignment not possible"});
    ASSERT_EQ(editor.shown.size(), 2u);
    EXPECT_EQ(editor.shown[1].pin.GetPinNumber(), 14) << "shown again with the values entered";
    ASSERT_NE(mapping.GetInput(4), nullptr);
    EXPECT_EQ(mapping.GetInput(4)->pin.GetPinNumber(), 12);
    EXPECT_TRUE(mapping.GetInput(4)->invert);

    // Analogue input 150: a digital module pin refused for its range's sake, then Cancel.
    editor = ScriptedEditor();
    page.SelectInput(InputRow(150));
    Entry digital{-1, ModulePin(12), "pressure", false};
    // Set separately because it follows the members given in the braces. The tick contradicts the
    // digital pin, and that is what gets the entry refused.
    digital.analog = true;
    editor.answers = {digital, std::nullopt};
    EXPECT_TRUE(page.EditInput(editor));
    EXPECT_EQ(editor.refusals.size(), 1u);
    // Fetched again after the edit, because the record was made anew and an earlier pointer could
    // be stale.
    const InputSignal* pressure = mapping.GetInput(150);
    ASSERT_NE(pressure, nullptr);
    EXPECT_TRUE(pressure->pin.Equals(Register(1, 100)));
    EXPECT_TRUE(pressure->hasRange);
    // None of the four range values equals the defaults 0, 1, 0 and 1 of the script's entry, so a
    // range restored from the dialog instead of the old signal would be noticed.
    EXPECT_EQ(pressure->minVal, -5);
    EXPECT_EQ(pressure->maxVal, 10);
    EXPECT_EQ(pressure->minReg, 20);
    EXPECT_EQ(pressure->maxReg, 1000);
    EXPECT_EQ(page.GetSelectedInputRow(), InputRow(150)) << "the record was made again: looked up by number";
    EXPECT_TRUE(page.CanRemoveInput());

    // Analogue output 310 and user output 300 (safety level 1), each refused and cancelled.
    for (int number : {310, 300}) {
        SCOPED_TRACE(number);
        editor = ScriptedEditor();
        const auto& rows = page.GetOutputRows();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SignalRow& r) { return r.number == number; });
        page.SelectOutput(static_cast<int>(row - rows.begin()));
        editor.answers = {Entry{-1, ModulePin(12), "x"}, std::nullopt}; // an input pin
        EXPECT_TRUE(page.EditOutput(editor));
        EXPECT_EQ(editor.refusals, std::vector<std::string>{"Edit Output: Output pin assignment not possible"});
    }
    const OutputSignal* valve = mapping.GetOutput(310);
    ASSERT_NE(valve, nullptr);
    EXPECT_TRUE(valve->pins[0].Equals(Register(1, 200)));
    EXPECT_TRUE(valve->hasRange);
    EXPECT_EQ(valve->maxVal, 24);
    EXPECT_EQ(valve->maxReg, 4095);
    ASSERT_NE(mapping.GetOutput(300), nullptr);
    EXPECT_EQ(OutputPins(300), std::vector<int>{14});
    EXPECT_EQ(mapping.GetOutput(300)->name, "fan");
    EXPECT_EQ(mapping.GetOutput(300)->safetyLevel, 1) << "the output made again keeps its safety level";
    EXPECT_EQ(editor.shownSafety, 1);
}

TEST_F(ConfigSignalPageTest, AddDuplicateAndRemoveWorkOnOnePinAtATime)
{
    AddModules<TarvikModule>();
    page.RefreshInputs();
    page.RefreshOutputs();

    // An input number that exists (a standard input without a pin) is refused and shown
    // again; then 100 on the extension's pin.
    editor.answers = {Entry{4, ModulePin(43), "door"}, Entry{-1, ModulePin(43), "door"}, std::nullopt};
    // The number must be given here, since the dialog shown again still carries the refused 4 and
    // -1 would keep it. The Cancel behind it ends the loop should this answer be refused as well.
    editor.answers[1]->number = 100;
    EXPECT_TRUE(page.AddInput(editor));
    ASSERT_GE(editor.shown.size(), 2u);
    EXPECT_TRUE(editor.shown[0].isNew);
    EXPECT_EQ(editor.shown[0].number, 100) << "the lowest free user number is proposed";
    EXPECT_EQ(editor.shown[1].number, 4);
    EXPECT_NE(editor.refusals.at(0).find("same number already exists"), std::string::npos);
    ASSERT_NE(mapping.GetInput(100), nullptr);
    EXPECT_EQ(mapping.GetInput(100)->name, "door");
    EXPECT_GE(InputRow(100), 0);
    // A cancelled add changes nothing but counts as a change.
    editor = ScriptedEditor();
    // The new editor has no answers, which counts as Cancel. Number 101 is checked next because
    // 100 is taken by now.
    EXPECT_TRUE(page.AddInput(editor));
    EXPECT_EQ(mapping.GetInput(101), nullptr);

    // Output 300 on three pins: three rows; Duplicate adds a pin to the same output.
    editor = ScriptedEditor();
    editor.answers = {Entry{300, ModulePin(14), "fan"}};
    page.AddOutput(editor);
    // Looks the rows up afresh on each call, because every operation on the outputs can shift
    // them; one output has one row for each of its pins.
    const auto rowsOf = [&](int number) {
        std::vector<int> rows;
        for (size_t r = 0; r < page.GetOutputRows().size(); ++r)
            if (page.GetOutputRows()[r].number == number) rows.push_back(static_cast<int>(r));
        return rows;
    };
    for (int pin : {16, 17}) {
        // Any row of the output would name it; the last is simply the newest pin. Starting from
        // 14, the two passes append 16 and 17.
        page.SelectOutput(rowsOf(300).back());
        ASSERT_TRUE(page.CanDuplicateOutput());
        editor.answers = {Entry{-1, ModulePin(pin), ""}};
        page.DuplicateOutput(editor);
    }
    EXPECT_EQ(OutputPins(300), (std::vector<int>{14, 16, 17}));
    EXPECT_EQ(mapping.GetOutput(300)->name, "fan") << "an empty name keeps the output's";
    ASSERT_EQ(rowsOf(300).size(), 3u);

    // Editing the first pin moves it behind the others; the selection follows it.
    page.SelectOutput(rowsOf(300)[0]);
    // Pin 14 is taken off and 21 is appended, so 14, 16, 17 becomes 16, 17, 21 and the edited pin
    // is found in the third row.
    editor.answers = {Entry{-1, ModulePin(21), "fan"}};
    page.EditOutput(editor);
    EXPECT_EQ(OutputPins(300), (std::vector<int>{16, 17, 21}));
    EXPECT_EQ(page.GetSelectedOutputRow(), rowsOf(300)[2]);

    // Remove on the middle row takes that pin only.
    page.SelectOutput(rowsOf(300)[1]);
    EXPECT_TRUE(page.RemoveOutput());
    EXPECT_EQ(OutputPins(300), (std::vector<int>{16, 21}));
    EXPECT_EQ(page.GetSelectedOutputRow(), -1);
    EXPECT_FALSE(page.CanEditOutput());

    // Removing a user input removes its row; a standard one keeps its row without a pin.
    ASSERT_TRUE(mapping.AssignInputPin(4, 12, false, ""));
    page.RefreshInputs();
    page.SelectInput(InputRow(100));
    EXPECT_TRUE(page.RemoveInput());
    EXPECT_EQ(InputRow(100), -1);
    page.SelectInput(InputRow(4));
    EXPECT_TRUE(page.RemoveInput());
    // The standard input is still listed and shows 0 as its pin, whereas the lookup of user input
    // 100 gave -1.
    ASSERT_GE(InputRow(4), 0);
    EXPECT_EQ(page.GetInputRows()[static_cast<size_t>(InputRow(4))].pin, "0");
}
