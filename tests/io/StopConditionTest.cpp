// Stop conditions: the masks built from input signals, their check in software, the
// active copy, and the masks on the wire halting an emulated module.

#include "io/StopCondition.h"

#include "io/TarvikModule.h"
#include "io/ZemtModule.h"

#include "EmulatedModules.h"
#include "IoTestFixtures.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Tarvik pins 10 and 11 are input bits 0 and 1; handwheel pin 1 is its input bit 0.
constexpr int Limit = 100;         // Tarvik pin 10
constexpr int InvertedLimit = 101; // Tarvik pin 11, inverted
constexpr int WheelButton = 102;   // handwheel pin 1
// Has a signal number but no module pin, so there is no mask bit for it.
constexpr int OnNet = 103;         // a net of the logic array

// Sets up the global mapping with two pin models and no link, so the tests play the hardware by
// setting input bits on the model objects.
class StopConditionTest : public testing::Test {
protected:
    StopConditionTest()
    {
        // Added first, so its pins 10 and 11 are also the global pin numbers. The handwheel's pins
        // are numbered after it, which is why its button is given relative to GetFirstPin().
        tarvik_ = &AddPinModel<TarvikModule>(TheIoMapping, "02:00:4D:0A:00:31");
        wheel_ = &AddPinModel<ZemtModule>(TheIoMapping, "02:00:4D:0A:00:32", ZemtModule::HandwheelVariant);
        EXPECT_TRUE(TheIoMapping.AssignInputPin(Limit, 10, false, "limit"));
        EXPECT_TRUE(TheIoMapping.AssignInputPin(InvertedLimit, 11, true, "inverted limit"));
        EXPECT_TRUE(TheIoMapping.AssignInputPin(WheelButton, wheel_->GetFirstPin() + 1, false, "button"));
        EXPECT_TRUE(TheIoMapping.AssignInput(OnNet, IoPin(IoPin::LogicNet, 3), false, "net"));
    }
    ~StopConditionTest() override
    {
        // The active condition and the mapping are global and would leak into the next test. The
        // condition goes first, while the modules it names still exist.
        ActiveStopCondition.Reset();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }

    // Both pointers refer to modules held by the mapping and must not be used after DeleteModules.
    TarvikModule* tarvik_ = nullptr;
    ZemtModule* wheel_ = nullptr;
};

TEST_F(StopConditionTest, MasksFollowRunLevelInvertAndEStop)
{
    struct Case {
        const char* what;
        int signal;
        bool isEStop;
        bool runLevel;
        uint32_t select, state, estop;
        uint32_t matchingInputs, otherInputs;
        int result;
    };
    // The select and e-stop masks say which bits are watched, the state mask at which level they
    // match. Limit is bit 0 and active at 1, so its state bit is 1; the inverted limit is bit 1
    // and active at 0, so its state bit stays 0. A run level of true turns the level round: Limit
    // then matches at 0.
    const Case cases[] = {
        {"limit as e-stop, active at 1", Limit, true, false, 0, 0b01, 0b01, 0b01, 0b00, StopCondition::EStopMatch},
        {"inverted limit: active at 0", InvertedLimit, true, false, 0, 0b00, 0b10, 0b00, 0b10,
         StopCondition::EStopMatch},
        {"moving off a switch: matches when inactive", Limit, false, true, 0b01, 0b00, 0, 0b00, 0b01,
         StopCondition::StopMatch},
    };
    for (const Case& c : cases) {
        StopCondition condition(c.signal, c.isEStop, c.runLevel);
        ASSERT_EQ(condition.GetModuleCount(), 1u) << c.what;
        EXPECT_EQ(condition.GetSelectMask(0), c.select) << c.what;
        EXPECT_EQ(condition.GetStateMask(0), c.state) << c.what;
        EXPECT_EQ(condition.GetEStopSelectMask(0), c.estop) << c.what;
        tarvik_->SetInputBits(c.matchingInputs);
        EXPECT_EQ(condition.Check(false), c.result) << c.what;
        tarvik_->SetInputBits(c.otherInputs);
        EXPECT_EQ(condition.Check(false), StopCondition::NoMatch) << c.what;
    }
}

