#include "coregui/ImageFile.h"

#include "core/Folders.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

wxBitmap LoadBitmapFile(const std::string& path)
{
    if (path.empty()) return wxBitmap();
    const wxString name = wxString::FromUTF8(path);
    if (!wxFileName::FileExists(name)) return wxBitmap();
    // Registering the handlers again is harmless: the toolkit keeps one of each kind.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    // A broken file is not worth a message box of the toolkit's own.
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(name, wxBITMAP_TYPE_ANY) || !image.IsOk()) return wxBitmap();
    return wxBitmap(image);
}

wxBitmap AttentionPicture()
{
    const wxBitmap picture = LoadBitmapFile(GetResourceSubDir("images") + "/attention.png");
    return picture.IsOk() ? picture : wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX);
}
