#include "camgui/ImageParser.h"

#include "camgui/BMP_Import.h"
#include "core/ParaFile.h"
#include "core/WxString.h"
#include "import/ImportFilterOutput.h"

#include <wx/log.h>

#include <unistd.h>

namespace {

std::string ProgramPathFor(const std::string& image)
{
    const size_t slash = image.rfind('/');
    const size_t dot = image.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return image + ".nc";
    return image.substr(0, dot) + ".nc";
}

} // namespace

ImageParser::ImageParser(std::string imageFile)
    : ImportFilter(std::move(imageFile)), outputFile_(ProgramPathFor(inputFile_))
{
}

ImageParser::~ImageParser() = default;

int ImageParser::Detect()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxLogNull quiet;
    // Like the other filters, only a regular file is read (a FIFO would hang the reader).
    const int fd = OpenRegularFile(inputFile_);
    if (fd < 0) {
        loaded_ = false;
        image_ = wxImage();
        return 0;
    }
    ::close(fd);
    const wxString path = ToWxString(inputFile_);
    loaded_ = wxImage::CanRead(path) && image_.LoadFile(path, wxBITMAP_TYPE_ANY, -1) && image_.IsOk();
    if (!loaded_) image_ = wxImage();
    return loaded_ ? 100 : 0;
}

bool ImageParser::Convert(wxWindow* parent)
{
    if (!loaded_) return false;
    BMP_Import dialog(parent, this);
    if (dialog.ShowModal() == wxID_OK) {
        dialog.SaveConfig(GuiSettingsFile);
        loaded_ = dialog.Convert();
    } else {
        loaded_ = false;
    }
    return loaded_;
}
