#pragma once

// "IO extension module test": the hardware dialog's test of an I/O extension module. Eight
// check boxes switch the module's eight outputs (each click sends the output word at
// once); every 100 ms the dialog flushes the module's link and shows on lamps the eight
// pins as the module reads them back and its eight inputs. Closing it, by "Done" or the
// close box, switches all outputs off. The output word is IoExtensionTestStep's. Made, run
// once with RunTest and destroyed by the hardware dialog; the module must be open in the
// driver. GUI thread only.

#include "coregui/DialogBase.h"
#include "driver/src/LinkFrame.h"
#include "hwsetup/ModuleTestSteps.h"

#include <wx/timer.h>

#include <array>

class wxCheckBox;
class wxLed;

class TestPexloDialog : public DialogBase {
public:
    static constexpr int PollMs = 100;

    TestPexloDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    ~TestPexloDialog() override;

    // Runs the test of the module modally; the modal result.
    int RunTest(ModuleId module);

    // Check box k, the lamp under it and the lamp of input k (k from 1 to 8).
    wxCheckBox* GetOutputBox(int k) const { return boxes_[static_cast<size_t>(k - 1)]; }
    const wxLed* GetReadBackLamp(int k) const { return readBack_[static_cast<size_t>(k - 1)]; }
    const wxLed* GetInputLamp(int k) const { return inputs_[static_cast<size_t>(k - 1)]; }

private:
    void OnOutputCheckBox(wxCommandEvent& event);
    void OnPollTimer(wxTimerEvent& event);

    ModuleId module_ = 0;
    IoExtensionTestStep step_;
    wxTimer timer_;
    std::array<wxCheckBox*, IoExtensionTestStep::Pins> boxes_{};
    std::array<wxLed*, IoExtensionTestStep::Pins> readBack_{};
    std::array<wxLed*, IoExtensionTestStep::Pins> inputs_{};
};
