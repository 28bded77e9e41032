// The real program logs the last user in at its start: on a users file of an older
// version whose last user, an ordinary user, has a password, the login dialog comes after
// the main window with that user chosen; the typed password logs in, and the file then
// holds the password as a hash, readable only by its owner. The next start logs in with
// the hash, and a wrong password logs out.
#include "ProgramRun.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

class UserLoginTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        for (const char* made : {"macros", "backup"}) fs::create_directories(data.Path() / made);
        for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt"})
            std::ofstream(data.Path() / file);
        std::ofstream(data.Path() / "GuiSettings.txt") << StartupNoticesOff;
        std::ofstream(data.Path() / "ParameterTable.txt") << "Language=English\r\nDemoMode=1\r\n";
        // "Operator" (id 6) was logged in last; its password "secret" is scrambled.
        fs::copy_file(TestDataPath("users/legacy-Users.txt"), data.Path() / "Users.txt");
    }
    fs::path Log() const { return data.Path() / "log.txt"; }
    // Types the password into the login dialog, which opens with the focus in its password
    // field, and presses Return there.
    static bool AnswerLogin(const std::string& login, const std::string& password)
    {
        ProgramRun::Activate(login);
        if (!password.empty() &&
            RunX({"xdotool", "type", "--clearmodifiers", "--delay", "40", password}).exitCode != 0)
            return false;
        return ProgramRun::PressKey(login, "Return");
    }

    TempDir data;
};

} // namespace

TEST_F(UserLoginTest, TheLastUserLogsInAtTheStartAndAnOlderPasswordBecomesAHash)
{
    // The record of "Operator" as the older version stored it.
    const std::string before = data.Read("Users.txt");
    const size_t at = before.find("User_05=");
    ASSERT_NE(at, std::string::npos);
    const std::string oldRecord = before.substr(at, before.find('\r', at) - at);
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        const std::string login = ProgramRun::WaitForWindow("^Login$", WindowWait);
        ASSERT_FALSE(login.empty()) << run.StandardError() << ReadWhole(Log());
        EXPECT_NE(ReadWhole(Log()).find("Init() ok"), std::string::npos) << "the login is the start's last step";
        EXPECT_NE(ReadWhole(Log()).find("AutoLogin last user 6"), std::string::npos);
        ASSERT_TRUE(AnswerLogin(login, "secret"));
        ASSERT_TRUE(WaitForText(Log(), "Login user 6", WindowWait)) << ReadWhole(Log());
        ASSERT_TRUE(WaitForText(Log(), "password of user 6 stored as a hash", WindowWait));
        EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    }
    const std::string users = data.Read("Users.txt");
    EXPECT_EQ(users.find(oldRecord), std::string::npos) << "the record holds the hash now";
    EXPECT_NE(users.find("User_05="), std::string::npos);
    EXPECT_NE(users.find("LastUser=6"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((data.Path() / "Users.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start: the hash logs in; a wrong password then logs out.
    fs::remove(Log());
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        std::string login = ProgramRun::WaitForWindow("^Login$", WindowWait);
        ASSERT_FALSE(login.empty()) << run.StandardError() << ReadWhole(Log());
        ASSERT_TRUE(AnswerLogin(login, "wrong"));
        const std::string failed = ProgramRun::WaitForWindow("^Login failed$", WindowWait);
        ASSERT_FALSE(failed.empty()) << ReadWhole(Log());
        ASSERT_TRUE(ProgramRun::PressKey(failed, "Return"));
        ASSERT_TRUE(WaitForText(Log(), "Logout", WindowWait));
        EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    }
    EXPECT_NE(data.Read("Users.txt").find("LastUser=4"), std::string::npos);
}

TEST_F(UserLoginTest, TheReturnThatClosedTheHintIsNoLoginAndAnEmptyPasswordIsNoAttempt)
{
    // Only the start's hint comes, and the login of "Operator" after it.
    std::ofstream(data.Path() / "GuiSettings.txt") << "doNotAnoy_01=1\r\n";
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        const std::string hint = ProgramRun::WaitForWindow("^Additional hint$", WindowWait);
        ASSERT_FALSE(hint.empty()) << run.StandardError() << ReadWhole(Log());
        // Return goes down on the hint and stays down while the login comes up; it
        // repeats there before it is released.
        ProgramRun::Activate(hint);
        ASSERT_EQ(RunX({"xdotool", "keydown", "--clearmodifiers", "Return"}).exitCode, 0);
        const std::string login = ProgramRun::WaitForWindow("^Login$", WindowWait);
        ASSERT_FALSE(login.empty()) << ReadWhole(Log());
        ProgramRun::Activate(login);
        ASSERT_EQ(RunX({"xdotool", "keydown", "Return"}).exitCode, 0);
        ASSERT_EQ(RunX({"xdotool", "keyup", "Return"}).exitCode, 0);
        // The login still waits for its password.
        ASSERT_TRUE(AnswerLogin(login, "secret"));
        ASSERT_TRUE(WaitForText(Log(), "Login user 6", WindowWait)) << ReadWhole(Log());
        EXPECT_EQ(ReadWhole(Log()).find("no password typed"), std::string::npos) << ReadWhole(Log());
        EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    }

    // The next start: Return in the empty password field is told and counts no attempt.
    fs::remove(Log());
    std::ofstream(data.Path() / "GuiSettings.txt") << StartupNoticesOff;
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string login = ProgramRun::WaitForWindow("^Login$", WindowWait);
    ASSERT_FALSE(login.empty()) << run.StandardError() << ReadWhole(Log());
    ASSERT_TRUE(AnswerLogin(login, ""));
    const std::string failed = ProgramRun::WaitForWindow("^Login failed$", WindowWait);
    ASSERT_FALSE(failed.empty()) << ReadWhole(Log());
    ASSERT_TRUE(ProgramRun::PressKey(failed, "Return"));
    ASSERT_TRUE(WaitForText(Log(), "Logout", WindowWait));
    const std::string log = ReadWhole(Log());
    EXPECT_NE(log.find("Login of user 6: no password typed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Login of user 6 failed"), std::string::npos) << "counted as an attempt\n" << log;
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
}
