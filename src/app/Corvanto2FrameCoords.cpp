// The main window's coordinate displays: the four blocks on the pages' coordinate grids,
// the display settings that choose their rows, the refresh of the block in view by the
// 40 ms poll (position, feed, speed, voltage, load, tool), and the values the displays and
// the pendants read.
#include "app/Corvanto2Frame.h"

#include "app/FrameCoords.h"
#include "app/FrameIds.h"
#include "app/FramePictures.h"
#include "app/GUI_Handler.h"
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "io/IoMapping.h"
#include "io/Signal.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/ToolRecord.h"
#include "machine/ToolTable.h"
#include "runctl/CoordFormat.h"
#include "runctl/PrgExecState.h"

#include <wx/bmpbuttn.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/thread.h>

using namespace FrameIds;

namespace {

constexpr int MachinePlasma = 5;
// The analogue input of the spindle load, also the signal whose mapping shows its row.
constexpr int LoadInput = 80;
// The letter variable of the programmed torch voltage.
constexpr char VoltageLetter = 'V';
constexpr int ElementZeroAll = 22;
constexpr int ElementSpindleCcw = 8;
constexpr int ElementMist = 9;

// An input counts as mapped only if the mapping knows the signal and its pin is assigned. An
// unknown signal gives false.
bool IsInputMapped(int signal)
{
    const InputSignal* input = TheIoMapping.GetInput(signal);
    return input && input->pin.IsAssigned();
}

// The index must be a valid axis number; the cast only changes its type.
const AxisParams& Axis(int a) { return TheMachineConfig.Axes[static_cast<size_t>(a)]; }

} // namespace

// Creates one display per page and must run before ApplyDisplaySettings, which uses the displays
// without testing them. The page constants double as array indexes, so they have to stay
// consecutive from PageProgram to PageCustom.
void Corvanto2Frame::BuildCoordDisplays()
{
    coords_ = std::make_unique<FrameCoords>();
    for (int page = PageProgram; page <= PageCustom; ++page) {
        // The same row button homes the axis on the diagnostics page and resets it on the other
        // pages.
        CoordDisplay::RowButtonHandler rowButton;
        if (page == PageDiagnostics)
            rowButton = [this](wxCommandEvent& event) { OnHomeAxisButton(event); };
        else
            rowButton = [this](wxCommandEvent& event) { OnResetAxisButton(event); };
        coords_->blocks[static_cast<size_t>(page)] = std::make_unique<CoordDisplay>(
            coordGrids_[page], coordPanels_[page], rowButton, [this](wxMouseEvent& event) { OnCoordDoubleClick(event); },
            page);
    }
    // This pointer does not own the display; the blocks array does. Replacing a block means
    // setting it again.
    coords_->visible = coords_->blocks[PageProgram].get();
}

// Returns null before the displays are built and for a page outside the range, so callers that
// cannot rule out either have to test the result.
CoordDisplay* Corvanto2Frame::GetCoordDisplay(int page) const
{
    if (!coords_ || page < PageProgram || page > PageCustom) return nullptr;
    return coords_->blocks[static_cast<size_t>(page)].get();
}

void Corvanto2Frame::SelectCoordDisplay(int page)
{
    if (!coords_) return;
    // A page without a coordinate display sets this to null, and UpdateCoordValues then returns
    // early until a page with one is selected.
    coords_->visible = GetCoordDisplay(page);
    // The lamps are brought up to date here because UpdateCoordValues returns before reaching them
    // when no machine is active.
    if (page == PageDiagnostics && coords_->visible) coords_->visible->UpdateInputLamps();
    UpdateCoordValues();
}

