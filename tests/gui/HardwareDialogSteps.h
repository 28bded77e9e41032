#pragma once

// For the window tests of "Select Controller Hardware": the operator's steps at its lists
// and buttons (DialogOperator steps), and the main window's fixture part that configures the
// machine before the dialog, opens it through Configuration > Hardware... and reads the
// files it wrote against the golden ones. GUI thread.

#include "app/FrameIds.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "dialogsgui/SingleLine.h"
#include "driver/src/MacAddress.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "ModuleOnWire.h"
#include "TempDir.h"
#include "WireDriver.h"

#include <gtest/gtest.h>

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace hardware_steps {

inline wxWindow* Named(wxDialog& d, const char* name) { return d.FindWindow(name); }

// Selects a line of a list box as a click does.
inline DialogOperator::Step SelectLine(const char* list, std::function<int(wxListBox&)> line)
{
    return DialogOperator::Do([=](wxDialog& d) {
        auto* box = wxDynamicCast(Named(d, list), wxListBox);
        ASSERT_NE(box, nullptr) << list;
        const int index = line(*box);
        ASSERT_GE(index, 0) << list;
        box->SetSelection(index);
        wxCommandEvent event(wxEVT_LISTBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(index);
        box->ProcessWindowEvent(event);
    });
}

// The line of a list box that begins with the text.
inline std::function<int(wxListBox&)> LineStarting(const std::string& text)
{
    return [text](wxListBox& box) {
        for (unsigned i = 0; i < box.GetCount(); ++i)
            if (box.GetString(i).utf8_string().rfind(text, 0) == 0) return static_cast<int>(i);
        return -1;
    };
}

inline std::vector<std::string> Lines(wxDialog& d, const char* list)
{
    std::vector<std::string> lines;
    if (auto* box = wxDynamicCast(Named(d, list), wxListBox))
        for (unsigned i = 0; i < box->GetCount(); ++i) lines.push_back(box->GetString(i).utf8_string());
    return lines;
}

const auto SaveButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
const auto CancelButton = [](wxDialog& d) { return d.FindWindow(wxID_CANCEL); };
const auto OkButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };

inline wxWindow* FirstTextField(wxDialog& d)
{
    std::vector<wxTextCtrl*> fields;
    FindAll(&d, fields);
    return fields.empty() ? nullptr : fields.front();
}

// Clicks the named button of the hardware dialog until `done` holds (on whichever dialog
// stands then).
inline DialogOperator::Step ClickButton(const char* name, std::function<bool(wxDialog&)> done)
{
    return DialogOperator::Click([=](wxDialog& d) { return Named(d, name); }, std::move(done));
}

inline bool IsNameInput(wxDialog& d) { return dynamic_cast<SingleLine*>(&d) != nullptr; }

// Rename: the module's line, the name typed and confirmed.
inline void AddRename(std::deque<DialogOperator::Step>& steps, const char* list, const std::string& line, const char* name)
{
    steps.push_back(SelectLine(list, LineStarting(line)));
    steps.push_back(ClickButton("ID_BUTTON9", IsNameInput));
    steps.push_back(DialogOperator::Enter(FirstTextField, name));
    steps.push_back(DialogOperator::ClosingClick(OkButton));
}

// The road of the golden files: the axis controller named "Mill" and connected, then the
// handwheel module named "Wheel" and connected after it.
inline void AddNameAndConnectBoth(std::deque<DialogOperator::Step>& steps)
{
    AddRename(steps, "ID_LISTBOX1", "Lonvek2", "Mill");
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("Lonvek2 Mill")));
    steps.push_back(ClickButton("ID_BUTTON2", [](wxDialog& d) { return Lines(d, "ID_LISTBOX2").size() == 1; }));
    AddRename(steps, "ID_LISTBOX1", "NetZemt3", "Wheel");
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("NetZemt3 Wheel")));
    steps.push_back(ClickButton("ID_BUTTON2", [](wxDialog& d) { return Lines(d, "ID_LISTBOX2").size() == 2; }));
}

