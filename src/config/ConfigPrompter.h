#pragma once

// How the machine configuration's rules put a question or a notice to the operator: the
// configuration dialog answers with message boxes over itself, a headless test with its
// script. The texts come translated. GUI thread only.

#include <string>

class ConfigPrompter {
public:
    // A question with Yes and No; true for Yes.
    virtual bool Ask(const std::string& caption, const std::string& text) = 0;
    // A notice with OK.
    virtual void Tell(const std::string& caption, const std::string& text) = 0;

protected:
    ~ConfigPrompter() = default;
};

// The engine's own boxes (AskOperator, ShowOperatorMessage): what the change object uses
// while no dialog stands behind it.
ConfigPrompter& OperatorPrompter();
