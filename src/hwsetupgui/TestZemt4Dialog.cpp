/*
 * Shows a handset's buttons and knobs, with two tables setting the dials' scales and the places of
 * most lamps. Each tick during a run reads inputs and counters, hands both to the static
 * HandsetTestStep::Poll and applies its result to lamps, dials and outputs. The dialog itself
 * carries nothing from one tick to the next except what the controls show. RunTest sets module_
 * before the modal loop, which the poll relies on.
 */
#include "hwsetupgui/TestZemt4Dialog.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "hwsetupgui/ModuleTestControls.h"
#include "hwsetup/ModuleTestSteps.h"
#include "widgets/DialGauge.h"
#include "widgets/wxLed.h"

#include <wx/panel.h>
#include <wx/sizer.h>

using namespace module_test;

namespace {

constexpr int Border = 5;
const wxColour LampOn(255, 64, 0);
const wxColour LampOff(64, 0, 0);
// This bit is not in LampGrid; its lamp is placed by hand below the dials.
constexpr int EnableButtonBit = 5;

// The dials: value range and arc, left to right (A, B, C).
struct DialRange {
    int minValue, maxValue, startDeg, endDeg;
};
// Read with the same index as dials_, so it needs an entry for each dial. The outer dials give 100
// units an arc of 270 degrees; the middle one gives the 7 steps from 1 to 8 an arc of 180.
constexpr DialRange Dials[] = {{0, 100, -45, 225}, {1, 8, 0, 180}, {0, 100, -45, 225}};

// The lamp grid, row by row: the input bit in each cell, -1 for an empty cell.
constexpr int LampGrid[5][4] = {
    {10, 11, 0, 9},  // macro 1, macro 2, start, exhaust
    {8, 7, 22, 21},  // park, zero, home, measure
    {-1, 17, -1, 19}, // Y+, Z+
    {16, -1, 15, -1}, // X-, X+
    {-1, 18, -1, 20}, // Y-, Z-
};

} // namespace

TestZemt4Dialog::TestZemt4Dialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ToWxString(Translate("Zemt4 test")), wxDEFAULT_DIALOG_STYLE, id), timer_(this)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* rows = new wxBoxSizer(wxVERTICAL);
    int lampNumber = 1;
    // Names follow the order of creation, not the bits: the lamp below the dials is made first, so
    // bit 5 is ID_LED1 and bit 10, first in the grid, is ID_LED2.
    const auto lamp = [&](int bit) {
        wxLed* led = MakeLamp(panel, LampOn, LampOff, wxString::Format("ID_LED%d", lampNumber++));
        lamps_[bit] = led;
        return led;
    };

    auto* gauges = new wxFlexGridSizer(3);
    // Dialog units follow the panel's font, so the dials scale with the text.
    const wxSize dialSize = panel->ConvertDialogToPixels(wxSize(35, 35));
    for (size_t k = 0; k < dials_.size(); ++k) {
        auto* dial = new DialGauge(panel, wxID_ANY, wxDefaultPosition, dialSize);
        dial->SetName(wxString::Format("ID_DIALGAUGE%d", static_cast<int>(k) + 1));
        dial->SetValueRange(Dials[k].minValue, Dials[k].maxValue);
        dial->SetAngleRange(Dials[k].startDeg, Dials[k].endDeg);
        dial->SetSectorColour(0, *wxWHITE);
        dial->ShowValue(true);
        dials_[k] = dial;
        gauges->Add(dial, 0, wxALL | wxALIGN_CENTER, Border);
    }
    // Two empty cells move the lamp to the third column, under dial C.
    gauges->AddSpacer(0);
    gauges->AddSpacer(0);
    gauges->Add(lamp(EnableButtonBit), 0, wxALL | wxALIGN_CENTER, panel->ConvertDialogToPixels(wxSize(10, 0)).x);
    rows->Add(gauges, 0, wxALL | wxALIGN_CENTER, Border);

    const int rowGap = panel->ConvertDialogToPixels(wxSize(0, 10)).y;
    auto* lampGrid = new wxFlexGridSizer(5, 4, rowGap, 0);
    for (const auto& row : LampGrid)
        for (int bit : row) {
            // An empty cell still needs an item, since the sizer fills its cells in order. In {-1,
            // 17, -1, 19} the spacers keep bit 17 in column 1 and bit 19 in column 3; without them
            // both would slide left and break the cross of axis buttons.
            if (bit < 0) lampGrid->AddSpacer(0);
            else lampGrid->Add(lamp(bit), 1, wxALL | wxALIGN_CENTER, Border);
        }
    for (int r = 0; r < 5; ++r) lampGrid->AddGrowableRow(r);
    for (int c = 0; c < 4; ++c) lampGrid->AddGrowableCol(c);
    rows->Add(lampGrid, 1, wxALL | wxEXPAND, Border);
    // The row's parent is the panel, because the panel's own sizer lays it out.
    rows->Add(MakeDoneRow(panel), 0, wxALL | wxEXPAND, Border);
    panel->SetSizer(rows);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(panel, 1, wxEXPAND);
    Bind(wxEVT_TIMER, &TestZemt4Dialog::OnPollTimer, this, timer_.GetId());
    FinishLayout(top, Placement::OnParent);
    timer_.Start(PollMs);
}

TestZemt4Dialog::~TestZemt4Dialog() { timer_.Stop(); }

const wxLed* TestZemt4Dialog::GetLamp(int bit) const
{
    const auto it = lamps_.find(bit);
    // An unknown bit gives null and adds nothing to the map, which the poll walks without null
    // checks.
    return it == lamps_.end() ? nullptr : it->second;
}

int TestZemt4Dialog::RunTest(ModuleId module)
{
    module_ = module;
    const int result = ShowModal();
    // The modal loop is over, so no poll can send another word after this one.
    SendOutputs(module_, 0);
    return result;
}

void TestZemt4Dialog::OnPollTimer(wxTimerEvent&)
{
    // Polls belong to a run: before it (and after it) the module is not ours.
    if (!IsModal()) return;
    FlushModule(module_);
    // Read into a local first: as two arguments of one call, the two reads would have no fixed
    // order.
    const std::optional<uint32_t> inputs = ReadInputs(module_);
    const HandsetTestStep::Result r = HandsetTestStep::Poll(inputs, ReadCounters<HandsetTestStep::Counters>(module_));
    if (r.lamps)
        for (const auto& [bit, led] : lamps_) FollowBit(led, *r.lamps, bit);
    // Lamps and gauges are checked separately, so either can be updated while the other keeps its
    // last display.
    if (r.gauges)
        for (size_t k = 0; k < dials_.size(); ++k) dials_[k]->SetValue((*r.gauges)[k]);
    // Sent on each poll of a run, even when there is nothing new to show.
    SendOutputs(module_, r.outputWord);
}
