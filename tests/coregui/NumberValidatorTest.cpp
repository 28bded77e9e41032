// The numeric field validators on real text controls: keys are typed through the X server
// (XTest), so every key takes the same road as an operator's, and the control's resulting
// text is what is checked; OK's check of a field (Validate) with the message it shows.
#include "coregui/FloatValidator.h"
#include "coregui/HexValidator.h"
#include "coregui/IntValidator.h"

#include "core/NumberFormat.h"

#include "DialogOperator.h"
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>

namespace {

std::string Utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

// A window with the field under test and a second field to move the focus to.
class NumberFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "fields", wxPoint(40, 40), wxSize(320, 160));
        field_ = new wxTextCtrl(frame_, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
        other_ = new wxTextCtrl(frame_, wxID_ANY, "", wxPoint(10, 60), wxSize(200, 30));
        // Key releases arrive after the character of the same key has been handled, so
        // counting them tells when a typed sequence has been taken in completely.
        field_->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() != WXK_SHIFT) ++keysReleased_;
            e.Skip();
        });
        frame_->Show();
        ASSERT_TRUE(PumpUntil([this] { return field_->IsShownOnScreen(); }));
    }

    void TearDown() override
    {
        frame_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    void Focus(wxWindow* w)
    {
        w->SetFocus();
        ASSERT_TRUE(PumpUntil([w] { return wxWindow::FindFocus() == w; }));
    }

    // Puts `start` into the field (unmodified), selects from..to (the caret at `to`; -1
    // puts it at the end), types `keys` and returns the field's text.
    std::string Type(const std::string& start, const std::string& keys, long from = -1, long to = -1)
    {
        Focus(field_);
        field_->ChangeValue(wxString::FromUTF8(start));
        if (from < 0)
            field_->SetInsertionPointEnd();
        else
            field_->SetSelection(from, to);
        keysReleased_ = 0;
        wxUIActionSimulator sim;
        EXPECT_TRUE(sim.Text(keys.c_str()));
        EXPECT_TRUE(PumpUntil([&] { return keysReleased_ >= static_cast<int>(keys.size()); }))
            << "keys not delivered";
        return Utf8(field_->GetValue());
    }

    // Moves the focus away and returns what the field shows then.
    std::string Leave()
    {
        Focus(other_);
        wxTheApp->Yield(true);
        return Utf8(field_->GetValue());
    }

    wxFrame* frame_ = nullptr;
    wxTextCtrl* field_ = nullptr;
    wxTextCtrl* other_ = nullptr;
    int keysReleased_ = 0;
};

struct TypingCase {
    const char* what;
    std::string start;
    std::string keys;
    std::string typed;  // the text after the keys
    std::string shown;  // the text after the focus has left
    long from = -1;
    long to = -1;
};

} // namespace

// What is typed stays as typed: keys that can never be part of a number are refused, a
// comma is the decimal point, the digits of a value beyond the range are all taken (OK
// names it), and leaving the field rewrites a number in the field's form without changing
// it; only a text without a figure becomes 0, where 0 is in the range.
TEST_F(NumberFieldTest, FloatFieldKeepsWhatIsTyped)
{
    const struct {
        double min;
        double max;
        TypingCase c;
    } cases[] = {
        {0, 100, {"a minus is taken where the range has none", "", "-7", "-7", "-7.0"}},
        {0, 100, {"digits over the maximum are taken", "", "500", "500", "500.0"}},
        {0, 100, {"second point refused", "", "1.2.5", "1.25", "1.25"}},
        {0, 100, {"lone point, then no number", "", ".", ".", "0.0"}},
        {0, 100, {"letters, plus and blank refused, a comma is the point", "", "a1,+ 2e", "1.2", "1.2"}},
        {-10, 10, {"a comma is the point", "", "-7,5", "-7.5", "-7.5"}},
        {0, 100, {"digit typed over a selection", "123", "4", "14", "14.0", 1, 3}},
        {0, 100, {"a comma typed over a selection", "123", ",", "1.3", "1.3", 1, 2}},
        {-10, 10, {"minus only once and only in front", "", "-5-", "-5", "-5.0"}},
        {-10, 10, {"point in front of a minus refused", "-5", ".", "-5", "-5.0", 0, 0}},
        {-10, 10, {"digit in front of a minus refused", "-5", "1", "-5", "-5.0", 0, 0}},
        {-10, 10, {"minus in front of a number", "5", "-", "-5", "-5.0", 0, 0}},
        {10, 100, {"a value below the minimum stays", "", "1", "1", "1.0"}},
        {-100, -10, {"a negative value above the maximum stays", "", "-5", "-5", "-5.0"}},
        {5, 100, {"an emptied field whose range leaves out 0 stays empty for OK to name", "", "", "", ""}},
        {0, 100, {"a lone minus counts as empty", "", "-", "-", "0.0"}},
        {0, 1e12, {"large values are shown in full", "", "123456789012", "123456789012",
                   "123456789012.0"}},
    };
    for (const auto& [min, max, c] : cases) {
        SCOPED_TRACE(c.what);
        SetFloatValidator(field_, min, max);
        EXPECT_EQ(Type(c.start, c.keys, c.from, c.to), c.typed);
        EXPECT_EQ(Leave(), c.shown);
    }
}

