/*
 * Moves one file at a time between the operator's disk and the viewer, with a file dialog in front
 * of each direction. SendFileToViewer checks the size of the chosen file, loads it whole into
 * memory and only then takes hold of the link. SaveFileFromViewer writes the received bytes to the
 * chosen path and reports the outcome.
 */
#include "remotesupportgui/RemoteFileTransfer.h"

#include <fstream>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "core/Logging.h"

namespace
{
void ShowTransferMessage(const wxString& text)
{
    wxMessageBox(text, wxMessageBoxCaptionStr, wxOK | wxCENTRE);
}
} // namespace

void SendFileToViewer(const std::weak_ptr<RelayClient>& link)
{
    wxFileDialog dialog(nullptr, wxString::FromUTF8("Datei zum Viewer senden"), wxEmptyString, wxEmptyString,
                        "All Files (*.*)|*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxSize(600, 600));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    // Opened at the end so that tellg gives the size; seekg goes back before the read.
    std::ifstream in(path.fn_str(), std::ios::binary | std::ios::ate);
    if (!in)
    {
        ShowTransferMessage(wxString::FromUTF8("Fehler beim Öffnen der Datei!"));
        return;
    }
    const std::streamoff length = in.tellg();
    if (length > static_cast<std::streamoff>(MaxTransferFileSize))
    {
        ShowTransferMessage(wxString::FromUTF8("Datei zu groß (max 50 MB)!"));
        return;
    }
    if (length <= 0)
    {
        ShowTransferMessage(wxString::FromUTF8("Die Datei ist leer und wird nicht gesendet."));
        return;
    }
    ByteBuffer data(static_cast<size_t>(length));
    in.seekg(0);
    // A file that has shrunk since its size was taken fails here, so a half-filled buffer is not
    // sent.
    if (!in.read(reinterpret_cast<char*>(data.data()), length))
    {
        ShowTransferMessage(wxString::FromUTF8("Fehler beim Öffnen der Datei!"));
        return;
    }
    const std::string name = wxFileName(path).GetFullName().utf8_string();
    // Locked this late so that the open dialog does not keep the client of an ended session alive.
    const auto client = link.lock();
    if (!client)
        return;  // the session ended while the operator chose
    std::string error;
    // Other errors of SendFile show no message here; the comparison depends on its exact text.
    if (!client->SendFile(name, data, error) && error == "Komprimierung fehlgeschlagen!")
        ShowTransferMessage(wxString::FromUTF8(error));
}

void SaveFileFromViewer(const FileRecord& file)
{
    wxFileDialog dialog(nullptr, wxString::FromUTF8("Datei speichern unter"), wxEmptyString,
                        wxString::FromUTF8(file.Name), "All Files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxSize(600, 600));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    // The comma expression closes the stream and then tests it, as buffered data may fail to reach
    // the disk only at the close.
    if (!out || !out.write(reinterpret_cast<const char*>(file.Data.data()), static_cast<std::streamsize>(file.Data.size()))
        || !(out.close(), out))
    {
        ShowTransferMessage(wxString::FromUTF8("Fehler beim Schreiben!"));
        return;
    }
    ShowTransferMessage(wxString::Format(wxString::FromUTF8("Datei gespeichert:\n%s"), path));
}
