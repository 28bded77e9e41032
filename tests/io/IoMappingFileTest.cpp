/*
 * Reads mapping files into the signal tables, writes them back and compares the bytes, the tables
 * and the reported problems. WriteMapping() has two sources: the tables when modules are connected
 * and the configuration wants hardware, otherwise the backups of the entries read last. The tests
 * therefore set up modules and DemoMode before they read or write. Problems come back as a list of
 * texts, and a faulty entry does not stop the entries after it.
 */
#include "io/IoMapping.h"

#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "io/PexloModule.h"
#include "io/TarvikModule.h"

#include "AssertCapture.h"
#include "IoTestFixtures.h"
#include "ParaFileFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

const char* const GoldenFile = "io/MappingTable.txt";

// A mapping, its modules (a Tarvik on pins 0..39 and a Pexlo on 40..59 unless a test
// drops them) and a Modbus table, in a fresh parameter folder.
class MappingFileTest : public ParameterFolderTest {
protected:
    // The configuration is global, so it is reset before the hardware bit is set and again in the
    // destructor.
    MappingFileTest()
    {
        TheGeneralConfig = GeneralConfig();
        TheGeneralConfig.DemoMode = HardwareBit;
        mapping->SetRegisterLookup(&registers);
    }
    ~MappingFileTest() override { TheGeneralConfig = GeneralConfig(); }

    static constexpr int HardwareBit = 2;

    // The order of the calls decides the pin ranges: the Tarvik comes first and becomes the
    // primary module, and the fixtures' pin numbers count on that.
    void AddModules(IoMapping& m)
    {
        AddPinModel<TarvikModule>(m, "00:1A:2B:3C:4D:01");
        AddPinModel<PexloModule>(m, "00:1A:2B:3C:4D:02");
    }

    // Opens a file of the parameter folder, written with the bytes first.
    ParaFile& Open(const std::string& name, const std::string& bytes)
    {
        WriteParameterFile(name, bytes);
        // Each file is held by pointer, so a reference returned earlier stays valid when a later
        // call makes the vector grow.
        files_.push_back(std::make_unique<ParaFile>(ParaFile::KeyFile));
        EXPECT_TRUE(files_.back()->Open(name));
        return *files_.back();
    }

    // The tables in a comparable text: every signal with its pins and their modules.
    static std::string Dump(const IoMapping& m)
    {
        // A module is shown only as present or absent, because the dumps of two mappings are
        // compared and their module objects have different addresses.
        std::ostringstream out;
        const auto pinText = [&](const IoPin& pin, const IoModuleBase* module) {
            out << " [" << pin.GetType() << ' ' << pin.GetPinNumber() << ' ' << pin.GetDevice() << ' '
                << pin.GetRegister() << ' ' << pin.GetBit() << ' ' << m.GetPinText(pin) << (module ? " mod" : "") << ']';
        };
        const auto range = [&](const Signal& s) {
            if (s.hasRange) out << " range " << s.minReg << ".." << s.maxReg << " = " << s.minVal << ".." << s.maxVal;
        };
        // The walk starts from null, and NextInput() moves the pointer on until it returns false.
        for (InputSignal* s = nullptr; m.NextInput(s);) {
            out << "in " << s->number << " '" << s->name << "' inv " << s->invert;
            pinText(s->pin, s->module);
            range(*s);
            out << '\n';
        }
        for (int n = 0; n < NumSignals; ++n) {
            const OutputSignal* s = m.GetOutput(n);
            if (!s) continue;
            out << "out " << n << " '" << s->name << "' safety " << s->safetyLevel;
            // A signal's pins fill its array from the front, so the first unassigned one ends the
            // list; the size is tested first for a signal that uses the whole array.
            for (size_t k = 0; k < s->pins.size() && s->pins[k].IsAssigned(); ++k) pinText(s->pins[k], s->modules[k]);
            range(*s);
            out << '\n';
        }
        return out.str();
    }

