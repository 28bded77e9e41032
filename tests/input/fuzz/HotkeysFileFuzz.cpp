// libFuzzer target over the Hotkeys file's reader and writer. The input is a Hotkeys file
// (any layout). It is read into a fresh table (the operator answers No to every question),
// written in version 3, read into another fresh table and written again, and these must
// hold:
// - the second read gives every command the same assignments in the same order;
// - the second write gives the same bytes as the first;
// - no internal check fails.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/input/hotkeys_fuzz -max_total_time=600 CORPUS_DIR tests/data/input/hotkeys-fuzz-seeds

#include "core/Assert.h"
#include "core/Folders.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "input/Hotkeys.h"

#include "FuzzFolder.h"

#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* Target = "hotkeys_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

bool SameKey(const HotkeyKey& a, const HotkeyKey& b)
{
    return a.Type == b.Type && a.Char == b.Char && a.Code == b.Code && a.Mod == b.Mod && a.SigNum == b.SigNum &&
           a.Key == b.Key;
}

bool SameAssignments(const Hotkeys& again, const Hotkeys& first)
{
    for (int n = 0; n < first.GetCommandCount(); ++n) {
        HotkeyKey a;
        HotkeyKey b;
        int j = 0;
        for (; first.GetKey(n, j, b); ++j)
            if (!again.GetKey(n, j, a) || !SameKey(a, b)) return false;
        if (again.GetKey(n, j, a)) return false;
    }
    return true;
}

// Reads the file into the table and writes it back in version 3; the bytes written.
std::string ReadAndWrite(Hotkeys& table, const std::filesystem::path& path)
{
    HotkeysFile.Close();
    HotkeysFile.Open("Hotkeys.txt");
    table.ReadFile(false, HotkeysFile);
    Check(table.WriteFile(true, HotkeysFile), "a save failed");
    return ReadFuzzFile(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private data root, so that no file of a real installation is ever touched.
    setenv("CORVANTO_DATA", MakeFuzzFolder().c_str(), 1);
    wxLog::EnableLogging(false);
    FuzzTargetName() = "hotkeys_fuzz";
    SetAssertHandler(&FailFuzzOnAssert);
    SetOperatorQuestionBox([](const OperatorQuestion&) { return false; });
    SetOperatorMessageBox([](const OperatorMessage&) {});
    std::filesystem::create_directories(GetParameterDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = std::filesystem::path(GetParameterDir()) / "Hotkeys.txt";
    WriteFuzzFile(path, std::string(reinterpret_cast<const char*>(data), size), Target);
    Hotkeys first;
    const std::string saved = ReadAndWrite(first, path);
    Hotkeys again;
    Check(ReadAndWrite(again, path) == saved, "writing what was read back changed the bytes");
    Check(SameAssignments(again, first), "the assignments read back differ");
    return 0;
}
