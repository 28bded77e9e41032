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

// A yes/no question that engine code puts to the operator (whether to start a program
// whose preview ran into the soft limits). Like the message box, the question box is
// installed by the GUI and used on the GUI thread only. From any other thread, or while no
// box is installed, nobody can answer: the question becomes a line of the message list
// and of standard error, and the answer is No, the answer that starts nothing.
struct OperatorQuestion {
    std::string caption; // already translated
    std::string text;    // already translated
};

// True for Yes.
using OperatorQuestionBox = bool (*)(const OperatorQuestion& question);

// Installs the question box, on the GUI thread, as SetOperatorMessageBox does.
OperatorQuestionBox SetOperatorQuestionBox(OperatorQuestionBox box);

// Any thread; true only when the operator answered Yes.
bool AskOperator(const OperatorQuestion& question);
