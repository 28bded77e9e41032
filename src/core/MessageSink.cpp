#include "core/MessageSink.h"

#include "core/WxString.h"

#include <wx/log.h>

std::atomic<MessageSink*> TheMessageList{nullptr};

void Print(const std::string& text)
{
    // The text goes in as an argument: a percent sign in it is shown, never interpreted.
    wxLogMessage("%s", ToWxString(text));
    if (MessageSink* list = TheMessageList.load()) list->AddLine(text);
}
