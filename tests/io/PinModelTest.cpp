/*
 * Checks the pin models of the I/O modules and the MAC address type, mostly against tables of
 * expected values. Rows hold a factory instead of an object, so each one starts with a fresh model
 * and no pin claimed by another row. The first tests only query a model: which pins it offers,
 * their bits, names and permitted signals. The later ones claim and release pins in a set order,
 * where each expectation depends on the claims still held. The last tests cover closing on
 * destruction and the parsing and comparing of addresses.
 */
#include "io/IoModule.h"
#include "io/Lonvek2Module.h"
#include "io/LonvekModule.h"
#include "io/PexloModule.h"
#include "io/SelmarinModule.h"
#include "io/TarvikModule.h"
#include "io/ZemtModule.h"

#include "RecordingCloser.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

// The pins a walk of NextFreeInput / NextFreeOutput offers.
std::vector<int> Walk(const IoModuleBase& module, bool output)
{
    std::vector<int> pins;
    // The search starts behind the pin it is given, so -1 begins at pin 0 and each answer feeds
    // the next call until a negative one ends the walk. For the Selmarin outputs it runs -1, 1,
    // 14, 16, 17, -1. The walk ends only if the answers keep rising.
    for (int pin = -1; (pin = output ? module.NextFreeOutput(pin) : module.NextFreeInput(pin)) >= 0;)
        pins.push_back(pin);
    return pins;
}

// Both ends are included: Range(10, 13) gives four pins.
std::vector<int> Range(int first, int last)
{
    std::vector<int> pins;
    for (int pin = first; pin <= last; ++pin) pins.push_back(pin);
    return pins;
}

// Keeps the order of its parts without sorting. The results are compared with walks in rising
// order, so the parts must be given in rising order too.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns a factory and creates nothing yet; calling it for a kind without a pin model gives a
// null pointer.
std::function<std::unique_ptr<IoModuleBase>()> Make(int kind)
{
    return [kind] { return CreatePinModel(kind); };
}

// Builds a panel directly from its variant, for layouts that are not reached through a module
// kind: KindZemt4, for example, gives the handset.
std::function<std::unique_ptr<IoModuleBase>()> Panel(int variant)
{
    return [variant] { return std::make_unique<ZemtModule>(variant); };
}

// One model: the pins a fresh object offers, its pin count, and the bits of every pin
// (pin -> input bit, output bit), -1 for every pin not listed.
struct ModelCase {
    const char* name;
    std::function<std::unique_ptr<IoModuleBase>()> make;
    int pinCount;
    std::vector<int> inputs;
    std::vector<int> outputs;
    // An empty list means that the bits of this model are not checked, not that its pins have
    // none.
    std::vector<std::array<int, 3>> bits; // pin, input bit, output bit
};

// Expands runs into one entry per pin, with -1 on the side that the run does not describe. The
// input run {22, 16, 8} becomes pins 22 to 29 on input bits 16 to 23.
std::vector<std::array<int, 3>> Runs(std::initializer_list<std::array<int, 4>> runs, bool output)
{
    // pin, bit, count, (unused): a run of consecutive pins with consecutive bits.
    std::vector<std::array<int, 3>> bits;
    for (const auto& run : runs)
        for (int i = 0; i < run[2]; ++i)
            bits.push_back(output ? std::array<int, 3>{run[0] + i, -1, run[1] + i}
                                  : std::array<int, 3>{run[0] + i, run[1] + i, -1});
    return bits;
}

// Joins an input list and an output list into one entry per pin. Because the missing side is -1,
// the larger value is the real bit: Tarvik pin 22 has {22, 16, -1} and {22, -1, 8}, which merge to
// {22, 16, 8}. Without the merge the lookup in the test would take the last entry for the pin and
// lose its input bit.
std::vector<std::array<int, 3>> Concat(std::vector<std::array<int, 3>> a, const std::vector<std::array<int, 3>>& b)
{
    for (const auto& entry : b) {
        bool merged = false;
        for (auto& have : a) {
            if (have[0] != entry[0]) continue;
            have[1] = std::max(have[1], entry[1]);
            have[2] = std::max(have[2], entry[2]);
            merged = true;
        }
        if (!merged) a.push_back(entry);
    }
    return a;
}

