// The program of a plot: header and mode lines, then per stroke the tool change of its
// pen, the move to the safety height or the plunge, and its moves; arcs as G2/G3. Numbers
// are written with std::to_chars, so they never depend on the locale, and always with a
// decimal point.

#include "import/HPGL_Parser.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "import/PostProcessor.h"
#include "platform/AtomicFile.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int32_t LogSummary = 0x404;
constexpr int32_t LogDetail = 0x406;
constexpr int Decimals = 6;

// The value in fixed notation with up to six decimals, trailing zeros cut but one digit
// kept after the point ("25.4", "0.0", "12345.68"); never an exponent, never "-0.0".
void AppendNumber(std::string& out, double value)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, Decimals);
    char* last = r.ptr;
    if (r.ec != std::errc() || !std::isfinite(value)) {
        out.append(buf, r.ec == std::errc() ? r.ptr : buf);
        return;
    }
    while (last[-1] == '0' && last[-2] != '.') --last;
    const char* first = buf;
    if (*first == '-' && std::string_view(first + 1, static_cast<std::size_t>(last - first - 1)) == "0.0") ++first;
    out.append(first, static_cast<std::size_t>(last - first));
}

// "%.<decimals>f" as the C locale writes it.
void AppendFixed(std::string& out, double value, int decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) out.append(buf, r.ptr);
}

void AppendInt(std::string& out, int value)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

} // namespace

void HPGL_Parser::LinePrefix(std::string& out)
{
    if (!lineNumbers) return;
    lineNumber_ += 10;
    out += 'N';
    AppendInt(out, lineNumber_);
    out += ' ';
}

void HPGL_Parser::FeedWord(std::string& out, double f)
{
    if (f == lastFeed_) return;
    lastFeed_ = f;
    out += " F";
    AppendNumber(out, f);
}

void HPGL_Parser::XWord(std::string& out, double x, bool force)
{
    if (x == lastX_ && !force) return;
    lastX_ = x;
    out += " X";
    AppendNumber(out, (x + offsetX_) * outScaleX_);
}

void HPGL_Parser::YWord(std::string& out, double y, bool force)
{
    if (y == lastY_ && !force) return;
    lastY_ = y;
    out += " Y";
    AppendNumber(out, (y + offsetY_) * outScaleY_);
}

void HPGL_Parser::ArcBlock(std::string& out, const HPGL_Element& arc, double feed)
{
    const double i = ijAbsolute ? arc.x + offsetX_ : arc.x - lastX_;
    const double j = ijAbsolute ? arc.y + offsetY_ : arc.y - lastY_;
    lastX_ = arc.endX;
    lastY_ = arc.endY;
    LinePrefix(out);
    out += arc.clockwise ? "G2 X" : "G3 X";
    AppendFixed(out, (arc.endX + offsetX_) * outScaleX_, 3);
    out += " Y";
    AppendFixed(out, (arc.endY + offsetY_) * outScaleY_, 3);
    out += " I";
    AppendFixed(out, outScaleX_ * i, 3);
    out += " J";
    AppendFixed(out, outScaleY_ * j, 3);
    FeedWord(out, feed);
    out += '\n';
}

void HPGL_Parser::SafeZLine(std::string& out, const char* words)
{
    LinePrefix(out);
    out += words;
    AppendNumber(out, safeZ);
}

