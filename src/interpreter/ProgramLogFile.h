#pragma once

// The text file a program writes with LOGFILE and PRINT >1: one file for every parser
// of the process, so that a macro can write into the file its main program opened. The
// main program's run closes it at its end.
//
// Safe from any thread (the preview and a machine run may use different parsers).

#include <string>

class ProgramLogFile {
public:
    // Opens the file: a new file, or appended to with `append`. False when it cannot be
    // opened, or is no regular file (a link, a FIFO, a device: never waited for); an open
    // file stays open then.
    static bool Open(const std::string& path, bool append);
    static bool IsOpen();
    // Writes the text and a line feed; false when no file is open or the write failed.
    static bool WriteLine(const std::string& text);
    static void Close();
};