const std::vector<ModelCase>& ModelCases()
{
    // Built once, on the first call. The Pexlo runs start at bit -1 on purpose: pin 0 gets -1 and
    // so no bit, pin 1 gets bit 0, and pin 19 gets bit 18. Pins can therefore have a bit without
    // being offered, as Pexlo pins 17 to 19 show.
    static const std::vector<ModelCase> cases = {
        {"Tarvik", Make(KindTarvik), 40, Join({Range(10, 13), {15}, Range(22, 33), {35}}),
         Join({{1, 14, 16, 17}, Range(21, 29), {34, 36, 37}}),
         Concat(Runs({{10, 0, 4}, {15, 4, 1}, {22, 16, 8}, {30, 8, 4}, {35, 12, 1}}, false),
                Runs({{1, 0, 1}, {14, 1, 1}, {16, 2, 2}, {21, 4, 1}, {22, 8, 8}, {34, 5, 1}, {36, 6, 2}}, true))},
        {"Selmarin", Make(KindSelmarin), 40, Join({Range(10, 13), {15, 35}}), {1, 14, 16, 17},
         Concat(Runs({{10, 0, 4}, {15, 4, 1}, {35, 12, 1}}, false), Runs({{1, 0, 1}, {14, 1, 1}, {16, 2, 2}}, true))},
        {"Lonvek", Make(KindLonvek), 40, {10, 11, 12, 13, 15, 31, 35}, {1, 14, 16, 17, 21, 34},
         Concat(Runs({{10, 0, 4}, {15, 4, 1}, {31, 9, 1}, {35, 12, 1}}, false),
                Runs({{1, 0, 1}, {14, 1, 1}, {16, 2, 2}, {21, 4, 1}, {34, 5, 1}}, true))},
        {"Hamdrel (as Lonvek)", Make(KindHamdrel), 40, {10, 11, 12, 13, 15, 31, 35}, {1, 14, 16, 17, 21, 34}, {}},
        {"Lonvek2", Make(KindLonvek2), 50, Range(20, 42), Range(1, 17),
         Concat(Runs({{20, 1, 1}, {21, 3, 1}, {22, 2, 1}, {23, 0, 1}, {24, 4, 3}, {27, 8, 10}, {37, 18, 6}}, false),
                Runs({{1, 0, 8}, {9, 14, 1}, {10, 8, 6}, {16, 15, 1}, {17, 17, 1}}, true))},
        {"Pexlo", Make(KindPexlo), 20, Range(1, 16), Range(1, 8),
         Concat(Runs({{0, -1, 20}}, false), Runs({{0, -1, 20}}, true))},
        {"Zemt handwheel", Make(KindZemt3), 30, Range(1, 12), Range(13, 26),
         Concat(Runs({{1, 0, 12}}, false), Runs({{13, 0, 14}}, true))},
        {"Zemt handset", Make(KindZemt4), 40, Join({{1, 6}, Range(8, 12), Range(30, 37)}), {13, 24, 25, 26, 27},
         Concat(Runs({{1, 0, 1}, {6, 5, 1}, {8, 7, 5}, {30, 15, 8}}, false),
                Runs({{13, 0, 1}, {24, 1, 4}}, true))},
        {"Zemt key matrix", Panel(ZemtModule::KeyMatrixVariant), 40, Join({Range(1, 12), Range(30, 33)}),
         Range(13, 26), Concat(Runs({{1, 0, 12}, {30, 15, 4}}, false), Runs({{13, 0, 14}}, true))},
    };
    return cases;
}

} // namespace

TEST(PinModels, CapabilitiesCountsAndBitsOfEveryModel)
{
    for (const ModelCase& c : ModelCases()) {
        SCOPED_TRACE(c.name);
        const auto module = c.make();
        ASSERT_TRUE(module);
        EXPECT_EQ(module->GetPinCount(), c.pinCount);
        EXPECT_EQ(Walk(*module, false), c.inputs);
        EXPECT_EQ(Walk(*module, true), c.outputs);
        // No label has been set on these objects, so even the Tarvik must answer no here.
        EXPECT_FALSE(module->HasThc());
        if (c.bits.empty()) continue;
        // Runs from one below the first pin to one past the last pin of the largest model, which
        // has 50. Pins outside a model must answer -1, like pins without a bit.
        for (int pin = -1; pin <= 50; ++pin) {
            int input = -1;
            int output = -1;
            for (const auto& [p, i, o] : c.bits)
                if (p == pin) input = i, output = o;
            EXPECT_EQ(module->GetInputBit(pin), input) << "input bit of pin " << pin;
            EXPECT_EQ(module->GetOutputBit(pin), output) << "output bit of pin " << pin;
        }
    }
}

