#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes a file below the folder (creating its parent folders) and returns its path.
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
    // The whole content of a file below the folder; empty when it does not exist.
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// A temporary data root: CORVANTO_DATA points at a fresh folder while the object lives
// and is restored afterwards, and CORVANTO_MACHINE_DATA at its sub-folder "machine-wide",
// which is not made (what the program keeps machine-wide then stays in the data root; a
// test that makes the folder has it used).
class TempDataRoot : public TempDir {
public:
    TempDataRoot();
    ~TempDataRoot();

private:
    struct Saved {
        bool had = false;
        std::string value;
    };
    Saved data_;
    Saved machine_;
};

// Where the fixtures under tests/data are.
std::filesystem::path TestDataPath(const std::string& relative);
