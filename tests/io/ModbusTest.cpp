// The Modbus table and its file, and the register scheduler against a module played by
// the test (a link that keeps each batch and answers what the test says).

#include "io/Modbus.h"

#include "core/ParaFile.h"
#include "io/TarvikModule.h"

#include "IoTestFixtures.h"
#include "LinkBytes.h"
#include "ParameterFileTest.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// ---- The table ---------------------------------------------------------------------------

class ModbusTableTest : public ParameterFileTest {
protected:
    ParaFile& Open(const std::string& bytes) { return OpenFile("ModbusTable.txt", bytes); }

    // Built without a mapping, since the table tests send nothing.
    Modbus modbus_;
};

TEST_F(ModbusTableTest, ReadingAppliesDefaultsAndDropsWhatDoesNotFit)
{
    // Five registers are announced, but only the first two can stay: the third repeats the first,
    // the fourth names a device that isn't listed and the fifth has address 0. RegWrite_01=7 shows
    // that a value other than 1 also marks a write register.
    modbus_.ReadTable(Open("Baudrate=4800\nTimeout=0\nNumDevices=2\n"
                           "DevAdr_00=1\nDevName_00=Drive\nDevAdr_01=256\nDevName_01=gone\n"
                           "NumRegisters=5\n"
                           "RegNum_00=16\nRegName_00=speed\nRegAdr_00=1\nRegInterval_00=100\n"
                           "RegNum_01=16\nRegName_01=set speed\nRegAdr_01=1\nRegWrite_01=7\nRegSize_01=1\n"
                           "RegNum_02=16\nRegName_02=again\nRegAdr_02=1\n"
                           "RegNum_03=3\nRegAdr_03=9\n"
                           "RegNum_04=4\nRegAdr_04=0\n"
                           "AxisStepMode_02=2\nAxisDevAdr_02=1\nAxisPosReg_02=16\n"));
    // Neither the 4800 nor the timeout of 0 is kept; the defaults take their place. The file says
    // nothing about the display, so hex is the default there.
    EXPECT_EQ(modbus_.GetBaudrate(), 9600);
    EXPECT_EQ(modbus_.GetTimeout(), 100);
    EXPECT_TRUE(modbus_.IsDisplayHex());
    // Address 256 is refused, and a register naming an unlisted device doesn't create that device.
    ASSERT_EQ(modbus_.GetDeviceCount(), 1);
    ModbusDevice* drive = modbus_.FindDevice(1);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->name, "Drive");
    // Dropped registers aren't counted.
    EXPECT_EQ(drive->registerCount, 2);
    // A read and a write register of one number; the second read of it is dropped, as is
    // the register of a device without entry.
    const ModbusRegister* read = modbus_.FindRegister(MakeModbusKey(1, 16, ModbusRead));
    const ModbusRegister* write = modbus_.FindRegister(MakeModbusKey(1, 16, ModbusWrite));
    ASSERT_TRUE(read && write);
    // The first entry of a key wins: the name is "speed", not "again".
    EXPECT_EQ(read->name, "speed");
    EXPECT_EQ(read->GetInterval(), 100);
    EXPECT_TRUE(write->IsWrite());
    EXPECT_TRUE(write->GetSize());
    EXPECT_EQ(modbus_.FindDevice(9), nullptr);
    // Number 16 exists for reading and for writing; the axis gets the read register.
    EXPECT_EQ(modbus_.GetAxisRegister(2), read);
    EXPECT_EQ(modbus_.GetAxisStepMode(2), 2);

    // Written and read again: the same table.
    modbus_.WriteTable(file_);
    ASSERT_TRUE(file_.Write());
    // A second table, so that nothing the first one holds in memory can hide a value missing from
    // the file.
    Modbus again;
    again.ReadTable(Open(ReadParameterFile("ModbusTable.txt")));
    EXPECT_EQ(again.GetDeviceCount(), 1);
    EXPECT_TRUE(again.HasRegister(1, 16, ModbusWrite));
    EXPECT_EQ(again.FindRegister(MakeModbusKey(1, 16, ModbusWrite))->GetSize(), true);
    EXPECT_EQ(again.GetAxisRegister(2)->name, "speed");
}