TEST(PinModels, KindsWithoutAModelGetNone)
{
    // Writing int{} gives the braced list a single element type, which the loop needs to deduce
    // it.
    for (int kind : {int{KindUnrecognised}, int{KindFirmwareTooOld}, 10, -1}) EXPECT_FALSE(CreatePinModel(kind)) << kind;
    // The temporary model lives until the end of this statement, long enough for the cast. Hamdrel
    // has no class of its own here and shares the Lonvek model.
    EXPECT_TRUE(dynamic_cast<LonvekModule*>(CreatePinModel(KindHamdrel).get()));
    auto handset = CreatePinModel(KindZemt4);
    EXPECT_EQ(dynamic_cast<ZemtModule&>(*handset).GetVariant(), ZemtModule::HandsetVariant);
}

TEST(PinModels, PinNames)
{
    struct Case {
        std::function<std::unique_ptr<IoModuleBase>()> make;
        int pin;
        const char* name;
    };
    // Rows sit at the edges of each model's naming ranges, where an offset would slip. Tarvik pin
    // 22 is pin 2 of the second connector because that one starts at 20, and Pexlo pin 9 is "Input
    // Pin1" because 8 is subtracted from there on. The Zemt variants name the same pin
    // differently: pin 10 is the coolant button on the handwheel and the exhaust button on the
    // handset.
    const Case cases[] = {
        {Make(KindTarvik), 0, "Lpt1 pin0"},
        {Make(KindTarvik), 19, "Lpt1 pin19"},
        {Make(KindTarvik), 22, "Lpt2 pin2"},
        {Make(KindTarvik), 39, "Lpt2 pin19"},
        {Make(KindTarvik), 40, "???"},
        {Make(KindSelmarin), 17, "Lpt1 pin17"},
        {Make(KindSelmarin), 35, "Lpt1 pin24"},
        {Make(KindSelmarin), 20, "Lpt1 pin24"},
        {Make(KindLonvek), 1, "Relais1"},
        {Make(KindLonvek), 10, "Input3"},
        {Make(KindLonvek), 11, "EStop"},
        {Make(KindLonvek), 13, "Input1"},
        {Make(KindLonvek), 31, "DFault"},
        {Make(KindLonvek), 35, "Probe"},
        {Make(KindLonvek), 25, "???"},
        {Make(KindLonvek), 39, "???"},
        {Make(KindLonvek2), 9, "Output9"},
        {Make(KindLonvek2), 10, "Enable1"},
        {Make(KindLonvek2), 15, "Enable6"},
        {Make(KindLonvek2), 16, "WDog"},
        {Make(KindLonvek2), 17, "PWM"},
        {Make(KindLonvek2), 18, "???"},
        {Make(KindLonvek2), 20, "EStop"},
        {Make(KindLonvek2), 21, "RefSw1"},
        {Make(KindLonvek2), 36, "Input10"},
        {Make(KindLonvek2), 42, "Status6"},
        {Make(KindLonvek2), 43, "???"},
        {Make(KindPexlo), 0, "InOut Pin0"},
        {Make(KindPexlo), 8, "InOut Pin8"},
        {Make(KindPexlo), 9, "Input Pin1"},
        {Make(KindPexlo), 19, "Input Pin11"},
        {Make(KindZemt3), 1, "start button"},
        {Make(KindZemt3), 10, "coolant button"},
        {Make(KindZemt3), 17, "axis4 LED"},
        {Make(KindZemt3), 24, "coolant LED"},
        {Make(KindZemt3), 28, "???"},
        {Make(KindZemt4), 10, "exhaust button"},
        {Make(KindZemt4), 24, "exhaust LED"},
        {Make(KindZemt4), 27, "enable LED"},
        {Make(KindZemt4), 30, "X+ button"},
        {Make(KindZemt4), 35, "Z- button"},
        {Make(KindZemt4), 36, "measure button"},
        {Make(KindZemt4), 37, "home button"},
        {Make(KindZemt4), 0, "???"},
        {Make(KindZemt4), 38, "???"},
        {Panel(2), 1, "martix 1/1"},
        {Panel(2), 5, "martix 2/1"},
        {Panel(2), 12, "martix 3/4"},
        {Panel(2), 30, "martix 4/1"},
        {Panel(2), 33, "martix 4/4"},
        {Panel(2), 34, "Z+ button"},
        {Panel(2), 13, "start LED"},
        {Panel(2), 24, "exhaust LED"},
    };
    for (const Case& c : cases) {
        const auto module = c.make();
        EXPECT_EQ(module->GetPinName(c.pin), c.name) << "pin " << c.pin;
    }
}

