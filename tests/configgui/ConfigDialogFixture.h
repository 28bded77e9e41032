#pragma once

// The configuration dialog's tests start from the machine tests' fresh start (parameter
// files in a fresh data root, the "Real" view active) with a general configuration of
// their own, an I/O mapping of the standard signals, the engine's message boxes recorded
// instead of shown, and the operator's advice to make a backup switched off as on a
// machine whose settings were backed up. LoadSet loads a data folder as the program's
// start-up does.

#include "configgui/ConfigDialog.h"
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "coregui/myTextCtrl.h"
#include "io/IoMapping.h"
#include "io/TarvikModule.h"

#include "DialogOperator.h"
#include "MachineStateFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ConfigDialogTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        ResetMapping();
        TheGuiParameters.FullBackupDone = true;
        TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, true);
        messages.clear();
        previousBox_ = SetOperatorMessageBox(&Record);
    }
    void TearDown() override
    {
        SetOperatorMessageBox(previousBox_);
        LoadLanguageCatalog("");
        ResetMapping();
        TheGeneralConfig = GeneralConfig();
        TheGuiParameters.FullBackupDone = false;
        TheGuiParameters.ClearDontAnoyFlags();
        MachineStateTest::TearDown();
    }

    static void ResetMapping()
    {
        TheIoMapping.ClearSignals();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }

    // The files of a folder under tests/data as the parameter files, loaded as the start-up
    // loads them, in demo mode. "Version=" takes this build's version, which a save writes.
    // "configgui/mill" is a set the program wrote: the shipped "3-axis mill" imported as a
    // first start imports it, the mapping file of the I/O tests read, three variables set
    // (two of them named), then saved once by this dialog. "configgui/mill-plasma.*" is what
    // the golden test's Save writes from it.
    void LoadSet(const std::string& folder)
    {
        ShutDownMachineStates();
        CloseParameterFiles();
        ResetVariableMarks();
        for (const auto& entry : std::filesystem::directory_iterator(TestDataPath(folder)))
            root_.Write(entry.path().filename().string(), WithThisVersion(ReadFile(entry.path())));
        OpenParameterFiles();
        InitMachineStates();
        TheGeneralConfig.Load(ParameterTableFile, true);
        RealState->ReadVars(VariableTableFile);
        TheMachineConfig.LoadAxes(ParameterTableFile);
        TheAxisAssignment.Load(ParameterTableFile, GetAxisLayoutSettings());
        TheMachineConfig.LoadOffsets(ParameterTableFile);
        TheIoMapping.ClearSignals();
        TheIoMapping.DeleteModules();
        TheIoMapping.ReadModules(MappingTableFile);
        TheIoMapping.ReadMapping(MappingTableFile);
        if (!TheIoMapping.GetPrimaryModule()) {
            TheGeneralConfig.DemoMode = 1;
            TheIoMapping.AddModule(std::make_unique<TarvikModule>());
        }
    }

public:
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static std::string WithThisVersion(std::string text)
    {
        const size_t at = text.find("\nVersion=");
        if (at == std::string::npos) return text;
        const size_t begin = at + 9;
        text.replace(begin, text.find('\r', begin) - begin, ProgramVersion);
        return text;
    }

    static ConfigDialog& Dialog(wxDialog& d) { return dynamic_cast<ConfigDialog&>(d); }
    static const ConfigDialog::Controls& C(wxDialog& d) { return Dialog(d).GetControls(); }

    // A control of the open configuration dialog.
    using Pick = std::function<wxWindow*(const ConfigDialog::Controls&)>;
    static DialogOperator::Finder On(Pick pick)
    {
        return [pick](wxDialog& d) -> wxWindow* { return pick(C(d)); };
    }

    // Shows a page of the notebook, as a click on its tab does.
    static DialogOperator::Step ShowPage(int page)
    {
        return DialogOperator::Do([page](wxDialog& d) { C(d).notebook->SetSelection(page); });
    }
    // Clicks the check box until it shows `on`.
    static DialogOperator::Step Tick(Pick box, bool on)
    {
        return DialogOperator::Click(On(box), [box, on](wxDialog& d) {
            return static_cast<wxCheckBox*>(box(C(d)))->GetValue() == on;
        });
    }
    // Clicks the radio button until it is selected.
    static DialogOperator::Step Select(Pick button)
    {
        return DialogOperator::Click(On(button), [button](wxDialog& d) {
            return static_cast<wxRadioButton*>(button(C(d)))->GetValue();
        });
    }
    // Picks the entry of a choice with the keyboard, as an operator does: the focus on the
    // choice, then the arrow keys (each selects the next entry) until the entry shows.
    static DialogOperator::Step Choose(Pick choice, int entry)
    {
        auto last = std::make_shared<DialogOperator::Clock::time_point>();
        return {[=](wxDialog& d) {
            auto* c = static_cast<wxChoice*>(choice(C(d)));
            const int at = c->GetSelection();
            if (at == entry) return true;
            if (!DialogOperator::FocusForKeys(c)) return false;
            if (DialogOperator::Clock::now() - *last < std::chrono::milliseconds(150)) return false;
            *last = DialogOperator::Clock::now();
            wxUIActionSimulator().Char(at >= 0 && at < entry ? WXK_DOWN : WXK_UP);
            return false;
        }};
    }
    static DialogOperator::Step Type(Pick field, const wxString& text) { return DialogOperator::Type(On(field), text); }
    // Types the text over a multi-line field's text once, and waits until it shows (the
    // keys of a long text take a while, and a second typing would add to the first).
    static DialogOperator::Step TypeOnce(Pick field, const wxString& text)
    {
        auto typed = std::make_shared<bool>(false);
        return {[=](wxDialog& d) {
            auto* f = static_cast<wxTextCtrl*>(field(C(d)));
            if (f->GetValue() == text) return true;
            if (*typed) return false;
            if (!DialogOperator::FocusForKeys(f)) return false;
            f->SelectAll();
            wxUIActionSimulator().Text(text.utf8_str());
            *typed = true;
            return false;
        }};
    }
    // Presses a key in the field (Enter, ...) once it has the focus.
    static DialogOperator::Step Press(Pick field, int key)
    {
        return {[=](wxDialog& d) {
            if (!DialogOperator::FocusForKeys(field(C(d)))) return false;
            wxUIActionSimulator().Char(key);
            return true;
        }};
    }
    static DialogOperator::Step ClickSave() { return DialogOperator::ClosingClick(On([](auto& c) { return c.save; })); }
    // Waits until the dialog has handled what came before: a check that runs on the next
    // tick, after the events of the last key or click.
    static DialogOperator::Step Check(std::function<void(wxDialog&)> check) { return DialogOperator::Do(check); }
    static DialogOperator::Step Picture(const std::string& suffix)
    {
        return DialogOperator::Do([suffix](wxDialog& d) {
            EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts", suffix));
        });
    }

protected:
    static void Record(const OperatorMessage& message) { messages.push_back(message); }
    static inline std::vector<OperatorMessage> messages;

private:
    OperatorMessageBox previousBox_ = nullptr;
};
