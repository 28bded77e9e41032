#include "app/Corvanto2Frame.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "motion/InterpreterRunner.h"
#include "motion/Simulation.h"
#include "view3d/GCodeGrafic.h"

#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kPollMilliseconds = 40;
// At shut-down a stopped run gets this long to unwind (its stop macro included) before
// the worker is told to quit.
constexpr auto kShutDownWait = std::chrono::seconds(3);
// Level 1 and 3 of the program-flow category.
constexpr int32_t LogFailure = 0x11;
constexpr int32_t LogFlow = 0x13;

// A page of the main window holding one control that fills it.
wxPanel* AddPage(wxSimplebook* book, const wxString& name)
{
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    book->AddPage(page, name);
    return page;
}

template <typename List>
List* AddList(wxPanel* page)
{
    auto* list = new List(page);
    page->GetSizer()->Add(list, 1, wxEXPAND);
    return list;
}

} // namespace

Corvanto2Frame::Corvanto2Frame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Corvanto2", wxDefaultPosition, wxSize(1024, 768)), timer1_(this)
{
    // The pages are switched by the view commands, not by tabs.
    auto* pages = new wxSimplebook(this);
    wxPanel* program = AddPage(pages, "program");
    // The program page: the 3D view above the message list.
    view_ = new GCodeGrafic(program, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "GLCanvas",
                            GCodeGrafic::MainAttributes());
    program->GetSizer()->Add(view_, 3, wxEXPAND);
    messageList_ = AddList<MessageList>(program);
    MessageMirror* mirrors[] = {
        AddList<MessageMirror>(AddPage(pages, "jog")),
        AddList<MessageMirror>(AddPage(pages, "diagnostics")),
        AddList<MessageMirror>(AddPage(pages, "custom")),
    };
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(pages, 1, wxEXPAND);
    SetSizer(top);

    TheMessageList = messageList_;
    for (MessageMirror* mirror : mirrors) mirror->Attach(messageList_);

    // Until a hardware module connects, everything runs on the simulated machine, which
    // runs programs through this window's interpreter on its worker thread.
    CORVA_ASSERT_MSG(SimState, "the machine views are made before the main window");
    runner_ = std::make_unique<InterpreterRunner>(&parser_);
    simulation_ = new Simulation(runner_.get());
    if (!simulation_->Start()) LogMessage(LogFailure, "Corvanto2Frame: the simulated machine's thread did not start");
    simulation_->SetMachineState(SimState);
    if (SimState) parser_.AttachMachine(simulation_, SimState);
    ActiveMachineState = SimState;
    ActiveBackEnd = simulation_;
    view_->SetMachineState(SimState);
    view_->ConnectEvents();
    TheGCodeGrafic = view_;

    Bind(wxEVT_TIMER, &Corvanto2Frame::OnTimer1, this, timer1_.GetId());
    timer1_.Start(kPollMilliseconds);
}

Corvanto2Frame::~Corvanto2Frame()
{
    timer1_.Stop();
    // The view goes with this window; no idle step may reach it any more.
    if (TheGCodeGrafic == view_) TheGCodeGrafic = nullptr;
    ShutDownSimulation();
    MessageSink* list = messageList_;
    TheMessageList.compare_exchange_strong(list, nullptr);
}

void Corvanto2Frame::ShutDownSimulation()
{
    if (!simulation_) return;
    BackEnd* backEnd = simulation_;
    ActiveBackEnd.compare_exchange_strong(backEnd, nullptr);
    if (simulation_->GetFlags() & (BackEnd::stateBusy | BackEnd::statePause)) {
        LogMessage(LogFlow, "Corvanto2Frame: stopping the simulated machine");
        simulation_->Break(false);
        const auto end = std::chrono::steady_clock::now() + kShutDownWait;
        while ((simulation_->GetFlags() & (BackEnd::stateBusy | BackEnd::statePause)) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Its destructor tells the worker to quit, which ends a run that is still going, and
    // waits for the thread.
    delete simulation_;
    simulation_ = nullptr;
}

void Corvanto2Frame::OnTimer1(wxTimerEvent&)
{
    if (messageList_->IsUpdatePending()) messageList_->UpdateView();
    PollBackEnd();
    RefreshView();
}

void Corvanto2Frame::RefreshView()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd || !view_->IsReady()) return;
    if (!liveViewStarted_) {
        liveViewStarted_ = true;
        view_->ClearToolPath();
    }
    view_->NewToolPath(backEnd->GetCurrentPosition(), !backEnd->IsBusy());
}

void Corvanto2Frame::PollBackEnd()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return;
    // A run that stands paused (a question of the program, a breakpoint) waits for the
    // operator: ask on this thread, then let it go on, or stop it when not answered. The
    // poll holds still while the question is shown.
    if (!backEnd->IsBusy() && (backEnd->GetFlags() & BackEnd::statePause)) {
        timer1_.Stop();
        if (parser_.ShowAskDialog())
            backEnd->Resume();
        else
            backEnd->Break(false);
        timer1_.Start(kPollMilliseconds);
    }
}
