#pragma once

// For the CAM dialogs' tests: a shown main window that the dialogs under test open on,
// as the program's main window would be.

#include <gtest/gtest.h>

#include <wx/frame.h>

class CamFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 200));
        frame_->Show();
    }
    void TearDown() override { frame_->Destroy(); }

    wxFrame* frame_ = nullptr;
};
