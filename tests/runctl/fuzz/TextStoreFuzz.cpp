// libFuzzer target over the program text store. The input gives a direct text (the first
// string of the input; a plain program is one as it stands) and up to three files that are
// loaded behind it, one of them under a name spelt in another case. Each is checked
// against a plain reference split (lines end at CR, LF or CR LF; text after the last line
// end is a last line):
// - stepping with the cursor and looking lines up by number give the reference lines, and
//   each file's block ends with an empty entry;
// - the line range, the file lookup, the line count and the longest line agree with it;
// - loading a file again reads nothing new; a missing file or a folder loads nothing and
//   changes nothing; sharing and abandoning keep the store;
// - after a clear the first file loads as lines 1.. again.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/runctl/textstore_fuzz -max_total_time=600 CORPUS_DIR tests/data/runctl/textstore-fuzz-seeds

#include "runctl/TextControl.h"

#include "../ReferenceLines.h"

#include "FuzzFolder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::filesystem::path folder;

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, "textstore_fuzz", what);
}

// A line as the store hands it out: its bytes up to the first zero byte.
std::string_view AsHandedOut(const std::string& line)
{
    return std::string_view(line).substr(0, line.find('\0'));
}

struct Loaded {
    std::string path; // as requested; empty for the direct text
    int first = 0;
    std::vector<std::string> lines;
};

void CheckFile(TextControl& store, const Loaded& file)
{
    const int count = static_cast<int>(file.lines.size());
    // The cursor: from the first line to the empty entry behind the last.
    store.SeekLine(file.first);
    if (count == 0) {
        Check(store.GetCursorText() == nullptr, "an empty file has a first line");
    } else {
        Check(store.GetCursorLine() == file.first && store.GetCursorText() != nullptr, "the first line is missing");
        Check(AsHandedOut(file.lines[0]) == store.GetCursorText(), "the first line differs");
        for (int k = 1; k < count; ++k) {
            char* text = nullptr;
            Check(store.NextLine(text) == file.first + k, "a line has another number");
            Check(AsHandedOut(file.lines[static_cast<size_t>(k)]) == text, "a line differs");
        }
        char* text = nullptr;
        Check(store.NextLine(text) == 0 && text == nullptr, "a file does not end with an empty entry");
        Check(store.GetErrorCode() == TextControl::kNoNextLine, "the end of a file sets no error code");
    }
    // Lookups by number, and the file's range.
    Check(store.GetLine(file.first - 1) == nullptr, "a file does not begin with an empty entry");
    Check(store.GetLine(file.first + count) == nullptr, "a file does not end with an empty entry");
    for (int k = 0; k < count; ++k) {
        const char* text = store.GetLine(file.first + k);
        Check(text != nullptr && AsHandedOut(file.lines[static_cast<size_t>(k)]) == text, "a line looked up differs");
        int first = 0, last = 0;
        Check(store.GetFileLineRange(file.first + k, first, last), "a line belongs to no file");
        Check(first == file.first && last == file.first + count - 1, "a line has the range of another file");
    }
    if (!file.path.empty()) Check(store.FindFile(file.path) == file.first, "a loaded file is not found");
}

void CheckStore(TextControl& store, const std::vector<Loaded>& files)
{
    size_t entries = 0;
    size_t longest = 0;
    for (const Loaded& file : files) {
        CheckFile(store, file);
        entries += file.lines.size() + 2;
        for (const std::string& line : file.lines) longest = std::max(longest, line.size());
    }
    Check(static_cast<size_t>(store.GetLineCount()) == entries, "the line count differs");
    Check(static_cast<size_t>(store.GetMaxLineLength()) == longest, "the longest line differs");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = MakeFuzzFolder();
    std::filesystem::create_directory(folder / "sub");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(size);
    TextControl store(text);
    Check(store.GetErrorCode() == TextControl::kOk, "the direct text was not taken");
    std::vector<Loaded> files{{"", 1, ReferenceLines(text)}};

    const int fileCount = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < fileCount; ++i) {
        const std::string bytes = input.ConsumeRandomLengthString(size);
        const std::string name = "file" + std::to_string(i) + ".nc";
        const std::filesystem::path path = folder / name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            Check(out.good(), "cannot write a file");
        }
        // The second file is asked for in capitals: found without regard to case.
        const std::string requested = (folder / (i == 1 ? "FILE1.NC" : name)).string();
        const int first = store.LoadFile(requested);
        Check(first == store.GetLineCount() - static_cast<int>(ReferenceLines(bytes).size()) - 1, "a file got no block");
        files.push_back({requested, first, ReferenceLines(bytes)});
        Check(store.LoadFile(requested) == first, "a loaded file was read again");
    }
    const int count = store.GetLineCount();
    Check(store.LoadFile((folder / "missing.nc").string()) == 0 && store.GetErrorCode() == TextControl::kCannotOpen,
          "a missing file loaded");
    Check(store.LoadFile((folder / "sub").string()) == 0, "a folder loaded");
    Check(store.GetLineCount() == count, "a failed load changed the store");
    CheckStore(store, files);

    TextControl* shared = store.Share();
    TextControl::Abandon(shared);
    Check(shared == nullptr, "abandoning kept the caller's pointer");

    if (files.size() > 1) {
        store.Clear();
        Check(store.GetLineCount() == 0 && store.GetMaxLineLength() == 0, "a clear kept lines");
        Loaded again = files[1];
        again.first = store.LoadFile(again.path);
        Check(again.first == 1, "after a clear the first file does not begin at line 1");
        CheckStore(store, {again});
    }
    return 0;
}
