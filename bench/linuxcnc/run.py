#!/usr/bin/python3
# The DISPLAY program of mill.ini: runs each job of the list named by LCNC_JOBS (lines of
# "<program> <feed override in percent>") from the origin and writes "<program> <override>
# <seconds>" per job to LCNC_RESULTS. The seconds are trajectory time: the servo cycles
# during which the axes were not in position (HAL's integ over motion.in-position), so the
# host's load does not enter them.
import os
import subprocess
import sys
import time

import linuxcnc

stat = linuxcnc.stat()
command = linuxcnc.command()


def settle(what, test, timeout=600.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        stat.poll()
        if test():
            return
        time.sleep(0.01)
    raise RuntimeError("LinuxCNC did not reach " + what)


def hal(*words):
    return subprocess.run(["halcmd"] + list(words), check=True, capture_output=True, text=True).stdout.strip()


def idle():
    return (stat.interp_state == linuxcnc.INTERP_IDLE and stat.queue == 0 and stat.inpos)


def main():
    jobs = [line.split() for line in open(os.environ["LCNC_JOBS"]) if line.strip()]
    results = open(os.environ["LCNC_RESULTS"], "w")
    settle("the task", lambda: stat.task_state is not None)
    command.state(linuxcnc.STATE_ESTOP_RESET)
    command.state(linuxcnc.STATE_ON)
    settle("machine on", lambda: stat.task_state == linuxcnc.STATE_ON)
    for program, override in jobs:
        command.mode(linuxcnc.MODE_MDI)
        command.wait_complete()
        command.mdi("G90 G0 X0 Y0 Z0")
        command.wait_complete()
        settle("the origin", idle)
        command.mode(linuxcnc.MODE_AUTO)
        command.wait_complete()
        command.program_open(os.path.abspath(program))
        command.feedrate(float(override) / 100.0)
        settle("the override", lambda: abs(stat.feedrate - float(override) / 100.0) < 1e-9)
        hal("setp", "jobclock.reset", "1")
        time.sleep(0.05)
        hal("setp", "jobclock.reset", "0")
        command.auto(linuxcnc.AUTO_RUN, 0)
        settle("the run's start", lambda: stat.interp_state != linuxcnc.INTERP_IDLE)
        settle("the run's end", idle)
        if stat.task_state != linuxcnc.STATE_ON:
            raise RuntimeError("the machine went off during " + program)
        seconds = float(hal("getp", "jobclock.out"))
        results.write("%s %s %.4f\n" % (program, override, seconds))
        results.flush()
    results.close()


try:
    main()
except Exception as error:
    print("run.py: %s" % error, file=sys.stderr)
    sys.exit(1)