TEST_F(StopConditionTest, AddingRemovingAndClearing)
{
    StopCondition condition;
    condition.AddInput(Limit, false, false);
    // Adding the same input again as an e-stop moves its bit from the select mask to the e-stop
    // mask instead of leaving it in both.
    condition.AddInput(Limit, true, false);
    EXPECT_EQ(condition.GetSelectMask(0), 0u);
    EXPECT_EQ(condition.GetEStopSelectMask(0), 1u);

    // A net, a signal that does not exist: nothing.
    condition.AddInput(OnNet, false, false);
    condition.AddInput(1999, false, false);
    EXPECT_EQ(condition.GetModuleCount(), 1u);
    // Select is already 0, so the 1 is Limit's state bit, untouched by the two inputs that were
    // ignored.
    EXPECT_EQ(condition.GetSelectMask(0) | condition.GetStateMask(0), 1u);

    condition.AddInput(InvertedLimit, false, true);
    condition.RemoveInput(Limit);
    EXPECT_EQ(condition.GetEStopSelectMask(0), 0u);
    // Removing Limit clears bit 0 and must leave bit 1, the other input on the same module,
    // selected.
    EXPECT_EQ(condition.GetSelectMask(0), 0b10u);

    condition.Clear();
    condition.AddInput(Limit, false, false);
    // The masks are combined so that a bit left over from before Clear would show, such as the
    // 0b10 of the inverted limit.
    EXPECT_EQ(condition.GetSelectMask(0) | condition.GetStateMask(0) | condition.GetEStopSelectMask(0), 1u);

    // Without a pin model in the list the condition stays empty.
    TheIoMapping.DeleteModules();
    StopCondition empty(Limit, false, false);
    EXPECT_EQ(empty.GetModuleCount(), 0u);
    EXPECT_EQ(empty.Check(false), StopCondition::NoMatch);
    empty.SetStopCondition();
    EXPECT_FALSE(ActiveStopCondition.IsSet());
}

TEST_F(StopConditionTest, TheActiveConditionIsACopyOfItsOwn)
{
    StopCondition primaryOnly(Limit, false, false);
    primaryOnly.SetStopCondition();
    // A condition on the primary module alone needs no check in software, because that module
    // compares its inputs with the masks itself; hence there is no active copy.
    EXPECT_FALSE(ActiveStopCondition.IsSet());
    {
        // A temporary condition with a handwheel input, gone after its activation.
        StopCondition temporary(Limit, WheelButton, false, false, false);
        // One set of masks is kept for each module involved, in the order the inputs were added.
        ASSERT_EQ(temporary.GetModuleCount(), 2u);
        EXPECT_EQ(temporary.GetModule(1), wheel_);
        temporary.SetStopCondition();
    }
    ASSERT_TRUE(ActiveStopCondition.IsSet());
    EXPECT_EQ(ActiveStopCondition.Check(false), StopCondition::NoMatch);
    // The temporary is gone by now, so a match here proves that the active condition holds its own
    // masks.
    wheel_->SetInputBits(1);
    EXPECT_EQ(ActiveStopCondition.Check(false), StopCondition::StopMatch);
    ClearStopCondition();
    EXPECT_FALSE(ActiveStopCondition.IsSet());
    EXPECT_EQ(ActiveStopCondition.Check(false), StopCondition::NoMatch);

    // The copy goes with the module list whose modules it names.
    StopCondition(Limit, WheelButton, false, false, false).SetStopCondition();
    ASSERT_TRUE(ActiveStopCondition.IsSet());
    TheIoMapping.DeleteModules();
    // The modules are deleted, so Check must not follow its old pointers to them.
    EXPECT_EQ(ActiveStopCondition.Check(false), StopCondition::NoMatch);
    EXPECT_FALSE(ActiveStopCondition.IsSet());
}

// The records a module ran, as its observer saw them.
class RecordLog {
public:
    // Records can arrive while the test is searching the log, so both methods take the lock.
    void Add(const DecodedCommand& record)
    {
        const std::lock_guard guard(lock_);
        records_.push_back(record);
    }
    // Searches the whole log, since other commands may follow the masks before the test looks. The
    // three masks must match within a single record.
    bool HasStopMasks(uint32_t select, uint32_t state, uint32_t estop)
    {
        const std::lock_guard guard(lock_);
        for (const DecodedCommand& r : records_)
            if (r.code == LinkCmd::StopMasks && r.select == select && r.stateMask == state && r.estopSelect == estop)
                return true;
        return false;
    }

private:
    std::mutex lock_;
    std::vector<DecodedCommand> records_;
};