// Chooses the rows of each page from the axis settings. An axis with DisplayAxis off and
// HandwheelAxis on, for example, appears on the jog and diagnostics pages but not on the program
// and custom pages. The diagnostics page shows each present axis whatever its settings.
void Corvanto2Frame::ApplyDisplaySettings()
{
    const auto present = [](int a) { return TheAxisAssignment.HasAxis(a); };
    GetCoordDisplay(PageProgram)->Build([&](int a) { return present(a) && Axis(a).DisplayAxis.Get(); });
    GetCoordDisplay(PageJogSetup)->Build(
        [&](int a) { return present(a) && (Axis(a).DisplayAxis.Get() || Axis(a).HandwheelAxis.Get()); });
    GetCoordDisplay(PageDiagnostics)->Build(present);
    GetCoordDisplay(PageCustom)->Build([&](int a) { return present(a) && Axis(a).DisplayAxis.Get(); });

    // These flags are set before the rows are shown and are read again by UpdateCoordValues, so
    // the refresh supplies values for the same optional rows. On a plasma machine the voltage row
    // appears and the speed row stays hidden, even with DisplayS on.
    coords_->plasma = TheGeneralConfig.MachineType.Get() == MachinePlasma;
    coords_->showVoltage = coords_->plasma;
    coords_->showLoad = IsInputMapped(LoadInput);
    for (int page : {PageProgram, PageJogSetup})
        GetCoordDisplay(page)->ShowExtraRows(TheGeneralConfig.DisplayF.Get(),
                                             TheGeneralConfig.DisplayS.Get() && !coords_->plasma, coords_->plasma,
                                             coords_->showLoad);

    // One orientation setting selects the axis symbol here and the four arrows below, so that the
    // pictures agree with each other.
    const XyJogPictures pictures = ChooseXyJogPictures(TheMachineConfig.OrientXY.Get());
    if (auto* symbol = dynamic_cast<wxStaticBitmap*>(FindWindow(ID_STATICBITMAP6)))
        symbol->SetBitmap(jogArrows_.GetBitmap(pictures.axisSymbol));
    guiHandler_->ApplyMachineTypeLayout();
    guiHandler_->SetElementText(ElementSpindleCcw, TheGeneralConfig.DisplayM4.Get(), wxEmptyString);
    guiHandler_->SetElementText(ElementMist, TheGeneralConfig.DisplayM7.Get(), wxEmptyString);
    guiHandler_->SetElementText(ElementZeroAll, !TheGeneralConfig.HideZeroAll.Get(), wxEmptyString);
    // The layouts are renewed after the rows and elements have been shown or hidden, since a
    // change of visibility alone does not move their neighbours.
    for (int page = PageProgram; page <= PageCustom; ++page) coordPanels_[page]->Layout();
    FindWindow(ID_PANEL1)->Layout();
    const struct {
        wxWindowID id;
        int picture;
    } arrows[] = {{ID_JOGXUP, pictures.xPlus},
                  {ID_JOGYUP, pictures.yPlus},
                  {ID_JOGXDOWN, pictures.xMinus},
                  {ID_JOGYDOWN, pictures.yMinus}};
    for (const auto& a : arrows)
        if (auto* button = dynamic_cast<wxBitmapButton*>(FindWindow(a.id)))
            button->SetBitmapLabel(jogArrows_.GetBitmap(a.picture));
    // The jog buttons of the present axes, enabled as the machine's state allows.
    ShowAxisControls();
    EnableJogging();
}

void Corvanto2Frame::RefreshDisplaySettings() { ApplyDisplaySettings(); }

// Writes the replacement values into the active state and marks the rows as replaced. The marks
// are set even without a state and are removed when the setting is off. The letter value, in
// contrast, is not restored when a replacement is switched off.
void Corvanto2Frame::ApplyFSReplacement()
{
    MachineState* state = ActiveMachineState.load();
    const bool replaceF = TheGeneralConfig.DoReplaceF.Get();
    const bool replaceS = TheGeneralConfig.DoReplaceS.Get();
    if (state && replaceF) state->SetLetterVar('F', TheGeneralConfig.ReplaceFby.Get());
    if (state && replaceS) state->SetLetterVar('S', TheGeneralConfig.ReplaceSby.Get());
    for (int page : {PageProgram, PageJogSetup}) {
        GetCoordDisplay(page)->SetFeedReplaced(replaceF);
        GetCoordDisplay(page)->SetSpindleReplaced(replaceS);
    }
}

// With DisplayOvr on, the feed is scaled by the window's override: 1000 at 50 percent shows 500.
// Without a back end the result is 0.
double Corvanto2Frame::GetDisplayedFeed()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    double feed = backEnd ? backEnd->GetFeed() : 0.0;
    if (TheGeneralConfig.DisplayOvr.Get()) feed = feedOverride_ / 100.0 * feed;
    return feed;
}

double Corvanto2Frame::GetDisplayedSpindleSpeed()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return 0.0;
    double speed = backEnd->GetSpindleSpeed();
    // The percentage comes from the back end here, while the feed uses the window's own value.
    if (TheGeneralConfig.DisplayOvr.Get()) speed = backEnd->GetSpindleOverride() / 100.0 * speed;
    return speed;
}

