#pragma once

// The private folder of a libFuzzer target: made once when the target starts, removed when
// it ends, also when one of the target's own checks fails (FuzzCheck) or a sanitizer ends
// the run. It lies on tmpfs (/dev/shm) where there is one: the targets write and save files
// thousands of times a second, and every save syncs. Used from the fuzzing thread only.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>

namespace fuzz_folder_detail {

inline std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

inline void Remove()
{
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

} // namespace fuzz_folder_detail

// Makes the folder (once) and returns it; ends the process when it cannot.
inline const std::filesystem::path& MakeFuzzFolder()
{
    std::filesystem::path& folder = fuzz_folder_detail::Folder();
    if (!folder.empty()) return folder;
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "corvanto-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    std::atexit(&fuzz_folder_detail::Remove);
    __sanitizer_set_death_callback(&fuzz_folder_detail::Remove);
    return folder;
}

// A broken property of the code under test: says which, removes the folder and aborts, so
// that libFuzzer keeps the input.
inline void FuzzCheck(bool condition, const char* target, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "%s: %s\n", target, what);
    fuzz_folder_detail::Remove();
    std::abort();
}

// The bytes of a file of the folder (empty when it cannot be read).
inline std::string ReadFuzzFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes an input into a file of the folder; ends the run (as a failed check of `target`)
// when it cannot.
inline void WriteFuzzFile(const std::filesystem::path& path, const std::string& bytes, const char* target)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FuzzCheck(out.good(), target, "cannot write the input file");
}

// The name a target's reports carry (set once by the target when it starts).
inline const char*& FuzzTargetName()
{
    static const char* name = "fuzz";
    return name;
}

// An assertion handler: a failed internal check of the code under test ends the run as a
// failed check of the target, with the check's message.
inline void FailFuzzOnAssert(const char*, int, const char*, const char*, const char* message)
{
    FuzzCheck(false, FuzzTargetName(), message);
}
