#pragma once

// Opening a document with the program the user's desktop associates with its type
// (xdg-open), the way a file manager would on a double click.

#include <string>

enum class OpenFileResult {
    Opened,        // handed to the desktop's opener
    NotFound,      // missing, not a regular file, or not readable
    NoApplication, // the desktop has no program for the file's type, or no opener
    OutOfMemory,   // the system could not start another process
    Failed,        // anything else; see the error number
};

// Opens the file with its associated program without waiting for that program. The
// opener gets the path as one argument (never through a shell), made absolute so that
// no name can pass for an option. error receives the errno behind NotFound, OutOfMemory
// and Failed.
OpenFileResult OpenWithDefaultApplication(const std::string& path, int* error = nullptr);
