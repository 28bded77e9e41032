#pragma once

// A fresh temporary folder for a benchmark's files; the caller removes it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path MakeTempFolder()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanto-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return tmpl;
}
