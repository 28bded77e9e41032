// The handwheel module in the main window: the factory through which the hotkey table
// makes the module's handwheel logic once one of its inputs is assigned to a handwheel
// command, the window's side of that logic (each action through the same door and right
// as its hotkey), the handwheel mode of the manual actions, the wheel jog's step and
// speed, and the poll, mode resets, program start and shut-down of the logic.
#include "app/Corvanto2Frame.h"

#include "app/FrameHotkeyHost.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "input/HandWheel.h"
#include "input/Hotkeys.h"
#include "machine/BackEnd.h"
#include "runctl/PrgExecState.h"

// The window as the handwheel logic sees it. The actions the hotkeys also offer go through
// the hotkey side of the window, which checks the right of the control that offers them.
class FrameHandWheelHost final : public HandWheelFrame {
public:
    explicit FrameHandWheelHost(Corvanto2Frame& frame) : f_(frame) {}

    bool HandwheelMode(bool on) override { return f_.HandwheelMode(on); }
    bool GetWheelJogParameters(double& step, double& speed, int axis, int mode) override
    {
        return f_.GetWheelJogParameters(step, speed, axis, mode);
    }
    bool CheckHoming() override { return f_.CheckHoming(true); }
    int GetManualMoveState() override { return Keys().GetManualMoveState(); }
    double GetFeedOverride() override { return f_.GetFeedOverride(); }
    double GetSpindleOverride() override { return f_.GetSpindleOverride(); }
    void SetFeedOverride(double percent) override { f_.SetFeedOverride(percent); }
    void SetSpindleOverride(double percent) override { f_.SetSpindleOverride(percent); }
    double GetDisplayedFeed() override { return f_.GetDisplayedFeed(); }
    double GetDisplayedSpindleSpeed() override { return f_.GetDisplayedSpindleSpeed(); }
    void GetWorkPosition(AxisVector& position) override { f_.GetWorkPosition(position); }
    void ResetAxis(int axis) override { Keys().ResetAxis(axis); }
    bool IsStartEnabled() override { return f_.IsStartEnabled(); }
    void StartButton() override { Keys().StartButton(); }
    void StopButton() override { Keys().StopButton(); }
    void MoveToZero() override { Keys().MoveToZero(); }
    void MoveToPark() override { Keys().MoveToPark(); }
    void RunUserMacro(int n) override { Keys().RunUserMacro(n); }
    void HomeAxes(int axis) override { Keys().HomeAxes(axis); }
    void ToggleOutput(int kind) override { Keys().ToggleOutput(kind); }
    void SelectJogSpeed(int n) override { Keys().SelectJogSpeed(n); }

private:
    HotkeyFrame& Keys() { return *f_.hotkeyHost_; }

    Corvanto2Frame& f_;
};

namespace {

// The window side first, so that it outlives the handwheel logic built on it.
struct HandWheelHostPart {
    explicit HandWheelHostPart(Corvanto2Frame& frame) : host(frame) {}
    FrameHandWheelHost host;
};

class WindowHandWheel final : private HandWheelHostPart, public HandWheel {
public:
    WindowHandWheel(Corvanto2Frame& frame, ZemtModule& module) : HandWheelHostPart(frame), HandWheel(&host, &module) {}
};

} // namespace

void Corvanto2Frame::InstallHandWheelFactory()
{
    if (!TheHotkeys) return;
    TheHotkeys->SetHandWheelFactory([this](HotkeyFrame*, ZemtModule& module) -> std::unique_ptr<HandWheelButtons> {
        LogMessage(LogUserWarning, "HandWheel created");
        return std::make_unique<WindowHandWheel>(*this, module);
    });
}

HandWheel* Corvanto2Frame::GetHandWheel() const
{
    return TheHotkeys ? dynamic_cast<HandWheel*>(TheHotkeys->GetHandWheel()) : nullptr;
}

void Corvanto2Frame::PollHandWheel()
{
    if (HandWheel* wheel = GetHandWheel()) wheel->Poll();
}

void Corvanto2Frame::ResetHandWheelMode(bool keepOverride)
{
    if (HandWheel* wheel = GetHandWheel()) wheel->ResetMode(keepOverride);
}

void Corvanto2Frame::HandWheelProgramStarted()
{
    if (!TheMachineConfig.WheelFovrOnStart.Get()) return;
    if (HandWheel* wheel = GetHandWheel()) wheel->OnProgramStart();
}

void Corvanto2Frame::ShutDownHandWheel()
{
    if (HandWheel* wheel = GetHandWheel()) wheel->Shutdown();
}

