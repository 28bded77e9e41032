// libFuzzer target over the parameter-file reader. The input is a file (the first string
// of the input; a plain parameter file is one as it stands) followed by changes: typed
// sets of existing or new keys and removals. The file is loaded, changed, saved and
// loaded again, and these must hold:
// - every kept line is UTF-8 and begins with no byte-order mark;
// - a setter's value reads back at once (unchanged when it was a one-line UTF-8 text);
// - the reload gives the same lines with the same endings, so every key reads as it did
//   before the save: what was set reads as set, everything else as loaded;
// - saving the reloaded file writes the same bytes again;
// - a section reader over the same bytes walks through all sections and ends.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/core/parafile_fuzz -max_total_time=600 CORPUS_DIR tests/data/core/parafile-fuzz-seeds

#include "core/Assert.h"
#include "core/Folders.h"
#include "core/ParaFile.h"
#include "core/Utf8.h"

#include "FuzzFolder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* FileName = "Fuzz.txt";
constexpr size_t MaxChanges = 64;

std::filesystem::path filePath;

// A refused key is reported as a failed check; the driver tells refusals apart itself.
void IgnoreAssert(const char*, int, const char*, const char*, const char*) {}

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, "parafile_fuzz", what);
}

std::string KeyOf(std::string_view line)
{
    return std::string(line.substr(0, line.find('=')));
}

// Printable ASCII without an equals sign: a key no file refuses.
bool IsPlainKey(const std::string& key)
{
    for (char c : key)
        if (c < 0x20 || c > 0x7E || c == '=') return false;
    return true;
}

std::optional<std::string> ValueOf(ParaFile& file, const std::string& key)
{
    std::string value;
    if (!file.GetValue(key, value)) return std::nullopt;
    return value;
}

enum class Change { String, Text, Double, Int, IndexedString, Remove, kMaxValue = Remove };

// Applies one change; returns the key it touched.
std::string ApplyChange(FuzzedDataProvider& input, ParaFile& file, const std::vector<std::string>& keys)
{
    const auto change = input.ConsumeEnum<Change>();
    std::string key;
    if (!keys.empty() && input.ConsumeBool())
        key = keys[input.ConsumeIntegralInRange<size_t>(0, keys.size() - 1)];
    else
        key = input.ConsumeRandomLengthString(32);

    switch (change) {
    case Change::String: {
        const std::string value = input.ConsumeRandomLengthString(256);
        SetParaString(file, key, value);
        const auto stored = ValueOf(file, key);
        if (IsPlainKey(key)) Check(stored.has_value(), "a plain key was refused");
        if (stored && IsValidUtf8(value) && value.find_first_of("\r\n") == std::string::npos)
            Check(*stored == value, "a one-line UTF-8 value did not read back as set");
        break;
    }
    case Change::Text: SetParaText(file, key, input.ConsumeRandomLengthString(256)); break;
    case Change::Double: SetParaDouble(file, key, input.ConsumeFloatingPoint<double>()); break;
    case Change::Int: SetParaInt(file, key, input.ConsumeIntegral<int>()); break;
    case Change::IndexedString: {
        const int index = input.ConsumeIntegralInRange(-1, 120);
        SetParaStringAt(file, key, index, input.ConsumeRandomLengthString(64));
        return MakeIndexedKey(key, index);
    }
    case Change::Remove: RemoveParaKey(file, key); break;
    }
    return key;
}

void CheckLines(const ParaFile& file)
{
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        Check(IsValidUtf8(line), "a kept line is not UTF-8");
        Check(!line.starts_with("\xEF\xBB\xBF"), "a kept line begins with a byte-order mark");
        Check(line.find_first_of("\r\n") == std::string_view::npos, "a kept line holds a line break");
    }
}

// Opens every section in turn; each reader must end.
void ReadSections(const std::string& path, const ParaFile& keyFile)
{
    ParaFile missing(ParaFile::SectionReader);
    Check(!missing.OpenSection(path, "\x01 no such section"), "a missing section was found");
    for (size_t i = 0; i < keyFile.GetLineCount(); ++i) {
        const std::string_view line = keyFile.GetLine(i);
        if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
        ParaFile reader(ParaFile::SectionReader);
        if (!reader.OpenSection(path, std::string(line.substr(1, line.size() - 2)))) continue;
        size_t steps = 0;
        while (!reader.NextLine().empty()) Check(++steps <= reader.GetLineCount(), "a section does not end");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private data root, so that no file of a real installation is ever touched.
    setenv("CORVANTO_DATA", MakeFuzzFolder().c_str(), 1);
    wxLog::EnableLogging(false);
    SetAssertHandler(&IgnoreAssert);
    filePath = std::filesystem::path(GetParameterDir()) / FileName;
    std::filesystem::create_directories(filePath.parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    WriteFuzzFile(filePath, input.ConsumeRandomLengthString(size), "parafile_fuzz");

    ParaFile file(ParaFile::KeyFile);
    Check(file.Open(FileName), "an existing file did not load");
    CheckLines(file);
    std::vector<std::string> keys;
    std::map<std::string, std::optional<std::string>> expected;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        std::string key = KeyOf(file.GetLine(i));
        if (expected.count(key) == 0) {
            expected[key] = ValueOf(file, key);
            keys.push_back(std::move(key));
        }
    }

    for (size_t n = 0; n < MaxChanges && input.remaining_bytes() > 0; ++n) {
        const std::string key = ApplyChange(input, file, keys);
        expected[key] = ValueOf(file, key);
    }
    CheckLines(file);
    Check(file.Write(), "the save failed");
    const std::string saved = ReadFuzzFile(filePath);

    ParaFile again(ParaFile::KeyFile);
    Check(again.Open(FileName), "the saved file did not load");
    Check(again.GetLineCount() == file.GetLineCount(), "the reload has another number of lines");
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        Check(again.GetLine(i) == file.GetLine(i), "a line changed on the reload");
        Check(again.GetLineEnd(i) == file.GetLineEnd(i), "a line ending changed on the reload");
        Check(again.GetLineRepeat(i) == file.GetLineRepeat(i), "a run of empty lines changed on the reload");
    }
    for (const auto& [key, value] : expected)
        Check(ValueOf(again, key) == value, "a value read after the reload differs");

    Check(again.Write(), "the second save failed");
    Check(ReadFuzzFile(filePath) == saved, "saving the reloaded file changed its bytes");

    ReadSections(filePath.string(), again);
    return 0;
}
