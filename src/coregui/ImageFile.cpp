#include "coregui/ImageFile.h"

#include "core/Folders.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/module.h>

#include <map>

namespace {

// The button pictures read so far, by their full path. Bitmaps share their data, so the
// buttons hold the same picture; the toolkit's clean-up empties the store while the
// toolkit still stands.
std::map<std::string, wxBitmap>& ButtonPictures()
{
    static std::map<std::string, wxBitmap> pictures;
    return pictures;
}

class ButtonPictureStore final : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override { ButtonPictures().clear(); }

private:
    wxDECLARE_DYNAMIC_CLASS(ButtonPictureStore);
};

wxIMPLEMENT_DYNAMIC_CLASS(ButtonPictureStore, wxModule);

} // namespace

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

wxBitmap ButtonPicture(const char* face, const char* name)
{
    const std::string path = wxGetCwd().utf8_string() + "/images_cr/" + face + "/" + name + ".png";
    auto& pictures = ButtonPictures();
    const auto known = pictures.find(path);
    if (known != pictures.end()) return known->second;
    return pictures.emplace(path, LoadBitmapFile(path)).first->second;
}
