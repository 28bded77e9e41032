#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class MailBox;
class WorkCmd;

// The thread of a machine back end: everything that moves the machine runs on it, in the
// order in which it was asked for. The back end derives from this class and implements
// ThreadLoop, its command loop; the GUI thread hands it commands with SendCmd, which
// blocks until the worker has replied.
//
// The thread has the normal stack of the system (the interpreter runs on it and recurses
// through formulas and subprograms) and asks for a raised priority, which it gets as far
// as the process is allowed (see ThreadPriority.h); a back end that streams to a motion
// module asks for real-time scheduling first (AskRealTime, platform/RealTimeScheduling.h).
//
// Commands may come from several threads: senders take turns (one command and its reply
// at a time), so no sender takes another's reply from the single reply mailbox.
class WorkerThread {
public:
    // On the scale 0..100 of ThreadPriority.h.
    static constexpr int WorkerPriority = 90;

    WorkerThread();
    // A back end stops its worker in its own destructor (StopThread): the loop it runs is
    // the back end's, so the thread must end before the back end part is gone.
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread and returns once it is ready to take commands: true when it runs.
    // False when the system cannot create a thread. A second call starts nothing.
    bool StartThread();

    // Sends the command to the worker and blocks until the worker has replied to it; a
    // second sender waits meanwhile.
    // False, at once and without delivering it, when the worker does not run (never
    // started, failed to start, or its loop has ended).
    bool SendCmd(WorkCmd& cmd);

    // Worker thread only: blocks until a message arrives and returns it as a command
    // (null when it is not one).
    WorkCmd* WaitCmd();
    // True when a message waits for the worker; never blocks. False before the start.
    bool CmdPending() const;

    // True from a successful start until the command loop has ended.
    bool IsRunning() const;
    // True when called on the worker thread itself (which must not send itself a command).
    bool OnWorkerThread() const { return workerId_.load() == std::this_thread::get_id(); }

protected:
    // The command loop, on the worker thread: repeat WaitCmd, execute the command, reply
    // to it exactly once (early for the commands of RepliesBeforeExecution); return after
    // replying to CmdQuit.
    virtual void ThreadLoop() = 0;

    // Ends the worker: sends CmdQuit while the loop runs and waits for the thread to end.
    // Does nothing when there is no thread. Not on the worker thread itself.
    void StopThread();

    // Before StartThread: the thread asks for the real-time priority (1..99) first, and
    // takes the raised nice value only where the system grants none.
    void AskRealTime(int priority) { realTimePriority_ = priority; }

private:
    enum class Phase { Idle, Running, Ended };

    void Entry();

    std::thread thread_;
    std::atomic<std::thread::id> workerId_{};
    // Created by the worker thread as it starts; deleted after it has ended.
    std::atomic<MailBox*> inbox_{nullptr};
    std::unique_ptr<MailBox> replyBox_;
    // Held by a sender from its command's send until its reply.
    std::mutex sendMutex_;
    WorkCmd* startMessage_ = nullptr;
    int realTimePriority_ = 0;
    // Orders every send against the end of the loop, so that no command is queued
    // where no one will take it.
    mutable std::mutex phaseMutex_;
    Phase phase_ = Phase::Idle;
};
