// The Modbus device and register dialogs with real keys: numbers shown and read in the
// table's form (hexadecimal or decimal), the values handed back unchanged by OK, the digits
// of a value beyond the field's range taken as typed, and values outside the ranges that
// reach OK (typed, pasted or never left) refused with a message that names the field and
// the range.
#include "hwsetupgui/DeviceDialog.h"
#include "hwsetupgui/ModbusFields.h"
#include "hwsetupgui/RegisterDialog.h"
#include "coregui/NumberValidator.h"
#include "io/Modbus.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include <string>

namespace {

// Gives null when no window has the name or when it is not a text control, so a caller that
// dereferences the result needs the right name.
wxTextCtrl* ModbusField(wxDialog& d, const char* name) { return wxDynamicCast(d.FindWindow(name), wxTextCtrl); }
// Wraps the lookup for steps that run later, inside ShowModal. The lambda keeps only the pointer,
// not a copy of the text, so the name must outlive the step; the string literals passed here do.
DialogOperator::Finder FieldNamed(const char* name)
{
    return [name](wxDialog& d) -> wxWindow* { return ModbusField(d, name); };
}
const DialogOperator::Finder OkOf = [](wxDialog& d) { return d.FindWindow(wxID_OK); };

class ModbusFieldDialogsTest : public testing::Test {
protected:
    // The number form belongs to the global TheModbus and not to a dialog. Tests here switch it to
    // decimal, so it is set to hexadecimal again after each one.
    void TearDown() override { TheModbus.SetDisplayHex(true); }
};

// Fills the dialog, reads the fields while it is open, presses OK and compares what comes back
// with what went in.
TEST_F(ModbusFieldDialogsTest, RegisterValuesShowInTheTablesFormAndOkHandsThemBack)
{
    // Register 300 is 012C in hexadecimal (256 + 44), padded to four digits, while address 1 is
    // padded to two. The two flags at the end show up below as "write" and "32 bit".
    const ModbusRegisterValues values{1, "Drive", 300, "set speed", 250, true, true};
    struct Case {
        bool hex;
        const char* address;
        const char* number;
    } cases[] = {{true, "01", "012C"}, {false, "1", "300"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex ? "hexadecimal" : "decimal");
        // The form is chosen before the dialog is built and filled, so the fields are written in
        // it.
        TheModbus.SetDisplayHex(c.hex);
        RegisterDialog dialog(nullptr);
        dialog.SetValues(values);
        DialogOperator op;
        std::string address, number, access, size;
        // Only copies the texts out while the dialog is open; the comparisons follow after
        // ShowModal. The captured strings are locals declared before the call, so they are still
        // alive when the callback runs.
        op.onOpen = [&](wxDialog& d) {
            address = ModbusField(d, "ID_TEXTCTRL2")->GetValue().utf8_string();
            number = ModbusField(d, "ID_TEXTCTRL4")->GetValue().utf8_string();
            access = wxDynamicCast(d.FindWindow("ID_CHOICE1"), wxChoice)->GetStringSelection().utf8_string();
            size = wxDynamicCast(d.FindWindow("ID_CHOICE2"), wxChoice)->GetStringSelection().utf8_string();
        };
        op.steps = {DialogOperator::ClosingClick(OkOf)};
        ASSERT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(access, "write");
        EXPECT_EQ(size, "32 bit");
        ModbusRegisterValues back;
        dialog.GetValues(back);
        // Compares the whole structure, so a field lost or altered on the way through the texts
        // fails the test, including name, description and interval, which are not read from the
        // controls above.
        EXPECT_TRUE(back == values);
    }
}

TEST_F(ModbusFieldDialogsTest, KeysBeyondTheRangeAreTakenAndLowerCaseDigitsTypedInUpperCase)
{
    // The key filter of each number field, asked as a key typed at the end of the text: a
    // digit beyond the range is taken (OK names the value), a key that makes no digit of
    // the form is refused.
    struct Case {
        bool hex;
        const char* field;
        const char* before;
        wxUniChar key;
        wxUniChar typed;
        bool taken;
    } cases[] = {
        {true, "ID_TEXTCTRL4", "1000", '0', '0', true}, // 10000 hexadecimal is above FFFF: named on OK
        {true, "ID_TEXTCTRL4", "FFF", 'F', 'F', true},
        {false, "ID_TEXTCTRL4", "6553", '6', '6', true}, // 65536
        {true, "ID_TEXTCTRL2", "1", 'a', 'A', true},     // lower case is typed in upper case
        {true, "ID_TEXTCTRL2", "1", 'G', 'G', false},
        {false, "ID_TEXTCTRL2", "", 'A', 'A', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.before);
        TheModbus.SetDisplayHex(c.hex);
        RegisterDialog dialog(nullptr);
        // Takes the validator from the window itself, because wxWidgets gives a window its own
        // clone of the validator it is set up with. Asking that one tests the filter which real
        // keys would meet.
        auto* validator = dynamic_cast<NumberValidator*>(dialog.FindWindow(c.field)->GetValidator());
        ASSERT_NE(validator, nullptr);
        // A key passes two stages: MapChar turns it into the character to be typed, then
        // IsValidChar judges that character at the given position. For 'a' after "1" in
        // hexadecimal the first gives 'A' and the second accepts "1A".
        EXPECT_EQ(validator->MapChar(c.key), c.typed);
        EXPECT_EQ(validator->IsValidChar(c.before, static_cast<long>(std::string(c.before).size()),
                                         validator->MapChar(c.key)),
                  c.taken);
    }
}

TEST_F(ModbusFieldDialogsTest, ValuesOutsideTheRangesReachingOkAreRefusedNamingFieldAndRange)
{
    // Each text is outside its field's range or no number at all. The expected limits are written
    // in the form in use: the same address range reads 01 to FF in hexadecimal and 1 to 255 in
    // decimal.
    struct Case {
        bool hex;
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {true, "ID_TEXTCTRL2", "", "Device address: please enter a whole number from 01 to FF."},
        {false, "ID_TEXTCTRL2", "0", "Device address: please enter a whole number from 1 to 255."},
        {false, "ID_TEXTCTRL4", "70000", "Register number: please enter a whole number from 0 to 65535."},
        {true, "ID_TEXTCTRL4", "", "Register number: please enter a whole number from 0000 to FFFF."},
        {false, "ID_TEXTCTRL5", "", "Poll interval: please enter a whole number from 0 to 2147483647."},
        {false, "ID_TEXTCTRL5", "-5", "Poll interval: please enter a whole number from 0 to 2147483647."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        TheModbus.SetDisplayHex(c.hex);
        RegisterDialog dialog(nullptr);
        // Starts from values that are all in range, so the one field changed by the case is the
        // only reason for a refusal.
        dialog.SetValues({1, "Drive", 300, "speed", 100, false, false});
        DialogOperator op;
        // Answers the message box the refusal opens; without a prepared answer nobody would close
        // it.
        op.boxAnswers = {wxID_OK};
        // Starts false, so the check below passes only if the step after the refusal really ran
        // and found the dialog still modal.
        bool stood = false;
        // As a paste leaves it: no key filter, no focus loss.
        op.steps = {DialogOperator::Do([&](wxDialog& d) { ModbusField(d, c.field)->ChangeValue(c.text); }),
                    DialogOperator::Click(OkOf, [&](wxDialog&) { return !op.boxes.empty(); }),
                    DialogOperator::Do([&](wxDialog& d) { stood = d.IsModal(); }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(stood) << "the dialog stays after the refusal";
        // An assertion rather than an expectation, because the next line reads the first box and
        // must not run on an empty list. It also shows that one OK gives one message.
        ASSERT_EQ(op.boxes.size(), 1U);
        EXPECT_EQ(op.boxes[0].message, c.message);
    }
}

// Opens with address 10, checks how it is shown, then types a new address and name with keys and
// reads both back.
TEST_F(ModbusFieldDialogsTest, DeviceDialogShowsTheAddressInTheTablesFormAndItsInterfaceFixed)
{
    TheModbus.SetDisplayHex(true);
    DeviceDialog dialog(nullptr);
    dialog.SetValues(10, "Pump");
    DialogOperator op;
    std::string shown, chosen;
    // Starts true, so the expected false can come only from the dialog's own choice control.
    bool interfaceEnabled = true;
    op.onOpen = [&](wxDialog& d) {
        shown = ModbusField(d, "ID_TEXTCTRL2")->GetValue().utf8_string();
        auto* choice = wxDynamicCast(d.FindWindow("ID_CHOICE1"), wxChoice);
        chosen = choice->GetStringSelection().utf8_string();
        interfaceEnabled = choice->IsEnabled();
    };
    // 1F is typed in the hexadecimal form and must come back as the number 31; read as decimal it
    // would be no number.
    op.steps = {DialogOperator::Enter(FieldNamed("ID_TEXTCTRL2"), "1F"),
                DialogOperator::Enter(FieldNamed("ID_TEXTCTRL1"), "Pump 2"), DialogOperator::ClosingClick(OkOf)};
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(shown, "0A");
    EXPECT_EQ(chosen, "RTU (RS485)");
    EXPECT_FALSE(interfaceEnabled);
    int address = 0;
    std::string name;
    dialog.GetValues(address, name);
    EXPECT_EQ(address, 0x1F);
    EXPECT_EQ(name, "Pump 2");
}

TEST(ModbusFields, ParseInRangeTakesOnlyWholeNumbersOfTheForm)
{
    // The limits are inclusive: FF is 255 and passes, while hexadecimal 100 is 256 and fails, as
    // does 00 below the minimum of 1. An empty text, a leading space and a sign are refused.
    // 2147483647 is the largest int and passes; 99999999999 does not fit an int and must be
    // refused rather than wrapped into the range.
    struct Case {
        const char* text;
        bool hex;
        int minimum, maximum;
        bool ok;
        int value;
    } cases[] = {
        {"FF", true, 1, 255, true, 255}, {"ff", true, 1, 255, true, 255}, {"100", true, 1, 255, false, 0},
        {"00", true, 1, 255, false, 0},  {"12", false, 0, 65535, true, 12}, {"1A", false, 0, 65535, false, 0},
        {"", false, 0, 10, false, 0},    {" 5", false, 0, 10, false, 0},    {"-1", false, 0, 10, false, 0},
        {"2147483647", false, 0, 2147483647, true, 2147483647}, {"99999999999", false, 0, 2147483647, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(modbus_fields::ParseInRange(c.text, c.hex, c.minimum, c.maximum, value), c.ok);
        // The value is compared only after a success; what a refused text leaves in it is not part
        // of this test.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