TEST_F(NumberFieldTest, FloatFieldTakesTheLocaleSeparatorAsThePoint)
{
    SetDecimalSeparator(U',');
    SetFloatValidator(field_, 0, 100);
    EXPECT_EQ(Type("", "1,5.2"), "1.52");
    EXPECT_EQ(Leave(), "1.52");
    SetDecimalSeparator(U'.');
    EXPECT_EQ(Type("", "1,5.2"), "1.52");
}

TEST_F(NumberFieldTest, IntFieldKeepsWhatIsTyped)
{
    const struct {
        int min;
        int max;
        TypingCase c;
    } cases[] = {
        {0, 50, {"typing over the selected tail", "123", "9", "19", "19", 1, 3}},
        {0, 50, {"a value over the maximum is taken", "", "78", "78", "78"}},
        {0, 100, {"minus and point taken for OK to name, letters refused", "", "-1.5x", "-1.5", "-1.5"}},
        {0, 100, {"a comma is kept as typed", "", "7,5", "7,5", "7,5"}},
        {-100, 100, {"minus in front only", "", "-4-2", "-42", "-42"}},
        {-100, -10, {"partial negative value", "", "-5", "-5", "-5"}},
        {10, 100, {"an emptied field whose range leaves out 0 stays empty for OK to name", "", "", "", ""}},
        {0, 100, {"leading zeros go", "", "007", "007", "7"}},
        {0, 2147483647, {"beyond the 32-bit range kept", "", "21474836479", "21474836479", "21474836479"}},
    };
    for (const auto& [min, max, c] : cases) {
        SCOPED_TRACE(c.what);
        SetIntValidator(field_, min, max);
        EXPECT_EQ(Type(c.start, c.keys, c.from, c.to), c.typed);
        EXPECT_EQ(Leave(), c.shown);
    }
}

TEST_F(NumberFieldTest, HexFieldKeepsWhatIsTyped)
{
    const struct {
        int min;
        int max;
        TypingCase c;
    } cases[] = {
        {0, 255, {"lower case is typed in upper case", "", "aA", "AA", "AA"}},
        {0, 255, {"no 0x prefix", "", "0x1", "01", "01"}},
        {0, 255, {"a third digit over the maximum is taken", "", "FFF", "FFF", "FFF"}},
        {0, 0xFFFF, {"four digits for a 16-bit maximum", "", "BEG", "BE", "00BE"}},
        {0, 0x7FFFFFFF, {"eight digits for a wide maximum", "", "7f", "7F", "0000007F"}},
        {16, 255, {"below the minimum stays", "", "5", "5", "05"}},
    };
    for (const auto& [min, max, c] : cases) {
        SCOPED_TRACE(c.what);
        SetHexValidator(field_, min, max);
        EXPECT_EQ(Type(c.start, c.keys, c.from, c.to), c.typed);
        EXPECT_EQ(Leave(), c.shown);
    }
}

// The rewrite on leaving keeps the mark that tells the dialog the operator changed the
// field, and invents none.
TEST_F(NumberFieldTest, FocusLossRewriteKeepsTheModifiedMark)
{
    SetIntValidator(field_, 0, 1000);
    EXPECT_EQ(Type("", "0250"), "0250");
    EXPECT_TRUE(field_->IsModified());
    // A dialog may narrow the range of a field later on: the value stays.
    auto* validator = dynamic_cast<IntValidator*>(field_->GetValidator());
    ASSERT_NE(validator, nullptr);
    validator->SetRange(0, 100);
    EXPECT_EQ(Leave(), "250");
    EXPECT_TRUE(field_->IsModified());

    field_->ChangeValue("");
    field_->DiscardEdits();
    Focus(field_);
    EXPECT_EQ(Leave(), "0");
    EXPECT_FALSE(field_->IsModified());
}

