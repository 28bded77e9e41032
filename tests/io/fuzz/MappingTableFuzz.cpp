// libFuzzer target over the mapping file's reader and writer. The input is a mapping file.
// It is read into a mapping without modules (so every entry ends in the entries kept for
// the save: those read, and those not understood as they stood), saved, read into a fresh
// mapping and saved again, and these must hold:
// - the second read gives the same entries as the first: the same signals, names, pins,
//   ranges, inversions and safety levels, and the same entries kept as they stood (each
//   with the same fields and values);
// - the second save writes the same bytes as the first;
// - no internal check fails.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/io/mappingtable_fuzz -max_total_time=600 CORPUS_DIR tests/data/io/mappingtable-fuzz-seeds

#include "core/Assert.h"
#include "core/Folders.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"

#include "FuzzFolder.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::filesystem::path folder;

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, "mappingtable_fuzz", what);
}

// A double as the file gives it back: its text, read again.
double AsWritten(double value)
{
    return StringToDouble(DoubleToFullString(value));
}

bool SameDouble(double read, double before)
{
    const double expected = AsWritten(before);
    return read == expected || (std::isnan(read) && std::isnan(expected));
}

bool SameEntries(const std::vector<BackupSignal>& again, const std::vector<BackupSignal>& first)
{
    if (again.size() != first.size()) return false;
    for (size_t i = 0; i < first.size(); ++i) {
        const BackupSignal& a = again[i];
        const BackupSignal& b = first[i];
        if (a.number != b.number || a.name != b.name || a.invert != b.invert || a.hasRange != b.hasRange ||
            a.safetyLevel != b.safetyLevel || a.pin.GetType() != b.pin.GetType() ||
            a.pin.GetPinNumber() != b.pin.GetPinNumber() || a.pin.GetDevice() != b.pin.GetDevice() ||
            a.pin.GetRegister() != b.pin.GetRegister() || a.pin.GetBit() != b.pin.GetBit())
            return false;
        if (b.hasRange && (a.minReg != b.minReg || a.maxReg != b.maxReg || !SameDouble(a.minVal, b.minVal) ||
                           !SameDouble(a.maxVal, b.maxVal)))
            return false;
    }
    return true;
}

// The same fields with the same values; where a save put a field of an entry that stood
// elsewhere before does not matter.
bool SameKept(std::vector<IoMapping::KeptEntry> again, std::vector<IoMapping::KeptEntry> first)
{
    for (auto* list : {&again, &first})
        for (IoMapping::KeptEntry& entry : *list) std::sort(entry.begin(), entry.end());
    return again == first;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private data root, so that no file of a real installation is ever touched.
    folder = MakeFuzzFolder();
    setenv("CORVANTO_DATA", folder.c_str(), 1);
    wxLog::EnableLogging(false);
    FuzzTargetName() = "mappingtable_fuzz";
    SetAssertHandler(&FailFuzzOnAssert);
    std::filesystem::create_directories(GetParameterDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = std::filesystem::path(GetParameterDir()) / "Mapping.txt";
    WriteFuzzFile(path, std::string(reinterpret_cast<const char*>(data), size), "mappingtable_fuzz");

    std::string saved;
    std::vector<BackupSignal> inputs;
    std::vector<BackupSignal> outputs;
    std::vector<IoMapping::KeptEntry> keptInputs;
    std::vector<IoMapping::KeptEntry> keptOutputs;
    {
        ParaFile file(ParaFile::KeyFile);
        file.Open("Mapping.txt");
        IoMapping mapping;
        mapping.ReadMapping(file);
        keptInputs = mapping.GetKeptInputs();
        keptOutputs = mapping.GetKeptOutputs();
        inputs = mapping.GetBackupInputs();
        outputs = mapping.GetBackupOutputs();
        Check(mapping.WriteMapping(file, false), "the first save failed");
        saved = ReadFuzzFile(path);
    }
    ParaFile file(ParaFile::KeyFile);
    file.Open("Mapping.txt");
    IoMapping again;
    again.ReadMapping(file);
    Check(SameEntries(again.GetBackupInputs(), inputs), "the input entries read back differ");
    Check(SameEntries(again.GetBackupOutputs(), outputs), "the output entries read back differ");
    Check(SameKept(again.GetKeptInputs(), keptInputs) && SameKept(again.GetKeptOutputs(), keptOutputs),
          "the entries not understood changed on the save");
    Check(again.WriteMapping(file, false), "the second save failed");
    Check(ReadFuzzFile(path) == saved, "saving what was read back changed the bytes");
    return 0;
}