// On the GUI thread the position is computed afresh; without an active machine the argument is
// left unchanged, so the caller should give it a starting value.
void Corvanto2Frame::GetWorkPosition(AxisVector& position)
{
    if (!wxIsMainThread()) {
        // The transformation belongs to the GUI thread: other threads take the position
        // of the last refresh, copied whole.
        position = coords_->workPosition.Get();
        return;
    }
    BackEnd* backEnd = ActiveBackEnd.load();
    MachineState* state = ActiveMachineState.load();
    if (!backEnd || !state) return;
    position = state->GetCurrentTransformation().ToProgram(backEnd->GetCurrentPosition());
}

// Refreshes the display in view and passes a value on only when it differs from the last one
// shown, which keeps the frequent poll from redrawing unchanged rows. It belongs to the GUI
// thread, as it uses the transformation directly.
void Corvanto2Frame::UpdateCoordValues()
{
    CoordDisplay* shown = coords_ ? coords_->visible : nullptr;
    BackEnd* backEnd = ActiveBackEnd.load();
    MachineState* state = ActiveMachineState.load();
    if (!shown || !backEnd || !state) return;
    // The position's point on the 3D view's live path is added by RefreshView each tick.
    const Transformation& transformation = state->GetCurrentTransformation();
    const AxisVector work = transformation.ToProgram(backEnd->GetCurrentPosition());
    // The copy for other threads is renewed only when SetValues returns true, and so is the log
    // entry written.
    if (shown->SetValues(work)) {
        coords_->workPosition = work;
        LogMessage(LogOffsetsInfo, "UpdateCoordValues Zo=%f tag=%d", transformation.GetTotalOffset(2),
                   transformation.GetTag());
    }
    // Feed, speed, voltage and load go to both displays, whichever is in view. As the remembered
    // values are shared, updating only the visible one would leave the other outdated after a page
    // change.
    CoordDisplay* blocks[] = {GetCoordDisplay(PageProgram), GetCoordDisplay(PageJogSetup)};
    const double feed = GetDisplayedFeed();
    if (feed != coords_->shownFeed) {
        coords_->shownFeed = feed;
        for (CoordDisplay* block : blocks) block->SetFeed(feed);
    }
    const double speed = GetDisplayedSpindleSpeed();
    if (speed != coords_->shownSpeed) {
        coords_->shownSpeed = speed;
        for (CoordDisplay* block : blocks) block->SetSpindleSpeed(speed);
    }
    if (coords_->showVoltage) {
        double voltage = state->GetLetterVar(VoltageLetter);
        // With DisplayOvr on, the row shows the measured voltage in place of the programmed one.
        if (TheGeneralConfig.DisplayOvr.Get()) voltage = backEnd->GetAnalogFeedback();
        if (voltage != coords_->shownVoltage) {
            coords_->shownVoltage = voltage;
            for (CoordDisplay* block : blocks) block->SetVoltage(voltage);
        }
        UpdateThcButtons();
    }
    if (coords_->showLoad) {
        // The input is read only while its row is shown, which ApplyDisplaySettings decides from
        // the mapping.
        const double load = backEnd->GetAnalogInput(LoadInput);
        if (load != coords_->shownLoad) {
            coords_->shownLoad = load;
            for (CoordDisplay* block : blocks) block->SetLoad(load);
        }
    }
    UpdateSpindleButtons();
    UpdateCoolantButtons();
    const int tool = state->GetCurrTool();
    // The display and its tooltip are rebuilt only when the tool number changes. Tool 7 shows "T7"
    // with its name from the table, or "Tool number 7" if the table has no such tool. Zero and
    // negative numbers show "-" and "none".
    if (tool != coords_->shownTool) {
        wxString text = "-";
        wxString tip = _("none");
        if (tool > 0) {
            text = wxString::Format("T%d", tool);
            ToolRecord record;
            if (GlobalToolTable.GetTool(record, tool, -1))
                tip = wxString::FromUTF8(record.name);
            else
                tip = wxString::Format(_("Tool number %d"), tool);
        }
        guiHandler_->SetDisplayText(GUI_Handler::ToolDisplay, text);
        guiHandler_->SetToolTip(GUI_Handler::ToolDisplay, tip);
        coords_->shownTool = tool;
    }
    // Lamps have no remembered value here, so they are updated at each refresh of a display that
    // has them.
    if (shown->HasLamps()) shown->UpdateInputLamps();
}