// OK (the validators' Validate) names what the operator entered and the field cannot take,
// with the caption before it, brings the field into view with its text selected and
// refuses; an empty field, a value in range, a field the operator cannot reach and a value
// the dialog wrote pass, the last unless the field names stored values too.
TEST_F(NumberFieldTest, OkNamesWhatAFieldCannotTakeWithItsCaption)
{
    new wxStaticText(frame_, wxID_ANY, "&Feed:");
    auto* feed = new wxTextCtrl(frame_, wxID_ANY, "", wxPoint(10, 110), wxSize(200, 30));
    SetFloatValidator(feed, 0, 100);
    SetFloatValidator(field_, 0, 100);
    enum Entry { Typed, Written, WrittenNamed };
    const struct {
        wxTextCtrl* field;
        const char* text;
        Entry entry;
        bool enabled;
        const char* named; // none: passes
    } cases[] = {
        {feed, "500", Typed, true, "Feed: 500 is outside the range 0.0 to 100.0. Please enter a value in that range."},
        {feed, "-5", Typed, true, "Feed: -5 is outside the range 0.0 to 100.0. Please enter a value in that range."},
        {feed, "1,5", Typed, true, "Feed: 1,5 is no number. Please enter a value from 0.0 to 100.0."},
        {feed, "50", Typed, true, nullptr},
        {feed, "", Typed, true, nullptr},
        {feed, "-", Typed, true, nullptr},
        {feed, "500", Typed, false, nullptr},
        {feed, "500", Written, true, nullptr},
        {feed, "500", WrittenNamed, true,
         "Feed: 500 is outside the range 0.0 to 100.0. Please enter a value in that range."},
        // Without a caption before it: the value alone.
        {field_, "500", Typed, true, "500 is outside the range 0.0 to 100.0. Please enter a value in that range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.enabled ? "" : " disabled") + " " + std::to_string(c.entry));
        Focus(other_);
        c.field->ChangeValue(c.text);
        if (c.entry == Typed)
            c.field->MarkDirty();
        else
            c.field->DiscardEdits();
        c.field->Enable(c.enabled);
        dynamic_cast<NumberValidator*>(c.field->GetValidator())->NameStoredValue(c.entry == WrittenNamed);
        DialogOperator op;
        op.boxAnswers = {wxID_OK};
        EXPECT_EQ(c.field->GetValidator()->Validate(frame_), c.named == nullptr);
        if (!c.named) {
            EXPECT_TRUE(op.boxes.empty());
            continue;
        }
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, c.named);
        EXPECT_EQ(Utf8(c.field->GetValue()), c.text) << "kept as typed";
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == c.field; })) << "the field has the focus";
        long from = 0, to = 0;
        c.field->GetSelection(&from, &to);
        EXPECT_EQ(to - from, static_cast<long>(std::string(c.text).size())) << "its text selected";
    }
    feed->Enable();
}

