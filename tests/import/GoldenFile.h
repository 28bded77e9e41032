#pragma once

// Golden files of the import tests under tests/data/import/: a text is compared with its
// file, and with CORVANTO_WRITE_GOLDEN set the file is written from the text instead.

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline void ExpectGolden(const std::string& relative, const std::string& text)
{
    const auto path = TestDataPath("import/" + relative);
    if (std::getenv("CORVANTO_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(text, s.str()) << relative;
}
