#include "app/Corvanto2App.h"

#include "core/Assert.h"
#include "core/Logging.h"

#include <wx/frame.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Failed internal checks of the engine go to the toolkit's assertion handler.
void ForwardAssert(const char* file, int line, const char* function, const char* condition,
                   const char* message)
{
    wxTheAssertHandler ? wxOnAssert(file, line, function, condition, message) : (void)0;
}

// The per-user data folder, which holds "log.txt": CORVANTO_DATA when set, else
// $XDG_DATA_HOME/corvanto2 (by default ~/.local/share/corvanto2). Created when missing.
std::filesystem::path UserDataDirForLog()
{
    std::filesystem::path dir;
    if (const char* data = std::getenv("CORVANTO_DATA"); data && *data)
        dir = data;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        dir = std::filesystem::path(xdg) / "corvanto2";
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::filesystem::path(home) / ".local/share/corvanto2";
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace

bool Corvanto2App::OnInit()
{
    if (!wxApp::OnInit()) return false;
    SetAppName("corvanto2");
    SetAppDisplayName("Corvanto2");
    SetAssertHandler(&ForwardAssert);
    // Without a log file the program still runs; the folder access check after start-up
    // tells the operator about an unusable data folder.
    if (const auto dataDir = UserDataDirForLog(); dataDir.empty() || !OpenLogFile(dataDir))
        std::fprintf(stderr, "cannot open log.txt in the data folder \"%s\"\n", dataDir.c_str());

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Corvanto2", wxDefaultPosition, wxSize(1024, 768));
    frame->Show();
    SetTopWindow(frame);
    return true;
}

int Corvanto2App::OnExit()
{
    CloseLogFile();
    return wxApp::OnExit();
}
