#include "app/Corvanto2App.h"

#include "app/Corvanto2Frame.h"
#include "core/Assert.h"

#include <wx/frame.h>
#include <wx/log.h>

namespace {

// Failed internal checks of the engine go to the toolkit's assertion handler.
void ForwardAssert(const char* file, int line, const char* function, const char* condition,
                   const char* message)
{
    wxTheAssertHandler ? wxOnAssert(file, line, function, condition, message) : (void)0;
}

} // namespace

bool Corvanto2App::OnInit()
{
    if (!wxApp::OnInit()) return false;
    SetAppName("corvanto2");
    SetAppDisplayName("Corvanto2");
    SetAssertHandler(&ForwardAssert);

    auto* frame = new Corvanto2Frame(nullptr);
    frame->Show();
    SetTopWindow(frame);
    return true;
}
