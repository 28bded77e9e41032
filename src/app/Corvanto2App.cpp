#include "app/Corvanto2App.h"

#include "app/Corvanto2Frame.h"
#include "coregui/WindowPlacement.h"
#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "core/WxString.h"
#include "io/IoSignalInfo.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/ToolTable.h"
#include "view3d/GCodeGrafic.h"

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Failed internal checks of the engine go to the toolkit's assertion handler.
void ForwardAssert(const char* file, int line, const char* function, const char* condition,
                   const char* message)
{
    wxTheAssertHandler ? wxOnAssert(file, line, function, condition, message) : (void)0;
}

// Operator messages of the engine raised on the GUI thread (a failed save, a fatal
// start-up problem); those of other threads go to the message list.
void ShowOperatorMessageBox(const OperatorMessage& message)
{
    wxMessageBox(ToWxString(message.text), ToWxString(message.caption), wxOK | wxCENTRE);
}

// Yes/no questions of the engine (start a program despite the errors of its preview).
bool AskOperatorQuestionBox(const OperatorQuestion& question)
{
    return wxMessageBox(ToWxString(question.text), ToWxString(question.caption), wxYES_NO | wxCENTRE) == wxYES;
}

// The per-user data folder, which holds "log.txt"; created when missing.
std::filesystem::path UserDataDirForLog()
{
    const std::filesystem::path dir = GetUserDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Opens the parameter files and loads the configuration kept in them. A file that can be
// neither loaded nor created ends the program inside OpenParameterFiles.
void LoadParameterFiles()
{
    const bool tablesExisted = OpenParameterFiles();
    if (!tablesExisted)
        LogMessage(0x13, "first start: new parameter files with default settings");
    // On a first start the files are new and empty, so the loads give the defaults.
    TheGeneralConfig.Load(ParameterTableFile, true);
    AddLanguageSearchPath();
    LoadLanguageCatalog(TheGeneralConfig.Language.Get());
    RealState->ReadVars(VariableTableFile);
    TheMachineConfig.LoadAxes(ParameterTableFile);
    TheAxisAssignment.Load(ParameterTableFile, GetAxisLayoutSettings());
    // Error texts name the machine's signals and axes from here on.
    SetHardwareSignalInfo(&TheIoSignalInfo);
    ReadAxisMappings(SpindleMappingFile);
    TheMachineConfig.LoadOffsets(ParameterTableFile);
    GlobalToolTable.Read(ToolTableFile);
    SetToolOffsetLookup(&GlobalToolTable);
    RealState->LoadStateFromVarFile();
    // Stored window placements are checked against the screens that exist now.
    UseToolkitScreens();
    TheGuiParameters.Load(GuiSettingsFile);
    SetLogPriority(TheGuiParameters.LogLevel);
    SetLogCategoryMask(TheGuiParameters.LogMask);
    ParameterFilesLoaded = true;
}

} // namespace

bool Corvanto2App::OnInit()
{
    if (!wxApp::OnInit()) return false;
    SetAppName("corvanto2");
    SetAppDisplayName("Corvanto2");
    SetAssertHandler(&ForwardAssert);
    SetOperatorMessageBox(&ShowOperatorMessageBox);
    SetOperatorQuestionBox(&AskOperatorQuestionBox);
    // Without a log file the program still runs; the folder access check after start-up
    // tells the operator about an unusable data folder.
    if (const auto dataDir = UserDataDirForLog(); dataDir.empty() || !OpenLogFile(dataDir))
        std::fprintf(stderr, "cannot open log.txt in the data folder \"%s\"\n", dataDir.c_str());
    // The machine views and the configuration's transformation nodes exist before any
    // parameter file is parsed into them.
    InitMachineStates();
    LoadParameterFiles();

    auto* frame = new Corvanto2Frame(nullptr);
    frame->Show();
    SetTopWindow(frame);
    // Start-up is done: the 3D view may draw, from the idle handler.
    GCodeGrafic::EnableGraphicRendering();
    Bind(wxEVT_IDLE, &Corvanto2App::OnIdle, this);
    return true;
}

void Corvanto2App::OnIdle(wxIdleEvent& event)
{
    if (TheGCodeGrafic) TheGCodeGrafic->OnIdle();
    event.Skip();
}

int Corvanto2App::OnExit()
{
    // The views go, and with them the parameter files, while the log is still open.
    ShutDownMachineStates();
    CloseLogFile();
    return wxApp::OnExit();
}
