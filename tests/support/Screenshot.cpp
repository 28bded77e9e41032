#include "Screenshot.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>
#include <cstdlib>
#include <thread>

std::filesystem::path ArtefactFile(const std::filesystem::path& defaultFolder, const std::string& suffix,
                                   const std::string& extension)
{
    const char* env = std::getenv("CORVANTO_ARTEFACTS");
    const std::filesystem::path root = env && *env ? std::filesystem::path(env) : defaultFolder;
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string testName = std::string(test->test_suite_name()) + "." + test->name();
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

// The area of the screen as the server shows it now, saved as PNG.
bool SaveArea(int x, int y, int width, int height, const std::filesystem::path& file)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || width <= 0 || height <= 0) return false;
    gdk_display_sync(display);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    if (!picture) return false;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", &error, nullptr);
    if (error) g_error_free(error);
    g_object_unref(picture);
    return saved;
}

} // namespace

bool SaveScreenAreaIn(int x, int y, int width, int height, const std::filesystem::path& defaultFolder,
                      const std::string& suffix)
{
    return SaveArea(x, y, width, height, ArtefactFile(defaultFolder, suffix));
}

bool SaveScreenshotIn(wxWindow* window, const std::filesystem::path& defaultFolder, const std::string& suffix)
{
    const std::filesystem::path file = ArtefactFile(defaultFolder, suffix);

    // The window stands on the screen (a window shown just now is mapped by the server a
    // little later) and whatever waits to be drawn is drawn, and the server has done it.
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GtkWidget* widget = window->GetHandle();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto pump = [&] {
        gdk_display_sync(display);
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    };
    while (!(widget && gtk_widget_get_window(widget) && gdk_window_is_viewable(gtk_widget_get_window(widget))) &&
           std::chrono::steady_clock::now() < end)
        pump();
    window->Refresh();
    window->Update();
    // GTK paints at its frame clock's next tick, a timer of its main loop: the loop runs
    // for a few of those ticks.
    const auto painted = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < painted) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    gdk_display_sync(display);

    // From the root window: the window with everything drawn into it, child windows (the
    // OpenGL view) included.
    const wxRect rect = window->GetScreenRect();
    return SaveArea(rect.x, rect.y, rect.width, rect.height, file);
}
