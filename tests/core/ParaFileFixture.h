/*
 * Gives each test a data root of its own and helpers that write and read files in the parameter
 * folder below it. The files are opened in binary mode, so tests can compare line endings and
 * encodings byte for byte.
 */
#pragma once

#include "core/Folders.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>


// A fresh data root whose parameter folder starts empty (and does not exist yet).
class ParameterFolderTest : public testing::Test {
protected:
    std::filesystem::path ParameterPath(const std::string& name) const
    {
        return std::filesystem::path(GetParameterDir()) / name;
    }
    void WriteParameterFile(const std::string& name, const std::string& bytes) const
    {
        const auto path = ParameterPath(name);
        // The folder does not exist at first; the first write creates it.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    std::string ReadParameterFile(const std::string& name) const { return ReadAll(ParameterPath(name)); }
    static std::string ReadFixture(const std::string& relative) { return ReadAll(TestDataPath(relative)); }

private:
    static std::string ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function has to return a string.
        EXPECT_TRUE(in.good()) << path;
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    TempDataRoot root_;
};
