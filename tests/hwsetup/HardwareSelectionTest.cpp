// The two lists of the controller hardware dialog: connect, disconnect, rename and move
// sequences against list order, selection, validity, the "Demo mode" box and the buttons.

#include "hwsetup/HardwareSelection.h"

#include "io/IoMapping.h"

#include "ModuleRecords.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Answers for the operator and records what was asked, told and closed, each in the order of the
// calls.
class ScriptedHost : public HardwareSelectionHost {
public:
    // Caption and text are joined by ": ", and the checks on notices rely on that form.
    void Notify(const std::string& caption, const std::string& text) override { notices.push_back(caption + ": " + text); }
    bool Confirm(const std::string& caption, const std::string&) override
    {
        questions.push_back(caption);
        return confirm;
    }
    bool AskName(const std::string& label, const std::string& preset, std::string& name) override
    {
        asked.push_back(label + "|" + preset);
        // The question is recorded before this point, so a cancelled one counts as asked too.
        // Returning false leaves `name` as the caller set it.
        if (names.empty()) return false;
        name = names.front();
        // Each answer serves once, so a test fills the queue before every click that will ask.
        names.pop_front();
        return true;
    }
    void CloseModule(ModuleId id) override { closed.push_back(id); }

    std::vector<std::string> notices;
    std::vector<std::string> questions;
    std::vector<std::string> asked;
    std::deque<std::string> names; // answers of AskName; none left means Cancel
    std::vector<ModuleId> closed;
    bool confirm = true;
};

// The number is the last address byte and also ends the serial number in the labels. Tests tell
// modules apart by it, so it must be unique. Zemt3 and Zemt3b are two modules of one type.
const ModuleInfoRecord Tarvik = MakeRecord("Tarvik", 1);
const ModuleInfoRecord Lonvek = MakeRecord("Lonvek", 2);
const ModuleInfoRecord Zemt3 = MakeRecord("NetZemt3", 3, "Sw V1.34");
const ModuleInfoRecord Pexlo = MakeRecord("NetPexlo1", 4, "Sw V1.34");
const ModuleInfoRecord Zemt3b = MakeRecord("NetZemt3", 5, "Sw V1.34");

class HardwareSelectionTest : public testing::Test {
protected:
    int DetectedIndex(const ModuleInfoRecord& record) const
    {
        // Only the last address byte is compared, so a record with nothing else filled in is
        // enough to find a module.
        const auto& detected = list_.Detected();
        for (size_t i = 0; i < detected.size(); ++i)
            if (detected[i].mac[5] == record.mac[5]) return static_cast<int>(i);
        return -1;
    }
    void Connect(const ModuleInfoRecord& record)
    {
        const int index = DetectedIndex(record);
        // Stops here when the module is not listed, because connecting would otherwise act on
        // whatever was selected before.
        ASSERT_GE(index, 0);
        list_.SelectDetected(index);
        list_.Connect();
    }
    std::string Order() const
    {
        std::string order;
        // Digits joined without a separator, so "13" is module 1 above module 3. This can be read
        // only while the numbers have one digit.
        for (const ModuleInfoRecord& record : list_.InUse()) order += std::to_string(record.mac[5]);
        return order;
    }

    // The list is built on the names and the host, and members are initialised in the order of
    // declaration, so these two must come before it.
    IoMapping names_;
    ScriptedHost host_;
    HardwareSelection list_{names_, host_};
};

TEST_F(HardwareSelectionTest, ScanCountsHiddenModulesAndHidesByAddressNotByName)
{
    // Two modules given one name: each stands by its own address.
    names_.SetAlias(Zemt3, "Wheel");
    // If modules in use were hidden by name, this one would vanish from the scan along with Zemt3.
    names_.SetAlias(Zemt3b, "Wheel");
    list_.LoadInUse({Tarvik, Zemt3});
    // Tarvik is in use and so not listed, but it counts as found: 3 found, 2 shown.
    EXPECT_EQ(list_.ApplyScan({Tarvik, Zemt3b, Lonvek}), 3);
    ASSERT_EQ(list_.Detected().size(), 2U);
    EXPECT_EQ(list_.Detected()[0].mac[5], 5);
    // The plural text keeps its "%d" for the caller to fill in. The text for a single module is
    // complete as it is.
    EXPECT_EQ(list_.StatusText(), "%d modules found");
    EXPECT_TRUE(list_.DetectedListEnabled());

    // Each scan replaces the result of the one before. Only the module in use answers now, so the
    // list is empty although the count is 1.
    EXPECT_EQ(list_.ApplyScan({Tarvik}), 1);
    EXPECT_EQ(list_.StatusText(), "1 module found");
    EXPECT_TRUE(list_.DetectedLines().empty()); // hidden, counted, no placeholder

    EXPECT_EQ(list_.ApplyScan({}), 0);
    // The placeholder stands only when nothing at all was found, and the list is then disabled so
    // that it can't be picked as a module.
    EXPECT_EQ(list_.DetectedLines(), std::vector<std::string>{HardwareSelection::NoneFound});
    EXPECT_FALSE(list_.DetectedListEnabled());
    EXPECT_EQ(list_.StatusText(), "No hardware found,\nProgram will run in DEMO mode.");
}

