#pragma once

// The user management on a fresh data root: "Users.txt" of the test's parameter folder,
// a clock the test sets, the operator's boxes recorded and answered, and the dialogs
// played by a script (ScriptedPrompts). Restart() builds the user management anew from
// what the file holds, as the next start of the program does.

#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "users/UserManagement.h"
#include "users/UserPrompts.h"

#include "ParaFileFixture.h"
#include "ScriptedQuestions.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// The dialogs as a test plays them: every question takes the next answer of its queue;
// a question without one is a test failure (answered with Cancel).
class ScriptedPrompts : public UserPrompts {
public:
    struct LoginAnswer {
        bool ok = true;
        std::string name; // the entry chosen; empty keeps the one selected at first
        std::string password;
    };
    struct Offered {
        std::vector<std::string> names;
        std::string selected;
    };

    bool AskLogin(const std::vector<LoginChoice>& choices, int selected, int& key, std::string& password) override
    {
        Offered shown;
        for (const LoginChoice& c : choices) shown.names.push_back(c.name);
        shown.selected = choices.at(static_cast<size_t>(selected)).name;
        offered.push_back(shown);
        if (logins.empty()) {
            ADD_FAILURE() << "unexpected login dialog";
            return false;
        }
        const LoginAnswer answer = logins.front();
        logins.pop_front();
        key = choices[static_cast<size_t>(selected)].key;
        for (const LoginChoice& c : choices)
            if (c.name == answer.name) {
                key = c.key;
                break;
            }
        password = answer.password;
        return answer.ok;
    }
    bool AskUserName(const std::string& current, std::string& name) override
    {
        askedNames.push_back(current);
        return Next(names, name);
    }
    bool AskNewPassword(bool allowEmpty, std::string& password) override
    {
        askedPasswords.push_back(allowEmpty);
        return Next(passwords, password);
    }
    bool RunUserDialog(UserManagement& users) override
    {
        ++userDialogs;
        return userDialog ? userDialog(users) : false;
    }

    std::deque<LoginAnswer> logins;
    std::vector<Offered> offered;
    // Answers of the name and password dialogs: nullopt is Cancel.
    std::deque<std::optional<std::string>> names;
    std::deque<std::optional<std::string>> passwords;
    std::vector<std::string> askedNames;
    std::vector<bool> askedPasswords; // whether an empty password was allowed
    std::function<bool(UserManagement&)> userDialog;
    int userDialogs = 0;

private:
    static bool Next(std::deque<std::optional<std::string>>& queue, std::string& out)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "unexpected dialog";
            return false;
        }
        const std::optional<std::string> answer = queue.front();
        queue.pop_front();
        if (!answer) return false;
        out = *answer;
        return true;
    }
};

class UserStoreTest : public ParameterFolderTest {
protected:
    void SetUp() override
    {
        boxes.clear();
        previousBox_ = SetOperatorMessageBox(&RecordBox);
        Restart();
    }
    void TearDown() override
    {
        users.reset();
        SetOperatorMessageBox(previousBox_);
    }
    // The program starts again on what Users.txt holds.
    void Restart()
    {
        users.reset();
        file = std::make_unique<ParaFile>(ParaFile::KeyFile);
        file->Open("Users.txt");
        users = std::make_unique<UserManagement>(*file, [this] { return now; }, tables);
        users->SetPrompts(&prompts);
    }
    // Logs the user of this name in with the password, as the login dialog does.
    bool LogIn(const std::string& name, const std::string& password = {})
    {
        prompts.logins.push_back({true, name, password});
        return users->Login(-1);
    }
    int IndexOf(const std::string& name) const
    {
        for (size_t i = 0; i < users->Users().size(); ++i)
            if (users->Users()[i].name == name) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const UserRecord& user : users->Users()) names.push_back(user.name);
        return names;
    }
    std::string UsersFileText() const { return ReadParameterFile("Users.txt"); }

    static void RecordBox(const OperatorMessage& message) { boxes.push_back(message); }
    static inline std::vector<OperatorMessage> boxes;
    static inline std::vector<OperatorQuestion>& questions = ScriptedQuestions::asked;
    static inline std::deque<bool>& questionAnswers = ScriptedQuestions::answers;
    std::int64_t now = 1'900'000'000;
    // What Users.txt stands beside at the next Restart.
    UserManagement::Tables tables = UserManagement::Tables::FirstStart;
    ScriptedPrompts prompts;
    std::unique_ptr<ParaFile> file;
    std::unique_ptr<UserManagement> users;

private:
    OperatorMessageBox previousBox_ = nullptr;
    ScriptedQuestions scriptedQuestions_;
};
