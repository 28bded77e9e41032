// libFuzzer target over the plotter-file import: any bytes as a plot, parsed and written
// as a program into memory. Properties:
// - every stroke holds elements, and the parser counted at least the elements it kept; the
//   arcs name points of the list, in its order;
// - what a pen-down stroke of a pen with a record cuts lies in the box of the cut: where
//   the pen went down and its points;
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
    const HpglBox cut = parser.CutBox();
    const auto inCut = [&cut](double x, double y) {
        // NaN compares with nothing.
        return x != x || y != y || (x >= cut.low.x && x <= cut.high.x && y >= cut.low.y && y <= cut.high.y);
    };
    for (const HPGL_Stroke& s : parser.strokes) {
        Check(s.count > 0, "an empty stroke");
        Check(s.first == static_cast<std::size_t>(kept), "a stroke's elements do not follow the last stroke's");
        kept += static_cast<long>(s.count);
        if (s.penUp || parser.FindPen(s.pen) < 0) continue;
        const HPGL_Point start = parser.StrokeStart(s);
        Check(inCut(start.x, start.y), "where a pen went down lies outside the box of the cut");
        for (const HPGL_Element& e : parser.ElementsOf(s))
            Check(e.kind == 1 ? inCut(e.endX, e.endY) : inCut(e.x, e.y), "a pen-down point outside the box of the cut");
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
