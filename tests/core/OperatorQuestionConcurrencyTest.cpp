// The operator's yes/no question: answered by the installed box on its own thread only;
// anywhere else, or without a box, the answer is No and the question is written down.
#include "OperatorMessageRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<bool> standInAnswer{false};
std::atomic<int> standInCalls{0};
std::string lastCaption;

bool StandInBox(const OperatorQuestion& question)
{
    ++standInCalls;
    lastCaption = question.caption;
    return standInAnswer;
}

// Installs the stand-in from the constructing thread for the life of the object.
class QuestionBoxScope {
public:
    QuestionBoxScope() : previous_(SetOperatorQuestionBox(&StandInBox)) { standInCalls = 0; }
    ~QuestionBoxScope() { SetOperatorQuestionBox(previous_); }
    QuestionBoxScope(const QuestionBoxScope&) = delete;
    QuestionBoxScope& operator=(const QuestionBoxScope&) = delete;

private:
    OperatorQuestionBox previous_;
};

TEST(OperatorQuestion, InstalledBoxAnswersOnItsThread)
{
    QuestionBoxScope scope;
    standInAnswer = true;
    EXPECT_TRUE(AskOperator({"Range Error", "Continue?"}));
    standInAnswer = false;
    EXPECT_FALSE(AskOperator({"Range Error", "Continue?"}));
    EXPECT_EQ(standInCalls, 2);
    EXPECT_EQ(lastCaption, "Range Error");
}

TEST(OperatorQuestion, OtherThreadsGetNoWithoutABox)
{
    OperatorMessageRecorder recorder;
    QuestionBoxScope scope;
    standInAnswer = true;
    bool answer = true;
    std::thread worker([&] { answer = AskOperator({"Range Error", "Continue?"}); });
    worker.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(standInCalls, 0);
    const auto taken = recorder.Taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_FALSE(taken[0].box);
    EXPECT_EQ(taken[0].text, "Continue?");
}

TEST(OperatorQuestion, NoBoxMeansNo)
{
    OperatorMessageRecorder recorder;
    const OperatorQuestionBox previous = SetOperatorQuestionBox(nullptr);
    EXPECT_FALSE(AskOperator({"Range Error", "Continue?"}));
    SetOperatorQuestionBox(previous);
    ASSERT_EQ(recorder.Taken().size(), 1u);
    EXPECT_EQ(recorder.Taken()[0].text, "Continue?");
}

} // namespace