TEST(PinModels, WhichSignalsMayUseWhichPins)
{
    // Every input- and output-capable pin is asked for these signals; the listed pins are
    // the only ones that pass.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IoModuleBase>()> make;
        bool output;
        int signal;
        std::vector<int> pins;
    };
    const std::vector<int> tarvikInputs = Join({Range(10, 13), {15}, Range(22, 33), {35}});
    const std::vector<int> tarvikOutputs = Join({{1, 14, 16, 17}, Range(21, 29), {34, 36, 37}});
    // Signal 1 is tied to a single pin on the Tarvik, Selmarin and Lonvek models, while Pexlo and
    // the handwheel take it on any input. A pass here does not mean that the pin can be claimed:
    // the handset lets signal 60 on all of 13 to 27, yet it offers only 13 and 24 to 27 and
    // refuses to allocate 14.
    const std::vector<Case> cases = {
        {"Tarvik e-stop", Make(KindTarvik), false, 1, {11}},
        {"Tarvik other input", Make(KindTarvik), false, 2, tarvikInputs},
        {"Tarvik PWM", Make(KindTarvik), true, 5, {1, 17, 37}},
        {"Tarvik charge pump", Make(KindTarvik), true, 6, tarvikOutputs},
        {"Selmarin e-stop", Make(KindSelmarin), false, 1, {11}},
        {"Selmarin PWM", Make(KindSelmarin), true, 5, {1, 17}},
        {"Selmarin other output", Make(KindSelmarin), true, 3, {1, 14, 16, 17}},
        {"Lonvek e-stop", Make(KindLonvek), false, 1, {11}},
        {"Lonvek PWM", Make(KindLonvek), true, 5, {17}},
        {"Lonvek charge pump", Make(KindLonvek), true, 6, {16}},
        {"Lonvek other output", Make(KindLonvek), true, 7, {1, 14, 16, 17, 21, 34}},
        {"Lonvek2 e-stop", Make(KindLonvek2), false, 1, {20}},
        {"Lonvek2 other input", Make(KindLonvek2), false, 150, Range(20, 42)},
        {"Lonvek2 PWM", Make(KindLonvek2), true, 5, {9, 17}},
        {"Lonvek2 other output, not on the PWM pin", Make(KindLonvek2), true, 6, Range(1, 16)},
        {"Pexlo input", Make(KindPexlo), false, 1, Range(1, 16)},
        {"Pexlo output", Make(KindPexlo), true, 5, Range(1, 8)},
        {"handwheel e-stop", Make(KindZemt3), false, 1, Range(1, 12)},
        {"handset input", Make(KindZemt4), false, 60, Join({{1, 6}, Range(8, 12), Range(30, 37)})},
        {"handset output", Make(KindZemt4), true, 60, Range(13, 27)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto module = c.make();
        // Collected in rising order and compared as a whole, so a pin passing wrongly fails the
        // row just as a missing one does.
        std::vector<int> passing;
        for (int pin = -1; pin <= 50; ++pin)
            if (c.output ? module->CanAssignOutput(c.signal, pin) : module->CanAssignInput(c.signal, pin))
                passing.push_back(pin);
        EXPECT_EQ(passing, c.pins);
    }
}