TEST_F(ModbusTableTest, EditingKeepsDevicesAndCountsInStep)
{
    // Adding a register also creates its device. Device 4 is named twice, and the later name "c2"
    // replaces "c".
    modbus_.AddRegister(1, "a", 10, "r", 0, false, false);
    modbus_.AddRegister(2, "b", 10, "r", 0, false, false);
    modbus_.AddRegister(4, "c", 10, "r", 0, false, false);
    modbus_.AddRegister(4, "c2", 11, "w", 0, true, false);
    // Addresses 1, 2 and 4 are taken, so the lowest gap is 3.
    EXPECT_EQ(modbus_.FindFreeDeviceAddress(), 3);
    EXPECT_EQ(modbus_.FindDevice(4)->name, "c2");
    EXPECT_EQ(modbus_.FindDevice(4)->registerCount, 2);

    // A device goes with its last register.
    modbus_.RemoveRegister(1, 10, ModbusRead);
    EXPECT_EQ(modbus_.FindDevice(1), nullptr);
    modbus_.RemoveDevice(modbus_.FindDevice(4));
    EXPECT_EQ(modbus_.FindDevice(4), nullptr);
    EXPECT_EQ(modbus_.GetDeviceCount(), 1);

    // The copy creates device 7 and takes the source's name along.
    modbus_.CopyDeviceRegisters(modbus_.FindDevice(2), 7);
    ASSERT_TRUE(modbus_.FindDevice(7));
    EXPECT_EQ(modbus_.FindDevice(7)->name, "b");
    // Changing the address must move the registers to new keys as well, and they must still be
    // found after sorting.
    modbus_.ChangeDeviceAddress(modbus_.FindDevice(7), 8);
    modbus_.SortRegisters();
    EXPECT_TRUE(modbus_.HasRegister(8, 10, ModbusRead));
    EXPECT_FALSE(modbus_.HasRegister(7, 10, ModbusRead));

    EXPECT_EQ(modbus_.FormatNumber(26, 4), "001A");
    EXPECT_EQ(modbus_.ParseNumber("1A"), 26);
    // In decimal the width of 4 adds no zeros, and "1A" gives 0 rather than the 1 it starts with.
    modbus_.SetDisplayHex(false);
    EXPECT_EQ(modbus_.FormatNumber(26, 4), "26");
    EXPECT_EQ(modbus_.ParseNumber("1A"), 0);

    modbus_.SetAxisRegister(0, modbus_.FindRegister(MakeModbusKey(2, 10, ModbusRead)));
    modbus_.SetAxisStepMode(0, 1);
    EXPECT_TRUE(modbus_.GetAxisRegister(0));
    // Taking the register away also resets the step mode, which was 1.
    modbus_.SetAxisRegister(0, nullptr);
    EXPECT_EQ(modbus_.GetAxisStepMode(0), 0);
    EXPECT_EQ(modbus_.GetAxisRegister(0), nullptr);
}

// ---- The schedule ------------------------------------------------------------------------

// The module as the test plays it: keeps every batch sent; answers when told to.
class TestLink : public ModbusLink {
public:
    // Accepts each batch, so a lost batch is played by queueing no answer, not by a failed send.
    bool Send(ModuleId, const uint8_t* bytes, int length) override
    {
        sent.emplace_back(bytes, bytes + length);
        return true;
    }
    // False means that no answer has arrived yet. Each successful call uses up one queued answer,
    // in the order they were queued.
    bool Receive(ModuleId, uint8_t* buffer, size_t size) override
    {
        if (answers.empty()) return false;
        const std::vector<uint8_t> answer = answers.front();
        answers.pop_front();
        std::copy_n(answer.begin(), std::min(size, answer.size()), buffer);
        return true;
    }

    std::vector<std::vector<uint8_t>> sent;
    std::deque<std::vector<uint8_t>> answers;
};

