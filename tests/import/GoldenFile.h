#pragma once

// Golden files of the import tests under tests/data/import/: a text is compared with its
// file, and with CORVANTO_WRITE_GOLDEN set the file is written from the text instead.

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The file `name` of the test's folder `dir`, with that folder's path written "<dir>" (the
// written programs name the drawing they come from).
inline std::string ReadWithDirNamed(const TempDir& dir, const std::string& name)
{
    std::string text = dir.Read(name);
    const std::string folder = dir.Path().string();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "<dir>");
    return text;
}

inline void ExpectGolden(const std::string& relative, const std::string& text)
{
    const auto path = TestDataPath("import/" + relative);
    if (std::getenv("CORVANTO_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(text, s.str()) << relative;
}