// An emptied field reads as 0 where 0 is a value it means. Where its value must be given
// (marked so, or its range leaves out 0), leaving the field keeps it empty and OK names it
// with its caption and range, as it names a value beyond the range; a 0 typed is a value
// like any other. Where OK does not check the field (disabled, or written by the dialog),
// an empty text becomes the range's value nearest 0, never a 0 beyond the range.
TEST_F(NumberFieldTest, AnEmptiedFieldIsNamedOnOkWhereItsValueMustBeGiven)
{
    new wxStaticText(frame_, wxID_ANY, "Safe height:");
    auto* height = new wxTextCtrl(frame_, wxID_ANY, "", wxPoint(10, 110), wxSize(200, 30));
    enum Kind { Float, Int, FloatInstalled, FloatDisabled, FloatWritten };
    const struct {
        const char* what;
        Kind kind;
        double min;
        double max;
        EmptyField empty;
        const char* text;
        const char* shown; // after the focus has left
        const char* named; // none: OK passes
    } cases[] = {
        {"emptied, reads as 0", Float, -10, 10, EmptyField::ReadsAsZero, "", "0.0", nullptr},
        {"a lone minus reads as 0", Float, -10, 10, EmptyField::ReadsAsZero, "-", "0.0", nullptr},
        {"emptied where a value must be given", Float, -999.999, 999.999, EmptyField::MustBeGiven, "", "",
         "Safe height: No value is given. Please enter a value from -999.999 to 999.999."},
        {"a lone minus where a value must be given", Float, -999.999, 999.999, EmptyField::MustBeGiven, "-", "-",
         "Safe height: No value is given. Please enter a value from -999.999 to 999.999."},
        {"0 typed where a value must be given", Float, -999.999, 999.999, EmptyField::MustBeGiven, "0", "0.0",
         nullptr},
        {"emptied, a range without 0", Float, 1, 500, EmptyField::ReadsAsZero, "", "",
         "Safe height: No value is given. Please enter a value from 1.0 to 500.0."},
        {"a whole number field with a range without 0", Int, 1, 999, EmptyField::ReadsAsZero, "", "",
         "Safe height: No value is given. Please enter a value from 1 to 999."},
        {"installed as a copy of a validator that says so", FloatInstalled, -10, 10, EmptyField::MustBeGiven, "",
         "", "Safe height: No value is given. Please enter a value from -10.0 to 10.0."},
        {"out of the operator's reach, a range without 0", FloatDisabled, 1, 500, EmptyField::ReadsAsZero, "",
         "1.0", nullptr},
        {"out of the operator's reach, marked", FloatDisabled, -10, 10, EmptyField::MustBeGiven, "", "0.0",
         nullptr},
        {"written empty by the dialog, a range without 0", FloatWritten, 1, 500, EmptyField::ReadsAsZero, "", "1.0",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == Int) {
            SetIntValidator(height, static_cast<int>(c.min), static_cast<int>(c.max));
        } else if (c.kind == FloatInstalled) {
            FloatValidator validator;
            validator.SetRange(c.min, c.max);
            validator.SetEmptyField(c.empty);
            height->SetValidator(validator);
        } else {
            SetFloatValidator(height, c.min, c.max);
            if (c.empty == EmptyField::MustBeGiven) MustBeGivenOnOk(height);
        }
        height->Enable(c.kind != FloatDisabled);
        const auto write = [&] {
            height->ChangeValue(c.text);
            if (c.kind == FloatWritten)
                height->DiscardEdits();
            else
                height->MarkDirty();
        };
        // Left (the rewrite a focus loss makes; the keys and the focus road are the other
        // tests').
        write();
        TidyFieldText(height);
        EXPECT_EQ(Utf8(height->GetValue()), c.shown);
        // OK before the field is left sees the text as typed.
        write();
        DialogOperator op;
        op.boxAnswers = {wxID_OK};
        EXPECT_EQ(height->GetValidator()->Validate(frame_), c.named == nullptr);
        if (!c.named) {
            EXPECT_TRUE(op.boxes.empty());
            continue;
        }
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, c.named);
    }
    height->Enable();
}