bool HPGL_Parser::WriteProgramText(const std::string& path, std::string& out)
{
    atSafeZ_ = false;
    lineNumber_ = 0;
    out.clear();
    out += "(";
    out += ProgramName;
    out += " HPGL Import Filter)\n(Filter Version: ";
    out += version;
    out += ")\n(converted from: ";
    out += PostProcessor::CommentText(path);
    out += " )\n";
    ijAbsolute = TheGeneralConfig.CenterAbs.Get();
    out += ijAbsolute ? "(circle mode JK absolute)\n" : "(circle mode JK relative)\n";
    out += "%\n\n";
    LinePrefix(out);
    out += constVelocity ? "G64 (constant velocity mode)\n" : "G61 (exact stop mode)\n";
    LinePrefix(out);
    out += "G21 (Metrisch)\n";
    LinePrefix(out);
    out += "G90\n";
    if (strokes.empty()) {
        LogMessage(LogDetail, "HPGL_Parser:: No NC Data in HPGL File");
        return false;
    }
    SafeZLine(out, "G0 Z");
    out += " (move to secure Z-hight)\n\n";
    atSafeZ_ = true;
    lastFeed_ = 0.0;
    spindleSpeed_ = 0.0;
    toolNumber_ = -1;
    writerPen_ = 0;
    lastX_ = lastY_ = 0.0;

    // The scale of the program; the fields keep the plot's own, so a second program of
    // the same plot comes out the same.
    outScaleX_ = scaleX;
    outScaleY_ = scaleY;
    if (!corelMode && scaleType == 1) {
        outScaleX_ = scScaleX;
        outScaleY_ = scScaleY;
    } else if (!corelMode && scaleType == 2) {
        outScaleX_ = scFactorX;
        outScaleY_ = scFactorY;
    }
    if (!metricUnits) {
        outScaleX_ *= 1.016;
        outScaleY_ *= 1.016;
    }

    // A plot without a drawn point has no box to place.
    const bool haveBox = minX <= maxX && minY <= maxY;
    if (offsetSelection == 0 || ((offsetSelection == 1 || offsetSelection == 2) && !haveBox)) {
        offsetX_ = offsetY_ = 0.0;
    } else if (offsetSelection == 1) {
        offsetX_ = -minX;
        offsetY_ = -minY;
    } else if (offsetSelection == 2) {
        offsetX_ = -(minX + (maxX - minX) / 2);
        offsetY_ = -(minY + (maxY - minY) / 2);
    }

    firstMove_ = true;
    for (const HPGL_Stroke& s : strokes) {
        const int index = FindPen(s.pen);
        if (index < 0) {
            // SP0 after other pens: "no pen", nothing to draw with.
            LogMessage(LogSummary, "HPGL_Parser:: stroke of pen %d skipped: the pen has no settings", s.pen);
            continue;
        }
        const HPGL_Pen& pen = pens[static_cast<std::size_t>(index)];
        if (!pen.active) continue;
        if (s.pen != writerPen_) {
            toolNumber_ = pen.tool;
            spindleSpeed_ = pen.spindleSpeed;
            writerPen_ = s.pen;
            out += "\n(Tool Change)\n";
            if (!atSafeZ_) {
                SafeZLine(out, "G0 Z");
                out += '\n';
                atSafeZ_ = true;
            }
            LinePrefix(out);
            out += "M6 T";
            AppendInt(out, toolNumber_);
            out += '\n';
            LinePrefix(out);
            out += "M3 S";
            AppendFixed(out, spindleSpeed_, 0);
            out += '\n';
            SafeZLine(out, "G0 Z");
            out += '\n';
            if (!firstMove_) {
                // Back above the last point, at the safety height.
                LinePrefix(out);
                XWord(out, lastX_, true);
                YWord(out, lastY_, true);
                out += '\n';
            }
        }
        if (s.penUp) {
            if (!atSafeZ_) {
                SafeZLine(out, "G0 Z");
                out += '\n';
                atSafeZ_ = true;
            }
        } else {
            LinePrefix(out);
            out += "G1 Z";
            AppendNumber(out, pen.depth);
            FeedWord(out, pen.zFeed);
            out += '\n';
            atSafeZ_ = false;
        }
        strokeFeed_ = pen.feed;
        for (const HPGL_Element& e : s.elements) {
            if (e.kind == 1) {
                firstMove_ = false;
                ArcBlock(out, e, strokeFeed_);
                continue;
            }
            LinePrefix(out);
            out += s.penUp ? "G0" : "G1";
            XWord(out, e.x, firstMove_);
            YWord(out, e.y, firstMove_);
            if (!s.penUp) FeedWord(out, strokeFeed_);
            out += '\n';
            firstMove_ = false;
        }
    }
    SafeZLine(out, "G0 Z");
    out += '\n';
    LinePrefix(out);
    out += "M5\n";
    LinePrefix(out);
    out += "M30\n";
    LinePrefix(out);
    out += "%\n";
    return true;
}

bool HPGL_Parser::WriteProgram(const std::string& path)
{
    std::string program;
    const bool complete = WriteProgramText(path, program);
    std::string error;
    if (!WriteFileAtomically(path + ".nc", program, &error)) {
        LogMessage(LogDetail, "HPGL_Parser:: Could not write NC File");
        LogMessage(LogSummary, "HPGL_Parser:: %s.nc: %s", path.c_str(), error.c_str());
        return false;
    }
    return complete;
}
