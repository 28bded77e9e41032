#pragma once

// The bitmap import's GUI tests: a fresh data folder with "GuiSettings.txt" open, a machine
// of a known acceleration, feed limit and full laser power, and pictures written into a
// temporary folder.

#include "camgui/BMP_Import.h"
#include "camgui/BitmapWindows.h"
#include "camgui/ImageParser.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"

#include "DialogOperator.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class BitmapDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        GuiSettingsFile.Open("GuiSettings.txt");
        saved_maxS_ = TheGeneralConfig.MaxS.Get();
        saved_velocity_ = TheMachineConfig.MaxAxisVelocity.Get();
        for (int a = 0; a < 3; ++a) {
            saved_accel_[a] = TheMachineConfig.Axes[a].WorkAcceler.Get();
            TheMachineConfig.Axes[a].WorkAcceler = 1000.0;
        }
        TheGeneralConfig.MaxS = 1000.0;
        TheMachineConfig.MaxAxisVelocity = 200.0;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    }
    void TearDown() override
    {
        GuiSettingsFile.Close();
        TheGeneralConfig.MaxS = saved_maxS_;
        TheMachineConfig.MaxAxisVelocity = saved_velocity_;
        for (int a = 0; a < 3; ++a) TheMachineConfig.Axes[a].WorkAcceler = saved_accel_[a];
    }

    // A picture of width x height: the left half red, the right half blue, a black square
    // in the middle; saved as PNG under the name.
    std::string Picture(const std::string& name, int width, int height) const
    {
        wxImage image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool middle = std::abs(x - width / 2) < width / 8 && std::abs(y - height / 2) < height / 8;
                if (middle)
                    image.SetRGB(x, y, 0, 0, 0);
                else if (x < width / 2)
                    image.SetRGB(x, y, 255, 0, 0);
                else
                    image.SetRGB(x, y, 0, 0, 255);
            }
        const std::string path = (dir_.Path() / name).string();
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
        return path;
    }
    std::string ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::filesystem::path& Folder() const { return dir_.Path(); }

    static BMP_Import& Bmp(wxDialog& d) { return dynamic_cast<BMP_Import&>(d); }
    template <typename T = wxWindow>
    static T* Named(wxDialog& d, const char* name)
    {
        return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &d));
    }
    static wxString Shows(wxDialog& d, const char* name) { return Named<wxTextCtrl>(d, name)->GetValue(); }
    // Presses the button as a click does (the event the button sends).
    static void Press(wxDialog& d, const char* name)
    {
        auto* button = Named<wxButton>(d, name);
        ASSERT_NE(nullptr, button) << name;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    // A left button pressed at `from` and released at `to` in the preview, as its mouse
    // events report them.
    static void Drag(BitmapWindows* preview, wxPoint from, wxPoint to)
    {
        const auto send = [preview](wxEventType type, wxPoint at) {
            wxMouseEvent event(type);
            event.SetPosition(at);
            event.SetEventObject(preview);
            if (type != wxEVT_LEFT_UP) event.SetLeftDown(true);
            preview->ProcessWindowEvent(event);
        };
        send(wxEVT_LEFT_DOWN, from);
        send(wxEVT_MOTION, to);
        send(wxEVT_LEFT_UP, to);
    }

private:
    TempDataRoot root_;
    TempDir dir_;
    double saved_maxS_ = 0;
    double saved_velocity_ = 0;
    double saved_accel_[3] = {};
};
