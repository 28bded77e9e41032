/*
 * Hands the path to TryOpenManual and, on failure, shows the text it left in message, read as
 * UTF-8.
 */
#include "coregui/OpenManual.h"

#include "core/Folders.h"
#include "core/Language.h"

#include <wx/msgdlg.h>

bool OpenManual(const std::string& path)
{
    std::string message;
    if (TryOpenManual(path, message)) return true;
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(Translate("Error opening manual")),
                 wxOK | wxCENTRE);
    return false;
}