// The module's answer to a batch: every entry replaced in place by the reply that
// `reply` gives for its request (status, answer bytes).
using Reply = std::pair<int, std::vector<uint8_t>>;
std::vector<uint8_t> AnswerBatch(const std::vector<uint8_t>& batch,
                                 const std::function<Reply(const uint8_t* request)>& reply)
{
    // Starts as a copy, so bytes that a short answer doesn't cover still hold the request.
    std::vector<uint8_t> answer = batch;
    size_t offset = 0;
    // An entry starts with the length of its request and the length of the answer expected. A zero
    // in place of the first length ends the batch.
    while (offset + 2 <= batch.size() && batch[offset] != 0) {
        const auto [status, bytes] = reply(&batch[offset + 2]);
        answer[offset] = static_cast<uint8_t>(status);
        answer[offset + 1] = static_cast<uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), answer.begin() + static_cast<long>(offset) + 2);
        // The step uses the lengths in the request batch, since those in the answer are already
        // overwritten. An entry has room for the longer of the two: lengths 6 and 5 take 8 bytes,
        // and 6 and 7 take 9.
        offset += 2 + std::max(batch[offset], batch[offset + 1]);
    }
    return answer;
}

class ModbusScheduleTest : public testing::Test {
protected:
    ModbusScheduleTest()
    {
        // Batches go to the mapping's primary module, so one must be listed before anything can be
        // sent.
        AddPinModel<TarvikModule>(mapping_, "02:00:4D:0A:00:31");
        modbus_.SetLink(&link_);
    }

    // Ticks until a batch goes out (at most `limit`); its bytes.
    std::vector<uint8_t> NextBatch(int limit = 100)
    {
        // Counting from here keeps a batch sent earlier from being returned. If the limit runs
        // out, the result is empty.
        const size_t before = link_.sent.size();
        for (int i = 0; i < limit && link_.sent.size() == before; ++i) modbus_.Poll();
        return link_.sent.size() > before ? link_.sent.back() : std::vector<uint8_t>();
    }

    // Must stay above modbus_, which is constructed from it.
    IoMapping mapping_;
    Modbus modbus_{mapping_};
    TestLink link_;
};

TEST_F(ModbusScheduleTest, IntervalsInTicks)
{
    // The values fit a tick of 40 ms, rounded to the nearest and never below one: 59 ms is 1.475
    // ticks and gives 1, 60 ms is 1.5 and gives 2, and 100 ms is 2.5 and gives 3.
    for (const auto& [ms, ticks] : {std::pair{-5, 1}, {0, 1}, {59, 1}, {60, 2}, {99, 2}, {100, 3}, {1000, 25}})
        EXPECT_EQ(Modbus::TicksOf(ms), ticks) << ms;

    ModbusRegister* every = modbus_.AddRegister(1, "d", 1, "fast", 0, false, false);
    ModbusRegister* slow = modbus_.AddRegister(1, "d", 2, "slow", 1000, false, false);
    modbus_.ScheduleRead(every);
    modbus_.ScheduleRead(slow);
    // A read every tick at which no batch is in flight; the slow one every 25 ticks.
    int slowReads = 0;
    // One interval of 25 ticks fits four times into the 100 ticks.
    for (int tick = 1; tick <= 100; ++tick) {
        const size_t before = link_.sent.size();
        modbus_.Poll();
        if (link_.sent.size() == before) {
            ADD_FAILURE() << "no batch at tick " << tick;
            break;
        }
        const std::vector<uint8_t>& batch = link_.sent.back();
        // A batch with the fast read alone has 8 bytes of entry and 2 of end, so more than 10
        // means the slow read is in it.
        slowReads += batch.size() > 10 ? 1 : 0;
        // Sending the batch back unchanged puts its length byte 6 where the status belongs. A
        // failed answer still ends the wait, so the next tick can send again.
        link_.answers.push_back(batch); // answered at the next tick, statuses 6: failures
    }
    EXPECT_EQ(slowReads, 4);
}

TEST_F(ModbusScheduleTest, FortyReadsGoAsThirtyAndTen)
{
    // With an interval of 25 ticks, none of the first thirty is due again when the second batch
    // goes out.
    for (int n = 0; n < 40; ++n) modbus_.ScheduleRead(modbus_.AddRegister(1, "d", n, "r", 1000, false, false));
    const std::vector<uint8_t> first = NextBatch();
    EXPECT_EQ(first.size(), 30u * 8 + 2);
    link_.answers.push_back(first);
    // A single tick must both take the answer and send the remaining ten.
    const std::vector<uint8_t> second = NextBatch(1);
    EXPECT_EQ(second.size(), 10u * 8 + 2);
}

