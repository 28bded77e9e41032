#pragma once

// For the import tests: the operator messages the filters show, captured in order while a
// CapturedMessages lives (the box is installed on the test's thread, which becomes the
// GUI thread of the messages).

#include "core/OperatorMessage.h"

#include <vector>

inline std::vector<OperatorMessage> shownMessages;

class CapturedMessages {
public:
    CapturedMessages() : previous_(SetOperatorMessageBox([](const OperatorMessage& m) { shownMessages.push_back(m); }))
    {
        shownMessages.clear();
    }
    ~CapturedMessages() { SetOperatorMessageBox(previous_); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

private:
    OperatorMessageBox previous_;
};