TEST_F(HardwareSelectionTest, LoadMarksProblemLinesAndLeavesObsoleteFirmwareOut)
{
    const ModuleInfoRecord lost = MakeRecord("Lonvek", 7, "Sw V1.40", NetworkBuffer::StatDown);
    const ModuleInfoRecord old = MakeRecord("Lonvek2", 8, "Sw V1.10");
    // Three go in and two lines come out. The one with its link down stays as a problem line; the
    // one with obsolete firmware is left out, closed and told in a notice.
    list_.LoadInUse({Tarvik, lost, old});
    ASSERT_EQ(list_.InUseLines().size(), 2U);
    EXPECT_EQ(list_.InUseLines()[1], "(problem: Lonvek Talvesk-Electronics #38000007)");
    // One problem line is enough to make the list invalid, even with a working primary on top. The
    // demo box is then ticked and locked, so the operator can't untick it.
    EXPECT_FALSE(list_.IsValid());
    EXPECT_TRUE(list_.IsDemoTicked());
    EXPECT_FALSE(list_.IsDemoEnabled());
    EXPECT_EQ(host_.closed, std::vector<ModuleId>{old.moduleId});
    ASSERT_EQ(host_.notices.size(), 1U);
    EXPECT_NE(host_.notices[0].find("Required version"), std::string::npos);
}

// One sequence of clicks: which modules the operator connects, disconnects, renames or
// moves, and what the lists show afterwards.
struct Step {
    char op;    // 'c' connect (detected mac), 's' select in use (index), 'd' disconnect, 'u' up, 'v' down
    // The last address byte for 'c' and the line index for 's'. The other steps act on the current
    // selection, and the table gives them 0.
    int arg;
};
// The lists at the start, the clicks, and the state expected after the last click. Nothing is
// checked in between.
struct SequenceCase {
    const char* name;
    std::vector<ModuleInfoRecord> inUse;
    std::vector<ModuleInfoRecord> detected;
    std::vector<Step> steps;
    std::string order;       // MAC last bytes of the in-use list
    // -1 means that no line is selected; the same holds for the detected list.
    int inUseSelection;
    int detectedSelection;
    bool valid;
    bool up;
    bool down;
};

// The same module with its link down. The address stays, so when it turns up in a scan it is
// recognised as the one on the problem line.
ModuleInfoRecord Problem(const ModuleInfoRecord& record)
{
    ModuleInfoRecord copy = record;
    copy.linkState = NetworkBuffer::StatDown;
    return copy;
}

class SequenceTest : public HardwareSelectionTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, ListsAfterTheClicks)
{
    const SequenceCase& c = GetParam();
    // Loaded before the scan, so that modules already in use can be kept out of the detected list.
    list_.LoadInUse(c.inUse);
    list_.ApplyScan(c.detected);
    for (const Step& step : c.steps) {
        switch (step.op) {
        case 'c': {
            ModuleInfoRecord record;
            // This byte is all that DetectedIndex reads; the real record comes from the detected
            // list.
            record.mac[5] = static_cast<uint8_t>(step.arg);
            Connect(record);
            break;
        }
        case 's': list_.SelectInUse(step.arg); break;
        case 'd': list_.Disconnect(); break;
        case 'u': list_.MoveUp(); break;
        case 'v': list_.MoveDown(); break;
        }
    }
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(list_.InUseSelection(), c.inUseSelection);
    EXPECT_EQ(list_.DetectedSelection(), c.detectedSelection);
    EXPECT_EQ(list_.IsValid(), c.valid);
    // In these sequences the demo box always follows the list: unticked as soon as it is valid,
    // ticked when it is not.
    EXPECT_EQ(list_.IsDemoTicked(), !c.valid);
    EXPECT_EQ(list_.GetButtons().up, c.up);
    EXPECT_EQ(list_.GetButtons().down, c.down);
    EXPECT_EQ(list_.InUseLines().size(), list_.InUse().size());
}

