// preview_extents [--resolution MM] [--max-lines N] [--cut-mode M] FILE: runs an NC
// program through the interpreter into the preview's builder (fed on two threads, as the
// view builds), on the same machine as nc-dryrun (a fresh data root, nine axes at 1000
// units/s), and prints what the preview found:
//   extents <minX> <minY> <minZ> <maxX> <maxY> <maxZ>
//   time <seconds>
//   segments <drawn segments>
// The resolution filter is off unless a resolution is given; the line filter keeps its
// defaults unless told. Exit status 0, or 1 when the program failed (the message on
// stderr). For the comparison with an independent reading of nc-dryrun's moves.
#include "DryRunMachine.h"

#include "core/GuiParameters.h"
#include "interpreter/GCodeParser.h"
#include "view3d/PreviewFeed.h"
#include "view3d/ToolPathBuilder.h"

#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Counts the segments that would be drawn; keeps nothing.
class CountingPen : public PathPen {
public:
    unsigned NewList() override { return ++lists; }
    void DeleteList(unsigned) override {}
    void OpenList(unsigned) override {}
    void CloseList() override {}
    void PushUnlit(const GlColour&, int) override {}
    void Pop() override {}
    void Line(const GlPoint&, const GlPoint&, const GlPoint*) override { ++segments; }
    void BeginStrip() override { --segments; }
    void StripVertex(const GlPoint&, const GlPoint*) override { ++segments; }
    void EndStrip() override {}
    unsigned lists = 0;
    long long segments = 0;
};

} // namespace

int main(int argc, char** argv)
{
    wxLog::EnableLogging(false);
    std::string path;
    double resolution = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--resolution" && i + 1 < argc) {
            resolution = std::strtod(argv[++i], nullptr);
        } else if (arg == "--max-lines" && i + 1 < argc) {
            TheGuiParameters.PreviewMaxLines = std::atoi(argv[++i]);
        } else if (arg == "--cut-mode" && i + 1 < argc) {
            TheGuiParameters.PreviewCutMode = std::atoi(argv[++i]);
        } else {
            path = arg;
        }
    }
    if (path.empty()) {
        std::fputs("usage: preview_extents [--resolution MM] [--max-lines N] [--cut-mode M] FILE\n", stderr);
        return 2;
    }
    DryRunMachine machine;
    if (!machine.IsReady()) return 2;
    TheGuiParameters.Opt_Flag = resolution > 0.0;
    TheGuiParameters.Opt_Dist = resolution;

    CountingPen pen;
    ToolPathBuilder builder(pen);
    PreviewFeed feed(builder);
    feed.SetTwoThreads(true);
    feed.SetMachineState(machine.View());
    builder.Tools().Update(60);
    GCodeParser parser;
    parser.NewMainText(path);
    builder.SetLineCount(parser.GetText() ? parser.GetText()->GetLineCount() : 0);
    parser.AttachMachine(&feed, machine.View());
    parser.Rewind();
    parser.ExecuteProgram("%");
    if (!parser.IsErrorFree()) {
        std::fprintf(stderr, "preview_extents: %s\n", parser.GetMessage().c_str());
        return 1;
    }
    Point3D min;
    Point3D max;
    builder.GetExtents(min, max);
    std::printf("extents %.9f %.9f %.9f %.9f %.9f %.9f\ntime %.9f\nsegments %lld\n", min.x, min.y, min.z, max.x,
                max.y, max.z, builder.GetTotalTime(), pen.segments);
    return 0;
}
