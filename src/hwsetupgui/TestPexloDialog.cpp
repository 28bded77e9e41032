/*
 * Builds two groups of controls and then moves data in two separate directions. A click goes from
 * a check box through step_, which turns it into the output word, and on to the module; a timer
 * tick goes the other way, from the module's input word to the lamps. Both handlers address
 * module_, which RunTest sets before the modal loop starts. The constructor already starts the
 * timer, so ticks that come before the run are dropped by the modal check.
 */
#include "hwsetupgui/TestPexloDialog.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "hwsetupgui/ModuleTestControls.h"
#include "widgets/wxLed.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

using namespace module_test;

namespace {

constexpr int Border = 5;
const wxColour LampOn(0, 255, 0);
const wxColour LampOff(0, 64, 0);

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

} // namespace

TestPexloDialog::TestPexloDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("IO extension module test"), wxDEFAULT_DIALOG_STYLE, id), timer_(this)
{
    constexpr int Pins = IoExtensionTestStep::Pins;
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    // One counter runs through both groups, so the names carry on: the read-back lamps take
    // ID_LED1 to ID_LED8 and the inputs start at ID_LED9.
    int lampNumber = 1;

    auto* outputBox = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Outputs"));
    // The sizer fills its Pins columns row by row. Adding all the boxes first and all the lamps
    // second puts lamp k right under box k; merging the two loops would break that.
    auto* outputGrid = new wxFlexGridSizer(Pins);
    for (int k = 1; k <= Pins; ++k) {
        boxes_[static_cast<size_t>(k - 1)] =
            new wxCheckBox(outputBox->GetStaticBox(), wxID_ANY, Tr(std::to_string(k).c_str()), wxDefaultPosition,
                           wxDefaultSize, 0, wxDefaultValidator, wxString::Format("ID_CHECKBOX%d", k));
        outputGrid->Add(boxes_[static_cast<size_t>(k - 1)], 0, wxALL | wxALIGN_CENTER, Border);
    }
    for (int k = 1; k <= Pins; ++k) {
        readBack_[static_cast<size_t>(k - 1)] =
            MakeLamp(outputBox->GetStaticBox(), LampOn, LampOff, wxString::Format("ID_LED%d", lampNumber++));
        outputGrid->Add(readBack_[static_cast<size_t>(k - 1)], 0, wxALL | wxALIGN_CENTER, Border);
    }
    outputBox->Add(outputGrid, 0, wxALL, Border);
    boxes->Add(outputBox, 0, wxALL | wxEXPAND, Border);

    auto* inputBox = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Inputs"));
    auto* inputGrid = new wxFlexGridSizer(Pins);
    // An input takes two cells, lamp and number, so Pins / 2 pairs fill one row. Names follow the
    // place on screen, but inputs_ is indexed by the number InputInCell gives. That function must
    // yield each number from 1 to Pins once, or a slot stays null and the poll hands it to
    // FollowBit.
    for (int row = 0; row < 2; ++row)
        for (int pair = 0; pair < Pins / 2; ++pair) {
            const int k = IoExtensionTestStep::InputInCell(row, pair);
            wxLed* lamp =
                MakeLamp(inputBox->GetStaticBox(), LampOn, LampOff, wxString::Format("ID_LED%d", lampNumber++));
            inputs_[static_cast<size_t>(k - 1)] = lamp;
            inputGrid->Add(lamp, 0, wxALL | wxALIGN_CENTER, Border);
            inputGrid->Add(new wxStaticText(inputBox->GetStaticBox(), wxID_ANY, Tr(std::to_string(k).c_str())), 1,
                           wxALL | wxALIGN_CENTER_VERTICAL, Border);
        }
    // Counted from 0, these columns hold the numbers, so spare width goes there and not to the
    // lamps.
    for (int column : {1, 3, 5, 7}) inputGrid->AddGrowableCol(column);
    inputBox->Add(inputGrid, 1, wxALL | wxEXPAND, Border);
    boxes->Add(inputBox, 1, wxALL | wxEXPAND, Border);
    panel->SetSizer(boxes);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(MakeDoneRow(this), 0, wxALL | wxEXPAND, Border);
    for (wxCheckBox* box : boxes_) box->Bind(wxEVT_CHECKBOX, &TestPexloDialog::OnOutputCheckBox, this);
    Bind(wxEVT_TIMER, &TestPexloDialog::OnPollTimer, this, timer_.GetId());
    FinishLayout(top, Placement::OnParent);
    timer_.Start(PollMs);
}

TestPexloDialog::~TestPexloDialog() { timer_.Stop(); }

int TestPexloDialog::RunTest(ModuleId module)
{
    module_ = module;
    const int result = ShowModal();
    // ShowModal has returned, so IsModal is false and no later tick touches the module after this
    // word.
    SendOutputs(module_, 0);
    return result;
}

void TestPexloDialog::OnOutputCheckBox(wxCommandEvent& event)
{
    // One handler serves all the boxes, so the sender is found by its id. Toggle gets the number
    // from 1: the box at index 2 of boxes_ is sent as 3.
    int box = 0;
    for (int k = 1; k <= IoExtensionTestStep::Pins; ++k)
        if (event.GetId() == GetOutputBox(k)->GetId()) box = k;
    SendOutputs(module_, step_.Toggle(box, event.IsChecked()));
}

void TestPexloDialog::OnPollTimer(wxTimerEvent&)
{
    // Polls belong to a run: before it (and after it) the module is not ours.
    if (!IsModal()) return;
    FlushModule(module_);
    const std::optional<uint32_t> word = ReadInputs(module_);
    // Without a reading the lamps keep what they last showed.
    if (!word) return;
    for (int k = 1; k <= IoExtensionTestStep::Pins; ++k)
        FollowBit(readBack_[static_cast<size_t>(k - 1)], *word, IoExtensionTestStep::ReadBackBit(k));
    for (int k = 1; k <= IoExtensionTestStep::Pins; ++k)
        FollowBit(inputs_[static_cast<size_t>(k - 1)], *word, IoExtensionTestStep::InputBit(k));
}
