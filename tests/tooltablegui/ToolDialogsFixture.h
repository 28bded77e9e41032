#pragma once

// What the tests of the tool dialogs share: the data root and machine views of a fresh
// start with the 3D view's palette installed and an empty tool table, the operator's
// buttons, and real clicks on the rows and the column headers of a list.

#include "core/GeneralConfig.h"
#include "machine/MaterialPalette.h"
#include "machine/ToolTable.h"
#include "tooltablegui/ToolDialog.h"
#include "view3d/GcgMaterial.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "MachineStateFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <string>

// The tool editor that a step of the operator finds open.
inline ToolDialog& Editor(wxDialog& d) { return dynamic_cast<ToolDialog&>(d); }

class ToolDialogsTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        GlobalToolTable.Clear();
        previous_ = InstallMaterialPalette(&palette_);
    }
    void TearDown() override
    {
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        InstallMaterialPalette(previous_);
        GlobalToolTable.Clear();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    // A picture of the window among the test artefacts.
    static void KeepPicture(wxWindow* window, const std::string& suffix = {})
    {
        EXPECT_TRUE(SaveScreenshotIn(window, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts", suffix));
    }

    static ToolRecord Tool(int number, int place, const std::string& name, double dia1 = 0, double len1 = 0)
    {
        ToolRecord tool;
        tool.numT = number;
        tool.numP = place;
        tool.name = name;
        tool.type = 1;
        tool.dia1 = dia1;
        tool.len1 = len1;
        return tool;
    }
    static void Add(const ToolRecord& tool) { GlobalToolTable.InsertOrReplace(tool); }

    static DialogOperator::Step Ok()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); });
    }
    static DialogOperator::Step Cancel()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); });
    }

    // Real clicks into a shown list: on a row, below the last row, on a column's header.
    // Each is repeated until `done` holds (the first events after a window appears may
    // reach the X server before it takes input).
    template <typename Done>
    static bool ClickAt(wxListCtrl* list, const wxPoint& client, Done done)
    {
        for (int attempt = 0; attempt < 10 && !done(); ++attempt) {
            wxUIActionSimulator sim;
            sim.MouseMove(list->ClientToScreen(client));
            sim.MouseClick();
            PumpUntil(done, std::chrono::milliseconds(400));
        }
        return done();
    }
    static wxPoint RowPoint(wxListCtrl* list, int row)
    {
        list->EnsureVisible(row);
        PumpPending();
        wxRect rect;
        list->GetItemRect(row, rect);
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    static wxPoint BelowRowsPoint(wxListCtrl* list)
    {
        wxRect rect;
        list->GetItemRect(list->GetItemCount() - 1, rect);
        return wxPoint(rect.x + 10, rect.GetBottom() + 2 * rect.height);
    }
    // The header lies above the rows, in the list's client area.
    static wxPoint HeaderPoint(wxListCtrl* list, int column)
    {
        int x = 0;
        for (int c = 0; c < column; ++c) x += list->GetColumnWidth(c);
        return wxPoint(x + list->GetColumnWidth(column) / 2, 6);
    }

    GcgMaterial palette_;
    const MaterialPalette* previous_ = nullptr;
};
