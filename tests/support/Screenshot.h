#pragma once

// For GUI tests: keeps a picture of a window as a test artefact, named after the running
// test ("<suite>.<test>.png"), in $CORVANTO_ARTEFACTS when set, else in `defaultFolder`
// (created when missing). GUI thread only.

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// True when the picture was written.
inline bool SaveScreenshotIn(wxWindow* window, const std::filesystem::path& defaultFolder)
{
    const char* env = std::getenv("CORVANTO_ARTEFACTS");
    const std::filesystem::path folder = env && *env ? std::filesystem::path(env) : defaultFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".png";
    const wxRect rect = window->GetScreenRect();
    wxScreenDC screen;
    wxBitmap shot(rect.width, rect.height);
    {
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.SaveFile(wxString::FromUTF8((folder / name).string()), wxBITMAP_TYPE_PNG);
}
