#pragma once

#include <string>

class GuiParameters;

// Opens a program file in the external editor of the GUI settings (ExternEditorPath).
// The editor is started from an argument vector (the editor, then the file's absolute
// path), never through a shell: neither the configured path nor the file name can become
// a command, whatever characters they hold. The editor runs on its own; nothing waits
// for it. Returns 0, or the errno that kept it from starting (EINVAL when no editor is
// configured, ENOENT when there is no such program).
int StartExternalEditor(const GuiParameters& params, const std::string& programFile);