class StopConditionOnWire : public EmulatedModulesTest {
protected:
    // Runs before the module members and the base fixture are destroyed, so the active condition
    // does not outlive the modules it names.
    ~StopConditionOnWire() override { ActiveStopCondition.Reset(); }
    ModuleOnWire tarvik_{computer_.Wire0(), ModuleMacA, EmulatedKind::Tarvik};
    ModuleOnWire wheel_{computer_.Wire1(), ModuleMacB, EmulatedKind::Zemt3};
};

TEST_F(StopConditionOnWire, MasksReachTheModuleWhichHaltsOnTheInput)
{
    RecordLog records;
    tarvik_.Emulator().SetRecordObserver([&records](const DecodedCommand& r) { records.Add(r); });
    List(TheIoMapping, {ModuleMacA, ModuleMacB});
    ASSERT_EQ(TheIoMapping.CheckModulesOpen(), KindTarvik);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(Limit, 10, false, "limit"));
    ASSERT_TRUE(TheIoMapping.AssignInputPin(InvertedLimit, 11, true, "probe"));
    const auto* wheel = dynamic_cast<IoModuleBase*>(ModuleAt(TheIoMapping, 1));
    ASSERT_TRUE(wheel);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(WheelButton, wheel->GetFirstPin() + 1, false, "button"));

    // Has to come before the masks are sent: the probe matches at 0, so a bit 1 still at 0 would
    // halt the module at once.
    tarvik_.Emulator().SetInput(1, true); // the inverted input at rest
    // Select is 0b11 for the two inputs, and state is 0b01 because Limit matches at 1 and the
    // inverted probe at 0.
    StopCondition condition(Limit, InvertedLimit, false, false, false);
    condition.SetStopCondition();
    ASSERT_TRUE(WaitUntilTrue([&] { return records.HasStopMasks(0b11, 0b01, 0); }));
    EXPECT_FALSE(ActiveStopCondition.IsSet());
    // The link is flushed before checking that nothing halted, or the check could pass merely by
    // being early.
    ASSERT_TRUE(computer_.Driver().Flush(ModuleIdOfMac(ModuleMacA), true));
    EXPECT_FALSE(tarvik_.Emulator().GetSnapshot().halted);
    // The inputs are now 0b11. Bit 0 matches its state bit while the probe is still at rest, so
    // one matching input is enough to halt.
    tarvik_.Emulator().SetInput(0, true);
    EXPECT_TRUE(WaitUntilTrue([&] { return tarvik_.Emulator().GetSnapshot().halted; }));
    // The module reports the stop in its status (answering a NOP).
    CorvaDriver& driver = computer_.Driver();
    int32_t flags = 0;
    // A fresh NOP goes out on each try because the status comes back as an answer to it. The flags
    // are tested only after ReadStatus has succeeded.
    EXPECT_TRUE(WaitUntilTrue([&] {
        driver.SendNop(ModuleIdOfMac(ModuleMacA));
        return driver.ReadStatus(ModuleIdOfMac(ModuleMacA), nullptr, &flags) && (flags & 0x8) != 0;
    }));

    // A handwheel input: checked in software from the module's last status.
    condition.AddInput(WheelButton, true, false);
    // The condition still holds the two Tarvik inputs. The button brings in a second module, and
    // that is what makes an active copy necessary.
    condition.SetStopCondition();
    ASSERT_TRUE(ActiveStopCondition.IsSet());
    // The primary module's inputs as the poll stored them: the inverted probe at rest.
    dynamic_cast<IoModuleBase*>(TheIoMapping.GetPrimaryModule())->SetInputBits(0b10);
    // The emulated limit input is still on from the halt above. No match is expected because the
    // primary module is judged by its stored bits, 0b10, in which the limit is off and the probe
    // at rest.
    EXPECT_EQ(ActiveStopCondition.Check(true), StopCondition::NoMatch);
    wheel_.Emulator().SetInput(0, true);
    EXPECT_TRUE(WaitUntilTrue([&] {
        driver.SendNop(ModuleIdOfMac(ModuleMacB));
        // The button was added as an e-stop, so the result is EStopMatch and not StopMatch.
        return ActiveStopCondition.Check(true) == StopCondition::EStopMatch;
    }));

    ClearStopCondition();
    // Clearing goes out on the wire as well: with the three masks at zero no input is selected.
    EXPECT_TRUE(WaitUntilTrue([&] { return records.HasStopMasks(0, 0, 0); }));
}

} // namespace
