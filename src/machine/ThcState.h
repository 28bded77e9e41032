#pragma once

#include <atomic>

class MachineState;

// The torch-height-control state of one FrontEnd: control is active only while a program
// runs, the torch burns and control is enabled. It keeps the view's TorchOnFlag and
// ThcEnableFlag in step. Changed on the worker thread of the machine only; the GUI reads
// the enable and hold state while it runs.
class ThcState {
public:
    ThcState() = default;
    virtual ~ThcState() = default;
    ThcState(const ThcState&) = delete;
    ThcState& operator=(const ThcState&) = delete;

    // The view whose torch flags this state keeps (FrontEnd::SetMachineState hands it).
    void SetMachineState(MachineState* view) { this->view = view; }

    // A program run begins: control may become active; it starts disabled.
    void BeginProgram();
    // The run ended: control is off and the enable follows the view's enable flag again.
    void EndProgram();
    // The torch burns: true when this made control active.
    bool TorchOn();
    void TorchOff();
    // Enables or disables control: true when this switched control on or off during a run.
    bool SetEnable(bool on);
    // True once after control became active.
    bool TakeChanged();

    void SetHold(bool on) { hold = on; }
    bool GetHold() const { return hold; }
    bool IsEnabled() const { return enabled; }
    bool IsActive() const { return active; }

private:
    std::atomic<bool> active{false};
    std::atomic<bool> enabled{false};
    std::atomic<bool> allowed{false}; // a program run is in progress
    std::atomic<bool> hold{false};    // set and read by the motion side
    std::atomic<bool> changed{false};
    MachineState* view = nullptr;
};
