// The floor of the start-up benchmark: the barest program of the same toolkit with an
// OpenGL canvas. It shows a frame whose one child is the canvas, draws a cleared picture
// into it, and once that picture was presented writes the local time of day in
// milliseconds (as the program's log stamps its lines) into the file named by its one
// argument, and ends.
#include <wx/glcanvas.h>
#include <wx/wx.h>

#include <GL/gl.h>

#include <chrono>
#include <ctime>
#include <fstream>

namespace {

long long NowOfDayMs()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return ((utcMs + static_cast<long long>(local.tm_gmtoff) * 1000) % 86400000 + 86400000) % 86400000;
}

class Canvas : public wxGLCanvas {
public:
    Canvas(wxWindow* parent, const wxString& stampFile)
        : wxGLCanvas(parent, Attributes()),
          context_(this), stampFile_(stampFile)
    {
        Bind(wxEVT_PAINT, &Canvas::OnPaint, this);
    }

private:
    static wxGLAttributes Attributes()
    {
        wxGLAttributes attributes;
        attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
        return attributes;
    }

    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        if (!IsShownOnScreen()) return;
        SetCurrent(context_);
        glClearColor(0.2f, 0.2f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapBuffers();
        glFinish();
        if (done_) return;
        done_ = true;
        std::ofstream(stampFile_.utf8_string()) << NowOfDayMs() << "\n";
        CallAfter([this] { GetParent()->Close(true); });
    }

    wxGLContext context_;
    wxString stampFile_;
    bool done_ = false;
};

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        if (argc != 2) return false;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare window", wxDefaultPosition, wxSize(1024, 768));
        new Canvas(frame, argv[1]);
        frame->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(BareApp);