// The configured Tarvik controller disconnected (its box answered by the caller), the
// Lonvek2 controller connected in its place, "Save", and "Cancel" in the e-stop test.
inline void AddReplaceControllerAndCancelTheTest(std::deque<DialogOperator::Step>& steps)
{
    steps.push_back(SelectLine("ID_LISTBOX2", LineStarting("Tarvik")));
    steps.push_back(ClickButton("ID_BUTTON6", [](wxDialog& d) { return Lines(d, "ID_LISTBOX2").empty(); }));
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("Lonvek2")));
    steps.push_back(ClickButton("ID_BUTTON2", [](wxDialog& d) { return Lines(d, "ID_LISTBOX2").size() == 1; }));
    steps.push_back(DialogOperator::ClosingClick(SaveButton));
    steps.push_back(DialogOperator::ClosingClick(CancelButton));
}

} // namespace hardware_steps

// The main window with the hardware dialog's own fixture part; the modules and the driver
// are the derived fixture's.
class HardwareFrameTest : public Corvanto2FrameTest {
protected:
    void TearDown() override
    {
        // The names given here go with the test.
        TheIoMapping.GetNameCache().Clear();
        Corvanto2FrameTest::TearDown();
    }
    // The machine as configured before: this module, or none.
    void Configure(const MacAddress* primary)
    {
        if (primary) {
            TheGeneralConfig.DemoMode = 2;
            TheGeneralConfig.ControllerAdr = primary->ToText();
            MappingTableFile.ClearLines();
            auto module = std::make_unique<IoModule>();
            module->SetMac(*primary);
            TheIoMapping.AddModule(std::move(module));
            ASSERT_TRUE(TheIoMapping.WriteMapping(MappingTableFile, true));
            TheIoMapping.DeleteModules();
        } else {
            TheGeneralConfig.DemoMode = 0;
        }
        TheGeneralConfig.Save(ParameterTableFile, true);
        ASSERT_TRUE(ParameterTableFile.Write());
    }
    void OpenHardwareMenu()
    {
        wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_HARDWARE);
        frame->ProcessWindowEvent(command);
    }
    // The file with the data root's path replaced, as the golden files hold it.
    std::string Normalised(const std::string& name)
    {
        std::string text = root_.Read(name);
        const std::string root = root_.Path().string();
        for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
            text.replace(at, root.size(), "<root>");
        // The program's version is not the selection's.
        if (const size_t at = text.find("\r\nVersion="); at != std::string::npos) {
            const size_t end = text.find("\r\n", at + 2);
            text.replace(at + 2, end - at - 2, "Version=<version>");
        }
        return text;
    }
    static std::string Golden(const std::string& name)
    {
        std::ifstream in(TestDataPath("hwsetupgui/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

};

// The same with a driver on an in-memory wire and emulated modules on it, which the test
// adds (AddModuleOnWire); they go before the driver, the window before both.
class HardwareWireFrameTest : public HardwareFrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        computer_ = std::make_unique<WireDriver>();
    }
    void TearDown() override
    {
        if (frame) CloseFrame();
        modules_.clear();
        computer_.reset();
        HardwareFrameTest::TearDown();
    }
    // A module of the configuration on the wire, once the driver finds it.
    ModuleOnWire& AddModuleOnWire(const EmulatorConfig& config)
    {
        modules_.push_back(std::make_unique<ModuleOnWire>(computer_->wire, config));
        bool found = false;
        for (int attempt = 0; attempt < 5 && !found; ++attempt)
            found = computer_->driver->SearchModule(config.mac) != 0;
        EXPECT_TRUE(found) << "the emulated module does not answer";
        return *modules_.back();
    }

    std::unique_ptr<WireDriver> computer_;
    std::vector<std::unique_ptr<ModuleOnWire>> modules_;
};
