// Tool changes of the generated programs, in the forms of the kinds of drawing: SmartWOP
// without and with a tool changer, horseshoe jobs, the tangential knife and the rest.

#include "import/PostProcessor.h"

#include <charconv>

namespace {

// "M3 S<speed>" with the speed rounded to a whole number ("%.0f"), locale-free.
std::string SpindleLine(const char* code, double speed)
{
    std::string line = code;
    line += " S";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, speed, std::chars_format::fixed, 0);
    line.append(buf, r.ptr);
    return line;
}

std::string ToolLine(const char* code, int tool) { return std::string(code) + " T" + std::to_string(tool); }

} // namespace

void PostProcessor::ResetWordsKeepTool()
{
    const int tool = LastTool;
    const double speed = LastSpindleSpeed;
    ResetWriterState();
    LastTool = tool;
    LastSpindleSpeed = speed;
}

void PostProcessor::WriteToolChange(std::string& text, int layer, bool drill, int contour)
{
    if (layer < 0 || layer >= static_cast<int>(Layers.size())) return;
    const PPLayer& l = Layers[static_cast<std::size_t>(layer)];
    const int requested = drill ? l.DrillTool : l.Tool;

    if (SmartWop && !ToolChanger) {
        if (requested != LastTool) {
            ResetWriterState();
            LastTool = requested;
            LastSpindleSpeed = l.SpindleSpeed;
            AppendLine(text, ToolLine("M66", requested));
            AppendLine(text, SpindleLine("M3", l.SpindleSpeed));
        } else if (l.SpindleSpeed != LastSpindleSpeed) {
            LastSpindleSpeed = l.SpindleSpeed;
            AppendLine(text, "G53" + GWord("G0") + ZWord(0.0, true));
            AppendLine(text, SpindleLine("M3", l.SpindleSpeed));
            ResetLastG();
        }
        return;
    }
    if (SmartWopMultiTool || ToolChanger) {
        if (requested != LastTool) {
            ResetWriterState();
            LastTool = requested;
            LastSpindleSpeed = l.SpindleSpeed;
            AppendLine(text, ToolLine("M6", requested));
            AppendLine(text, SpindleLine("M3", l.SpindleSpeed));
            AppendLine(text, GWord("G43"));
        } else if (l.SpindleSpeed != LastSpindleSpeed) {
            LastSpindleSpeed = l.SpindleSpeed;
            AppendLine(text, SpindleLine("M3", l.SpindleSpeed));
        }
        return;
    }

    // Every other drawing: only the tool is compared.
    const int kept = LastTool;
    ResetWriterState();
    LastTool = kept;
    int tool = l.Tool;
    double speed = l.SpindleSpeed;
    if (drill) {
        tool = l.DrillTool;
    } else if (contour >= 0 && contour < static_cast<int>(l.Segments.size()) &&
               l.Segments[static_cast<std::size_t>(contour)].HasOwnTool) {
        // A contour with its own tool runs at its own speed, which the writer has just put
        // into the contour's output values.
        tool = l.Segments[static_cast<std::size_t>(contour)].Tool;
        speed = SpindleSpeed;
    }
    if (tool == LastTool) {
        // A program whose tool is the one in place (tool 0 of a drawing whose settings
        // name none) still starts the spindle before it cuts, at the speed it is given;
        // the knife has none.
        if (!SpindleStarted && !Horseshoe && !Rounding && speed > 0.0) {
            LastSpindleSpeed = speed;
            SpindleStarted = true;
            AppendLine(text, SpindleLine("M3", speed));
        }
        return;
    }
    ResetWriterState();
    LastTool = tool;
    LastSpindleSpeed = speed;
    SpindleStarted = true;
    if (Horseshoe) {
        ResetWordsKeepTool();
        AppendLine(text, ToolLine("M6", tool));
        AppendLine(text, SpindleLine("M4", speed));
        AppendLine(text, "G55");
        AppendLine(text, GWord("G0") + ZWord(SafeZ, true));
    } else if (Rounding) {
        if (tool == 0) return;
        ResetWordsKeepTool();
        AppendLine(text, "M5");
        AppendLine(text, "G53 G0 " + ZWord(SafeZ, true));
        AppendLine(text, ToolLine("M6", tool));
        AppendLine(text, SpindleLine("M3", speed));
    } else {
        ResetWordsKeepTool();
        AppendLine(text, "M5 G0 " + ZWord(SafeZ, true));
        AppendLine(text, ToolLine("M6", tool));
        AppendLine(text, SpindleLine("M3", speed));
        AppendLine(text, GWord("G0") + ZWord(SafeZ, true));
    }
}
