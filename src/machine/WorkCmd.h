#pragma once

#include "core/Coordinates.h"
#include "core/Message.h"

#include <cstdint>

// The commands a back end's worker thread executes. The numbers travel in WorkCmd::type.
enum WorkCmdType : std::int32_t {
    CmdStart = 0,          // the start handshake of the worker thread
    CmdRunProgram = 1,     // text: the program text, null for the loaded program
    CmdBreak = 2,          // flag: carried, not read
    CmdResume = 3,
    CmdFeedOverride = 4,   // value: percent
    CmdSpindleOverride = 5, // value: percent; flag: reset (with 100.0)
    CmdQuit = 6,
    CmdJog = 7,            // axis, flag: positive, axis2 (-1: one axis), flag2: second
                           // positive, value: distance, value2: speed, flag3: snap
    CmdDirectMove = 8,     // position: target, value: speed, value2: safe height, flag: direct
    CmdStopJog = 9,
    CmdPollIo = 10,
    CmdSetOutput = 11,     // axis: signal; flag: on with value 0.0, or value: analogue value
    CmdHome = 12,          // axis: axis mask
    CmdWaitIdle = 13,
    CmdForceOutput = 14,   // axis: signal, flag: on
    CmdUnlockDoor = 15,
    CmdSetThc = 16,        // flag: on
    CmdHandWheelJog = 17,  // flag: on, axis, value: step, value2: second value, flag2
    CmdStopStanding = 18,  // the stop where the machine stands (BackEnd::StopWhereItStands)
};

// One command for a worker thread. The sender builds it on its own stack and hands it to
// WorkerThread::SendCmd, which returns once the worker has replied; the mailboxes link it
// in place, so a command costs no allocation. Since the worker replies to long actions
// before it executes them, it copies the arguments it needs before replying.
class WorkCmd : public Message {
public:
    std::int32_t type = CmdStart;
    std::int32_t axis = 0;
    std::int32_t axis2 = 0;
    // Owned by the sender, which keeps it alive until the command is replied to.
    const char* text = nullptr;
    double value = 0.0;
    double value2 = 0.0;
    bool flag = false;
    bool flag2 = false;
    bool flag3 = false;
    AxisVector position;

    WorkCmd() = default;
    explicit WorkCmd(std::int32_t type_) : type(type_) {}
    ~WorkCmd() override = default;
};

// True for the commands the worker replies to before it executes them, so that the
// sender is free while a run, a jog, a direct move or homing goes on: the program run,
// jogs, direct moves, homing and the start of a handwheel jog (its stop replies after
// stopping).
bool RepliesBeforeExecution(const WorkCmd& cmd);