    // The golden file's lines but the module list and the lines of others.
    static std::string MappingLinesOf(const std::string& text)
    {
        // Lines are split at the line feed alone, so a carriage return stays in the text and the
        // comparison still covers the line ends.
        std::istringstream in(text);
        std::string result;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("in", 0) == 0 || line.rfind("out", 0) == 0 || line.rfind("Num", 0) == 0)
                result += line + "\n";
        return result;
    }

    // Device 1 has register 100 to read and 200 to write, device 2 has register 32 to write; the
    // register entries of the mapping files are resolved against these.
    FakeRegisters registers{{1, 100, ModbusRead}, {1, 200, ModbusWrite}, {2, 32, ModbusWrite}};
    // Declared after the registers and so destroyed before them, as it keeps a pointer to them.
    std::unique_ptr<IoMapping> mapping = std::make_unique<IoMapping>();

private:
    std::vector<std::unique_ptr<ParaFile>> files_;
};

} // namespace

TEST_F(MappingFileTest, ReadsEveryKindOfEntry)
{
    AddModules(*mapping);
    const auto problems = mapping->ReadMapping(Open("MappingTable.txt", ReadFixture(GoldenFile)));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    const IoMapping& m = *mapping;

    const InputSignal* estop = m.GetInput(1);
    ASSERT_TRUE(estop && estop->pin.IsModulePin());
    EXPECT_EQ(estop->pin.GetPinNumber(), 11);
    // Pin 11 lies in 0..39, the range of the first module.
    EXPECT_EQ(estop->module, m.GetPrimaryModule());
    EXPECT_TRUE(estop->invert);
    EXPECT_TRUE(m.GetInput(2)->pin.Equals(IoPin(IoPin::LogicNet, 3))) << "a negated pin is a net";
    EXPECT_TRUE(m.GetInput(4)->pin.Equals(IoPin(IoPin::ModbusRegister, 0, 1, 100, 4)));
    EXPECT_TRUE(m.GetInput(30)->pin.Equals(m.GetInput(31)->pin)) << "two inputs share pin 12";
    EXPECT_TRUE(m.GetInput(31)->invert);
    const InputSignal* pressure = m.GetInput(120);
    ASSERT_TRUE(pressure && pressure->hasRange);
    EXPECT_EQ(pressure->maxReg, 4095);
    EXPECT_EQ(pressure->maxVal, 10.5);
    EXPECT_EQ(m.GetInput(150)->name, "door\nleft") << "escaped line breaks are undone";
    // This input belongs to the second module, the one after the primary.
    EXPECT_EQ(m.GetInput(150)->module, m.NextModule(m.GetPrimaryModule()));
    EXPECT_EQ(m.GetInput(151)->name, "Spülung");
    EXPECT_FALSE(m.GetInput(3)->pin.IsAssigned()) << "standard signals the file does not name";

    const OutputSignal* spindle = m.GetOutput(3);
    ASSERT_TRUE(spindle);
    // One output may drive several pins, here 14 on the Tarvik and 41 on the Pexlo; the unassigned
    // third ends the list.
    EXPECT_EQ(spindle->pins[0].GetPinNumber(), 14);
    EXPECT_EQ(spindle->pins[1].GetPinNumber(), 41);
    EXPECT_FALSE(spindle->pins[2].IsAssigned());
    EXPECT_EQ(m.GetOutput(6)->safetyLevel, 3);
    EXPECT_EQ(m.GetOutput(200)->safetyLevel, 1);
    const OutputSignal* valve = m.GetOutput(110);
    ASSERT_TRUE(valve && valve->hasRange);
    EXPECT_EQ(valve->minVal, -2.5);
    EXPECT_EQ(valve->safetyLevel, 1);
    // The backups hold the entries as they were read, apart from the tables, and are what a save
    // without hardware writes.
    EXPECT_EQ(m.GetBackupInputs().size(), 8u);
    EXPECT_EQ(m.GetBackupOutputs().size(), 8u);
    EXPECT_EQ(m.GetBackupOutputs()[6].maxVal, 24.0);
}

