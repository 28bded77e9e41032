// libFuzzer target over the plotter-file import: any bytes as a plot, parsed and written
// as a program into memory. Properties:
// - every stroke holds elements, and the parser counted at least the elements it kept; the
//   arcs name points of the list, in its order;
// - a pen-down point lies in the bounding box;
// - a plot with strokes gives a whole program (its closing percent line at the end), one
//   without gives the header and the mode lines only; numbers are never written with an
//   exponent, and the program text holds no control character but line ends.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/hpgl_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/hpgl-plots

#include "import/HPGL_Parser.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <string>

namespace {

constexpr const char* Target = "hpgl_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    HPGL_Parser parser;
    parser.ParseText(std::string_view(reinterpret_cast<const char*>(data), size));
    long kept = 0;
    for (const HPGL_Stroke& s : parser.strokes) {
        Check(s.count > 0, "an empty stroke");
        Check(s.first == static_cast<std::size_t>(kept), "a stroke's elements do not follow the last stroke's");
        kept += static_cast<long>(s.count);
        if (s.penUp) continue;
        for (const HPGL_Element& e : parser.ElementsOf(s)) {
            const double x = e.kind == 1 ? e.endX : e.x;
            const double y = e.kind == 1 ? e.endY : e.y;
            if (x != x || y != y) continue; // NaN compares with nothing
            Check(x >= parser.minX && x <= parser.maxX && y >= parser.minY && y <= parser.maxY,
                  "a pen-down point outside the box");
        }
    }
    Check(kept <= parser.elementCount, "more elements kept than counted");
    Check(static_cast<std::size_t>(kept) <= parser.points.size(), "a stroke beyond the point list");
    for (std::size_t i = 0; i < parser.arcs.size(); ++i) {
        Check(parser.arcs[i].element < parser.points.size(), "an arc beyond the point list");
        Check(i == 0 || parser.arcs[i - 1].element < parser.arcs[i].element, "the arcs out of the points' order");
    }

    for (HPGL_Pen& pen : parser.pens) {
        pen.tool = pen.number;
        pen.depth = -1;
        pen.feed = 600;
        pen.zFeed = 100;
    }
    parser.offsetSelection = static_cast<int>(size % 3);
    parser.lineNumbers = size % 2 == 0;
    parser.safeZ = 0.4;
    std::string program;
    const bool written = parser.WriteProgramText("/plots/fuzz.plt", program);
    Check(written == !parser.strokes.empty(), "a program without strokes, or none with them");
    if (written) {
        Check(program.size() >= 2 && program.compare(program.size() - 2, 2, "%\n") == 0,
              "the program does not end with its percent line");
    } else {
        Check(program.size() >= 4 && program.compare(program.size() - 4, 4, "G90\n") == 0,
              "an empty plot's program is more than its header");
    }
    Check(program.find("e+") == std::string::npos && program.find("e-") == std::string::npos,
          "a number with an exponent");
    for (char c : program)
        Check(c == '\n' || static_cast<unsigned char>(c) >= 0x20, "a control character in the program");
    return 0;
}
