#pragma once

#include <string>

// A message that engine code must bring before the operator: a failed save, a fatal
// start-up problem. The engine knows no windows. On the GUI thread the message goes to the
// message box that the GUI installs; from any other thread (a save on a back end's worker
// thread), or while no box is installed, it becomes a line of the operator message list
// (TheMessageList) and of standard error. A box is never opened from a worker thread.
struct OperatorMessage {
    std::string caption; // already translated
    std::string text;    // already translated
    bool fatal = false;  // the process ends right after the message was shown
};

using OperatorMessageBox = void (*)(const OperatorMessage& message);

// Installs the box, to be called on the GUI thread, which becomes the thread the box is
// used on. nullptr removes it. Returns the previous one.
OperatorMessageBox SetOperatorMessageBox(OperatorMessageBox box);

// Any thread.
void ShowOperatorMessage(const OperatorMessage& message);
