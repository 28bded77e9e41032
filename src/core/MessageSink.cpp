#include "core/MessageSink.h"

#include "core/Logging.h"
#include "core/WxString.h"

#include <wx/log.h>

std::atomic<MessageSink*> TheMessageList{nullptr};

void Print(const std::string& text)
{
    // The text goes in as an argument: a percent sign in it is shown, never interpreted.
    // Information level, like the lines of LogMessage: written to the log file, never
    // popped up as a message box.
    wxLogInfo("%s", ToWxString(text));
    if (MessageSink* list = TheMessageList.load()) list->AddLine(text);
}

void PrintProgramText(const std::string& text)
{
    LogMessage(LogAlwaysMessage, "Program: %s", text.c_str());
    if (MessageSink* list = TheMessageList.load()) list->AddLine(text);
}
