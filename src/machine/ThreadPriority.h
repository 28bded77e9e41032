#pragma once

// Thread priorities on the scale the machine layer speaks of (0 lowest, 50 normal, 100
// highest), mapped onto what Linux offers every process: the nice value of a single
// thread (19 lowest, 0 normal, -20 highest). A higher priority than normal needs the
// right to raise it (CAP_SYS_NICE, or a RLIMIT_NICE that allows it); without that right a
// thread gets as close as it may and runs on, never fails for it.

// The nice value for a priority 0..100 (values outside are clamped): 50 gives 0, 90
// gives -16, 100 gives -20, 0 gives 19.
int PriorityToNice(int priority);

// Gives the calling thread the priority, or the highest one it is allowed below it, and
// returns the nice value the thread runs at afterwards.
int ApplyThreadPriority(int priority);

// The nice value of the calling thread.
int GetThreadNice();
