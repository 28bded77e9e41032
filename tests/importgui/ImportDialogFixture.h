// What the import dialogs' window tests share: a data root with an empty "GuiSettings.txt"
// open, a largest axis velocity of 100/s and a spindle range of 100 to 24000 (the feed and
// speed fields take their ranges from them), a shown main frame for the dialogs' parent,
// and the step that opens a list row's editor by a right click.
#pragma once

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"

#include "DialogOperator.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

class ImportDialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(GetParameterDir());
        std::ofstream(std::filesystem::path(GetParameterDir()) / "GuiSettings.txt").put('\n');
        ASSERT_TRUE(GuiSettingsFile.Open("GuiSettings.txt"));
        savedVelocity_ = TheMachineConfig.MaxAxisVelocity.Get();
        TheMachineConfig.MaxAxisVelocity = 100.0;
        TheGeneralConfig.MinS = 100.0;
        TheGeneralConfig.MaxS = 24000.0;
        frame_ = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 200));
        frame_->Show();
    }
    void TearDown() override
    {
        GuiSettingsFile.Close();
        TheMachineConfig.MaxAxisVelocity = savedVelocity_;
        frame_->Destroy();
    }
    std::string GuiSettingsText() const
    {
        std::ifstream in(std::filesystem::path(GetParameterDir()) / "GuiSettings.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDataRoot root_;
    wxFrame* frame_ = nullptr;
    double savedVelocity_ = 0.0;
    const std::filesystem::path pictures_ = std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts";
};

// Selects the row of the list `listOf` gives, then reports a right click on it as the list
// does; done once a dialog of type `Editor` is up. (A line of a list is no place a test can
// click reliably.)
template <typename Editor, typename ListOf>
DialogOperator::Step RightClickListRow(long row, ListOf listOf)
{
    auto sent = std::make_shared<bool>(false);
    return {[=](wxDialog& d) {
        if (dynamic_cast<Editor*>(&d)) return true;
        if (*sent) return false;
        *sent = true;
        auto* list = listOf(d);
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EXPECT_EQ(list->selectedRow, row);
        d.CallAfter([list, row] {
            wxListEvent event(wxEVT_LIST_ITEM_RIGHT_CLICK, list->GetId());
            event.SetEventObject(list);
            event.m_itemIndex = row;
            list->GetEventHandler()->ProcessEvent(event);
        });
        return false;
    }};
}
