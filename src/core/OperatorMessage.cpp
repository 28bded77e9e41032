#include "core/OperatorMessage.h"

#include "core/MessageSink.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::mutex boxLock;
OperatorMessageBox currentBox = nullptr;
std::thread::id boxThread;

} // namespace

OperatorMessageBox SetOperatorMessageBox(OperatorMessageBox box)
{
    std::lock_guard lock(boxLock);
    const OperatorMessageBox previous = currentBox;
    currentBox = box;
    boxThread = std::this_thread::get_id();
    return previous;
}

void ShowOperatorMessage(const OperatorMessage& message)
{
    OperatorMessageBox box;
    {
        std::lock_guard lock(boxLock);
        box = boxThread == std::this_thread::get_id() ? currentBox : nullptr;
    }
    if (box) {
        box(message);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
    if (MessageSink* list = TheMessageList.load()) list->AddLine(message.text);
}
