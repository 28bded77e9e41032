// The logic array: reading and writing "LogicArray.txt", the gates poll by poll, nets,
// and the gates driving the outputs of an emulated module.

#include "io/LogicArray.h"

#include "core/ParaFile.h"
#include "io/TarvikModule.h"

#include "EmulatedModules.h"
#include "LogicTestBackEnd.h"
#include "ParameterFileTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Takes LogicArray from text to wires: lines are read into gates and written back, gates run
// against a back end that records their writes, and finally they switch the outputs of an emulated
// module. The fixture keeps one array, and reading a file replaces its gates. Nets, delay counts
// and latches carry over from one Execute to the next, so the rows of the poll tables are one
// sequence and can't be reordered or run alone. The gates reach inputs and outputs through
// ActiveBackEnd, so a back end must be alive before Execute is called.
class LogicArrayTest : public ParameterFileTest {
protected:
    // Reads the array from "LogicArray.txt" written with these bytes.
    void Read(const std::string& bytes) { array_.ReadFile(OpenFile("LogicArray.txt", bytes)); }
    // The file as the array writes it.
    std::string Written()
    {
        // The text must be on disk before it can be read back. A failed write is reported here,
        // but the test goes on to compare the text.
        array_.WriteFile(file_);
        EXPECT_TRUE(file_.Write());
        return ReadParameterFile("LogicArray.txt");
    }

    LogicArray array_;
};

TEST_F(LogicArrayTest, TheFileReadsBackAsWritten)
{
    // Each line tries something different: a comment right after the last operand, stray spaces,
    // an inverted output, a latch without its second input, a comment alone, an unknown gate and
    // unknown operands. The gate after the blank line must not be read.
    Read("AND,#O13,#I60,!#N2;clamp when button and no alarm\r\n"
         "  DEL , #N2 ,#I7, 25 \r\n"
         "DFF,!#O19,#I8,#N1\r\n"
         "DFF,#O9,#I1\r\n"
         ";note\r\n"
         "XOR,#O1,#I1\r\n"
         "OR,#O4,#X5,!#X6\r\n"
         "\r\n"
         "AND,#O1,#I1\r\n");
    // What isn't understood keeps its place but loses its content. XOR becomes a bare 0, #X5
    // becomes 0 and !#X6 becomes !0, so the inversion survives. The latch's absent second input is
    // written as !0.
    const std::string expected = "AND,#O13,#I60,!#N2 ;clamp when button and no alarm\r\n"
                                 "DEL,#N2,#I7,25\r\n"
                                 "DFF,!#O19,#I8,#N1\r\n"
                                 "DFF,#O9,#I1,!0\r\n"
                                 "0 ;note\r\n"
                                 "0\r\n"
                                 "OR,#O4,0,!0\r\n";
    EXPECT_EQ(Written(), expected);
    // Nine lines give seven entries: the blank line ends the table, and the note and the unknown
    // gate each hold an entry.
    EXPECT_EQ(array_.GetGates().size(), 7u);
    // Read again, it writes the same.
    Read(expected);
    EXPECT_EQ(Written(), expected);
    EXPECT_FALSE(array_.IsEmpty());
}

TEST_F(LogicArrayTest, ExtraInputsAndOutOfRangeNetsAreRefused)
{
    // The first gate has ten inputs, more than it may keep. The second mixes nets outside the
    // range with a good one.
    Read("OR,#O1,#I1,#I2,#I3,#I4,#I5,#I6,#I7,#I8,#I9,#I10\r\n"
         "AND,#N5000,#I1,#N-1,#N4\r\n");
    const std::vector<LogicGate> gates = array_.GetGates();
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].count, LogicArray::MaxInputs);
    EXPECT_EQ(gates[0].inputs[7].number, 8);
    EXPECT_EQ(gates[1].output.type, LogicOperand::None);
    // A refused operand leaves an empty input behind, so #N4 stays at index 2 and doesn't move up.
    EXPECT_EQ(gates[1].inputs[1].type, LogicOperand::None);
    EXPECT_EQ(gates[1].inputs[2].type, LogicOperand::Net);
    // Only net 4 made the net array grow: nets 0..4.
    EXPECT_EQ(array_.NextNetNumber(3), 4);
    EXPECT_EQ(array_.NextNetNumber(4), -1);
    EXPECT_FALSE(array_.GetNet(5000));
    EXPECT_FALSE(array_.GetNet(-1));
}

