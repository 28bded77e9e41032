#pragma once

// The text file a program writes with LOGFILE and PRINT >1: one file for every parser
// of the process, so that a macro can write into the file its main program opened. The
// main program's run closes it at its end.
//
// Where a LOGFILE may lie. A program comes from the least trusted places (a CAM system, a
// download, a spool folder other users write to), so its log never changes a file that
// something else relies on:
// - its name is a file name directly in the program's own folder (a relative name) or in
//   the data folder ("%appdata%/name"); an absolute name must lead into one of those two
//   folders, which are told by what they are (device and inode), not by the path's text;
// - in the data folder, which is the program's own, only a name ending in ".log" (no file
//   the program keeps there has one), also for a program saved there; a program's folder
//   below the data folder or in one of the program's other folders (macros, icons, the
//   resources, the machine-wide folder) takes no log;
// - in the spool folder, where every other file is a job, only a name ending in ".log",
//   which the spool never takes for a job (in this start or a later one);
// - no hidden name, no link, nothing but a regular file, no file with more than one link
//   (a hard link to a file elsewhere), no file with an execute bit (a script), and not
//   the program itself.
// The program's folder is the one held since the program's load, and the program itself
// the file that was read then: what takes their names later is neither. A folder is held
// open by its descriptor, the file opened in it by its name without following a link, and
// the opened file judged by its descriptor before it is emptied: nothing renamed or
// swapped for a link meanwhile leads the open elsewhere.
//
// Safe from any thread (the preview and a machine run may use different parsers, and
// share the job's held folder). The window's thread tells the watched folder
// (SetWatchedFolder); whichever thread opens or checks a log reads it, under a lock.

#include "platform/HeldFolder.h"

#include <memory>
#include <string>
#include <vector>

class ProgramLogFile {
public:
    struct Places {
        // The program's folder, held since its load; null for a text (MDI, a macro
        // button), whose log lies in the data folder.
        std::shared_ptr<const HeldFolder> programFolder;
        std::string dataFolder;
        std::vector<std::string> ownFolders;  // the program's folders besides the data folder
        FileIdentity programFile;             // the program as it was read; not valid for a text
    };

    // Why the program may not write `name` as its log, judged by what is on disk now;
    // empty when it may. For a preview, which opens nothing.
    static std::string Check(const std::string& name, const Places& places);
    // Opens the file: a new file, or appended to with `append`. Empty on success;
    // otherwise why not (a refusal of Check, or the system's reason), and an open file
    // stays open then. Never waits: a FIFO or a device is refused at once.
    static std::string Open(const std::string& name, bool append, const Places& places);
    static bool IsOpen();
    // Writes the text and a line feed; false when no file is open or the write failed.
    static bool WriteLine(const std::string& text);
    static void Close();
    // The folder the watch holds (not valid while there is none): the window tells it
    // whenever the watch takes a folder. While the watch runs as a spool ("WatchFileMode"
    // 4), that folder is the spool's.
    static void SetWatchedFolder(const FileIdentity& folder);
};
