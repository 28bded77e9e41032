#include "Screenshot.h"
#include "ToolkitPump.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The last picture written, to tell a stale copy of it from a new one.
struct LastPicture {
    std::string test;
    std::string body; // the test's code: instances of one parameterised test share it
    std::string file;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};
LastPicture& Last()
{
    static LastPicture last;
    return last;
}

std::string RunningTest()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// The test without its parameter's name: the instances of a parameterised test run one body.
std::string RunningTestBody()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return std::string();
    const std::string name = test->name();
    return std::string(test->test_suite_name()) + "." + name.substr(0, name.find('/'));
}

} // namespace

std::filesystem::path ArtefactFile(const std::filesystem::path& defaultFolder, const std::string& suffix,
                                   const std::string& extension)
{
    const char* env = std::getenv("CORVANTO_ARTEFACTS");
    const std::filesystem::path root = env && *env ? std::filesystem::path(env) : defaultFolder;
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds slashes ("Holds/Suite.Test/Case"): one folder and
    // one file name all the same.
    std::string testName = RunningTest();
    std::replace(testName.begin(), testName.end(), '/', '.');
    const std::filesystem::path folder = root / testName;
    // The pictures of an earlier run of this test go at its first picture in this run (a
    // picture it no longer takes would otherwise stay beside the new ones).
    static const testing::TestInfo* lastCleared = nullptr;
    std::error_code ec;
    if (lastCleared != test) {
        lastCleared = test;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / (testName + (suffix.empty() ? "" : "-" + suffix) + extension);
    std::filesystem::remove(file, ec);
    return file;
}

namespace {

// The picture's pixels, row by row without padding.
std::vector<unsigned char> Pixels(GdkPixbuf* picture)
{
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int rowBytes = width * gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* data = gdk_pixbuf_read_pixels(picture);
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), data + y * stride, data + y * stride + rowBytes);
    return pixels;
}

// A picture of another test with the same pixels is a stale copy: the running test fails.
// Instances of one parameterised test may rightly end in the same window (a hold made in demo
// mode and on the module looks alike), so their pictures are not compared with each other.
void CheckNotStale(GdkPixbuf* picture, const std::filesystem::path& file)
{
    LastPicture now{RunningTest(), RunningTestBody(), file.filename().string(), gdk_pixbuf_get_width(picture),
                    gdk_pixbuf_get_height(picture), Pixels(picture)};
    LastPicture& last = Last();
    if (!last.test.empty() && last.test != now.test && last.body != now.body && last.width == now.width &&
        last.height == now.height && last.pixels == now.pixels)
        ADD_FAILURE() << "the picture " << now.file << " equals the picture of " << last.file
                      << ": it shows an earlier window, not the one it names";
    last = std::move(now);
}

// The area of the screen as the server shows it now; null when it could not be read.
GdkPixbuf* GrabArea(int x, int y, int width, int height)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || width <= 0 || height <= 0) return nullptr;
    gdk_display_sync(display);
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
}

// The area of the screen as the server shows it now, saved as PNG. A picture of this
// process's window is checked against the last one of another test (`checkStale`); two
// runs of the program in the same state may rightly draw the same pixels.
bool SaveArea(int x, int y, int width, int height, const std::filesystem::path& file, bool checkStale = true)
{
    GdkPixbuf* picture = GrabArea(x, y, width, height);
    if (!picture) return false;
    if (checkStale) CheckNotStale(picture, file);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", &error, nullptr);
    if (error) g_error_free(error);
    g_object_unref(picture);
    return saved;
}

// Counts the toplevel's draws and the frames GTK has finished after one: a draw renders
// into GTK's buffer, the end of the frame's paint phase puts it on the window.
struct PaintWatch {
    int draws = 0;
    int paintedDraws = 0;
};

gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data)
{
    ++static_cast<PaintWatch*>(data)->draws;
    return FALSE;
}

void OnAfterPaint(GdkFrameClock*, gpointer data)
{
    auto* watch = static_cast<PaintWatch*>(data);
    watch->paintedDraws = watch->draws;
}

} // namespace

bool SaveScreenAreaIn(int x, int y, int width, int height, const std::filesystem::path& defaultFolder,
                      const std::string& suffix)
{
    return SaveArea(x, y, width, height, ArtefactFile(defaultFolder, suffix), false);
}

wxImage ScreenAreaImage(int x, int y, int width, int height)
{
    GdkPixbuf* picture = GrabArea(x, y, width, height);
    if (!picture) return {};
    const int w = gdk_pixbuf_get_width(picture);
    const int h = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    wxImage image(w, h, false);
    unsigned char* out = image.GetData();
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            std::memcpy(out + 3 * (row * w + column), pixels + row * stride + column * channels, 3);
    g_object_unref(picture);
    return image;
}

bool SaveScreenshotIn(wxWindow* window, const std::filesystem::path& defaultFolder, const std::string& suffix,
                      const std::function<void()>& drawn)
{
    const std::filesystem::path file = ArtefactFile(defaultFolder, suffix);

    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GtkWidget* widget = gtk_widget_get_toplevel(window->GetHandle());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto pump = [&] {
        gdk_display_sync(display);
        PumpToolkitPending();
    };
    const auto waitFor = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    // The window stands on the screen: a window shown just now is mapped by the server a
    // little later.
    const auto viewable = [&] {
        GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
        return gdkWindow && gdk_window_is_viewable(gdkWindow);
    };
    if (!waitFor(viewable)) return false;

    // Then it draws itself whole, child windows (the OpenGL view) included, and GTK ends
    // that frame: only then does the screen show it.
    PaintWatch watch;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    const gulong drawHandler = g_signal_connect_after(widget, "draw", G_CALLBACK(OnDraw), &watch);
    const gulong paintHandler = clock ? g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), &watch) : 0;
    window->Refresh();
    gtk_widget_queue_draw(widget);
    const bool painted = waitFor([&] { return watch.paintedDraws > 0; });
    g_signal_handler_disconnect(widget, drawHandler);
    if (clock) g_signal_handler_disconnect(clock, paintHandler);
    // What the paint handlers asked for at idle time, and what others draw.
    pump();
    if (drawn) drawn();
    gdk_display_sync(display);
    if (!painted) ADD_FAILURE() << "the window of " << file.filename() << " did not draw within 10 s";

    // From the root window: the window with everything drawn into it. A top-level
    // window's place is the server's (a native dialog, the file chooser, keeps the size
    // of its own widget, not of the toolkit's window object).
    wxRect rect = window->GetScreenRect();
    if (window->IsTopLevel()) {
        GdkWindow* gdkWindow = gtk_widget_get_window(widget);
        gdk_window_get_origin(gdkWindow, &rect.x, &rect.y);
        rect.width = gdk_window_get_width(gdkWindow);
        rect.height = gdk_window_get_height(gdkWindow);
    }
    return SaveArea(rect.x, rect.y, rect.width, rect.height, file);
}

void MarkLastScreenshotAsAnotherTests()
{
    Last().test = "an earlier test";
    Last().body = "an earlier test";
}
