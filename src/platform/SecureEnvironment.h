#pragma once

#include <string>
#include <vector>

// A program given a capability (setcap) runs in the loader's secure mode: the loader then
// ignores LD_PRELOAD and its kind, but the toolkit and the libraries below it still load
// the modules and drivers the caller's environment names, and would run them with the
// capability. The start-up clears those variables before the toolkit starts.

// Whether the process runs in secure mode (it gained rights by its start: a capability,
// set-user-id or set-group-id).
bool IsSecureExecution();

// With `secure`, removes every variable through which the caller's environment would
// have code loaded into the program (toolkit modules and their paths, image loaders,
// input methods, I/O modules, OpenGL, Vulkan and video drivers, media plug-ins, crypto
// engines) and returns the names of those that were set. Without it changes nothing.
// Before any other thread runs.
std::vector<std::string> ClearModuleVariables(bool secure);
