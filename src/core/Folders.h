#pragma once

// Where the program's files live. Every path is UTF-8 with '/' separators and is worked
// out afresh on each call from the environment and the two stored folders, so a changed
// environment (a test's data root) takes effect at once.
//
// Roots:
// - data root: $CORVANTO_DATA when set, else $XDG_DATA_HOME/corvanto2 (default
//   ~/.local/share/corvanto2). It is both the parameter folder (parameter files and their
//   defaults, backup and help sub-folders) and the per-user data folder (log, teach-in
//   log, parameter sets of desktop shortcuts).
// - resources: the read-only program data (language catalogs, images, tool shapes,
//   machine models, firmware): $CORVANTO_RESOURCES when set, else found from the
//   program's own location (ResourcesDirForExecutable).
// - machine-wide folder: the second copy of the operating-time counter
//   (GetMachineDataDir).
// - temporary folder: $TMPDIR, else /tmp.

#include <string>
#include <vector>

// The parameter folder, without a trailing '/'.
std::string GetParameterDir();
// Sub-folders of the parameter folder, each with a trailing '/'.
std::string GetDefaultsDir(); // default parameter packages
std::string GetBackupDir();   // parameter backups
std::string GetHelpDir();     // manuals (PDF) of the operator's own

// The resources folder with the sub-folder appended (the folder itself for an empty
// name), without a trailing '/'.
std::string GetResourceSubDir(const std::string& name);
std::string GetResourcesDir(); // the resources folder itself
std::string GetLangDir();      // language catalogs
std::string GetToolsDir();     // 3D shapes of the tools
std::string GetStlDir();       // machine models and splash banners
// A manual (a PDF file name): the operator's own in the help folder of the parameter
// folder when there is one, else the one the program ships in the resources' "Help"
// folder; the first when neither exists (so that a message can name it).
std::string FindManual(const std::string& fileName);
// Folders that callers append a file name to, hence with a trailing '/'.
std::string GetImageFile();  // status pictures of the operator display
std::string GetUpdateFile(); // firmware files of the hardware modules

// Where the resources of a program installed at this path are: <prefix>/share/corvanto2
// for a program in <prefix>/bin when that folder exists; the build tree's "resources"
// (the source tree's resources with the pictures and catalogs made from them) for a
// program run from its build tree; otherwise the folder above the program's folder (a
// self-contained installation such as /opt/corvanto2/bin/corvanto2).
std::string ResourcesDirForExecutable(const std::string& executable);

std::string GetUserDataDir(); // per-user data, without a trailing '/'
// The machine-wide folder, shared by every user of the computer: $CORVANTO_MACHINE_DATA
// when set, else /var/lib/corvanto2. The program never makes it (an installation does);
// what it keeps there falls back to the data folder while it is missing or not writable.
std::string GetMachineDataDir();

// The folder variables (CORVANTO_DATA, CORVANTO_RESOURCES, CORVANTO_MACHINE_DATA) may hold relative paths, which
// mean folders relative to the working folder the program was started in. The start-up
// calls this before it changes the working folder, and before any other thread runs: it
// rewrites a relative value as the absolute path it means now, so the folders stay the
// same afterwards. Absolute, empty and unset variables are left alone.
void MakeFolderVariablesAbsolute();
std::string GetTempDir();     // temporary files, without a trailing '/'
std::string GetExecutablePath();
std::string GetProgramDir(); // the folder of the running program, without a trailing '/'

// The macro and icon folders, absolute (a trailing '/' only if stored with one).
std::string GetMacroDir();
std::string GetIconDir();

// A folder in the form the configuration stores it: relative to the parameter folder
// when it lies at most two folder steps away ("macros", "sub/macros",
// "../Other/macros"), otherwise absolute and unchanged. A relative path is kept as it is.
std::string MakeConfigRelativePath(const std::string& path);

// A stored folder made absolute: a relative one is taken inside the parameter folder
// ("." and ".." resolved, a leading "~" meaning the home folder); an absolute one is
// returned as it is.
std::string ResolveConfigPath(const std::string& stored);
// The folder with every link resolved, when it lies below the parameter folder (the
// parameter folder itself, which holds the tables, does not count); empty otherwise. The
// macro and icon folders must: the macros run on the machine, and a folder anyone may
// write is no place to read them from.
std::string FolderInsideParameterFolder(const std::string& folder);

// Store a folder the user chose (or the configuration holds) in stored form. An empty
// path stands for the default folder, "macros" or "icons" in the parameter folder,
// which is also what they hold before anything is set. Any thread may read the folders
// while another sets them.
void SetMacroDir(const std::string& path);
void SetIconDir(const std::string& path);
// The stored forms, for the configuration to write back.
std::string GetStoredMacroDir();
std::string GetStoredIconDir();

// Opens a PDF manual with the desktop's program for it. Returns true when it was handed
// to that program; otherwise false with the operator's message (translated) in message.
bool TryOpenManual(const std::string& path, std::string& message);

// Puts a launcher on the user's desktop that starts target in workingDir with the
// arguments (each handed over verbatim). linkName is the text under the icon; the file
// name is made from it. Returns true when the launcher file was written.
bool CreateDesktopShortcut(const std::string& linkName, const std::string& target,
                           const std::string& description, const std::string& workingDir,
                           const std::vector<std::string>& arguments);

// True when a file can be created, written, read back and deleted in the folder; false
// with the reason (the system's error text) in `reason` when given. The test file
// "Testfile.tst" is removed again whenever it was written, even when reading it back
// failed; a link planted under that name is never written through.
bool TestFolderAccess(const std::string& folder, std::string* reason = nullptr);

// Tests the parameter, macro, log (user data), backup and temporary folders in this
// order, appends a translated line to messages for each that fails, followed by a line
// with the folder and the reason, and returns true only when all pass.
bool CheckFolderAccess(std::string& messages);

// Makes the folders the program keeps its own files in when they are missing: the macro
// and icon folders, "backup" and "defaults". One text (the folder and the system's
// reason) for each that could not be made.
std::vector<std::string> MakeDataFolders();