// A computer without its modules must not wipe the pins on saving, so the save takes the backups
// and not the tables, whose module pins are unassigned here.
TEST_F(MappingFileTest, WithoutHardwareTheEntriesReadLastAreWrittenBackUnchanged)
{
    // No modules: every module pin is refused, and still every entry comes back.
    const std::string golden = ReadFixture(GoldenFile);
    ParaFile& file = Open("MappingTable.txt", golden);
    EXPECT_TRUE(mapping->ReadMapping(file).empty());
    // The pin is gone from the table, so the unchanged file below can only come from the backups.
    EXPECT_FALSE(mapping->GetInput(1)->pin.IsAssigned());
    ASSERT_TRUE(mapping->WriteMapping(file, false));
    EXPECT_EQ(ReadParameterFile("MappingTable.txt"), golden) << "written in place, byte for byte";

    // An empty file has none of the module lines or foreign lines of the golden file, so both
    // sides are reduced to the mapping's own lines.
    ParaFile& fresh = Open("Fresh.txt", "");
    ASSERT_TRUE(mapping->WriteMapping(fresh, false));
    std::string expected = MappingLinesOf(golden);
    std::string written = MappingLinesOf(ReadParameterFile("Fresh.txt"));
    EXPECT_EQ(written, expected) << "written into an empty file";

    // The same while the list has modules but the configuration wants none connected.
    TheGeneralConfig.DemoMode = 0;
    // Now the modules are there but the hardware bit is clear, which must lead to the backups just
    // the same.
    AddModules(*mapping);
    mapping->ReadMapping(file);
    ASSERT_TRUE(mapping->WriteMapping(file, false));
    EXPECT_EQ(ReadParameterFile("MappingTable.txt"), golden);
}

// With modules the save comes from the tables, so its text differs from the golden input and has a
// fixture of its own.
TEST_F(MappingFileTest, TablesWrittenAndReadBackAreTheSameTables)
{
    AddModules(*mapping);
    mapping->ReadMapping(Open("MappingTable.txt", ReadFixture(GoldenFile)));
    ParaFile& written = Open("Written.txt", "");
    ASSERT_TRUE(mapping->WriteMapping(written, true));
    const std::string text = ReadParameterFile("Written.txt");
    EXPECT_EQ(text, ReadFixture("io/MappingTable.tables.txt"));

    // A second mapping starts without anything from the first, so equal dumps prove that the file
    // carries the whole state. It needs the same registers and the same module order to resolve
    // the pins alike.
    auto again = std::make_unique<IoMapping>();
    again->SetRegisterLookup(&registers);
    AddModules(*again);
    EXPECT_TRUE(again->ReadMapping(Open("Again.txt", text)).empty());
    EXPECT_EQ(Dump(*again), Dump(*mapping));
    ParaFile& second = Open("Second.txt", "");
    // Writing what was read back must give the same text again, so repeated saves do not drift.
    ASSERT_TRUE(again->WriteMapping(second, true));
    EXPECT_EQ(ReadParameterFile("Second.txt"), text);
}