// The caption is the label the layout puts before the field, whatever the order the
// dialog made its windows in: to its left in a grid's row or above it in its column, before
// it in a row, the check box that puts its value to use, the title of the box it opens.
// Something else before it gives no caption rather than a wrong one.
TEST_F(NumberFieldTest, TheCaptionIsTheLabelTheLayoutPutsBeforeTheField)
{
    auto* panel = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), wxSize(320, 160));
    const auto field = [panel](wxWindow* parent = nullptr) {
        return new wxTextCtrl(parent ? parent : panel, wxID_ANY);
    };
    const auto label = [panel](const char* text) { return new wxStaticText(panel, wxID_ANY, text); };
    auto* column = new wxBoxSizer(wxVERTICAL);

    // Labels above their fields, the fields made first.
    auto* above = new wxFlexGridSizer(3);
    wxTextCtrl* depth = field();
    wxTextCtrl* speed = field();
    wxTextCtrl* feed = field();
    for (const char* text : {"Z-depth", "Spindle speed", "XY-feed"}) above->Add(label(text));
    for (wxTextCtrl* f : {depth, speed, feed}) above->Add(f);
    column->Add(above);

    // A row: the label, the field and its unit; a unit or a field before it is no caption.
    auto* rows = new wxFlexGridSizer(3);
    wxTextCtrl* height = field();
    rows->Add(label("Z safety height (G0):"));
    rows->Add(height);
    rows->Add(label("mm"));
    auto* replace = new wxCheckBox(panel, wxID_ANY, "&replace feed rate F by");
    wxTextCtrl* replaced = field();
    rows->Add(replace);
    rows->Add(replaced);
    wxTextCtrl* second = field();
    rows->Add(second);
    column->Add(rows);

    // A field that opens a titled box, beside its unit.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, "Feedrate");
    auto* boxRow = new wxBoxSizer(wxHORIZONTAL);
    wxTextCtrl* boxed = field(box->GetStaticBox());
    boxRow->Add(boxed);
    boxRow->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "mm/min"));
    box->Add(boxRow);
    column->Add(box);

    // A grid of fixed cells, and a row where a button stands before the field.
    auto* bag = new wxGridBagSizer();
    wxTextCtrl* level = field();
    bag->Add(level, wxGBPosition(0, 1));
    bag->Add(label("Safe Z level"), wxGBPosition(0, 0));
    column->Add(bag);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(new wxButton(panel, wxID_ANY, "Select Tool"));
    wxTextCtrl* tool = field();
    buttonRow->Add(tool);
    column->Add(buttonRow);
    panel->SetSizer(column);

    const struct {
        wxTextCtrl* field;
        const char* caption;
    } cases[] = {
        {depth, "Z-depth"},
        {speed, "Spindle speed"},
        {feed, "XY-feed"},
        {height, "Z safety height (G0)"},
        {replaced, "replace feed rate F by"},
        {second, ""},
        {boxed, "Feedrate"},
        {level, "Safe Z level"},
        {tool, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(FieldCaption(c.field)), c.caption) << c.caption;
}

TEST_F(NumberFieldTest, TransfersMoveCheckedValuesBetweenTargetAndField)
{
    double value = 2.5;
    SetFloatValidator(field_, -10, 10, &value);
    wxValidator* validator = field_->GetValidator();
    ASSERT_TRUE(validator->TransferToWindow());
    EXPECT_EQ(Utf8(field_->GetValue()), "2.5");

    const struct {
        std::string text;
        bool ok;
        double value;
    } cases[] = {{"-7.25", true, -7.25}, {"12", false, -7.25}, {"abc", false, -7.25}, {"", false, -7.25}};
    for (const auto& c : cases) {
        field_->ChangeValue(c.text);
        EXPECT_EQ(validator->TransferFromWindow(), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    int hex = 0xAB;
    SetHexValidator(field_, 0, 0xFFF, &hex);
    ASSERT_TRUE(field_->GetValidator()->TransferToWindow());
    EXPECT_EQ(Utf8(field_->GetValue()), "00AB");
    field_->ChangeValue("1C");
    ASSERT_TRUE(field_->GetValidator()->TransferFromWindow());
    EXPECT_EQ(hex, 0x1C);

    // Without a target there is nothing to transfer; on a window that is no text control
    // a target cannot be served.
    SetIntValidator(field_, 0, 9);
    field_->ChangeValue("5");
    EXPECT_TRUE(field_->GetValidator()->TransferFromWindow());
    EXPECT_TRUE(field_->GetValidator()->Validate(frame_));
    int n = 3;
    auto* panel = new wxPanel(frame_);
    SetIntValidator(panel, 0, 9, &n);
    EXPECT_FALSE(panel->GetValidator()->TransferToWindow());
    EXPECT_FALSE(panel->GetValidator()->TransferFromWindow());
}

TEST(HexValidator, DigitCountFollowsTheMaximum)
{
    const struct {
        int max;
        int digits;
    } cases[] = {{255, 2}, {256, 4}, {65535, 4}, {65536, 8}, {0, 2}};
    for (const auto& c : cases) {
        HexValidator v;
        EXPECT_EQ(v.GetDigitCount(), 8);
        v.SetRange(0, c.max);
        EXPECT_EQ(v.GetDigitCount(), c.digits) << c.max;
        const std::unique_ptr<HexValidator> clone(static_cast<HexValidator*>(v.Clone()));
        EXPECT_EQ(clone->GetDigitCount(), c.digits);
        EXPECT_EQ(clone->GetMax(), c.max);
    }
}
