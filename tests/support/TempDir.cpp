/*
 * Makes a uniquely named folder that lasts as long as its object, and for a data root also points
 * two environment variables into it. The base constructor has made the folder before TempDataRoot
 * sets the variables, and they are put back before the base destructor removes it. The environment
 * belongs to the whole process, so data roots that overlap must end in reverse order.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanto-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const
{
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::string TempDir::Read(const std::string& relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

void Remember(const char* name, bool& had, std::string& value)
{
    // Copied at once, since a later setenv may invalidate the pointer.
    if (const char* old = std::getenv(name)) {
        had = true;
        value = old;
    }
}

void Restore(const char* name, bool had, const std::string& value)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

TempDataRoot::TempDataRoot()
{
    Remember("CORVANTO_DATA", data_.had, data_.value);
    Remember("CORVANTO_MACHINE_DATA", machine_.had, machine_.value);
    setenv("CORVANTO_DATA", Path().c_str(), 1);
    setenv("CORVANTO_MACHINE_DATA", (Path() / "machine-wide").c_str(), 1);
}

TempDataRoot::~TempDataRoot()
{
    Restore("CORVANTO_DATA", data_.had, data_.value);
    Restore("CORVANTO_MACHINE_DATA", machine_.had, machine_.value);
}

std::filesystem::path TestDataPath(const std::string& relative)
{
    // CTest names the folder; a test executable run by hand finds the source tree's.
    const char* root = std::getenv("CORVANTO_TEST_DATA");
    return std::filesystem::path(root && *root ? root : CORVANTO_SOURCE_TEST_DATA) / relative;
}