TEST_F(ModbusScheduleTest, WritesGoOnceWithTheNewestValue)
{
    ModbusRegister* wide = modbus_.AddRegister(1, "d", 0x20, "wide", 0, true, true);
    ModbusRegister* narrow = modbus_.AddRegister(1, "d", 0x21, "narrow", 0, true, false);
    modbus_.ScheduleWrite(wide, 5);
    // Replaces the 5 that is still waiting; the register doesn't get a second entry.
    modbus_.ScheduleWrite(wide, 0x0001ABCD);
    modbus_.ScheduleRead(wide); // a write register is never read
    // 0B is the 11 bytes of the request and 06 the length of its answer. Then come slave 1,
    // function 10 hex (write multiple registers), register 0020, two registers, four data bytes
    // and the value with its high word first. The two zeros end the batch.
    EXPECT_EQ(HexText(NextBatch()), "0B 06 01 10 00 20 00 02 04 00 01 AB CD 00 00");
    // Unlike a read, a write leaves the schedule when it is sent.
    EXPECT_EQ(modbus_.GetScheduledCount(), 0u);
    // Without this answer the batch would still be in flight, and the next write would have to
    // wait.
    link_.answers.push_back(HexBytes("00 06 01 10 00 20 00 02 00 00 00 00 00 00 00"));
    modbus_.ScheduleWrite(narrow, 0x1234);
    EXPECT_EQ(HexText(NextBatch()), "09 06 01 10 00 21 00 01 02 12 34 00 00");
}

TEST_F(ModbusScheduleTest, AnswersSetValuesAndFailuresAreSkipped)
{
    ModbusRegister* wide = modbus_.AddRegister(1, "d", 1, "wide", 0, false, true);
    ModbusRegister* narrow = modbus_.AddRegister(1, "d", 2, "narrow", 0, false, false);
    ModbusRegister* failing = modbus_.AddRegister(1, "d", 3, "failing", 0, false, false);
    ModbusRegister* fault = modbus_.AddRegister(1, "d", 4, "fault", 0, false, false);
    ModbusRegister* last = modbus_.AddRegister(1, "d", 5, "last", 0, false, false);
    for (ModbusRegister* r : {wide, narrow, failing, fault, last}) modbus_.ScheduleRead(r);
    // Values set beforehand show that a failed read leaves the register as it was; a 0 couldn't be
    // told from one never set.
    failing->value = 77;
    fault->value = 88;
    const std::vector<uint8_t> batch = NextBatch();
    // The wide read takes 2 + 7 bytes because its answer is longer than its request. The other
    // four take 8 each, and the end takes 2, which makes 43.
    ASSERT_EQ(batch.size(), 2u + 7 + 4 * 8 + 2);
    link_.answers.push_back(AnswerBatch(batch, [](const uint8_t* request) -> Reply {
        // The low byte of the register number in the request.
        switch (request[3]) {
        case 1: return {0, HexBytes("01 03 04 12 34 56 78")};
        case 2: return {0, HexBytes("01 03 02 FF FE")};
        // The module itself reports a failure here and has no answer bytes.
        case 3: return {3, {}};
        // The module reports success, but the slave answered with an exception: 83 is function 3
        // with its high bit set. The data must not be taken as a value.
        case 4: return {0, HexBytes("01 83 02")};
        default: return {0, HexBytes("01 03 02 00 2A")};
        }
    }));
    modbus_.Poll();
    EXPECT_EQ(wide->GetValue(), 0x12345678);
    // FF FE is read as unsigned, not as -2.
    EXPECT_EQ(narrow->GetValue(), 65534);
    EXPECT_EQ(failing->GetValue(), 77);
    EXPECT_EQ(fault->GetValue(), 88);
    // The last answer is found only if the failed entry before it, without any bytes, is still
    // passed over at its full size.
    EXPECT_EQ(last->GetValue(), 42);
    // All stay scheduled.
    EXPECT_EQ(modbus_.GetScheduledCount(), 5u);
}

