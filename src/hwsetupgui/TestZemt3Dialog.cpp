/*
 * Polls a module with buttons and a wheel and leaves the decisions to step_. One Result passes
 * through two stages in a tick, buttons first and wheel second, and its fields are applied along
 * the way to the lamps, the outputs, the dial and last the display. The map lamps_, keyed by input
 * bit, ties the layout to the poll. RunTest sets module_ and resets step_ before the modal loop,
 * and ticks outside that loop are dropped.
 */
#include "hwsetupgui/TestZemt3Dialog.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "hwsetupgui/ModuleTestControls.h"
#include "widgets/DialGauge.h"
#include "widgets/wxLed.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>

using namespace module_test;

namespace {

constexpr int Gap = 10;
constexpr int Border = 5;
const wxColour RedOn(255, 64, 0);
const wxColour RedOff(64, 0, 0);
const wxColour YellowOn(255, 255, 0);
const wxColour YellowOff(64, 64, 0);

// The yellow lamps where the module has its buttons: input bit, grid row, column and span.
struct LampPlace {
    int bit;
    int row;
    int column;
    int span;
};
// Row 0 is left to the dial and the red lamp. A span of 2 centres a lamp across two columns: {1,
// 2, 0, 2} puts bit 1 in row 2 over columns 0 and 1. Places must not overlap. The order also sets
// the names: the red lamp is ID_LED1, so bit 8 is ID_LED2.
constexpr LampPlace YellowLamps[] = {
    {8, 1, 0, 1},  // park
    {9, 1, 1, 1},  // coolant
    {10, 1, 2, 1}, // macro 1
    {11, 1, 3, 1}, // macro 2
    {1, 2, 0, 2},  // axis
    {7, 2, 2, 2},  // zero
    {2, 3, 0, 1},  // speed
    {0, 3, 3, 1},  // start
    {3, 4, 0, 2},  // feed
    {4, 4, 2, 2},  // spindle
};

} // namespace

TestZemt3Dialog::TestZemt3Dialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ToWxString(Translate("Handwheel test")), wxDEFAULT_DIALOG_STYLE, id), timer_(this)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxGridBagSizer(Gap, Gap);
    dial_ = new DialGauge(panel, wxID_ANY, wxDefaultPosition, wxSize(86, 89));
    dial_->SetName("ID_DIALGAUGE1");
    // Counts start at 0, so the last one is CountsPerTurn - 1. The arc from -90 to 270 degrees is
    // a full circle.
    dial_->SetValueRange(0, HandwheelTestStep::CountsPerTurn - 1);
    dial_->SetAngleRange(-90, 270);
    dial_->SetSectorColour(0, *wxWHITE);
    dial_->ShowValue(false);
    grid->Add(dial_, wxGBPosition(0, 0), wxGBSpan(1, 3), wxALL | wxALIGN_CENTER, Border);
    int number = 1;
    // Makes, names and registers a lamp. A bit used twice would replace the first lamp in the map,
    // and the poll would no longer switch that one.
    const auto lamp = [&](int bit, const wxColour& on, const wxColour& off) {
        wxLed* led = MakeLamp(panel, on, off, wxString::Format("ID_LED%d", number++));
        lamps_[bit] = led;
        return led;
    };
    grid->Add(lamp(HandwheelTestStep::EnableButtonBit, RedOn, RedOff), wxGBPosition(0, 3), wxDefaultSpan,
              wxALL | wxALIGN_CENTER, Border);
    for (const LampPlace& p : YellowLamps)
        grid->Add(lamp(p.bit, YellowOn, YellowOff), wxGBPosition(p.row, p.column), wxGBSpan(1, p.span),
                  wxALL | wxALIGN_CENTER, Border);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, Border);
    top->Add(MakeDoneRow(this), 0, wxALL | wxEXPAND, Border);
    Bind(wxEVT_TIMER, &TestZemt3Dialog::OnPollTimer, this, timer_.GetId());
    FinishLayout(top, Placement::OnParent);
    timer_.Start(PollMs);
}

TestZemt3Dialog::~TestZemt3Dialog() { timer_.Stop(); }

const wxLed* TestZemt3Dialog::GetLamp(int bit) const
{
    const auto it = lamps_.find(bit);
    return it == lamps_.end() ? nullptr : it->second;
}

int TestZemt3Dialog::RunTest(ModuleId module)
{
    module_ = module;
    // Must come before ShowModal, because polls take effect as soon as the modal loop runs.
    step_.BeginRun();
    SendDisplay(module_, HandwheelTestStep::ClearDisplayWord, HandwheelTestStep::ClearDisplayBytes());
    const int result = ShowModal();
    SendOutputs(module_, 0);
    SendDisplay(module_, HandwheelTestStep::ClearDisplayWord, HandwheelTestStep::ClearDisplayBytes());
    return result;
}

void TestZemt3Dialog::OnPollTimer(wxTimerEvent&)
{
    // Polls belong to a run: before it (and after it) the module is not ours.
    if (!IsModal()) return;
    FlushModule(module_);
    HandwheelTestStep::Result r;
    // A failed reading is passed on as an empty optional. Fields of the result that stay empty
    // leave their controls as they are.
    step_.PollButtons(ReadInputs(module_), r);
    if (r.lamps)
        for (const auto& [bit, led] : lamps_)
            if (led->IsThisEnabled()) FollowBit(led, *r.lamps, bit); // a greyed-out lamp ignores switching
    // Follows the switching loop, so a lamp enabled here starts to follow its bit at the next
    // tick. The constructor has registered this bit, so [] finds it and adds no null entry.
    if (r.redLampEnabled) lamps_[HandwheelTestStep::EnableButtonBit]->Enable(*r.redLampEnabled);
    SendOutputs(module_, r.outputWord);
    const std::optional<std::array<int32_t, 1>> wheel = ReadCounters<1>(module_);
    // Unwraps the array of one counter, keeping a failed read apart from a count of 0.
    step_.PollWheel(wheel ? std::optional<int32_t>((*wheel)[0]) : std::nullopt, r);
    if (r.gauge) dial_->SetValue(*r.gauge);
    // Sent last, when both stages have had the result.
    SendDisplay(module_, HandwheelTestStep::LineDisplayWord, r.display);
}
