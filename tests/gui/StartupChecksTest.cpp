// The judgements of the start-up: the message of the hardware-right check, the path a
// command-line argument names, and the processor-load warning.
#include "app/StartupChecks.h"

#include "TempDir.h"

#include <gtest/gtest.h>


TEST(StartupChecksTest, TheRawSocketMessageSaysWhyAndHowToGrantTheRight)
{
    // An empty problem text means the raw socket opened, so there is nothing to report and the
    // message stays empty.
    EXPECT_EQ(RawSocketProblemText("", "/opt/c/bin/corvanto2"), "");
    const std::string text = RawSocketProblemText("raw socket: Operation not permitted", "/opt/c/bin/corvanto2");
    // rfind with position 0 can match only at the start, so this checks the prefix without
    // searching the whole text.
    EXPECT_EQ(text.rfind("Corvanto2 ", 0), 0u) << text;
    EXPECT_NE(text.find("raw socket: Operation not permitted"), std::string::npos) << text;
    EXPECT_NE(text.find("CAP_NET_RAW"), std::string::npos) << text;
    EXPECT_NE(text.find("sudo setcap cap_net_raw+ep /opt/c/bin/corvanto2"), std::string::npos) << text;
}

TEST(StartupChecksTest, TheNetworkQuestionNamesWhatIsMissing)
{
    // With no socket error the question blames the card, and the setcap advice must stay out; with
    // an error, below, it is the other way round.
    const std::string card = NetworkProblemText("", "/opt/c/bin/corvanto2");
    EXPECT_EQ(card.rfind("There seems to be no active network adaptor.", 0), 0u) << card;
    EXPECT_NE(card.find("No network card could be opened"), std::string::npos) << card;
    EXPECT_EQ(card.find("setcap"), std::string::npos) << card;

    const std::string right = NetworkProblemText("raw socket: Operation not permitted", "/opt/c/bin/corvanto2");
    // The line break belongs to the expected text: wrapping the message elsewhere fails this
    // check.
    EXPECT_NE(right.find("Press OK if\nyou want to run in demo mode"), std::string::npos) << right;
    EXPECT_NE(right.find("raw socket: Operation not permitted"), std::string::npos) << right;
    EXPECT_NE(right.find("sudo setcap cap_net_raw+ep /opt/c/bin/corvanto2"), std::string::npos) << right;
    EXPECT_EQ(right.find("No network card could be opened"), std::string::npos) << right;
}

TEST(StartupChecksTest, ArgumentsAreTakenInTheFolderTheProgramStartedIn)
{
    EXPECT_EQ(ResolveStartArgument("", "/home/u"), "");
    EXPECT_EQ(ResolveStartArgument("/srv/pkg.ini", "/home/u"), "/srv/pkg.ini");
    EXPECT_EQ(ResolveStartArgument("pkg.ini", "/home/u"), "/home/u/pkg.ini");
    // Joined, this is /home/u/../p/./pkg.ini: the ".." takes away "u" and the "." drops out.
    EXPECT_EQ(ResolveStartArgument("../p/./pkg.ini", "/home/u"), "/home/p/pkg.ini");

    // Existence is checked on the disk, so this part needs a real file; its folder counts as
    // something too.
    TempDir dir;
    const auto file = dir.Write("sets/pkg.ini", "x");
    EXPECT_TRUE(PathNamesSomething(file.string()));
    EXPECT_TRUE(PathNamesSomething((dir.Path() / "sets").string()));
    EXPECT_FALSE(PathNamesSomething((dir.Path() / "missing.ini").string()));
    EXPECT_FALSE(PathNamesSomething(""));
}

TEST(StartupChecksTest, OnlyALoadAbove45PercentWarns)
{
    EXPECT_FALSE(IsCpuLoadTooHigh(0.0));
    // The limit itself does not warn: 45.0 passes, 45.01 is too high.
    EXPECT_FALSE(IsCpuLoadTooHigh(45.0));
    EXPECT_TRUE(IsCpuLoadTooHigh(45.01));
}
