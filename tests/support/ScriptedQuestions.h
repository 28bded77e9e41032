#pragma once

// While it lives, the operator's yes/no questions (AskOperator) are recorded and answered
// from a queue the test fills; a question without an answer is a test failure, answered
// No. One at a time, on the test's thread.

#include "core/OperatorMessage.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

class ScriptedQuestions {
public:
    ScriptedQuestions() : previous_(SetOperatorQuestionBox(&Answer))
    {
        asked.clear();
        answers.clear();
    }
    ~ScriptedQuestions()
    {
        SetOperatorQuestionBox(previous_);
        asked.clear();
        answers.clear();
    }
    ScriptedQuestions(const ScriptedQuestions&) = delete;
    ScriptedQuestions& operator=(const ScriptedQuestions&) = delete;

    static inline std::vector<OperatorQuestion> asked;
    static inline std::deque<bool> answers;

private:
    static bool Answer(const OperatorQuestion& question)
    {
        asked.push_back(question);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << question.text;
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    OperatorQuestionBox previous_;
};
