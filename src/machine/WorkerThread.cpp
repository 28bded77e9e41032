/*
 * Runs a back end's command loop on its own thread and carries commands to it and replies back
 * through two mailboxes. StartThread waits for a start message that the new thread sends once its
 * inbox exists; from then on SendCmd queues a command and waits until that same object comes back.
 * The phase, guarded by its own mutex, decides whether a command is still accepted. StopThread
 * queues the quit command behind anything already waiting and then joins.
 */
#include "machine/WorkerThread.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "core/MailBox.h"
#include "machine/ThreadPriority.h"
#include "machine/WorkCmd.h"
#include "platform/RealTimeScheduling.h"

#include <system_error>

WorkerThread::WorkerThread() : replyBox_(std::make_unique<MailBox>()) {}

WorkerThread::~WorkerThread()
{
    // Reaching here with the thread alive means the loop may still run the derived
    // class's code; stopping it now is the least harm left.
    CORVA_ASSERT_MSG(!thread_.joinable(), "the back end did not stop its worker thread");
    StopThread();
    // The worker empties this box as its last step, so it may be deleted only after the join.
    delete inbox_.exchange(nullptr);
}

bool WorkerThread::StartThread()
{
    // A thread whose loop has ended stays joinable until StopThread, so a call in between returns
    // false and starts nothing.
    if (thread_.joinable()) return IsRunning();

    WorkCmd start(CmdStart);
    startMessage_ = &start;
    try {
        thread_ = std::thread(&WorkerThread::Entry, this);
    } catch (const std::system_error& e) {
        startMessage_ = nullptr;
        LogMessage(LogAlwaysError, "Cannot start the worker thread: %s", e.what());
        return false;
    }
    // The start message lives on this stack frame, so the function may not return before the
    // worker has sent it.
    while (replyBox_->WaitForMessage() != &start) {
    }
    startMessage_ = nullptr;
    return IsRunning();
}

void WorkerThread::Entry()
{
    workerId_.store(std::this_thread::get_id());
    const int realTime = realTimePriority_ > 0 ? ApplyRealTimePriority(realTimePriority_) : 0;
    if (realTime > 0) {
        LogMessage(LogTrajectoryMessage, "Worker thread runs real-time (round robin) at priority %d", realTime);
    } else {
        if (realTimePriority_ > 0)
            LogMessage(LogTrajectoryMessage,
                       "Worker thread runs without real-time priority %d: the user's rtprio limit grants none",
                       realTimePriority_);
        const int wanted = PriorityToNice(WorkerPriority);
        const int nice = ApplyThreadPriority(WorkerPriority);
        if (nice != wanted)
            LogMessage(LogTrajectoryMessage, "Worker thread runs at nice %d; nice %d needs the right to raise priority",
                       nice, wanted);
    }

    // Created here, so that this thread is the owner of its inbox.
    auto* inbox = new MailBox;
    // Published before the phase becomes Running, so a sender that sees Running also finds an
    // inbox.
    inbox_.store(inbox);
    {
        std::lock_guard lock(phaseMutex_);
        phase_ = Phase::Running;
    }
    startMessage_->Send(inbox, replyBox_.get());

    ThreadLoop();

    {
        std::lock_guard lock(phaseMutex_);
        phase_ = Phase::Ended;
    }
    // Commands queued while the loop was ending get their reply, without effect, so that
    // no sender waits for ever; later ones are refused by SendCmd.
    while (!inbox->IsEmpty()) {
        Message* late = inbox->WaitForMessage();
        if (late->GetState() == Message::State::Received) late->Reply();
    }
}

bool WorkerThread::SendCmd(WorkCmd& cmd)
{
    const std::lock_guard turn(sendMutex_);
    {
        // Checking the phase and queueing form one step under the lock. It is released before the
        // wait, because the worker needs it to enter Ended.
        std::lock_guard lock(phaseMutex_);
        if (phase_ != Phase::Running) return false;
        cmd.Send(replyBox_.get(), inbox_.load());
    }
    while (replyBox_->WaitForMessage() != &cmd) {
    }
    return true;
}

WorkCmd* WorkerThread::WaitCmd()
{
    MailBox* inbox = inbox_.load();
    CORVA_ASSERT_MSG(inbox, "WaitCmd() outside the worker thread");
    if (!inbox) return nullptr;
    return dynamic_cast<WorkCmd*>(inbox->WaitForMessage());
}

bool WorkerThread::CmdPending() const
{
    const MailBox* inbox = inbox_.load();
    return inbox && !inbox->IsEmpty();
}

bool WorkerThread::IsRunning() const
{
    std::lock_guard lock(phaseMutex_);
    return phase_ == Phase::Running;
}

void WorkerThread::StopThread()
{
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        CORVA_ASSERT_MSG(false, "the worker thread cannot stop itself");
        return;
    }
    WorkCmd quit(CmdQuit);
    // The result does not matter: if the loop has already ended the command is refused, but the
    // thread must still be joined.
    SendCmd(quit);
    thread_.join();
}