TEST(PinModels, ConnectorOutputsAreExclusiveAndInputsShared)
{
    TarvikModule module;
    EXPECT_EQ(module.NextFreeOutput(-1), 1);
    EXPECT_EQ(module.NextFreeInput(-1), 10);

    // Pin 22 is an input and an output pin: while an input uses it, it is no output.
    ASSERT_TRUE(module.AllocateInput(22));
    // The pin now has two users and needs two releases before an output can have it.
    ASSERT_TRUE(module.AllocateInput(22)) << "two input signals share an input pin";
    EXPECT_FALSE(module.AllocateOutput(22));
    // The search starts behind 21, so 22 would be the first answer; it is passed over because the
    // inputs hold it.
    EXPECT_EQ(module.NextFreeOutput(21), 23);
    EXPECT_EQ(module.NextFreeInput(21), 22) << "a shared input pin stays on offer for inputs";
    module.ReleaseInput(22);
    EXPECT_FALSE(module.AllocateOutput(22)) << "the second input still holds it";
    module.ReleaseInput(22);
    ASSERT_TRUE(module.AllocateOutput(22));
    EXPECT_TRUE(module.IsOutputAllocated(22));

    // ... and while an output has it, it is neither a second output nor an input.
    EXPECT_FALSE(module.AllocateOutput(22));
    EXPECT_FALSE(module.AllocateInput(22));
    EXPECT_EQ(module.NextFreeInput(21), 23);
    module.ReleaseOutput(22);
    EXPECT_FALSE(module.IsOutputAllocated(22));
    EXPECT_EQ(module.NextFreeInput(21), 22);
    EXPECT_EQ(module.NextFreeOutput(21), 22);

    // Pins without the capability, and pins off the module.
    EXPECT_FALSE(module.AllocateOutput(10));
    EXPECT_FALSE(module.AllocateInput(1));
    // With 40 pins, 40 is the first number past the end. Claims must be refused there and releases
    // must do nothing, because callers may pass a pin that was never on the module.
    for (int pin : {-1, 40, 1000}) {
        EXPECT_FALSE(module.AllocateInput(pin));
        EXPECT_FALSE(module.AllocateOutput(pin));
        module.ReleaseInput(pin);
        module.ReleaseOutput(pin);
        EXPECT_FALSE(module.IsOutputAllocated(pin));
    }
}

TEST(PinModels, AnInputIsNeverReleasedBelowZero)
{
    // Pin 22 can be an input or an output. A release without a claim must not let a later
    // input claim count as none, which would free the pin for an output while in use.
    TarvikModule module;
    module.ReleaseInput(22);
    EXPECT_EQ(module.GetInputUseCount(22), 0);
    ASSERT_TRUE(module.AllocateInput(22));
    EXPECT_EQ(module.GetInputUseCount(22), 1);
    EXPECT_FALSE(module.AllocateOutput(22));
    // Two releases for one claim take the count from 1 to 0 and leave it there.
    module.ReleaseInput(22);
    module.ReleaseInput(22);
    EXPECT_EQ(module.GetInputUseCount(22), 0);
    ASSERT_TRUE(module.AllocateOutput(22));

    // An output released that was never allocated stays as it was.
    module.ReleaseOutput(23);
    ASSERT_TRUE(module.AllocateOutput(23));
    EXPECT_FALSE(module.AllocateOutput(23));
}

TEST(PinModels, PexloBooksOnlyOutputs)
{
    PexloModule module;
    EXPECT_EQ(module.NextFreeInput(-1), 1);
    EXPECT_EQ(module.NextFreeInput(15), 16);
    EXPECT_EQ(module.NextFreeInput(16), -1);
    // Inputs are only checked for capability and not recorded, so any number of claims succeed and
    // none stands in the way of an output on the same pin. Outputs are booked: the second claim on
    // pin 3 fails until it is released.
    EXPECT_TRUE(module.AllocateInput(3));
    EXPECT_TRUE(module.AllocateInput(3));
    ASSERT_TRUE(module.AllocateOutput(3)) << "an input pin used as an output is not refused";
    EXPECT_FALSE(module.AllocateOutput(3));
    EXPECT_FALSE(module.AllocateOutput(9));
    EXPECT_EQ(module.NextFreeOutput(2), 4);
    module.ReleaseOutput(3);
    EXPECT_EQ(module.NextFreeOutput(2), 3);
    // Pin 17 has an input bit but lies outside the claimable inputs 1 to 16.
    EXPECT_FALSE(module.AllocateInput(17));
}

