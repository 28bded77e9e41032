/*
 * Exercises the signal and module tables of IoMapping: pins, logic nets and Modbus registers are
 * assigned to numbered inputs and outputs, given back, walked, cleared and restored from a
 * snapshot. Most tests share a fixture with two modules and check both sides of an assignment, the
 * signal in the mapping and the claim held by the module. Signals use global pin numbers, a
 * module's first pin plus its local pin, while calls on a module take local ones. The mapping owns
 * its modules, so a test must not use a module reference once that module has been replaced or
 * deleted. The handwheel and pin text tests build mappings of their own.
 */
#include "io/IoMapping.h"

#include "io/LonvekModule.h"
#include "io/PexloModule.h"
#include "io/TarvikModule.h"
#include "io/ZemtModule.h"

#include "IoTestFixtures.h"
#include "RecordingCloser.h"

#include <gtest/gtest.h>

namespace {

// A mapping with a Tarvik as primary module (pins 0..39) and a Pexlo (pins 40..59), and
// a Modbus table with read register 1/100 and write register 1/200.
class IoMappingTest : public testing::Test {
protected:
    IoMappingTest()
    {
        // The member initialisers have run by now, so both modules are already in the mapping when
        // it gets its register table.
        mapping.SetRegisterLookup(&registers);
    }

    static IoPin Pin(int global) { return IoPin(IoPin::ModulePin, global); }
    static IoPin Net(int net) { return IoPin(IoPin::LogicNet, net); }
    // Device, register and bit identify a register pin; the pin number in second place stays 0.
    static IoPin Register(int device, int reg, int bit = 0) { return IoPin(IoPin::ModbusRegister, 0, device, reg, bit); }

    // The pins of output n, slot by slot, as global numbers (0 for an empty slot).
    std::vector<int> OutputPins(int n) const
    {
        // A missing output gives an empty vector, an existing one without pins gives ten zeros.
        // Global pin 0 also reads as 0, so it looks like an empty slot here.
        std::vector<int> pins;
        if (const OutputSignal* s = mapping.GetOutput(n))
            for (const IoPin& pin : s->pins) pins.push_back(pin.GetPinNumber());
        return pins;
    }

    // Handed to the mapping by address, hence declared before it: members are destroyed in reverse
    // order, so the table outlives the mapping.
    FakeRegisters registers{{1, 100, ModbusRead}, {1, 200, ModbusWrite}};
    IoMapping mapping;
    // Initialisers run in declaration order, which gives the Tarvik pins 0 to 39 and the Pexlo 40
    // to 59. Swapping these two lines would shift the pin numbers used throughout the tests.
    TarvikModule& tarvik = AddPinModel<TarvikModule>(mapping, "00:1A:2B:3C:4D:01");
    PexloModule& pexlo = AddPinModel<PexloModule>(mapping, "00:1A:2B:3C:4D:02");
};

} // namespace

TEST_F(IoMappingTest, StartsWithTheStandardSignalsWithoutPins)
{
    // A mapping of its own, because the last checks need one without modules.
    IoMapping fresh;
    int inputs = 0;
    // The walk starts from null; NextInput moves s on by reference and returns false after the
    // last input.
    for (InputSignal* s = nullptr; fresh.NextInput(s);) {
        ++inputs;
        EXPECT_FALSE(s->pin.IsAssigned());
        EXPECT_NE(s->number, 0) << "input 0 is never visited";
    }
    EXPECT_EQ(inputs, 58);
    ASSERT_TRUE(fresh.GetInput(1));
    EXPECT_EQ(fresh.GetInput(1)->name, "emergency stop");
    EXPECT_TRUE(fresh.GetInput(1)->invert);
    EXPECT_FALSE(fresh.GetInput(2)->invert);
    EXPECT_EQ(fresh.GetOutput(6)->safetyLevel, 3);
    EXPECT_EQ(fresh.GetOutput(7)->safetyLevel, 0);
    EXPECT_FALSE(fresh.GetInput(60)) << "no handwheel signals without a handwheel";
    // Signal numbers run from 0 to 2047, and a number on either side of that gives null.
    EXPECT_EQ(fresh.GetInput(-1), nullptr);
    EXPECT_EQ(fresh.GetOutput(2048), nullptr);
    // The search for a free number begins at 100; it gives 100 even after ClearSignals has emptied
    // the numbers below.
    EXPECT_EQ(fresh.FindFreeOutputNumber(), 100);
    EXPECT_EQ(fresh.FindFreeInputNumber(), 100);
    EXPECT_EQ(fresh.GetPrimaryModule(), nullptr);
    EXPECT_EQ(fresh.NextModule(nullptr), nullptr);
    EXPECT_EQ(fresh.FindModuleByPin(5), nullptr);
}

