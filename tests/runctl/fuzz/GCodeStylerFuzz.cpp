// libFuzzer target over the G-code styler, which styles program files from anywhere. The
// input is a program; its lines (ending at CR, LF or CR LF) are styled in turn, each into
// a buffer of exactly its length (AddressSanitizer reports a byte written past it). For
// each line:
// - every byte gets one of the 24 styles, and styling it again from the same state gives
//   the same styles and the same state after it (a line depends on nothing else, so a
//   change restyles its own line and, through the state, at most those after it);
// - before the program's start line every byte shows the default style; a line whose first
//   non-blank byte is "%" starts the program and is a label or, alone, the start mark;
// - the state never goes back once the program has started.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/runctl/styler_fuzz -max_total_time=600 CORPUS_DIR tests/data/runctl/styler-fuzz-seeds

#include "runctl/GCodeStyler.h"

#include "FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, "styler_fuzz", what);
}

void CheckLine(std::string_view line, bool& inProgram)
{
    const bool before = inProgram;
    const std::size_t n = line.size();
    // Exactly the line's length, so a byte styled past its end is reported.
    std::unique_ptr<std::uint8_t[]> styles(new std::uint8_t[n ? n : 1]);
    std::unique_ptr<std::uint8_t[]> again(new std::uint8_t[n ? n : 1]);
    StyleGCodeLine(line, inProgram, styles.get());
    bool state = before;
    StyleGCodeLine(line, state, again.get());
    Check(state == inProgram, "the state after a line depends on the line and the state before it");
    std::size_t first = 0;
    while (first < n && (line[first] == ' ' || line[first] == '\t')) ++first;
    const bool startLine = first < n && line[first] == '%';
    for (std::size_t i = 0; i < n; ++i) {
        Check(styles[i] < NumGCodeStyles, "a style outside the 24");
        Check(styles[i] == again[i], "styling a line twice gives other styles");
        if (!before && !startLine) Check(styles[i] == StyleDefault, "text before the program's start is styled");
        if (startLine) Check(styles[i] == StyleLabel || styles[i] == StyleSpecial, "a % line is not a label");
    }
    Check(!before || inProgram, "the program's start was forgotten");
    Check(inProgram == (before || startLine), "only a % line starts the program");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool inProgram = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        CheckLine(text.substr(start, end - start), inProgram);
        if (end == text.size()) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return 0;
}