// A file of far more lines than a logic array has gates (a hostile table of one-character
// lines made an entry of a few hundred bytes of each) is read up to MaxGates entries.
TEST_F(LogicArrayTest, AFileOfMoreLinesThanGatesIsReadUpToTheBound)
{
    std::string lines;
    // Only the first line is a gate. Each "x" still takes an entry, so the bound is reached by
    // lines without any gate type.
    for (int i = 0; i < LogicArray::MaxGates + 100; ++i) lines += i == 0 ? "OR,#O4,#I1\r\n" : "x\r\n";
    Read(lines);
    const std::vector<LogicGate> gates = array_.GetGates();
    ASSERT_EQ(gates.size(), static_cast<size_t>(LogicArray::MaxGates));
    EXPECT_EQ(gates[0].type, LogicGate::Or);
    EXPECT_EQ(gates.back().type, LogicGate::None);
}

TEST_F(LogicArrayTest, NetsAreListedFromOne)
{
    // -1 as the argument asks for the first net, and -1 as the result means there are no more.
    EXPECT_EQ(array_.NextNetNumber(-1), -1);
    Read("OR,#N1,#I1\r\n");
    EXPECT_EQ(array_.NextNetNumber(-1), 1);
    EXPECT_EQ(array_.NextNetNumber(1), -1);
    // Reading the file doesn't evaluate anything, so the net is off until a poll runs.
    EXPECT_FALSE(array_.GetNet(1));
}

struct Poll {
    // Only the levels that this poll sets; an input not named keeps its level from the poll
    // before.
    std::map<int, bool> inputs;
    std::map<int, bool> written; // outputs written in this poll (others not written)
};

TEST_F(LogicArrayTest, GatesPollByPoll)
{
    LogicTestBackEnd backEnd;
    // Net 3 is written before the gate that reads it, so output 6 follows input 4 within the same
    // poll.
    Read("AND,#O5,#I1,#I2\r\n"
         "OR,#N3,!#I4\r\n"
         "AND,#O6,#N3\r\n"
         "DEL,#O7,#I8,3\r\n"
         "DEL,#O10,#I8,-3\r\n"
         "DFF,#O9,#I1,#I2\r\n");
    // Input 8 is on in polls 2 to 5 and off from poll 6. With a delay of 3, output 7 turns on at
    // poll 5 and off at poll 9, the fourth poll of each level. With -3, output 10 turns on at once
    // and only turning off is delayed. Output 9 follows input 1 while input 2 is on; from poll 4
    // it holds and isn't written.
    const Poll polls[] = {
        {{}, {{5, false}, {6, true}}},
        {{{1, true}, {2, true}, {4, true}, {8, true}}, {{5, true}, {6, false}, {10, true}, {9, true}}},
        {{{1, false}, {2, true}, {4, false}, {8, true}}, {{5, false}, {6, true}, {10, true}, {9, false}}},
        {{{1, true}, {2, false}, {8, true}}, {{5, false}, {6, true}, {10, true}}},
        {{{8, true}}, {{5, false}, {6, true}, {7, true}, {10, true}}},
        {{{8, false}}, {{5, false}, {6, true}}},
        {{{8, false}}, {{5, false}, {6, true}}},
        {{{8, false}}, {{5, false}, {6, true}}},
        {{{8, false}}, {{5, false}, {6, true}, {7, false}, {10, false}}},
    };
    int number = 0;
    for (const Poll& poll : polls) {
        ++number;
        for (const auto& [signal, level] : poll.inputs) backEnd.inputs[signal] = level;
        // Without this, an output that a gate leaves alone would still show the write of an
        // earlier poll.
        backEnd.writes.clear();
        array_.Execute();
        std::map<int, bool> written;
        for (const auto& [signal, value] : backEnd.writes) written[signal] = value;
        // Whole maps are compared, so an unexpected write fails as well as a missing one.
        EXPECT_EQ(written, poll.written) << "poll " << number;
    }
    EXPECT_TRUE(array_.GetNet(3));
    EXPECT_TRUE(backEnd.allForced);
}

