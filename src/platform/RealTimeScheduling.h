#pragma once

// Real-time scheduling for the threads that keep a motion module fed: the real machine's
// worker, which streams the positions, and the driver's timer, send and receive threads,
// which carry them to the module and its reports back. On a busy desktop a thread of the
// normal class waits its turn behind every other session's work, whatever its nice value
// (a nice value only weighs within its own session's group); a module whose buffer lasts
// two seconds then runs dry behind a compile. Threads of the real-time round-robin class
// (SCHED_RR) run before all of them. They block while they have nothing to do, so they
// take from the others only what the motion needs; the kernel's limit on real-time time
// (sched_rt_runtime_us) keeps a share for the rest should one of them not block.
//
// Where the system grants it: as root, with CAP_SYS_NICE, or up to the RLIMIT_RTPRIO the
// user was given (for example "@cnc - rtprio 20" in /etc/security/limits.d, then a new
// login). Without it the thread stays in the normal class, and the caller falls back to
// a raised nice value. Any thread, for itself.

// Priorities on the real-time scale (1..99) of the motion threads: the driver's threads
// above the worker, so that a worker computing ahead never holds up a frame.
inline constexpr int MotionWorkerRealTimePriority = 19;
inline constexpr int MotionLinkRealTimePriority = 20;

// Puts the calling thread into SCHED_RR at `priority`, or at the highest priority
// RLIMIT_RTPRIO allows below it. Returns the real-time priority the thread runs at
// afterwards: 0 when none was granted (the thread keeps its class and nice value).
int ApplyRealTimePriority(int priority);

// The real-time priority of the calling thread, 0 in the normal class.
int GetRealTimePriority();
