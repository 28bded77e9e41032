#pragma once

// The operator at the configuration's questions and notices: answers questions from a
// script (No once it is used up) and notes everything asked and told.

#include "config/ConfigPrompter.h"

#include <deque>
#include <string>
#include <vector>

class ScriptedPrompter final : public ConfigPrompter {
public:
    struct Prompt {
        bool question;
        std::string caption;
        std::string text;
    };

    bool Ask(const std::string& caption, const std::string& text) override
    {
        prompts.push_back({true, caption, text});
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void Tell(const std::string& caption, const std::string& text) override
    {
        prompts.push_back({false, caption, text});
    }
    // Whether some prompt's text holds the part.
    bool Said(const std::string& part) const
    {
        for (const Prompt& p : prompts)
            if (p.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::deque<bool> answers;
    std::vector<Prompt> prompts;
};