TEST_F(IoMappingTest, InputsTakeOnePinAndGiveItBack)
{
    ASSERT_TRUE(mapping.AssignInputPin(4, 12, false, ""));
    EXPECT_EQ(mapping.GetInput(4)->name, "tool length probe") << "an empty name keeps the old one";
    EXPECT_EQ(mapping.GetInput(4)->module, &tarvik);
    EXPECT_EQ(tarvik.GetInputUseCount(12), 1);
    EXPECT_FALSE(mapping.AssignInputPin(4, 13, false, "")) << "re-assigned only after UnassignInput";
    EXPECT_FALSE(mapping.AssignInputPin(9, 14, false, "")) << "pin 14 is no input";
    EXPECT_FALSE(mapping.GetInput(9)->pin.IsAssigned());
    // An input pin is counted, not owned: this second claim raises the use count of pin 12 from 1
    // to 2.
    ASSERT_TRUE(mapping.AssignInputPin(9, 12, true, "")) << "inputs share a pin";
    EXPECT_EQ(tarvik.GetInputUseCount(12), 2);

    // Drops the pin, the module pointer and one claim but keeps the name. Input 9 still holds pin
    // 12, so the count falls from 2 to 1, not to 0.
    mapping.UnassignInput(4);
    ASSERT_TRUE(mapping.GetInput(4)) << "a standard signal stays";
    EXPECT_FALSE(mapping.GetInput(4)->pin.IsAssigned());
    EXPECT_EQ(mapping.GetInput(4)->module, nullptr);
    EXPECT_EQ(mapping.GetInput(4)->name, "tool length probe");
    EXPECT_EQ(tarvik.GetInputUseCount(12), 1);
    EXPECT_TRUE(mapping.AssignInputPin(4, 13, false, ""));

    // Input 150 does not exist yet and is created by the assignment. Global pin 45 lies in the
    // Pexlo's range, as its local pin 5.
    ASSERT_TRUE(mapping.AssignInputPin(150, 45, false, "door"));
    EXPECT_EQ(mapping.GetInput(150)->module, &pexlo);
    EXPECT_EQ(mapping.FindFreeInputNumber(), 100);
    mapping.UnassignInput(150);
    EXPECT_EQ(mapping.GetInput(150), nullptr) << "a user signal goes with its pin";

    EXPECT_FALSE(mapping.AssignInputPin(2048, 12, false, "x"));
    EXPECT_FALSE(mapping.AssignInputPin(-1, 12, false, "x"));
    EXPECT_FALSE(mapping.AssignInputPin(2, 60, false, "")) << "no module owns pin 60";
    // Unassigning must tolerate a number out of range (2048) and one without a signal (500).
    mapping.UnassignInput(2048);
    mapping.UnassignInput(500);
}