// The first line must be an axis controller. So an extension is refused into an empty list, a
// controller connected to a list of extensions goes on top (3 becomes 13), and a swap that would
// lift an extension to the top does nothing. Tarvik, Lonvek, Zemt3 with the second line moved up
// gives 213, and "down" stays enabled because another controller lies below. A disconnected module
// goes to the end of the detected list and is selected there: index 2 after two others, index 0
// where it takes the place of the placeholder.
INSTANTIATE_TEST_SUITE_P(
    Clicks, SequenceTest,
    testing::Values(
        SequenceCase{"FirstAxisControllerMakesValid", {}, {Zemt3, Tarvik}, {{'c', 1}}, "1", 0, -1, true, false, false},
        SequenceCase{"ExtensionRefusedIntoEmptyList", {}, {Zemt3}, {{'c', 3}}, "", -1, 0, false, false, false},
        SequenceCase{"ExtensionAfterPrimary", {Tarvik}, {Zemt3}, {{'c', 3}}, "13", 1, -1, true, false, false},
        SequenceCase{"AxisControllerGoesOnTopOfExtension",
                     {Zemt3},
                     {Tarvik},
                     {{'c', 1}},
                     "13",
                     0,
                     -1,
                     true,
                     false,
                     false},
        SequenceCase{"ProblemLinePurgedNewOneStaysSelected",
                     {Tarvik, Problem(Lonvek)},
                     {Zemt3},
                     {{'c', 3}},
                     "13",
                     1,
                     -1,
                     true,
                     false,
                     false},
        SequenceCase{"ConnectReplacesOwnProblemLine", {Tarvik, Problem(Zemt3)}, {Zemt3}, {{'c', 3}}, "13", 1, -1, true,
                     false, false},
        SequenceCase{"ExtensionNeverReachesTheTop",
                     {Tarvik, Zemt3},
                     {},
                     {{'s', 1}, {'u', 0}, {'s', 0}, {'v', 0}},
                     "13",
                     0,
                     -1,
                     true,
                     false,
                     false},
        SequenceCase{"SecondAxisControllerTakesTheTop",
                     {Tarvik, Lonvek, Zemt3},
                     {},
                     {{'s', 1}, {'u', 0}},
                     "213",
                     0,
                     -1,
                     true,
                     false,
                     true},
        SequenceCase{"MovingControllerToTopOfInvalidListMakesValid",
                     {Zemt3, Tarvik},
                     {},
                     {{'s', 1}, {'u', 0}},
                     "13",
                     0,
                     -1,
                     true,
                     false,
                     false},
        SequenceCase{"DisconnectSelectsTheLineItWentBackTo",
                     {Tarvik, Zemt3},
                     {Lonvek, Pexlo},
                     {{'s', 1}, {'d', 0}},
                     "1",
                     -1,
                     2,
                     true,
                     false,
                     false},
        SequenceCase{"DisconnectIntoPlaceholder", {Tarvik, Zemt3}, {}, {{'s', 1}, {'d', 0}}, "1", -1, 0, true, false,
                     false},
        SequenceCase{"DisconnectOnlyPrimaryConfirmed", {Tarvik}, {}, {{'s', 0}, {'d', 0}}, "", -1, 0, false, false,
                     false}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(HardwareSelectionTest, DisconnectOfPrimaryStopsWhenNotConfirmed)
{
    list_.LoadInUse({Tarvik, Zemt3});
    list_.ApplyScan({});
    // The operator declines. Nothing may move then, neither in the list in use nor in the detected
    // one.
    host_.confirm = false;
    list_.SelectInUse(0);
    list_.Disconnect();
    EXPECT_EQ(Order(), "13");
    // The question came exactly once, and only its caption is recorded.
    EXPECT_EQ(host_.questions, std::vector<std::string>{"Disconnect module"});
    // The placeholder went only when a module came back.
    EXPECT_EQ(list_.DetectedLines(), std::vector<std::string>{HardwareSelection::NoneFound});
}

TEST_F(HardwareSelectionTest, SecondModuleOfATypeIsAskedForANameAndCancelStillConnects)
{
    list_.LoadInUse({Tarvik, Zemt3});
    // Zemt3 is in use already, so connecting Zemt3b makes a second one of the type. Pexlo is the
    // first of its own.
    list_.ApplyScan({Zemt3b, Pexlo});
    Connect(Zemt3b); // Cancel: connected with its label
    // Cancel refuses only the name. The question counts as asked and the module is connected under
    // its standard label.
    ASSERT_EQ(host_.asked.size(), 1U);
    EXPECT_EQ(list_.InUseLines().back(), "NetZemt3 Talvesk-Electronics #38000005");
    // Index 2 is the third line, where the new module was added behind the other two.
    list_.SelectInUse(2);
    list_.Disconnect();
    host_.names = {"Right"};
    Connect(Zemt3b);
    EXPECT_EQ(list_.InUseLines().back(), "NetZemt3 Right");
    // It has an alias now: not asked again.
    list_.SelectInUse(2);
    list_.Disconnect();
    Connect(Zemt3b);
    // The alias belongs to the module and survives the disconnect, so the count stays at the two
    // questions from before.
    EXPECT_EQ(host_.asked.size(), 2U);
    // Another type: not asked.
    Connect(Pexlo);
    EXPECT_EQ(host_.asked.size(), 2U);
}

TEST_F(HardwareSelectionTest, RenameStoresOnlyAChangeAndReplacesAProblemLine)
{
    // The extension starts as a problem line, so the list is not valid at first.
    list_.LoadInUse({Tarvik, Problem(Zemt3)});
    list_.ApplyScan({});
    list_.SelectInUse(1);
    host_.names = {""};
    list_.Rename(); // empty: nothing stored, the line is the module's own again
    EXPECT_EQ(names_.GetAlias(Zemt3), "");
    EXPECT_EQ(list_.InUseLines()[1], "NetZemt3 Talvesk-Electronics #38000003");
    // With its own label back the line no longer counts as a problem, and nothing else kept the
    // list from being valid.
    EXPECT_TRUE(list_.IsValid());
    host_.names = {"Wheel"};
    list_.Rename();
    EXPECT_EQ(list_.InUseLines()[1], "NetZemt3 Wheel");
    // The part after "|" is the name offered in the box. It is empty because the empty answer
    // before stored no alias.
    EXPECT_EQ(host_.asked.back(), "Enter name for module|");
    host_.names = {"Wheel"};
    list_.Rename();
    // Now the stored alias is offered, so confirming it unchanged is no change to store.
    EXPECT_EQ(host_.asked.back(), "Enter name for module|Wheel");
}

TEST_F(HardwareSelectionTest, ButtonsFollowTheSelection)
{
    list_.LoadInUse({Tarvik});
    list_.ApplyScan({Zemt3, Lonvek});
    // A reference taken once and read after every click. It works only because GetButtons returns
    // the list's own state; a copy would stay as it was before the first selection.
    const auto& b = list_.GetButtons();
    EXPECT_FALSE(b.identify || b.connect || b.update || b.rename || b.disconnect || b.test);
    list_.SelectDetected(0);
    // An extension in the detected list allows everything checked here, the test included.
    EXPECT_TRUE(b.identify && b.connect && b.update && b.rename && b.test);
    list_.SelectDetected(1);
    // The Lonvek is an axis controller, and the test is not offered for it.
    EXPECT_FALSE(b.test);
    list_.SelectInUse(0);
    EXPECT_FALSE(b.identify || b.connect || b.update);
    EXPECT_TRUE(b.rename && b.disconnect);
    // Only one of the two lists has a selection at a time. Picking a line in use cleared the
    // detected one, which is why identify, connect and update went off above.
    EXPECT_EQ(list_.DetectedSelection(), -1);
}

TEST_F(HardwareSelectionTest, UnknownAndObsoleteModulesAreNotConnected)
{
    const ModuleInfoRecord unknown = MakeRecord("Gizmo", 9);
    const ModuleInfoRecord old = MakeRecord("Lonvek2", 8, "Sw V1.10");
    list_.LoadInUse({});
    // A scan lists both modules. The refusal comes only when one is to be connected.
    list_.ApplyScan({unknown, old});
    Connect(unknown);
    Connect(old);
    EXPECT_EQ(Order(), "");
    // One notice for each refusal, in the order of the clicks, so the second belongs to the
    // obsolete firmware.
    ASSERT_EQ(host_.notices.size(), 2U);
    EXPECT_EQ(host_.notices[1].rfind("Connect module: This module has an obsolete", 0), 0U);
    // A refused module stays in the detected list, where it can still be selected.
    EXPECT_EQ(list_.Detected().size(), 2U);
}

} // namespace