TEST_F(MappingFileTest, KeepExistingMergesIntoTheTables)
{
    AddModules(*mapping);
    mapping->ReadMapping(Open("MappingTable.txt", ReadFixture(GoldenFile)));
    // Taken before the merge, to show at the end that the merge changed something.
    const std::string before = Dump(*mapping);
    const auto problems = mapping->ReadMapping(Open("Merge.txt", ReadFixture("io/MappingTable.merge.txt")));
    EXPECT_TRUE(problems.empty()) << problems.front();
    // A const view of the same object: changes made through the pointer later on are seen here
    // too.
    const IoMapping& m = *mapping;

    // Named by the file: input 2 moves to net 5, input 4 loses its pin (no inInvert),
    // output 3 has only the file's pin, pin 42 moves from output 200 (which goes) to 8.
    EXPECT_TRUE(m.GetInput(2)->pin.Equals(IoPin(IoPin::LogicNet, 5)));
    EXPECT_FALSE(m.GetInput(4)->pin.IsAssigned());
    EXPECT_EQ(m.GetOutput(3)->pins[0].GetPinNumber(), 21);
    EXPECT_FALSE(m.GetOutput(3)->pins[1].IsAssigned());
    EXPECT_EQ(m.GetOutput(8)->pins[0].GetPinNumber(), 42);
    EXPECT_EQ(m.GetOutput(200), nullptr);
    // Output 3 had 14 and 41 until the merge gave it pin 21 alone; assigning both to output 9
    // succeeds only if the merge also cleared their old use.
    ASSERT_TRUE(mapping->AssignOutputPin(9, 14, "")) << "output 3's old pin 14 was released";
    ASSERT_TRUE(mapping->AssignOutputPin(9, 41, "")) << "and so was 41";

    // Not named by the file: as they were.
    EXPECT_EQ(m.GetInput(1)->pin.GetPinNumber(), 11);
    EXPECT_EQ(m.GetInput(31)->pin.GetPinNumber(), 12);
    EXPECT_EQ(m.GetOutput(1)->pins[0].GetPinNumber(), 1);
    EXPECT_TRUE(m.GetOutput(110)->hasRange);
    EXPECT_NE(Dump(*mapping), before);

    // Without KeepExisting the tables are built anew from the standard signals.
    mapping->ReadMapping(Open("Plain.txt", "NumInputs=1\r\ninSignal_00=2\r\ninName_00=\r\ninPin_00=-5\r\n"
                                           "inInvert_00=0\r\n"));
    // Input 1 still had pin 11 after the merge, so its loss here shows that a plain read starts
    // over.
    EXPECT_FALSE(m.GetInput(1)->pin.IsAssigned());
    EXPECT_EQ(m.GetInput(2)->name, "alarm 1") << "an empty name keeps the standard one";
    EXPECT_TRUE(m.GetInput(2)->pin.Equals(IoPin(IoPin::LogicNet, 5))) << "no SigType, negative pin: a net";
    EXPECT_EQ(m.GetOutput(200), nullptr);
    EXPECT_FALSE(m.GetOutput(1)->pins[0].IsAssigned());
}

// Each missing key has its own effect: the entry is skipped, its signal loses the pin, or only the
// name is taken. The golden file is read first, so that kept and lost pins can be told apart.
TEST_F(MappingFileTest, EntriesWithoutTheirKeys)
{
    AddModules(*mapping);
    mapping->ReadMapping(Open("MappingTable.txt", ReadFixture(GoldenFile)));
    // The two digits at the end of a key are the entry's position in the file, not the signal
    // number: entry 00 describes input 4.
    const std::string merge = "KeepExisting=1\r\nNumInputs=3\r\nNumOutputs=3\r\n"
                              // input 4: a register entry without its register: skipped
                              "inSignal_00=4\r\ninName_00=x\r\ninSigType_00=3\r\ninPin_00=1\r\ninDevice_00=1\r\n"
                              "inInvert_00=0\r\n"
                              // input 30: no inInvert: unassigned
                              "inSignal_01=30\r\ninName_01=\r\ninSigType_01=1\r\ninPin_01=13\r\n"
                              // input 120: a range without its maximum: unassigned
                              "inSignal_02=120\r\ninName_02=p\r\ninHasRange_02=1\r\ninSigType_02=3\r\ninPin_02=0\r\n"
                              "inDevice_02=1\r\ninRegister_02=100\r\ninMinReg_02=0\r\ninMinVal_02=0\r\n"
                              "inMaxVal_02=1\r\n"
                              // output 13 on a net: named, no pin
                              "outSignal_00=13\r\noutName_00=gate\r\noutSigType_00=2\r\noutPin_00=-4\r\n"
                              // output 14 twice: two pins; pin 37 twice: the later entry keeps it
                              "outSignal_01=14\r\noutName_01=\r\noutPin_01=36\r\n"
                              "outSignal_02=14\r\noutName_02=\r\noutPin_02=37\r\n";
    const auto problems = mapping->ReadMapping(Open("Merge.txt", merge));
    // Only the missing register and the missing maximum are reported. The absent inInvert and the
    // output on a net are taken without a word.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("inRegister_00 missing"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("inMaxReg_02 missing"), std::string::npos) << problems[1];
    const IoMapping& m = *mapping;
    EXPECT_TRUE(m.GetInput(4)->pin.IsModbus()) << "a skipped entry keeps the previous pin";
    // Input 30 stays in the table without a pin, whereas input 120 below disappears from it.
    EXPECT_FALSE(m.GetInput(30)->pin.IsAssigned());
    EXPECT_EQ(m.GetInput(120), nullptr) << "an incomplete range leaves the user signal without its pin";
    EXPECT_EQ(m.GetOutput(13)->name, "gate");
    EXPECT_FALSE(m.GetOutput(13)->pins[0].IsAssigned());
    // Entries that repeat an output add to its pins in file order: 36 goes to index 0 and 37 to
    // index 1.
    EXPECT_EQ(m.GetOutput(14)->pins[0].GetPinNumber(), 36);
    EXPECT_EQ(m.GetOutput(14)->pins[1].GetPinNumber(), 37);

    const std::string moved = "KeepExisting=1\r\nNumOutputs=2\r\n"
                              "outSignal_00=15\r\noutName_00=\r\noutPin_00=36\r\n"
                              "outSignal_01=16\r\noutName_01=\r\noutPin_01=36\r\n";
    mapping->ReadMapping(Open("Moved.txt", moved));
    // Pin 36 goes from output 14 to 15 and on to 16, as a pin belongs to one output. Output 14
    // keeps 37, which moves from index 1 to 0 so that no gap is left before an assigned pin.
    EXPECT_EQ(m.GetOutput(14)->pins[0].GetPinNumber(), 37);
    EXPECT_FALSE(m.GetOutput(15)->pins[0].IsAssigned());
    EXPECT_EQ(m.GetOutput(16)->pins[0].GetPinNumber(), 36) << "the later entry keeps the pin";
}

