// libFuzzer target over the DXF road: any bytes read by dxflib's stream reader into the
// DXF filter's callbacks and its post-processor, and from a file; when Detect recognises
// the file, the conversion with the import dialogs confirmed and the program written (into
// the target's folder on tmpfs). Properties:
// - reading ends (no crash, no hang) whatever the bytes, from a stream and from a file;
// - a drawing that Detect recognises converts: the program is written whole, ends with the
//   end of program, and no text of the drawing (layer names, the path) opens or ends a
//   comment across a line.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/dxfread_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/dxf-fuzz-seeds

#include "import/DXF_Parser.h"
#include "import/DxfImportDialogs.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

constexpr const char* Target = "dxfread_fuzz";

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    const auto& folder = MakeFuzzFolder();
    static const bool installed = [] {
        SetDxfImportDialogs([](wxWindow*, PostProcessor& pp, const std::string&) {
            pp.SafeZ = 5;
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

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string drawing = (folder / "drawing.dxf").string();
    {
        // The stream reader, which the file reader shares its parsing with.
        DXF_Parser parser(drawing);
        std::istringstream stream(bytes);
        parser.ReadStream(stream);
    }

    WriteFuzzFile(drawing, bytes, Target);
    DXF_Parser file(drawing);
    if (file.Detect() == 0) return 0;
    Check(file.Convert(nullptr), "a recognised drawing was not converted");
    Check(file.GetOutputFile() == drawing + ".nc", "the program is not named after the drawing");
    const std::string program = ReadFuzzFile(drawing + ".nc");
    Check(program.find("(converted from: ") != std::string::npos, "the program has no header");
    Check(program.size() >= 4 && program.compare(program.size() - 4, 4, "M30\n") == 0,
          "the program does not end with its end of program");
    Check(CommentsClosed(program), "a text of the drawing leaves a comment open");
    return 0;
}
