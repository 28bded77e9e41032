#pragma once

#include <string>

// A message that engine code must bring before the operator: a failed save, a fatal
// start-up problem. The engine knows no windows, so it hands such messages to a sink that
// the GUI installs. The GUI decides how to show them: a message box when the call comes on
// the GUI thread, a line in the operator message list when it comes from a worker thread
// (a box must never be opened from there).
struct OperatorMessage {
    std::string caption; // already translated
    std::string text;    // already translated
    bool fatal = false;  // the process ends right after the sink returns
};

using OperatorMessageSink = void (*)(const OperatorMessage& message);

// Installs a sink and returns the previous one; nullptr restores the default, which writes
// the message to standard error. The sink may be called on any thread.
OperatorMessageSink SetOperatorMessageSink(OperatorMessageSink sink);

void ShowOperatorMessage(const OperatorMessage& message);
