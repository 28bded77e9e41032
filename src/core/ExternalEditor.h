#pragma once

#include <sys/types.h>

#include <string>

class GuiParameters;

// Opens a program file in the external editor of the GUI settings (ExternEditorPath).
// The editor is started from an argument vector (the editor, then the file's absolute
// path), never through a shell: neither the configured path nor the file name can become
// a command, whatever characters they hold. Without `pid` the editor runs on its own and
// nothing waits for it; with it, the editor's process id is returned there and the caller
// waits for it (WaitProcess). Returns 0, or the errno that kept it from starting (EINVAL
// when no editor is configured, ENOENT when there is no such program).
int StartExternalEditor(const GuiParameters& params, const std::string& programFile, pid_t* pid = nullptr);

// The GUI settings ask for the external editor: "ExternerEditor" set and a program path.
bool UsesExternalEditor(const GuiParameters& params);
