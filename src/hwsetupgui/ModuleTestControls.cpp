/*
 * Gives module test dialogs their lamps and closing button and wraps the driver calls they make.
 * Each wrapper loads TheDriver once and uses that one pointer for both the null test and the call.
 * The reads return nullopt when there is no driver or the driver reports failure, so a caller can
 * tell that from a real zero.
 */
#include "hwsetupgui/ModuleTestControls.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "driver/src/CorvaDriver.h"
#include "widgets/wxLed.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace module_test {

namespace {

const wxColour DisabledGrey(128, 128, 128);

} // namespace

wxLed* MakeLamp(wxWindow* parent, const wxColour& on, const wxColour& off, const wxString& name)
{
    auto* lamp = new wxLed(parent, wxID_ANY, DisabledGrey, on, off);
    lamp->SetName(name);
    lamp->Enable();
    lamp->SwitchOff();
    return lamp;
}

void FollowBit(wxLed* lamp, uint32_t word, int bit)
{
    // The shift binds before the mask: word 4 with bit 2 gives 1, with bit 1 gives 0. The bit must
    // lie in 0 to 31.
    const bool on = (word >> bit & 1u) != 0;
    if (lamp->IsOn() != on) lamp->Switch(on);
}

wxSizer* MakeDoneRow(wxWindow* parent)
{
    auto* row = new wxStdDialogButtonSizer();
    // The standard id wxID_OK lets the button sizer place the button, and lets the dialog's
    // default handling close on it, despite the label "Done".
    row->AddButton(new wxButton(parent, wxID_OK, ToWxString(Translate("Done"))));
    row->Realize();
    return row;
}

void FlushModule(ModuleId module)
{
    if (CorvaDriver* driver = TheDriver.load()) driver->Flush(module, true);
}

std::optional<uint32_t> ReadInputs(ModuleId module)
{
    CorvaDriver* driver = TheDriver.load();
    uint32_t word = 0;
    if (!driver || !driver->GetInputs(module, &word)) return std::nullopt;
    return word;
}

template <int N>
std::optional<std::array<int32_t, N>> ReadCounters(ModuleId module)
{
    CorvaDriver* driver = TheDriver.load();
    std::array<int32_t, N> counters{};
    if (!driver || !driver->GetPositions(module, counters.data(), N, nullptr)) return std::nullopt;
    return counters;
}
// The template's body is visible only in this source file, so every counter count used elsewhere
// needs its instantiation here, or the link fails.
template std::optional<std::array<int32_t, 1>> ReadCounters<1>(ModuleId);
template std::optional<std::array<int32_t, 6>> ReadCounters<6>(ModuleId);

void SendOutputs(ModuleId module, int32_t word)
{
    if (CorvaDriver* driver = TheDriver.load())
        driver->SendOutputSync(module, static_cast<uint16_t>(word), nullptr, false);
}

void SendDisplay(ModuleId module, uint16_t displayWord, const std::string& bytes)
{
    if (CorvaDriver* driver = TheDriver.load())
        driver->SetDisplayText(module, displayWord, bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace module_test
