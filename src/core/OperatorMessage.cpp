#include "core/OperatorMessage.h"

#include "core/MessageSink.h"

#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// A box the GUI installs, with the thread it is used on.
template <typename Box>
class InstalledBox {
public:
    Box Install(Box box)
    {
        std::lock_guard lock(lock_);
        const Box previous = box_;
        box_ = box;
        thread_ = std::this_thread::get_id();
        return previous;
    }

    // The box when the caller runs on its thread, else null.
    Box ForThisThread() const
    {
        std::lock_guard lock(lock_);
        return thread_ == std::this_thread::get_id() ? box_ : nullptr;
    }

private:
    mutable std::mutex lock_;
    Box box_ = nullptr;
    std::thread::id thread_;
};

InstalledBox<OperatorMessageBox> messageBox;
InstalledBox<OperatorQuestionBox> questionBox;

// Where a message goes that no box can show.
void ShowWithoutBox(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (MessageSink* list = TheMessageList.load()) list->AddLine(text);
}

} // namespace

OperatorMessageBox SetOperatorMessageBox(OperatorMessageBox box)
{
    return messageBox.Install(box);
}

void ShowOperatorMessage(const OperatorMessage& message)
{
    if (const OperatorMessageBox box = messageBox.ForThisThread()) {
        box(message);
        return;
    }
    ShowWithoutBox(message.caption, message.text);
}

OperatorQuestionBox SetOperatorQuestionBox(OperatorQuestionBox box)
{
    return questionBox.Install(box);
}

bool AskOperator(const OperatorQuestion& question)
{
    if (const OperatorQuestionBox box = questionBox.ForThisThread()) return box(question);
    ShowWithoutBox(question.caption, question.text);
    return false;
}
