#pragma once

#include "ArgvRecorder.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <filesystem>
#include <string>

// A desktop of the test's own while it lives: PATH holds only a folder with stand-ins
// for the desktop's opener (xdg-open, recording how it was called) and its file-type
// database (xdg-mime, naming pdfProgram as the program for PDF files; empty: none).
class FakeDesktop {
public:
    explicit FakeDesktop(bool withOpener = true, const std::string& pdfProgram = "viewer.desktop",
                         bool withDatabase = true)
        : opener_(bin_, "xdg-open"), path_("PATH", bin_.Path().string())
    {
        if (!withOpener) std::filesystem::remove(opener_.Program());
        if (!withDatabase) return;
        const auto mime = bin_.Write("xdg-mime", "#!/bin/sh\n"
                                                 "case \"$2\" in\n"
                                                 "filetype) echo application/pdf ;;\n"
                                                 "default) echo '" + pdfProgram + "' ;;\n"
                                                 "esac\n");
        std::filesystem::permissions(mime, std::filesystem::perms::owner_all);
    }

    const ArgvRecorder& Opener() const { return opener_; }

private:
    TempDir bin_;
    ArgvRecorder opener_;
    ScopedEnv path_;
};