TEST(PinModels, PanelsBookOnlyTheirLeds)
{
    ZemtModule handwheel(ZemtModule::HandwheelVariant);
    EXPECT_TRUE(handwheel.AllocateInput(5));
    EXPECT_TRUE(handwheel.AllocateInput(5));
    EXPECT_FALSE(handwheel.AllocateInput(13));
    ASSERT_TRUE(handwheel.AllocateOutput(13));
    EXPECT_FALSE(handwheel.AllocateOutput(13));
    EXPECT_FALSE(handwheel.AllocateOutput(27)) << "the handwheel has no enable LED";
    // Pin 13 is taken, so the first LED on offer is 14; the release below brings 13 back.
    EXPECT_EQ(handwheel.NextFreeOutput(-1), 14);
    handwheel.ReleaseOutput(13);
    EXPECT_EQ(handwheel.NextFreeOutput(-1), 13);

    ZemtModule handset(ZemtModule::HandsetVariant);
    // What can be claimed depends on the variant: pin 14 is an LED of the handwheel but not of the
    // handset, and button pin 2 is missing on the handset as well.
    EXPECT_FALSE(handset.AllocateOutput(14));
    ASSERT_TRUE(handset.AllocateOutput(27));
    EXPECT_EQ(handset.NextFreeOutput(26), -1);
    EXPECT_FALSE(handset.AllocateInput(2));
    EXPECT_TRUE(handset.AllocateInput(37));
}

TEST(PinModels, PinFunctionTables)
{
    struct Case {
        int signal;
        int pin;
        // The expected bytes in pairs, so the count handed back is half their number; empty means
        // that there is no table. For the Selmarin only the presence and the length are compared,
        // not the bytes.
        std::vector<std::uint8_t> tarvik;
        bool selmarin;
    };
    const Case cases[] = {
        {5, 0, {0x2A, 0x00, 0x1B, 0x11, 0x1F, 0x25, 0x18, 0x01}, true},
        {5, 1, {0x18, 0x00, 0x1B, 0x11, 0x2A, 0x01, 0x1F, 0x25}, true},
        {5, 9, {0x2A, 0x09}, false},
        {5, 17, {0x1B, 0x00, 0x2A, 0x11, 0x1F, 0x25, 0x18, 0x01}, true},
        {5, 37, {0x1F, 0x00, 0x2A, 0x25, 0x1B, 0x11, 0x18, 0x01}, false},
        {6, 0, {0x28, 0x00, 0x29, 0x00, 0x1A, 0x10, 0x1E, 0x24}, true},
        {6, 16, {0x1A, 0x00, 0x28, 0x10}, true},
        {6, 36, {0x1E, 0x00, 0x29, 0x24}, false},
        {5, 16, {}, false},
        {6, 17, {}, false},
        {7, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " pin " << c.pin);
        // Both results start with values no correct answer has, so a call that fails without
        // setting them is noticed: a missing table must give a null pointer and a count of 0.
        const std::uint8_t* pairs = reinterpret_cast<const std::uint8_t*>("x");
        int count = -1;
        EXPECT_EQ(TarvikModule::GetPinFunctionTable(c.signal, c.pin, pairs, count), !c.tarvik.empty());
        // Has to be an ASSERT, because the count sets how many bytes are read through the pointer
        // below.
        ASSERT_EQ(count * 2, static_cast<int>(c.tarvik.size()));
        if (count > 0) {
            EXPECT_EQ(std::vector<std::uint8_t>(pairs, pairs + count * 2), c.tarvik);
        }
        else EXPECT_EQ(pairs, nullptr);
        EXPECT_EQ(SelmarinModule::GetPinFunctionTable(c.signal, c.pin, pairs, count), c.selmarin);
        // The variables still hold the Tarvik's answer before this second call. For signal 5 on
        // pin 9 the count was 1 and must go back to 0, since the Selmarin has no table there.
        EXPECT_EQ(count * 2, c.selmarin ? static_cast<int>(c.tarvik.size()) : 0);
    }
}

