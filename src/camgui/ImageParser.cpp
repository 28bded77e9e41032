/*
 * Recognises a raster image, keeps its pixels and hands them to the bitmap engraving dialog.
 * Detect checks the path, then has Load try the toolkit's readers, and a run of Load ends in one
 * of three states: picture loaded, picture refused for its size, or neither. Convert only acts on
 * that state, so Detect has to come first. The output path is fixed at construction and does not
 * depend on how the conversion ends.
 */
#include "camgui/ImageParser.h"

#include "camgui/BMP_Import.h"
#include "cam/ImagePixels.h"
#include "core/FillText.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "core/WxString.h"
#include "import/ImportFilterOutput.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>

#include <fstream>

#include <unistd.h>

namespace {

// Types without a case of their own become Other; for those the size check after reading in Load
// still applies.
ImageFormat FormatOf(wxBitmapType type)
{
    switch (type) {
    case wxBITMAP_TYPE_PNG: return ImageFormat::Png;
    case wxBITMAP_TYPE_JPEG: return ImageFormat::Jpeg;
    case wxBITMAP_TYPE_GIF: return ImageFormat::Gif;
    case wxBITMAP_TYPE_BMP: return ImageFormat::Bmp;
    case wxBITMAP_TYPE_TIFF: return ImageFormat::Tiff;
    case wxBITMAP_TYPE_TGA: return ImageFormat::Tga;
    case wxBITMAP_TYPE_PCX: return ImageFormat::Pcx;
    case wxBITMAP_TYPE_IFF: return ImageFormat::Iff;
    case wxBITMAP_TYPE_ICO: return ImageFormat::Ico;
    case wxBITMAP_TYPE_CUR: return ImageFormat::Cur;
    case wxBITMAP_TYPE_ANI: return ImageFormat::Ani;
    default: return ImageFormat::Other;
    }
}

// Only a dot behind the last slash starts an extension: "/a.b/logo" becomes "/a.b/logo.nc", while
// "/a.b/logo.png" becomes "/a.b/logo.nc" by cutting at the second dot.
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
    // A missing PNG handler is taken as the sign that the image handlers have not been registered
    // yet.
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
    // Drops the reason left by an earlier Detect, which would otherwise make this one answer 100.
    refusal_.clear();
    loaded_ = Load();
    // Load can fail with a picture already in image_, when the size was found too large only after
    // reading.
    if (!loaded_) image_ = wxImage();
    // A refused picture counts as recognised too, so that Convert is reached and can tell the
    // operator why.
    return loaded_ || !refusal_.empty() ? 100 : 0;
}

bool ImageParser::Load()
{
    wxFFileInputStream stream(ToWxString(inputFile_));
    if (!stream.IsOk()) return false;
    for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
        auto* handler = static_cast<wxImageHandler*>(node->GetData());
        if (!handler->CanRead(stream)) continue;
        // The headers are read through a second stream, which leaves the position of the toolkit's
        // stream alone.
        std::ifstream header(inputFile_, std::ios::binary);
        const std::optional<DeclaredPixels> declared = ReadDeclaredPixels(header, FormatOf(handler->GetType()));
        // Checked before LoadFile, because decoding allocates memory for the whole picture.
        if (declared && declared->total > MaxImportPixels) {
            Refuse(declared->width, declared->height);
            return false;
        }
        if (stream.SeekI(0) == wxInvalidOffset || !image_.LoadFile(stream, handler->GetType(), -1) ||
            !image_.IsOk()) {
            // Back to the start, so that the next reader judges the file from its first byte.
            stream.SeekI(0);
            continue;
        }
        // A format whose headers told nothing is checked once read.
        const long long width = image_.GetWidth(), height = image_.GetHeight();
        // The product is formed in long long: 70000 x 70000 is 4,900,000,000, beyond a 32-bit int.
        if (width * height > MaxImportPixels) {
            Refuse(width, height);
            return false;
        }
        return true;
    }
    return false;
}

void ImageParser::Refuse(long long width, long long height)
{
    refusal_ = FillText(Translate("The picture %s has %s x %s pixels, more than the %s pixels the bitmap import "
                                  "takes. Please make it smaller first."),
                        {inputFile_, std::to_string(width), std::to_string(height), std::to_string(MaxImportPixels)});
    LogMessage(0x8006, "Bitmap import: %s", refusal_.c_str());
}

bool ImageParser::Convert(wxWindow* parent)
{
    const auto tell = [parent](const std::string& text) {
        wxMessageDialog box(parent, ToWxString(text), ToWxString(Translate("Import Filter")), wxOK | wxCENTRE);
        box.ShowModal();
    };
    if (!refusal_.empty()) {
        tell(refusal_);
        return false;
    }
    if (!loaded_) return false;
    // The dialog works on a copy.
    if (!RoomForImage(image_.GetWidth(), image_.GetHeight(), image_.HasAlpha())) {
        tell(Translate("There is not enough free memory for this image operation; the image stays as it was."));
        return false;
    }
    BMP_Import dialog(parent, this);
    if (dialog.ShowModal() == wxID_OK) {
        // Saved before converting, so the settings are kept even if the conversion then fails.
        dialog.SaveConfig(GuiSettingsFile);
        loaded_ = dialog.Convert();
    } else {
        loaded_ = false;
    }
    return loaded_;
}
