// libFuzzer target over the Gerber dispensing filter: any bytes as a board file, read,
// and its dispensing program written into memory. Properties:
// - every flash has a finite centre and a pad size above 0 from a defined aperture;
// - the program starts with its mode lines and ends with M30, dispenses at least one dot
//   per flash, lowers the needle once per dot, and holds no number with an exponent and
//   no control character but line ends.
// The needle follows the largest pad so that a program stays small enough to check
// quickly. Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/gerber_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/gerber

#include "import/Gerber_RS274X.h"

#include "FuzzFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr const char* Target = "gerber_fuzz";
constexpr size_t MaxFlashesWritten = 200;

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

size_t CountLines(const std::string& program, const std::string& line)
{
    size_t n = 0;
    for (size_t at = program.find(line); at != std::string::npos; at = program.find(line, at + 1))
        if (at == 0 || program[at - 1] == '\n') ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    const GerberBoard board = ReadGerber(std::string_view(reinterpret_cast<const char*>(data), size));
    double largest = 0.0;
    for (const GerberFlash& f : board.flashes) {
        Check(std::isfinite(f.x) && std::isfinite(f.y), "a flash without a finite centre");
        Check(f.sizeX > 0.0 && f.sizeY > 0.0 && std::isfinite(f.sizeX) && std::isfinite(f.sizeY),
              "a flash without a pad size");
        const bool defined = std::any_of(board.apertures.begin(), board.apertures.end(),
                                         [&](const GerberAperture& a) { return a.code == f.aperture; });
        Check(defined, "a flash of an undefined aperture");
        largest = std::max({largest, f.sizeX, f.sizeY});
    }
    if (board.flashes.size() > MaxFlashesWritten) return 0;

    GerberDispenseValues values;
    values.needleDiameter = std::max(0.3, largest / 15.0);
    values.dotRetract = static_cast<int>(size % 5);
    values.retract = static_cast<int>(size % 41);
    const std::string program = WriteDispenseProgram(board, values);
    Check(program.starts_with("G90\nG92 A0\n"), "the program does not start with its mode lines");
    Check(program.ends_with("M30\n"), "the program does not end with M30");
    const size_t dots = CountLines(program, "#O3=1");
    Check(dots >= board.flashes.size(), "a flash without a dot");
    Check(CountLines(program, "G1 Z") == dots, "the needle is not lowered once per dot");
    Check(program.find("e+") == std::string::npos && program.find("e-") == std::string::npos,
          "a number with an exponent");
    for (char c : program)
        Check(c == '\n' || static_cast<unsigned char>(c) >= 0x20, "a control character in the program");
    return 0;
}
