#pragma once

#include <string>
#include <vector>

// A program given a capability (setcap) runs in the loader's secure mode: the loader then
// ignores LD_PRELOAD and its kind, but the toolkit and the libraries below it still load
// the modules and drivers the caller names: in variables, and in files no variable names
// (the toolkit's own settings file in the caller's home names modules too). The start-up
// clears those variables, and it gives the capability up before the toolkit starts
// (DropCapability), so that no such code runs with it.

// Whether the process runs in secure mode (it gained rights by its start: a capability,
// set-user-id or set-group-id).
bool IsSecureExecution();

// With `secure`, removes every variable through which the caller's environment would
// have code loaded into the program (toolkit modules and their paths, image loaders,
// input methods, I/O modules, OpenGL, Vulkan and video drivers, media plug-ins, crypto
// engines) and returns the names of those that were set. Without it changes nothing.
// Before any other thread runs.
std::vector<std::string> ClearModuleVariables(bool secure);

// Gives up one capability (a CAP_... number of <linux/capability.h>) for good: lowered from
// the ambient set, cleared from the inheritable, permitted and effective sets, and dropped
// from the bounding set where the process may (that takes CAP_SETPCAP, which root has and a
// program given a capability by setcap has not; the bounding set only limits what a program
// started later may gain). True when the process holds it in none of the ambient,
// inheritable, permitted and effective sets afterwards; otherwise false and `problem` says
// why. Before other threads run: the sets are each thread's own, so a thread started
// before keeps the capability (which makes the result false).
bool DropCapability(int capability, std::string& problem);

// Gives up every capability for good: the ambient set cleared, the inheritable, permitted and
// effective sets emptied, each dropped from the bounding set where the process may, and
// no_new_privs set, so that no program started later gains one either. True when the process
// holds none in the ambient, inheritable, permitted and effective sets afterwards (not even in
// another thread); otherwise false and `problem` says why. Before other threads run.
bool DropAllCapabilities(std::string& problem);