TEST_F(MappingFileTest, BrokenEntriesAreReportedAndSkippedAndTheRestIsRead)
{
    AddModules(*mapping);
    const std::string broken = ReadFixture("io/MappingTable.broken.txt");
    ParaFile& file = Open("MappingTable.txt", broken);
    const auto problems = mapping->ReadMapping(file);
    // Order and wording are both compared. Inputs come before outputs, and the missing output
    // entries are reported before the fault inside an output entry.
    const std::vector<std::string> expected = {
        "input entry 1: inPin_01=abc is no number",
        "input entry 2: inName_02 missing",
        "input entry 3: signal 5000 out of range 1..2047",
        "input entry 4: inSigType_04=x is no number",
        "NumOutputs=4: 2 entries missing",
        "output entry 1: outSafetyLevel_01=high is no number",
    };
    EXPECT_EQ(problems, expected);
    const IoMapping& m = *mapping;
    EXPECT_EQ(m.GetInput(1)->pin.GetPinNumber(), 11);
    EXPECT_EQ(m.GetInput(9)->pin.GetPinNumber(), 13) << "the entry after the broken ones";
    EXPECT_FALSE(m.GetInput(2)->pin.IsAssigned());
    EXPECT_EQ(m.GetOutput(1)->pins[0].GetPinNumber(), 1);
    EXPECT_EQ(m.GetOutput(3)->pins[0].GetPinNumber(), 14) << "a broken safety level alone";
    // The bad level falls back to 0 while the entry's pin is still used.
    EXPECT_EQ(m.GetOutput(3)->safetyLevel, 0);
    // Of the six input entries only 0 and 5 could be read, and only these reach the backups.
    EXPECT_EQ(m.GetBackupInputs().size(), 2u);

    // Saving keeps every line that is not the mapping's own, and the broken entries as
    // they stand after the two that were read: read again, they are what they were.
    ASSERT_TRUE(mapping->WriteMapping(file, true));
    const std::string saved = ReadParameterFile("MappingTable.txt");
    for (const char* line : {"ModuleCacheName_00=Lathe\r\n", "# notes of the operator\r\n", "moduleAdr_01=00:1A:2B:3C:4D:02\r\n",
                             "NumInputs=6\r\n", "inPin_02=abc\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
    // The two good entries now take the places 0 and 1, so the broken ones move from 1..4 to 2..5
    // and their keys are renumbered with them. No output is reported any more: the saved count
    // matches its entries and the safety level can be read.
    const std::vector<std::string> again = {
        "input entry 2: inPin_02=abc is no number",
        "input entry 3: inName_03 missing",
        "input entry 4: signal 5000 out of range 1..2047",
        "input entry 5: inSigType_05=x is no number",
    };
    EXPECT_EQ(mapping->ReadMapping(file), again);
    EXPECT_EQ(m.GetInput(9)->pin.GetPinNumber(), 13);
}

TEST_F(MappingFileTest, AnEntryOfAnUnknownSignalTypeIsKeptAsItStandsAndNeverEmptiesTheMapping)
{
    // Collects the internal checks that fail from here on, so it has to exist before the first
    // save.
    AssertCapture asserts;
    // The only input has a signal type this version does not know, and a field of its own.
    const std::string entry = "inSignal_00=30\r\ninName_00=probe\r\ninHasRange_00=0\r\ninSigType_00=7\r\ninPin_00=12\r\n"
                              "inInvert_00=1\r\ninChannel_00=B\r\n";
    // Beside it a user output without a pin, as a save writes one: named, and kept.
    const std::string text = "NumInputs=1\r\n" + entry +
                             "NumOutputs=2\r\noutSignal_00=1\r\noutName_00=\r\noutHasRange_00=0\r\noutSigType_00=1\r\n"
                             "outPin_00=1\r\noutSafetyLevel_00=0\r\noutSignal_01=150\r\noutName_01=valve\r\n"
                             "outHasRange_01=0\r\noutSigType_01=0\r\noutSafetyLevel_01=2\r\n";
    ParaFile& file = Open("MappingTable.txt", text);
    const std::vector<std::string> told = {"input entry 0: inSigType_00=7 is no signal type of this version; the entry "
                                           "is kept as it stands"};
    // Saved without hardware (the entries read last) and read again, twice.
    for (int round = 0; round < 2; ++round) {
        // The second round reads what the first one wrote, so an entry altered or lost by a save
        // would show up there.
        EXPECT_EQ(mapping->ReadMapping(file), told) << round;
        const InputSignal* probe = mapping->GetInput(30);
        // The signal may be missing or listed without a pin; what counts is that pin 12 was not
        // taken over from an entry that is not understood.
        EXPECT_TRUE(!probe || !probe->pin.IsAssigned()) << round;
        ASSERT_TRUE(mapping->GetOutput(150)) << round;
        EXPECT_EQ(mapping->GetOutput(150)->name, "valve") << round;
        ASSERT_TRUE(mapping->WriteMapping(file, false)) << round;
        EXPECT_EQ(ReadParameterFile("MappingTable.txt"), text) << round;
    }
    // With hardware, written from the tables into a fresh file: the entry comes along.
    AddModules(*mapping);
    // This save comes from the tables, which do not hold the unknown entry, so it has to be
    // carried along beside them, with its inChannel key.
    mapping->ReadMapping(file);
    ParaFile& fresh = Open("Fresh.txt", "");
    ASSERT_TRUE(mapping->WriteMapping(fresh, false));
    const std::string written = ReadParameterFile("Fresh.txt");
    EXPECT_NE(written.find(entry), std::string::npos) << written;
    // The count covers the carried entry alone: standard inputs without a pin are not written.
    EXPECT_NE(written.find("NumInputs=1\r\n"), std::string::npos) << written;

    // A mapping that a file left empty is saved empty, as read: no internal check fails.
    mapping->ReadMapping(Open("Empty.txt", "NumInputs=0\r\nNumOutputs=0\r\n"));
    // Unlike a mapping that was never read, one read with zero entries is empty on purpose, so the
    // save raises no report.
    ASSERT_TRUE(mapping->WriteMapping(file, false));
    EXPECT_TRUE(asserts.Reports().empty()) << asserts.Reports()[0].message;
}

// Bad counts give one problem each and do not stop the read.
TEST_F(MappingFileTest, CountsThatCannotBe)
{
    const auto problems =
        mapping->ReadMapping(Open("Counts.txt", "NumInputs=-4\r\nNumOutputs=2000000000\r\nKeepExisting=yes\r\n"));
    // The problems follow the order in which the keys are evaluated, not the file's: KeepExisting
    // comes last in the file but is reported before NumOutputs.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "NumInputs=-4 is no count");
    EXPECT_EQ(problems[1], "KeepExisting=yes is no number");
    EXPECT_EQ(problems[2], "NumOutputs=2000000000: 2000000000 entries missing") << "not read one by one";
    // A KeepExisting that is no number counts as not set.
    EXPECT_TRUE(mapping->GetInput(1)) << "read as a plain file: the standard signals";
}

TEST_F(MappingFileTest, TheModuleListAndThePrimaryAddress)
{
    OpenParameterFiles();
    // A failed ASSERT returns from the test at once; the destructor closes the parameter files on
    // that path too.
    struct CloseFiles {
        ~CloseFiles() { CloseParameterFiles(); }
    } closeFiles;
    AddModules(*mapping);
    // A module without an address still takes its place in the list, written as XX groups and
    // counted in moduleNum.
    AddPinModel<TarvikModule>(*mapping, "");
    // One input and one output get a pin, so the save does not count as an empty mapping.
    mapping->AssignInputPin(1, 11, true, "");
    mapping->AssignOutputPin(1, 1, "");
    ASSERT_TRUE(mapping->WriteMapping(MappingTableFile, true));
    const std::string saved = ReadParameterFile("MappingTable.txt");
    EXPECT_NE(saved.find("moduleAdr_00=00:1A:2B:3C:4D:01\r\nmoduleAdr_01=00:1A:2B:3C:4D:02\r\n"
                         "moduleAdr_02=XX:XX:XX:XX:XX:XX\r\nmoduleNum=3\r\n"),
              std::string::npos)
        << saved;
    // Saving to the program's own mapping file also stores the primary module's address in the
    // configuration and in the parameter table's file.
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "00:1A:2B:3C:4D:01");
    EXPECT_NE(ReadParameterFile("ParameterTable.txt").find("ControllerAdr=00:1A:2B:3C:4D:01"), std::string::npos);
    EXPECT_TRUE(HasConfiguredModules(MappingTableFile));

    // Another target (a package's file) takes the list but leaves the configuration be.
    TheGeneralConfig.ControllerAdr = std::string("00:00:00:00:00:09");
    // The address set above belongs to no module here, so it would be overwritten if this save
    // touched the configuration.
    ParaFile& package = Open("Package.txt", "");
    ASSERT_TRUE(mapping->WriteMapping(package, true));
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "00:00:00:00:00:09");
    EXPECT_TRUE(HasConfiguredModules(package));

    // In demo mode, or when not asked, no module list is written.
    TheGeneralConfig.DemoMode = HardwareBit | 1;
    ParaFile& demo = Open("Demo.txt", "");
    ASSERT_TRUE(mapping->WriteMapping(demo, true));
    EXPECT_FALSE(HasConfiguredModules(demo));
    EXPECT_EQ(ReadParameterFile("Demo.txt").find("moduleAdr"), std::string::npos);
    // A list that is present but counts zero modules is the same as none.
    EXPECT_FALSE(HasConfiguredModules(Open("Zero.txt", "moduleNum=0\r\n")));
}

// The failed check is only a report: the save goes on, succeeds and writes both counts as zero.
TEST_F(MappingFileTest, SavingAnEmptyMappingIsReportedAndStillWritten)
{
    AssertCapture asserts;
    ParaFile& file = Open("Empty.txt", "");
    ASSERT_TRUE(mapping->WriteMapping(file, false)) << "no modules, nothing read: empty backups";
    ASSERT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(asserts.Reports()[0].message, "Trying to save empty IO-mapping");
    // The condition is compared as source text, so renaming the variables in that check of
    // WriteMapping() means changing this line too.
    EXPECT_EQ(asserts.Reports()[0].condition, "i>0 && o>0");
    EXPECT_EQ(ReadParameterFile("Empty.txt"), "NumInputs=0\r\nNumOutputs=0\r\n");
}