TEST_F(ModbusScheduleTest, ABatchWithoutAnswerIsAbandonedAndSentAgain)
{
    modbus_.SetTimeout(100); // 3 ticks a request
    ModbusRegister* read = modbus_.AddRegister(1, "d", 1, "r", 1000, false, false);
    ModbusRegister* write = modbus_.AddRegister(1, "d", 2, "w", 0, true, false);
    modbus_.ScheduleRead(read);
    modbus_.ScheduleWrite(write, 9);
    std::vector<uint8_t> lost = NextBatch(30);
    EXPECT_EQ(lost.size(), 2u + 9 + 2); // the write alone: the read is due later
    const int sentAt = modbus_.GetTick();
    // The write's answer never comes: after 3 ticks and one for the link it goes again.
    const std::vector<uint8_t> again = NextBatch(10);
    // Three ticks for the request and two more: the batch goes out again 5 ticks after it was
    // first sent.
    EXPECT_EQ(modbus_.GetTick() - sentAt, Modbus::TicksOf(100) + 2);
    EXPECT_EQ(again, lost);

    // An answer from another slave (as a late one of an abandoned batch would be) does not
    // set the register asked.
    modbus_.ScheduleRead(modbus_.AddRegister(2, "e", 7, "other", 0, false, false));
    // Answers the repeated write, so that the new read can be sent.
    link_.answers.push_back(HexBytes("00 06 01 10 00 02 00 01 02 00 09 00 00"));
    const std::vector<uint8_t> next = NextBatch(2);
    ASSERT_FALSE(next.empty());
    // A well-formed answer with the value 1234 hex, but from slave 1 while slave 2 was asked.
    link_.answers.push_back(HexBytes("00 05 01 03 02 12 34 00 00"));
    modbus_.Poll();
    EXPECT_EQ(modbus_.FindRegister(MakeModbusKey(2, 7, ModbusRead))->GetValue(), 0);
}

TEST_F(ModbusScheduleTest, RemovedRegistersAndAChangedModuleListLeaveTheSchedule)
{
    ModbusRegister* keep = modbus_.AddRegister(1, "d", 1, "keep", 0, false, false);
    ModbusRegister* gone = modbus_.AddRegister(1, "d", 2, "gone", 0, false, false);
    modbus_.ScheduleRead(keep);
    modbus_.ScheduleRead(gone);
    const std::vector<uint8_t> batch = NextBatch();
    ASSERT_EQ(batch.size(), 2u * 8 + 2);
    // Removed while its request is in flight: its answer is dropped.
    modbus_.RemoveRegister(1, 2, ModbusRead);
    EXPECT_EQ(modbus_.GetScheduledCount(), 1u);
    // Answers 4 plus the register number, so register 1 gets 5 and a value stored for the wrong
    // register would show.
    link_.answers.push_back(AnswerBatch(batch, [](const uint8_t* request) -> Reply {
        return {0, {0x01, 0x03, 0x02, 0x00, static_cast<uint8_t>(4 + request[3])}};
    }));
    modbus_.Poll();
    EXPECT_EQ(keep->GetValue(), 5);
    // The same tick that took the answer sent the next batch, now with register 1 alone.
    EXPECT_EQ(HexText(link_.sent.back()), "06 05 01 03 00 01 00 01 00 00");

    // The module list is rebuilt while a batch is in flight: the batch goes again, to the
    // new list's primary module.
    mapping_.DeleteModules();
    // With no module left, this tick gives up the batch in flight and has nowhere to send another.
    modbus_.Poll();
    EXPECT_FALSE(modbus_.IsAwaitingReply());
    const size_t sent = link_.sent.size();
    AddPinModel<TarvikModule>(mapping_, "02:00:4D:0A:00:32");
    modbus_.Poll();
    // Exactly one batch goes out, on the first tick that finds a module again.
    EXPECT_EQ(link_.sent.size(), sent + 1);

    modbus_.RemoveAll();
    EXPECT_EQ(modbus_.GetScheduledCount(), 0u);
}

TEST_F(ModbusScheduleTest, CompilingSchedulesTheInputRegisters)
{
    modbus_.AddRegister(1, "d", 1, "in", 0, false, false);
    modbus_.AddRegister(1, "d", 2, "not used", 0, false, false);
    // Set before the input is assigned, so that the mapping can look up the register the pin
    // names.
    mapping_.SetRegisterLookup(&modbus_);
    ASSERT_TRUE(mapping_.AssignInput(100, IoPin(IoPin::ModbusRegister, 0, 1, 1, 3), false, "bit"));
    mapping_.CompileModbusSchedule(modbus_);
    // Only register 1 is behind an input; register 2 is in the table but isn't polled.
    EXPECT_EQ(modbus_.GetScheduledCount(), 1u);
    EXPECT_EQ(HexText(NextBatch()), "06 05 01 03 00 01 00 01 00 00");
}

} // namespace
