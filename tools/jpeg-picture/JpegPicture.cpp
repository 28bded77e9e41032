// jpeg-picture IN.png OUT.jpg: writes the PNG picture as a JPEG file (quality 92, no
// transparency: a transparent pixel becomes white). Exit status 1 with a message when the
// picture cannot be read or written. Needs no display.
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: jpeg-picture IN.png OUT.jpg\n");
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk()) {
        std::fprintf(stderr, "jpeg-picture: the toolkit did not start\n");
        return 1;
    }
    wxLogNull quiet;
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(argv[1]), wxBITMAP_TYPE_PNG) || !image.IsOk()) {
        std::fprintf(stderr, "jpeg-picture: cannot read %s\n", argv[1]);
        return 1;
    }
    if (image.HasAlpha()) {
        // JPEG has no transparency: blend onto white.
        const int n = image.GetWidth() * image.GetHeight();
        unsigned char* rgb = image.GetData();
        const unsigned char* alpha = image.GetAlpha();
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[3 * i + c] = static_cast<unsigned char>((rgb[3 * i + c] * alpha[i] + 255 * (255 - alpha[i])) / 255);
        image.ClearAlpha();
    }
    image.SetOption(wxIMAGE_OPTION_QUALITY, 92);
    if (!image.SaveFile(wxString::FromUTF8(argv[2]), wxBITMAP_TYPE_JPEG)) {
        std::fprintf(stderr, "jpeg-picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
