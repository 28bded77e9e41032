#pragma once

#include "interpreter/GCodeParser.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

class GCodeGrafic;
class InterpreterRunner;
class MessageList;
class Simulation;

// The main window. It owns the operator message list (published as TheMessageList) with
// its mirrors on the other pages, the 3D view on the program page (published as
// TheGCodeGrafic), the program's interpreter and the simulated machine, which is the
// active back end (ActiveBackEnd, with SimState as the active view) while no hardware is
// connected. Its 40 ms poll brings lines from other threads onto the screen, answers a run
// that pauses for the operator and hands the machine's position to the 3D view.
class Corvanto2Frame : public wxFrame {
public:
    explicit Corvanto2Frame(wxWindow* parent);
    ~Corvanto2Frame() override;

    // The interpreter of the loaded program; the machines run programs through it.
    GCodeParser& GetParser() { return parser_; }
    Simulation* GetSimulation() const { return simulation_; }
    GCodeGrafic* GetView() const { return view_; }

private:
    void OnTimer1(wxTimerEvent& event);
    // The back end's part of the poll, on the GUI thread.
    void PollBackEnd();
    // The machine's position for the 3D view's live path. Once the view has shown its
    // first frame (the logo), the live path starts at the machine's position, which
    // brings the machine into the view.
    void RefreshView();
    // Stops what the simulation runs, waits until it is idle and destroys it, which
    // ends its worker thread.
    void ShutDownSimulation();

    // Declared first: destroyed after the machines that run programs through it.
    GCodeParser parser_;
    std::unique_ptr<InterpreterRunner> runner_;
    Simulation* simulation_ = nullptr;
    MessageList* messageList_ = nullptr;
    GCodeGrafic* view_ = nullptr;
    bool liveViewStarted_ = false;
    wxTimer timer1_;
};
