/*
 * Sorts commands by when they are answered; types not listed are answered only after execution.
 */
#include "machine/WorkCmd.h"

bool RepliesBeforeExecution(const WorkCmd& cmd)
{
    switch (cmd.type) {
    case CmdRunProgram:
    case CmdJog:
    case CmdDirectMove:
    case CmdHome:
        return true;
    case CmdHandWheelJog:
        return cmd.flag;
    default:
        return false;
    }
}
