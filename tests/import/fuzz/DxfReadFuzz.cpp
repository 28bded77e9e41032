// libFuzzer target over the DXF road: any bytes written to a file and read by dxflib's file
// reader, as the program reads a drawing, into the DXF filter's callbacks and its
// post-processor; when Detect recognises
// the file, the conversion with the import dialogs confirmed and the program written (into
// the target's folder on tmpfs); where the first byte is odd, the dialogs take the drawing at
// twice its size, which joins its pieces anew. Properties:
// - reading ends (no crash, no hang) whatever the bytes;
// - a drawing that Detect recognises converts: the program is written whole, ends with the
//   end of program, and no text of the drawing (layer names, the path) opens or ends a
//   comment across a line.
// A first byte of 1 or 2 puts a comment holding the SmartWOP marker (2: the program's own
// marker) in front of the rest, which the SmartWOP filter then reads in name or text mode
// (text mode wherever the file holds the program's marker) against a small tool table; its
// conversion may fail on the drawing's tools, and then writes nothing.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/dxfread_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/dxf-fuzz-seeds

#include "import/DXF_Parser.h"
#include "import/DxfImportDialogs.h"
#include "import/SmartWOP_Parser.h"
#include "core/OperatorMessage.h"
#include "machine/ToolTable.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

constexpr const char* Target = "dxfread_fuzz";
// The dialogs take the drawing at twice its size.
bool doubleSize = false;

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

// Each line's parentheses close on the line, in order: no comment is left open.
bool CommentsClosed(const std::string& program)
{
    std::istringstream in(program);
    for (std::string line; std::getline(in, line);) {
        int depth = 0;
        for (char c : line) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (depth < 0 || depth > 1) return false;
        }
        if (depth != 0) return false;
    }
    return true;
}

void CheckProgram(const std::string& program)
{
    Check(program.find("(converted from: ") != std::string::npos, "the program has no header");
    Check(program.size() >= 4 && program.compare(program.size() - 4, 4, "M30\n") == 0,
          "the program does not end with its end of program");
    Check(CommentsClosed(program), "a text of the drawing leaves a comment open");
}

// The SmartWOP road: the marker in front, the rules and the tool assignment on the rest.
int SmartWopInput(bool productMarker, const uint8_t* data, size_t size, const std::string& drawing)
{
    static const bool prepared = [] {
        SetOperatorMessageBox([](const OperatorMessage&) {});
        GlobalToolTable.Clear();
        for (int number = 1; number <= 3; ++number) {
            ToolRecord tool;
            tool.numT = number;
            tool.numP = 1;
            tool.dia1 = 2.0 * number;
            tool.maxRpm = 18000;
            GlobalToolTable.InsertOrReplace(tool);
        }
        return true;
    }();
    (void)prepared;
    const std::string marker = productMarker ? "999\nCORVANTO-SMARTWOP\n" : "999\nSMARTWOP\n";
    const std::string bytes = marker + std::string(reinterpret_cast<const char*>(data), size);
    std::filesystem::remove(drawing + ".nc");
    WriteFuzzFile(drawing, bytes, Target);
    {
        // The road the program takes: the file reader.
        SmartWOP_Parser parser(drawing);
        std::string message;
        parser.ReadFile(drawing, message);
        parser.GetPostProcessor().AssignLayerTools(message);
    }
    SmartWOP_Parser file(drawing);
    Check(file.Detect() == 100, "a marked drawing was not recognised");
    // The drawing's own bytes may hold the program's marker too: then it is the program's.
    const bool productMode =
        productMarker || bytes.find(SmartWOP_Parser::ProductMarkerText) != std::string::npos;
    Check(file.HasProductMarker() == productMode, "the marker chose the wrong mode");
    if (!file.Convert(nullptr)) {
        Check(!std::filesystem::exists(drawing + ".nc"), "a failed conversion wrote a program");
        return 0;
    }
    CheckProgram(ReadFuzzFile(drawing + ".nc"));
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    const auto& folder = MakeFuzzFolder();
    static const bool installed = [] {
        SetDxfImportDialogs([](wxWindow*, PostProcessor& pp, const std::string&) {
            pp.SafeZ = 5;
            if (doubleSize) pp.Scale *= 2;
            for (PPLayer& layer : pp.Layers) {
                layer.ZDepth = -1;
                layer.FeedXY = 800;
                layer.FeedZ = 200;
            }
            return true;
        });
        return true;
    }();
    (void)installed;

    const std::string drawing = (folder / "drawing.dxf").string();
    if (size > 0 && (data[0] == 1 || data[0] == 2)) return SmartWopInput(data[0] == 2, data + 1, size - 1, drawing);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The road the program takes: the file reader (the library's stream reader is not one
    // the program uses, and it stops at lines over 1,024 characters).
    WriteFuzzFile(drawing, bytes, Target);
    {
        DXF_Parser parser(drawing);
        parser.ReadFile(drawing);
    }
    DXF_Parser file(drawing);
    if (file.Detect() == 0) return 0;
    doubleSize = size > 0 && (data[0] & 1) != 0;
    // A recognised drawing is converted, or refused whole (values no machine reaches, radii of
    // 0, inserts that cannot be placed): then no program of it is left.
    std::error_code ignored;
    std::filesystem::remove(drawing + ".nc", ignored);
    if (!file.Convert(nullptr)) {
        Check(!std::filesystem::exists(drawing + ".nc"), "a refused drawing left a program");
        return 0;
    }
    Check(file.GetOutputFile() == drawing + ".nc", "the program is not named after the drawing");
    CheckProgram(ReadFuzzFile(drawing + ".nc"));
    return 0;
}
