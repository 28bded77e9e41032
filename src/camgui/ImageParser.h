#pragma once

// The drawing import filter for raster images: it recognises any file the toolkit's image
// reader can read (PNG, JPEG, BMP, TIFF, GIF, ...), keeps the loaded picture, and hands
// the conversion to the bitmap engraving dialog (BMP_Import), which writes the engraving
// program next to the image: logo.png gives logo.nc in the same folder.
//
// A picture of more than MaxImportPixels pixels is not made: its size is read from the
// file's headers before the toolkit's reader runs (and checked again once it has read a
// format whose headers tell nothing), and Convert tells the operator instead of opening
// the dialog.
//
// One file, one run: built on the path, asked Detect, at most once Convert (a cancelled or
// failed conversion leaves the filter refusing further ones), then GetOutputFile.
// GUI thread only.

#include "import/ImportFilter.h"

#include <wx/image.h>

class ImageParser : public ImportFilter {
public:
    // Stores the path; reads nothing.
    explicit ImageParser(std::string imageFile);
    ~ImageParser() override;

    // 100 when the file is an image the toolkit reads (and it loaded), or one whose picture
    // is too large to be taken (nothing loaded); else 0. Silent.
    int Detect() override;
    // Shows the bitmap engraving dialog; after "Start Conversion" stores its settings in
    // "GuiSettings.txt" and writes the program. False at once when nothing was loaded (a
    // picture too large is told), after Cancel, or when the program could not be written;
    // the result also decides whether a further Convert is possible.
    bool Convert(wxWindow* parent) override;
    // The image's path with its extension replaced by "nc" (appended without one).
    std::string GetOutputFile() const override { return outputFile_; }
    std::string GetImageFile() const { return inputFile_; }
    // The picture as read from the file (empty until Detect succeeds).
    const wxImage& GetImage() const { return image_; }
    bool IsLoaded() const { return loaded_; }
    // Why a picture was not taken (its size and the bound); empty when it was.
    const std::string& GetRefusal() const { return refusal_; }

private:
    // Reads the picture as the toolkit's reader of any type does, each reader that takes
    // the file tried in turn, but none that would make a picture beyond the bound.
    bool Load();
    void Refuse(long long width, long long height);

    wxImage image_;
    bool loaded_ = false;
    std::string refusal_;
    std::string outputFile_;
};