// Signals of a Tarvik: inputs 101, 102, 108 on pins 10, 11, 12 (input bits 0..2), outputs
// 105, 107, 109 on pins 1, 14, 16 (output bits 0..2).
class ModuleIoBackEnd : public LogicTestBackEnd {
public:
    bool GetInput(int signal) override
    {
        const auto lock = TheIoMapping.Lock();
        const InputSignal* input = TheIoMapping.GetInput(signal);
        if (!input || !input->module) return false;
        // The pin number counts across the mapping, so the module's first pin is taken off before
        // the module turns the position into a bit. An inverted input then flips the level.
        const int bit = input->module->GetInputBit(input->pin.GetPinNumber() - input->module->GetFirstPin());
        return (((input->module->GetInputBits() >> bit) & 1u) != 0) != input->invert;
    }
    bool GetOutput(int signal) override
    {
        const OutputSignal* output = TheIoMapping.GetOutput(signal);
        return output && output->isOn;
    }
    void InternalSetOutput(int signal, bool on, bool force) override
    {
        LogicTestBackEnd::InternalSetOutput(signal, on, force);
        OutputSignal* output = TheIoMapping.GetOutput(signal);
        if (!output || !output->modules[0]) return;
        IoModuleBase& module = *output->modules[0];
        // Output 107 on pin 14 is bit 1, so the mask is 0b010; switching it on turns 0b101 into
        // 0b111. This changes only the word in memory, which the test sends itself.
        const uint32_t bit = 1u << module.GetOutputBit(output->pins[0].GetPinNumber() - module.GetFirstPin());
        module.SetOutputBits(on ? module.GetOutputBits() | bit : module.GetOutputBits() & ~bit);
        output->isOn = on;
    }
};

using LogicArrayOnWire = EmulatedModulesTest;

TEST_F(LogicArrayOnWire, GatesDriveTheModulesOutputsPollByPoll)
{
    ModuleOnWire tarvik(computer_.Wire0(), ModuleMacA, EmulatedKind::Tarvik);
    List(TheIoMapping, {ModuleMacA});
    ASSERT_EQ(TheIoMapping.CheckModulesOpen(), KindTarvik);
    for (const auto& [signal, pin] : {std::pair{101, 10}, {102, 11}, {108, 12}})
        ASSERT_TRUE(TheIoMapping.AssignInputPin(signal, pin, false, ""));
    for (const auto& [signal, pin] : {std::pair{105, 1}, {107, 14}, {109, 16}})
        ASSERT_TRUE(TheIoMapping.AssignOutputPin(signal, pin, ""));
    auto& module = dynamic_cast<IoModuleBase&>(*TheIoMapping.GetPrimaryModule());
    const ModuleId id = module.GetModuleId();
    CorvaDriver& driver = computer_.Driver();

    TempDataRoot root;
    const std::filesystem::path folder = GetParameterDir();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "LogicArray.txt") << "AND,#O105,#I101,#I102 ;both\n"
                                                "OR,#N3,!#I102\n"
                                                "DEL,#O107,#I108,3\n"
                                                "DFF,#O109,#I101,#N3\n";
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("LogicArray.txt"));
    LogicArray array;
    array.ReadFile(file);
    ModuleIoBackEnd backEnd;

    // Input bits of the module at each poll, and its output word after it.
    const std::pair<uint32_t, uint32_t> polls[] = {
        {0b000, 0b000}, {0b101, 0b100}, {0b101, 0b100}, {0b101, 0b100}, // the delay counts
        {0b101, 0b110},                                                  // fourth poll with input 108 on
        {0b111, 0b111}, {0b110, 0b110},                                  // the latch holds output 109
        {0b000, 0b010}, {0b000, 0b010}, {0b000, 0b010}, {0b000, 0b000},  // off at the fourth poll
    };
    // In the row 0b111, input 102 turns on output 105 and turns off net 3, which closes the latch.
    // In 0b110 input 101 is off, yet output 109 stays on. At 0b000 net 3 opens the latch again and
    // output 109 drops, while output 107 waits out its delay.
    int number = 0;
    for (const auto& [inputs, outputs] : polls) {
        ++number;
        for (int bit = 0; bit < 3; ++bit) tarvik.Emulator().SetInput(bit, ((inputs >> bit) & 1u) != 0);
        // The poll: a fresh status, the gates, the output word.
        ASSERT_TRUE(driver.Flush(id, true));
        uint32_t read = 0;
        ASSERT_TRUE(driver.GetInputs(id, &read));
        ASSERT_EQ(read & 0b111, inputs) << "poll " << number;
        // The back end reads inputs from this word, so it must be set before the gates run.
        module.SetInputBits(read);
        array.Execute();
        // Checked before sending, so a wrong gate can be told from a word that got lost on the
        // way.
        EXPECT_EQ(module.GetOutputBits() & 0b111, outputs) << "poll " << number;
        ASSERT_TRUE(driver.SendOutputSync(id, static_cast<uint16_t>(module.GetOutputBits()), nullptr, false));
        // The module switches them in its next cycle.
        EXPECT_TRUE(WaitUntilTrue([&] { return (tarvik.Emulator().GetSnapshot().outputs & 0b111) == outputs; }))
            << "poll " << number << ": " << tarvik.Emulator().GetSnapshot().outputs;
    }
}

} // namespace
