#pragma once

// The main window as the application builds it, for the GUI tests: on a fresh data root
// with the machine views made and the small milling machine of the geometry tests
// configured, the working folder in the build tree's resources (where the window loads
// its pictures from), the program's log in the data root, window placements checked
// against the screen, and the engine's message boxes recorded instead of shown.

#include "app/Corvanto2Frame.h"
#include "app/FrameIds.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "coregui/MessageList.h"
#include "coregui/WindowPlacement.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/ManualControl.h"
#include "runctl/RunControl.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "GeometryConfig.h"
#include "GuiPump.h"
#include "MachineStateFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// What the window says when the user lacks the right to a command.
inline const char* const NoRights =
    "You have no rights for this operation. Please tryto login as different user or administrator.";

// Counts the ticks of the main window's timers while it exists: the poll's (Timer1) and
// the counters' (Timer2).
class TimerTicks : public wxEventFilter {
public:
    TimerTicks() { wxEvtHandler::AddFilter(this); }
    ~TimerTicks() override { wxEvtHandler::RemoveFilter(this); }
    TimerTicks(const TimerTicks&) = delete;
    TimerTicks& operator=(const TimerTicks&) = delete;
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_TIMER) {
            if (event.GetId() == FrameIds::ID_TIMER1) ++poll;
            if (event.GetId() == FrameIds::ID_TIMER2) ++counters;
        }
        return Event_Skip;
    }
    int poll = 0;
    int counters = 0;
};

// Clicks the control with the mouse, as the operator does, once it stands on the screen;
// false when it is not there or disabled.
inline bool MouseClick(wxWindow* control)
{
    if (!control || !PumpUntil([control] { return control->IsShownOnScreen(); })) return false;
    if (!control->IsEnabled()) return false;
    PumpPending();
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    mouse.MouseClick();
    PumpPending();
    return true;
}

template <typename T>
void FindAll(wxWindow* window, std::vector<T*>& found)
{
    if (auto* match = dynamic_cast<T*>(window)) found.push_back(match);
    for (wxWindow* child : window->GetChildren()) FindAll(child, found);
}

// Keeps a picture of the window as a test artefact, named after the test: in
// $CORVANTO_ARTEFACTS, else in the build tree's "artefacts" folder. True when written.
// A 3D view in the window is drawn into the picture: the application draws it from its
// idle handler, which the tests do not run, so a frame is drawn once the window has.
inline bool SaveScreenshot(wxWindow* window, const std::string& suffix = {})
{
    const auto drawViews = [window] {
        std::vector<GCodeGrafic*> views;
        FindAll(window, views);
        for (GCodeGrafic* view : views) {
            if (!view->IsShownOnScreen()) continue;
            // A fresh view primes itself and builds its tool shapes in its first two
            // frames; the third draws the scene.
            for (int frame = 0; frame < 3; ++frame) view->Render();
        }
    };
    return SaveScreenshotIn(window, std::filesystem::path(GetResourcesDir()).parent_path() / "artefacts", suffix,
                            drawViews);
}

class Corvanto2FrameTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        // The program's log goes to "log.txt" of the data root, as the application sets it
        // up (the toolkit's own target would keep its lines for a dialog at exit).
        ASSERT_TRUE(OpenLogFile(root_.Path()));
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        ConfigureMachine();
        // As on a machine in use: the operator has switched the start-up notices off (the
        // test of the notices switches them on again).
        TheGuiParameters.SetDontAnoyFlag(ReadManualMsgId, true);
        TheGuiParameters.SetDontAnoyFlag(UserAccountsMsgId, true);
        // As the application: PNG pictures load, relative to the resources folder.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        UseToolkitScreens();
        startDir_ = wxGetCwd();
        ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(GetResourcesDir())));
        messages.clear();
        previousBox_ = SetOperatorMessageBox(&RecordMessage);
        // As at the end of the application's start-up: the 3D view draws its scene.
        GCodeGrafic::EnableGraphicRendering();
        frame = new Corvanto2Frame(nullptr);
        frame->Show();
    }
    void TearDown() override
    {
        if (frame) CloseFrame();
        SetOperatorMessageBox(previousBox_);
        wxSetWorkingDirectory(startDir_);
        TheGeneralConfig = GeneralConfig();
        TheGuiParameters.ClearDontAnoyFlags();
        // A test that made a full backup (or said so) leaves none made for the next.
        TheGuiParameters.FullBackupDone = false;
        MachineStateTest::TearDown();
        CloseLogFile();
    }
    // The machine the window is built for: the small mill of the geometry tests.
    virtual void ConfigureMachine() { Apply(); }
    void CloseFrame()
    {
        frame->Destroy();
        frame = nullptr;
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
    static bool RunEnded()
    {
        BackEnd* backEnd = ActiveBackEnd.load();
        return backEnd && (backEnd->GetFlags() & (BackEnd::stateComplete | BackEnd::stateBreak)) &&
               !backEnd->IsBusy();
    }
    static void RecordMessage(const OperatorMessage& message) { messages.push_back(message); }
    // The active machine counts as homed, as after the operator's homing: Start does not
    // ask for it.
    static void MarkHomed() { ActiveMachineState.load()->SetFlag(ManualControl::FlagHomed); }
    // The poll takes the simulated machine from "ready" to demo: the light turns yellow,
    // on which the homing check asks its question (on red it asks nothing).
    bool LightTurnsYellow()
    {
        frame->GetRunControl().SetShownEStopState(RunControl::EStopReady);
        return PumpUntil([&] { return frame->GetRunControl().GetTrafficLight() != RunControl::LightRed; });
    }
    // The operator clicks a line of the code list (1 = the first).
    void ChooseLine(int line)
    {
        TextDisplay* list = frame->GetCodeList();
        wxListEvent click(wxEVT_LIST_ITEM_FOCUSED, list->GetId());
        click.m_itemIndex = line - 1;
        click.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(click);
    }
    // Whether a line of the operator message list holds the text.
    bool Messages(const std::string& part)
    {
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        if (!list) return false;
        for (long row = 0; row < MessageList::kMaxLines; ++row)
            if (list->GetLineText(row).utf8_string().find(part) != std::string::npos) return true;
        return false;
    }
    // How often the program's log holds the text.
    int LogCount(const std::string& text)
    {
        const std::string s = root_.Read("log.txt");
        int n = 0;
        for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
        return n;
    }

    // The message boxes the engine would have shown, in order.
    static inline std::vector<OperatorMessage> messages;
    Corvanto2Frame* frame = nullptr;

private:
    wxString startDir_;
    OperatorMessageBox previousBox_ = nullptr;
};
