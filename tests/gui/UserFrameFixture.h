#pragma once

// The main window with the user management, as the application makes it (before the
// window), and a way to make an ordinary user holding exactly the given rights current;
// the window follows the change of user.
#include "core/GuiParameters.h"
#include "users/UserManagement.h"

#include "FrameFixture.h"

#include <initializer_list>
#include <memory>

inline const char* const NoRightsMessage =
    "You have no rights for this operation. Please tryto login as different user or administrator.";

class UserFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        users_ = std::make_unique<UserManagement>();
        TheUserManagement = users_.get();
        Corvanto2FrameTest::SetUp();
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        TheUserManagement = nullptr;
        users_.reset();
        TheGuiParameters = GuiParameters();
    }
    void LogInWith(std::initializer_list<int> rights)
    {
        users_->RemoveRightsOfUser(kUserDefault);
        for (int right : rights) users_->AddEntry(kUserDefault, right);
        users_->SetCurrentUser(kUserDefault);
    }

    std::unique_ptr<UserManagement> users_;
};