TEST_F(IoMappingTest, InputsOnNetsAndRegisters)
{
    // Input 0 can be assigned like the others, but the walk still passes over it.
    ASSERT_TRUE(mapping.AssignInput(0, Net(1), false, "zero"));
    for (InputSignal* s = nullptr; mapping.NextInput(s);) EXPECT_NE(s->number, 0) << "input 0 is never visited";
    ASSERT_TRUE(mapping.AssignInput(2, Net(3), true, ""));
    EXPECT_TRUE(mapping.GetInput(2)->pin.IsLogicNet());
    // The Modbus table lists device and register only, so bit 4 needs no entry of its own.
    ASSERT_TRUE(mapping.AssignInput(3, Register(1, 100, 4), false, ""));
    EXPECT_FALSE(mapping.AssignInput(5, Register(1, 101), false, "")) << "not in the Modbus table";
    EXPECT_FALSE(mapping.AssignInput(5, Register(1, 200), false, "")) << "a write register";

    // The value range comes first, then the register range, of which 4095 is stored as maxReg.
    // Register 1/100 already serves input 3, so registers can be shared between inputs.
    ASSERT_TRUE(mapping.AssignInputRegister(120, Register(1, 100), 0.0, 10.0, 0, 4095, "pressure"));
    const InputSignal& analogue = *mapping.GetInput(120);
    EXPECT_TRUE(analogue.hasRange);
    EXPECT_EQ(analogue.maxReg, 4095);
    EXPECT_EQ(analogue.name, "pressure");
    EXPECT_FALSE(mapping.AssignInputRegister(120, Register(1, 100), 0, 1, 0, 1, "")) << "already assigned";
    EXPECT_FALSE(mapping.AssignInputRegister(6, Pin(12), 0, 1, 0, 1, "")) << "no register";
    EXPECT_FALSE(mapping.AssignInputRegister(6, Register(1, 200), 0, 1, 0, 1, ""));

    // A digital assignment after the analogue one makes the input digital again; the
    // invert flag survives an analogue assignment.
    mapping.AssignInput(7, Pin(0), true, "");
    // Input 7 still counts as unassigned after being given pin 0; otherwise this call would be
    // refused like the second one for input 120.
    ASSERT_TRUE(mapping.AssignInputRegister(7, Register(1, 100), 0, 1, 0, 1, ""));
    EXPECT_TRUE(mapping.GetInput(7)->invert);
    mapping.UnassignInput(7);
    ASSERT_TRUE(mapping.AssignInput(7, Pin(13), false, ""));
    EXPECT_FALSE(mapping.GetInput(7)->hasRange);
}