TEST(PinModels, OnlyTheTarvikWithThcInItsNameHasThc)
{
    // The feature is read from the label, so it can change on the same object once the module's
    // name is known. The Selmarin ignores the same text.
    TarvikModule tarvik;
    tarvik.SetLabel("Tarvik Marwendt #01020304");
    EXPECT_FALSE(tarvik.HasThc());
    tarvik.SetLabel("Tarvik+THC Marwendt #01020304");
    EXPECT_TRUE(tarvik.HasThc());
    SelmarinModule selmarin;
    selmarin.SetLabel("Selmarin+THC");
    EXPECT_FALSE(selmarin.HasThc());
}

TEST(PinModels, DestroyingAnOpenModelClosesItsModule)
{
    // Declared outside the inner block so that it is still there to record the closing when the
    // models are destroyed at the block's end.
    RecordingCloser closer;
    {
        auto open = CreatePinModel(KindPexlo);
        // A non-zero id is all that makes a model count as open. The placeholder below has one
        // too, but the plain IoModule does not close anything when it is destroyed.
        open->SetModuleId(0x04030201);
        auto closed = CreatePinModel(KindTarvik);
        IoModule placeholder;
        placeholder.SetModuleId(0x0A0B0C0D);
    }
    EXPECT_EQ(closer.closed, std::vector<ModuleId>{0x04030201}) << "only the open pin model is closed";
}

TEST(MacAddress, ParsesAndPrints)
{
    struct Case {
        const char* text;
        bool valid;
        const char* printed;
    };
    // Valid means exactly six pairs of hex digits in either case with colons between them; one
    // character too few or too many fails, and so does a leading blank. Printing uses capitals,
    // and an invalid address prints as XX pairs instead of its bytes.
    const Case cases[] = {
        {"00:1A:2b:3C:4d:5E", true, "00:1A:2B:3C:4D:5E"},
        {"FF:FF:FF:FF:FF:FF", true, "FF:FF:FF:FF:FF:FF"},
        {"00-1A-2B-3C-4D-5E", false, "XX:XX:XX:XX:XX:XX"},
        {"00:1A:2B:3C:4D:5", false, "XX:XX:XX:XX:XX:XX"},
        {"00:1A:2B:3C:4D:5E0", false, "XX:XX:XX:XX:XX:XX"},
        {"00:1A:2G:3C:4D:5E", false, "XX:XX:XX:XX:XX:XX"},
        {" 0:1A:2B:3C:4D:5E", false, "XX:XX:XX:XX:XX:XX"},
        {"", false, "XX:XX:XX:XX:XX:XX"},
    };
    for (const Case& c : cases) {
        MacAddress mac;
        mac.Parse(c.text);
        EXPECT_EQ(mac.IsValid(), c.valid) << c.text;
        EXPECT_EQ(mac.ToText(), c.printed) << c.text;
    }

    // The bytes before the first failure stay.
    MacAddress partly;
    // The third pair fails, so 0x12 and 0x34 are already stored and the rest stays 0. The bytes
    // mean nothing unless IsValid is asked first.
    partly.Parse("12:34:zz:56:78:9A");
    EXPECT_FALSE(partly.IsValid());
    EXPECT_EQ(partly.bytes[0], 0x12);
    EXPECT_EQ(partly.bytes[1], 0x34);
    EXPECT_EQ(partly.bytes[2], 0);
}

TEST(MacAddress, EqualOnlyWhenBothAreValid)
{
    const std::uint8_t bytes[6] = {0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    MacAddress a;
    MacAddress b;
    // Invalid addresses match nothing, not even each other, so modules without an address are
    // never taken for the same one.
    EXPECT_FALSE(a.Equals(b)) << "two invalid addresses";
    a = MacAddress::FromBytes(bytes);
    b.Parse("00:1a:2b:3c:4d:5e");
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(b.Equals(a));
    std::uint8_t copy[6] = {};
    b.CopyTo(copy);
    EXPECT_EQ(std::vector<std::uint8_t>(copy, copy + 6), std::vector<std::uint8_t>(bytes, bytes + 6));
    // Clear removes both the validity and the bytes. That leaves the same six zeros as a parsed
    // 00:00:00:00:00:00, and only the validity tells the two apart in the last check.
    b.Clear();
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(b.Equals(a));
    EXPECT_EQ(b.bytes[1], 0);
    MacAddress zero;
    zero.Parse("00:00:00:00:00:00");
    EXPECT_FALSE(zero.Equals(b)) << "a cleared address is not the valid address of zeros";
}
