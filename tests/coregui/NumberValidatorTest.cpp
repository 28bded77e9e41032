// The numeric field validators on real text controls: keys are typed through the X server
// (XTest), so every key takes the same road as an operator's, and the control's resulting
// text is what is checked.
#include "coregui/FloatValidator.h"
#include "coregui/HexValidator.h"
#include "coregui/IntValidator.h"

#include "core/NumberFormat.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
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

TEST_F(NumberFieldTest, FloatFieldAcceptsRefusesAndClamps)
{
    const struct {
        double min;
        double max;
        TypingCase c;
    } cases[] = {
        {0, 100, {"minus refused without negative range", "", "-7", "7", "7.0"}},
        {0, 100, {"third digit over the maximum", "", "500", "50", "50.0"}},
        {0, 100, {"second point refused", "", "1.2.5", "1.25", "1.25"}},
        {0, 100, {"lone point, then no number", "", ".", ".", "0.0"}},
        {0, 100, {"letters, comma, plus and blank refused", "", "a1,+ 2e", "12", "12.0"}},
        {0, 100, {"digit typed over a selection", "123", "4", "14", "14.0", 1, 3}},
        {-10, 10, {"minus only once and only in front", "", "-5-", "-5", "-5.0"}},
        {-10, 10, {"point in front of a minus refused", "-5", ".", "-5", "-5.0", 0, 0}},
        {-10, 10, {"minus in front of a number", "5", "-", "-5", "-5.0", 0, 0}},
        {10, 100, {"partial value below the minimum", "", "1", "1", "10.0"}},
        {-100, -10, {"partial negative above the maximum", "", "-5", "-5", "-10.0"}},
        {5, 100, {"empty field becomes the minimum", "", "", "", "5.0"}},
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

TEST_F(NumberFieldTest, FloatFieldTakesTheLocaleSeparator)
{
    SetDecimalSeparator(U',');
    SetFloatValidator(field_, 0, 100);
    EXPECT_EQ(Type("", "1,5.2"), "1,52");
    EXPECT_EQ(Leave(), "1.52");
    SetDecimalSeparator(U'.');
    EXPECT_EQ(Type("", "1,5.2"), "15.2");
}

TEST_F(NumberFieldTest, IntFieldAcceptsRefusesAndClamps)
{
    const struct {
        int min;
        int max;
        TypingCase c;
    } cases[] = {
        {0, 50, {"typing over the selected tail checks the remaining text", "123", "9", "19", "19", 1, 3}},
        {0, 50, {"value over the maximum refused", "", "78", "7", "7"}},
        {0, 100, {"point, minus and letters refused", "", "-1.5x", "15", "15"}},
        {-100, 100, {"minus in front only", "", "-4-2", "-42", "-42"}},
        {-100, -10, {"partial negative value", "", "-5", "-5", "-10"}},
        {10, 100, {"empty field becomes the minimum", "", "", "", "10"}},
        {0, 2147483647, {"beyond the 32-bit range refused", "", "21474836479", "2147483647",
                         "2147483647"}},
    };
    for (const auto& [min, max, c] : cases) {
        SCOPED_TRACE(c.what);
        SetIntValidator(field_, min, max);
        EXPECT_EQ(Type(c.start, c.keys, c.from, c.to), c.typed);
        EXPECT_EQ(Leave(), c.shown);
    }
}

TEST_F(NumberFieldTest, HexFieldAcceptsRefusesAndClamps)
{
    const struct {
        int min;
        int max;
        TypingCase c;
    } cases[] = {
        {0, 255, {"upper case only", "", "aA", "A", "0A"}},
        {0, 255, {"no 0x prefix", "", "0x1", "01", "01"}},
        {0, 255, {"third digit over the maximum", "", "FFF", "FF", "FF"}},
        {0, 0xFFFF, {"four digits for a 16-bit maximum", "", "BEG", "BE", "00BE"}},
        {0, 0x7FFFFFFF, {"eight digits for a wide maximum", "", "-7f", "7", "00000007"}},
        {16, 255, {"below the minimum is raised", "", "5", "5", "10"}},
    };
    for (const auto& [min, max, c] : cases) {
        SCOPED_TRACE(c.what);
        SetHexValidator(field_, min, max);
        EXPECT_EQ(Type(c.start, c.keys, c.from, c.to), c.typed);
        EXPECT_EQ(Leave(), c.shown);
    }
}

// The clamp rewrites the text without losing the mark that tells the dialog the operator
// changed the field, and without inventing one.
TEST_F(NumberFieldTest, FocusLossClampKeepsTheModifiedMark)
{
    SetIntValidator(field_, 0, 1000);
    EXPECT_EQ(Type("", "250"), "250");
    EXPECT_TRUE(field_->IsModified());
    // A dialog may narrow the range of a field later on.
    auto* validator = dynamic_cast<IntValidator*>(field_->GetValidator());
    ASSERT_NE(validator, nullptr);
    validator->SetRange(0, 100);
    EXPECT_EQ(Leave(), "100");
    EXPECT_TRUE(field_->IsModified());

    field_->ChangeValue("250");
    field_->DiscardEdits();
    Focus(field_);
    EXPECT_EQ(Leave(), "100");
    EXPECT_FALSE(field_->IsModified());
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