TEST_F(IoMappingTest, OutputsTakeUpToTenPins)
{
    // Fills all ten slots of output 7, so that the next pin finds none left.
    for (int pin : {1, 14, 16, 17, 21, 22, 23, 24, 25, 26}) ASSERT_TRUE(mapping.AssignOutputPin(7, pin, "")) << pin;
    EXPECT_TRUE(mapping.GetOutput(7)->HasPin());
    EXPECT_FALSE(mapping.AssignOutputPin(7, 27, "")) << "an eleventh pin";
    // A refusal must leave the module's claims untouched: the search from pin 26 still finds 27 as
    // the next free output.
    EXPECT_TRUE(tarvik.NextFreeOutput(26) == 27) << "the refused pin stays free";
    // Unlike inputs, outputs never share a module pin, so pin 1 is refused while output 7 holds
    // it.
    EXPECT_FALSE(mapping.AssignOutputPin(8, 1, "")) << "an output pin belongs to one output";

    // Removing the second of three pins moves the third down.
    ASSERT_TRUE(mapping.AssignOutputPin(8, 41, ""));
    ASSERT_TRUE(mapping.AssignOutputPin(8, 42, ""));
    ASSERT_TRUE(mapping.AssignOutputPin(8, 43, ""));
    // The slots stay packed: 43 moves from slot 2 to slot 1, and slot 2 becomes empty.
    mapping.UnassignOutput(8, Pin(42));
    EXPECT_EQ(OutputPins(8), (std::vector<int>{41, 43, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The modules array runs parallel to pins and has to shift with it, or a slot would name a
    // module that does not belong to its pin.
    EXPECT_EQ(mapping.GetOutput(8)->modules[1], &pexlo);
    EXPECT_EQ(mapping.GetOutput(8)->modules[2], nullptr);
    // Global pin 42 is local pin 2 of the Pexlo (42 - 40). AllocateOutput succeeds only on a free
    // pin and claims it.
    EXPECT_TRUE(pexlo.AllocateOutput(2)) << "the removed pin was released";
    // Removing a pin the output does not hold, or an unassigned pin, changes nothing.
    mapping.UnassignOutput(8, Pin(44));
    mapping.UnassignOutput(8, IoPin());
    EXPECT_EQ(OutputPins(8), (std::vector<int>{41, 43, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Output 5 takes one pin.
    ASSERT_TRUE(mapping.AssignOutputPin(5, 27, ""));
    EXPECT_FALSE(mapping.AssignOutputPin(5, 28, ""));

    // A user output goes with its last pin; UnassignOutputPin finds the holder.
    ASSERT_TRUE(mapping.AssignOutputPin(300, 28, "fan"));
    EXPECT_EQ(mapping.FindFreeOutputNumber(), 100);
    mapping.UnassignOutputPin(Pin(28));
    EXPECT_EQ(mapping.GetOutput(300), nullptr);
    mapping.UnassignOutputPin(Pin(43));
    EXPECT_EQ(OutputPins(8), (std::vector<int>{41, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Empties all slots at once and releases the claims, but the standard output itself stays,
    // with ten empty slots.
    mapping.ClearOutputPins(7);
    EXPECT_EQ(OutputPins(7), std::vector<int>(10, 0));
    EXPECT_TRUE(tarvik.AllocateOutput(26));
}

TEST_F(IoMappingTest, AnalogueOutputsHaveTheirRegisterAlone)
{
    ASSERT_TRUE(mapping.AssignOutputRegister(110, Register(1, 200), 0.0, 24.0, 0, 1000, "valve"));
    EXPECT_FALSE(mapping.AssignOutputPin(110, 1, "")) << "an analogue output takes no further pin";
    EXPECT_FALSE(mapping.AssignOutputRegister(110, Register(1, 200), 0, 1, 0, 1, ""));
    EXPECT_FALSE(mapping.AssignOutputRegister(111, Register(1, 100), 0, 1, 0, 1, "")) << "a read register";
    EXPECT_FALSE(mapping.AssignOutputRegister(111, Pin(1), 0, 1, 0, 1, ""));
    ASSERT_TRUE(mapping.AssignOutputPin(13, 1, ""));
    // The rule holds in both directions: a pin already present keeps the register out, just as a
    // register keeps further pins out.
    EXPECT_FALSE(mapping.AssignOutputRegister(13, Register(1, 200), 0, 1, 0, 1, "")) << "output 13 has a pin";
    EXPECT_FALSE(mapping.AssignOutput(14, Register(1, 201), "")) << "no such write register";
    // Bit 3 of a register that output 110 already uses as a whole. Registers are not claimed
    // exclusively the way output pins are.
    EXPECT_TRUE(mapping.AssignOutput(14, Register(1, 200, 3), ""));

    // Once its register is gone a standard output takes pins again.
    ASSERT_TRUE(mapping.AssignOutputRegister(19, Register(1, 200), 0.0, 24.0, 0, 1000, ""));
    // The range has to go together with the register. If hasRange stayed set, output 19 would go
    // on refusing pins as output 110 does.
    mapping.UnassignOutput(19, Register(1, 200));
    EXPECT_FALSE(mapping.GetOutput(19)->hasRange);
    EXPECT_TRUE(mapping.AssignOutputPin(19, 14, ""));
    // The same must hold when the register is removed through ClearOutputPins.
    ASSERT_TRUE(mapping.AssignOutputRegister(18, Register(1, 200), 0.0, 24.0, 0, 1000, ""));
    mapping.ClearOutputPins(18);
    EXPECT_TRUE(mapping.AssignOutputPin(18, 16, ""));
}

TEST_F(IoMappingTest, WalkingTheOutputPins)
{
    // With the standard signals gone, the walk can meet only the outputs created below, so its
    // result can be listed in full.
    mapping.ClearSignals();
    mapping.AssignOutputPin(3, 1, "a");
    mapping.AssignOutputPin(3, 14, "");
    // Pin 0 looks like an empty slot elsewhere, yet the walk must report it once, as the pair {4,
    // 0}.
    mapping.AssignOutputPin(4, 0, "b");
    mapping.AssignOutputPin(9, 16, "c");
    std::vector<std::pair<int, int>> seen;
    OutputSignal* signal = nullptr;
    IoPin* pin = nullptr;
    // Null, null and -1 start the walk. Its whole state is in these three variables, which each
    // call moves on by reference.
    int index = -1;
    while (mapping.NextOutputPinIndexed(signal, pin, index)) {
        // The pin points into the signal's own slots, at the position given by index; it is no
        // copy.
        EXPECT_EQ(pin, &signal->pins[static_cast<size_t>(index)]);
        seen.push_back({signal->number, pin->GetPinNumber()});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 1}, {3, 14}, {4, 0}, {9, 16}}));

    // A signal with a null pin goes on with the next signal.
    signal = mapping.GetOutput(3);
    pin = nullptr;
    ASSERT_TRUE(mapping.NextOutputPin(signal, pin));
    EXPECT_EQ(signal->number, 4);
    // Starting from slot 0 instead, the walk stays in output 3 and goes on to its second pin, 14.
    signal = mapping.GetOutput(3);
    pin = &signal->pins[0];
    ASSERT_TRUE(mapping.NextOutputPin(signal, pin));
    EXPECT_EQ(pin->GetPinNumber(), 14);
}

TEST_F(IoMappingTest, ClearingReleasesEveryPin)
{
    ASSERT_TRUE(mapping.AssignInputPin(2, 22, false, ""));
    ASSERT_TRUE(mapping.AssignOutputPin(3, 23, ""));
    // The second pin is on the Pexlo, so that clearing has to release claims in both modules; it
    // is checked below as local pin 1.
    ASSERT_TRUE(mapping.AssignOutputPin(3, 41, ""));
    mapping.ClearSignals();
    EXPECT_EQ(mapping.GetInput(1), nullptr) << "standard signals too";
    EXPECT_EQ(mapping.GetOutput(3), nullptr);
    EXPECT_TRUE(tarvik.AllocateOutput(22));
    EXPECT_TRUE(tarvik.AllocateOutput(23));
    EXPECT_TRUE(pexlo.AllocateOutput(1));
    EXPECT_EQ(mapping.FindFreeInputNumber(), 100);
}

TEST_F(IoMappingTest, FreeNumbersRunOut)
{
    // Takes every number from 100 to 2047. One register serves them all, since the modules have
    // far too few pins, and the bits repeat every 16 outputs.
    for (int n = 100; n < 2048; ++n) ASSERT_TRUE(mapping.AssignOutput(n, Register(1, 200, n % 16), "u"));
    // 0 means that no number is free.
    EXPECT_EQ(mapping.FindFreeOutputNumber(), 0);
    // The pin must match the one assigned, bit included: 2000 % 16 is 0. It is the output's last
    // pin, so the output disappears and its number becomes free.
    mapping.UnassignOutput(2000, Register(1, 200, 2000 % 16));
    EXPECT_EQ(mapping.FindFreeOutputNumber(), 2000);
}

TEST_F(IoMappingTest, TheModuleList)
{
    EXPECT_EQ(mapping.GetModuleCount(), 2);
    EXPECT_EQ(mapping.GetPrimaryModule(), &tarvik);
    EXPECT_EQ(mapping.NextModule(&tarvik), &pexlo);
    EXPECT_EQ(mapping.NextModule(&pexlo), nullptr);
    // A module that is not in the list has no successor; the walk must not start again at the
    // first module.
    LonvekModule stranger;
    EXPECT_EQ(mapping.NextModule(&stranger), nullptr);
    // Each module starts where the one before it ends: the Tarvik's 40 pins put the Pexlo at 40,
    // and its 20 pins make a total of 60.
    EXPECT_EQ(pexlo.GetFirstPin(), 40);
    EXPECT_EQ(mapping.GetPinTotal(), 60);
    EXPECT_EQ(pexlo.GetPositionText(), "#2");
    // Tests both edges of each range: 39 still belongs to the first module, 40 is the first pin of
    // the second, and 60 is past the end.
    EXPECT_EQ(mapping.FindModuleByPin(0), &tarvik);
    EXPECT_EQ(mapping.FindModuleByPin(39), &tarvik);
    EXPECT_EQ(mapping.FindModuleByPin(40), &pexlo);
    EXPECT_EQ(mapping.FindModuleByPin(60), nullptr);
    // The index counts from 0, while the position text above counts from 1.
    EXPECT_EQ(mapping.FindModuleIndex(pexlo.GetMac()), 1);

    // A module of the same address takes the old one's place; a placeholder has no pins.
    auto placeholder = std::make_unique<IoModule>();
    placeholder->SetMac(tarvik.GetMac());
    // Taken before the move below, which leaves the unique_ptr empty.
    IoModule* first = placeholder.get();
    mapping.AddModule(std::move(placeholder));
    // AddModule does not renumber, so this has to follow it. With no pins in the first place, the
    // Pexlo moves down from 40 to 0 and the total is its own 20.
    mapping.NumberModulePins();
    EXPECT_EQ(mapping.GetPrimaryModule(), first);
    EXPECT_EQ(first->GetPositionText(), "#1");
    EXPECT_EQ(pexlo.GetFirstPin(), 0);
    EXPECT_EQ(mapping.GetPinTotal(), 20);

    // Modules without a valid address are always appended.
    AddPinModel<TarvikModule>(mapping, "");
    AddPinModel<TarvikModule>(mapping, "");
    EXPECT_EQ(mapping.GetModuleCount(), 4);
    // 0 for the placeholder, 20 for the Pexlo and 40 for each new Tarvik.
    EXPECT_EQ(mapping.GetPinTotal(), 100);
}

TEST_F(IoMappingTest, ClosingAndDeletingModules)
{
    RecordingCloser closer;
    tarvik.SetModuleId(0x11);
    // Gives CloseModules output bits to reset, which is checked below.
    tarvik.SetOutputBits(0xFF);
    pexlo.SetModuleId(0x22);
    ASSERT_TRUE(mapping.AssignInputPin(2, 10, false, ""));

    // A replacement object for an open module takes it over without closing it.
    auto successor = std::make_unique<TarvikModule>();
    successor->SetMac(pexlo.GetMac());
    // The same id as the Pexlo's: the new object carries on with the open module, so replacing the
    // old object must not close that id.
    successor->SetModuleId(0x22);
    TarvikModule& replaced = *successor;
    mapping.AddModule(std::move(successor));
    EXPECT_TRUE(closer.closed.empty());

    // Closes in list order and sets each module's id and output bits to 0. The signals keep their
    // pins.
    mapping.CloseModules();
    EXPECT_EQ(closer.closed, (std::vector<ModuleId>{0x11, 0x22}));
    EXPECT_EQ(tarvik.GetModuleId(), 0u);
    EXPECT_EQ(tarvik.GetOutputBits(), 0u);
    EXPECT_EQ(replaced.GetModuleId(), 0u);
    EXPECT_EQ(mapping.GetModuleCount(), 2) << "closed modules stay in the list";
    EXPECT_TRUE(mapping.GetInput(2)->pin.IsAssigned());

    // Opens only the first module again. The other one still has id 0, so DeleteModules adds a
    // single entry to the two already recorded.
    tarvik.SetModuleId(0x33);
    mapping.DeleteModules();
    EXPECT_EQ(closer.closed.back(), 0x33u);
    EXPECT_EQ(closer.closed.size(), 3u) << "each module closed once";
    EXPECT_EQ(mapping.GetModuleCount(), 0);
    EXPECT_EQ(mapping.GetPinTotal(), 0);
    EXPECT_EQ(mapping.GetInput(1), nullptr) << "empty until the file is read again";
}

TEST(IoMappingHandwheel, TheSignalsOfEachPanel)
{
    struct Case {
        int variant;
        std::vector<std::pair<int, int>> inputs;  // signal, local pin
        std::vector<std::pair<int, int>> outputs; // signal, local pin
        // A positive number means an input and a negative one an output: -71 is output 71.
        std::vector<std::pair<int, const char*>> names;
    };
    // The handset leaves gaps in the numbering, and its inputs 72 to 79 are on local pins 30 to
    // 37.
    const Case cases[] = {
        {ZemtModule::HandwheelVariant,
         {{60, 1}, {61, 2}, {62, 3}, {63, 4}, {64, 5}, {65, 6}, {66, 7}, {67, 8}, {68, 9}, {69, 10}, {70, 11}, {71, 12}},
         {{60, 13}, {61, 14}, {62, 15}, {63, 16}, {64, 17}, {65, 18}, {66, 19}, {67, 20}, {68, 21}, {69, 22},
          {70, 23}, {71, 24}, {72, 25}, {73, 26}},
         {{69, "handwheel coolant button"}, {-71, "handwheel coolant LED"}, {-66, "handwheel axis6 LED"}}},
        {ZemtModule::HandsetVariant,
         {{60, 1}, {65, 6}, {67, 8}, {68, 9}, {69, 10}, {70, 11}, {71, 12}, {72, 30}, {73, 31}, {74, 32}, {75, 33},
          {76, 34}, {77, 35}, {78, 36}, {79, 37}},
         {{60, 13}, {71, 24}, {72, 25}, {73, 26}, {74, 27}},
         {{69, "handwheel exhaust button"}, {75, "handwheel Y- button"}, {-74, "handwheel enable LED"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        IoMapping mapping;
        // The Tarvik comes first so that the panel starts at global pin 40 and not at 0. Local pin
        // 1 of the panel is then pin 41, and the loops below subtract 40 again.
        AddPinModel<TarvikModule>(mapping, "00:00:00:00:00:01");
        AddPinModel<ZemtModule>(mapping, "00:00:00:00:00:02", c.variant);
        ASSERT_TRUE(mapping.AddHandwheelSignals());
        std::vector<std::pair<int, int>> inputs;
        // Scanning the whole range, not just the expected numbers, also catches a signal that the
        // variant should not have.
        for (int n = 60; n < 80; ++n)
            if (const InputSignal* s = mapping.GetInput(n)) {
                inputs.push_back({n, s->pin.GetPinNumber() - 40});
                EXPECT_FALSE(s->invert);
            }
        std::vector<std::pair<int, int>> outputs;
        for (int n = 60; n < 80; ++n)
            if (const OutputSignal* s = mapping.GetOutput(n)) outputs.push_back({n, s->pins[0].GetPinNumber() - 40});
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(outputs, c.outputs);
        for (const auto& [n, name] : c.names) {
            // The two lookups return different pointer types; the cast gives the conditional
            // expression a common one, the base class Signal.
            const Signal* s = n > 0 ? static_cast<Signal*>(mapping.GetInput(n)) : mapping.GetOutput(-n);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->name, name);
        }
        EXPECT_TRUE(mapping.AddHandwheelSignals()) << "a second call skips what is assigned";
    }

    // The key matrix panel comes before a handwheel panel. The search must stop at the first and
    // give null instead of going on to the second.
    IoMapping matrix;
    AddPinModel<ZemtModule>(matrix, "00:00:00:00:00:02", ZemtModule::KeyMatrixVariant);
    AddPinModel<ZemtModule>(matrix, "00:00:00:00:00:03", ZemtModule::HandwheelVariant);
    EXPECT_EQ(matrix.FindHandwheelModule(), nullptr) << "the first panel decides";
    EXPECT_FALSE(matrix.AddHandwheelSignals());
    IoMapping none;
    AddPinModel<TarvikModule>(none, "00:00:00:00:00:01");
    EXPECT_FALSE(none.AddHandwheelSignals());
}

TEST(IoMappingPins, PinTexts)
{
    IoMapping mapping;
    auto module = std::make_unique<TarvikModule>();
    // Set by hand and not renumbered, so this only module covers pins 40 to 79 and nothing lies
    // below it.
    module->SetFirstPin(40);
    mapping.AddModule(std::move(module));
    struct Case {
        IoPin pin;
        const char* text;
    };
    // Pin 62 is local pin 22 and shows as pin 2 of Lpt2. Pins 39 and 80 lie just outside the
    // module and give an empty text, but pin 0 gives "0" without a module. A register shows as
    // four hex digits with a decimal bit, and the device is left out.
    const Case cases[] = {
        {IoPin(), "0"},
        {IoPin(IoPin::ModulePin, 0), "0"},
        {IoPin(IoPin::LogicNet, 7), "net #N7"},
        {IoPin(IoPin::LogicNet, 0), "net #N0"},
        {IoPin(IoPin::ModbusRegister, 0, 17, 0x00A5, 3), "MB: 00A5-3"},
        {IoPin(IoPin::ModbusRegister, 0, 1, 0xFFFF, 31), "MB: FFFF-31"},
        {IoPin(IoPin::ModulePin, 62), "Lpt2 pin2"},
        {IoPin(IoPin::ModulePin, 40), "Lpt1 pin0"},
        {IoPin(IoPin::ModulePin, 39), ""},
        {IoPin(IoPin::ModulePin, 80), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mapping.GetPinText(c.pin), c.text);
}

TEST_F(IoMappingTest, ARestoredSnapshotGivesBackTheSignalsAndThePinsClaims)
{
    // The state to bring back has two inputs on one pin, an output across both modules, and a user
    // signal of each kind.
    ASSERT_TRUE(mapping.AssignInputPin(4, 12, false, ""));
    ASSERT_TRUE(mapping.AssignInputPin(9, 12, true, ""));
    ASSERT_TRUE(mapping.AssignInput(160, Register(1, 100, 2), false, "pressure ok"));
    ASSERT_TRUE(mapping.AssignOutputPin(3, 23, ""));
    ASSERT_TRUE(mapping.AssignOutputPin(3, 41, ""));
    ASSERT_TRUE(mapping.AssignOutputPin(150, 24, "beacon"));
    mapping.GetOutput(150)->safetyLevel = 1;
    // Kept to check later that Restore reuses this object instead of making a new one.
    OutputSignal* const output3 = mapping.GetOutput(3);
    output3->isOn = true;
    const std::string name9 = mapping.GetInput(9)->name;
    const IoMapping::Snapshot snapshot = mapping.TakeSnapshot();

    // What the I/O assignments of a configuration do meanwhile: a pin taken away and
    // given again (it goes last), signals added and removed, a name changed.
    mapping.UnassignInput(4);
    ASSERT_TRUE(mapping.AssignInputPin(170, 13, false, "new"));
    // Output 3 changes from 23, 41 to 41, 23: the removal moves 41 into slot 0, and 23 comes back
    // behind it.
    mapping.UnassignOutput(3, Pin(23));
    ASSERT_TRUE(mapping.AssignOutputPin(3, 23, ""));
    EXPECT_EQ(OutputPins(3)[0], 41);
    mapping.UnassignOutput(150, Pin(24));
    ASSERT_TRUE(mapping.AssignOutputPin(300, 25, "horn"));
    mapping.GetInput(9)->name = "renamed";
    // Restore now has to take pin 24 from output 151 before output 150 can claim it again.
    ASSERT_TRUE(mapping.AssignOutputPin(151, 24, "other")) << "the freed pin went elsewhere";

    mapping.Restore(snapshot);
    ASSERT_NE(mapping.GetInput(4), nullptr);
    EXPECT_EQ(mapping.GetInput(4)->pin.GetPinNumber(), 12);
    EXPECT_EQ(mapping.GetInput(4)->module, &tarvik);
    // Input 9 held its claim all along, so a count of 3 would mean that Restore had counted it
    // twice.
    EXPECT_EQ(tarvik.GetInputUseCount(12), 2) << "both inputs claim the pin again";
    EXPECT_EQ(mapping.GetInput(9)->name, name9);
    EXPECT_TRUE(mapping.GetInput(9)->invert);
    // Signals created after the snapshot go, and their claims with them: pin 13 is back to 0 uses.
    EXPECT_EQ(mapping.GetInput(170), nullptr);
    EXPECT_EQ(tarvik.GetInputUseCount(13), 0);
    ASSERT_NE(mapping.GetInput(160), nullptr);
    EXPECT_TRUE(mapping.GetInput(160)->pin.IsModbus());
    EXPECT_EQ(mapping.GetOutput(3), output3) << "an output that stays keeps its object";
    EXPECT_TRUE(output3->isOn);
    EXPECT_EQ(OutputPins(3)[0], 23) << "in the snapshot's order";
    EXPECT_EQ(OutputPins(3)[1], 41);
    EXPECT_EQ(output3->modules[1], &pexlo);
    ASSERT_NE(mapping.GetOutput(150), nullptr);
    EXPECT_EQ(mapping.GetOutput(150)->name, "beacon");
    EXPECT_EQ(mapping.GetOutput(150)->safetyLevel, 1);
    EXPECT_EQ(OutputPins(150)[0], 24);
    EXPECT_EQ(mapping.GetOutput(151), nullptr);
    EXPECT_EQ(mapping.GetOutput(300), nullptr);
    // Pin 25 is free again; 24 and 23 are claimed by their outputs.
    EXPECT_TRUE(tarvik.AllocateOutput(25));
    EXPECT_FALSE(tarvik.AllocateOutput(24));
    EXPECT_FALSE(tarvik.AllocateOutput(23));
}
