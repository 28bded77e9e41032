// The G-code dialect of the generated programs: words, lines and the moves of one contour
// element. Numbers are written with std::to_chars, so they never depend on the locale.

#include "import/PostProcessor.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/WrittenCircle.h"
#include "machine/PathGeometry.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Decimals = 4;

// Appends the value with the given number of decimals ("%.*f").
void AppendFixed(std::string& out, double value, int decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

// Appends the value as "%g" gives it, but in fixed notation where %g would write an
// exponent: the same six significant digits, trailing zeros dropped.
void AppendFeed(std::string& out, double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    const std::string_view g(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = g.find('e');
    if (e == std::string_view::npos) {
        out.append(g);
        return;
    }
    std::string_view mantissa = g.substr(0, e);
    int exponent = 0;
    std::from_chars(g.data() + e + 1 + (g[e + 1] == '+' ? 1 : 0), g.data() + g.size(), exponent);
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string fixed;
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < whole) digits.append(whole - digits.size(), '0');
        fixed = digits.substr(0, whole);
        if (digits.size() > whole) fixed += '.' + digits.substr(whole);
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    if (fixed.find('.') != std::string::npos) {
        while (fixed.back() == '0') fixed.pop_back();
        if (fixed.back() == '.') fixed.pop_back();
    }
    out += fixed;
}

// The value the program's reader takes from a word written with `value`: the number as
// written, with its four decimals.
double AsRead(double value)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, Decimals);
    double read = value;
    std::from_chars(buf, r.ptr, read);
    return read;
}

// Appends the line made of the words: "N<counter> " in front with line numbers, every pair
// of blanks then one blank; a newline at the end.
void AppendFormatted(std::string& out, std::string_view words, bool lineNumbers, int& counter)
{
    if (words.empty()) return;
    if (!lineNumbers) {
        out.append(words);
        out += '\n';
        return;
    }
    counter += 10;
    char number[16];
    const auto r = std::to_chars(number, number + sizeof number, counter);
    // The line is "N<number> <words>\n" with each pair of blanks halved, left to right.
    out += 'N';
    out.append(number, r.ptr);
    const std::size_t start = out.size();
    out += ' ';
    out.append(words);
    std::size_t w = start;
    for (std::size_t i = start; i < out.size();) {
        if (out[i] == ' ' && i + 1 < out.size() && out[i + 1] == ' ') {
            out[w++] = ' ';
            i += 2;
        } else {
            out[w++] = out[i++];
        }
    }
    out.resize(w);
    out += '\n';
}

} // namespace

void PostProcessor::TrimDecimals(std::string& text)
{
    if (text.find(',') == std::string::npos) return;
    while (!text.empty() && text.back() < '1' && text.back() != ',') text.pop_back();
    if (!text.empty() && text.back() == ',') text.pop_back();
    for (char& c : text)
        if (c == ',') c = '.';
}

std::string PostProcessor::FormatLine(std::string_view words)
{
    std::string line;
    AppendFormatted(line, words, LineNumbers, LineCounter);
    return line;
}

void PostProcessor::AppendLine(std::string& text, std::string_view words)
{
    AppendFormatted(text, words, LineNumbers, LineCounter);
}

void PostProcessor::CheckReach(char letter, double value) const
{
    if (std::fabs(value) <= ReachMm || !unwritable_.empty()) return;
    char text[48];
    std::snprintf(text, sizeof text, "%c%g", letter, value);
    unwritable_ = text;
}

std::string PostProcessor::Word(char letter, double value) const
{
    CheckReach(letter, value);
    std::string word = " ";
    word += letter;
    AppendFixed(word, value, Decimals);
    TrimDecimals(word);
    return word;
}

std::string PostProcessor::XWord(double x)
{
    if (x == LastX) return {};
    LastX = x;
    return Word('X', x + OffsetX);
}

std::string PostProcessor::YWord(double y)
{
    if (y == LastY) return {};
    LastY = y;
    return Word('Y', y + OffsetY);
}

std::string PostProcessor::ZWord(double z, bool omitIfSame)
{
    if (omitIfSame && z == LastZ) return {};
    LastZ = z;
    return Word('Z', z + OffsetZ);
}

std::string PostProcessor::IWord(double i)
{
    if (i == LastI) return {};
    LastI = i;
    return Word('I', i);
}

std::string PostProcessor::KWord(double k)
{
    if (k == LastK) return {};
    LastK = k;
    return Word('K', k);
}

std::string PostProcessor::RWord(double r)
{
    LastZ = r;
    return Word('R', r + OffsetZ);
}

std::string PostProcessor::PWord(double p) { return Word('P', p); }

std::string PostProcessor::QWord(double q) { return Word('Q', q); }

std::string PostProcessor::FWord(double f)
{
    if (f == LastFeed) return {};
    LastFeed = f;
    CheckReach('F', f);
    std::string word = " F";
    AppendFeed(word, f);
    TrimDecimals(word);
    return word;
}

std::string PostProcessor::SWord(int n) { return " S" + std::to_string(n); }

std::string PostProcessor::GWord(std::string_view code)
{
    std::string word = " ";
    word.append(code);
    return word;
}

std::string PostProcessor::PenUpWords(double z)
{
    std::string words = "M15";
    if (z != LastPenUpZ) {
        words += RWord(z);
        LastPenUpZ = z;
    }
    return words;
}

std::string PostProcessor::PenDownWords(double p, double q)
{
    std::string words = "M14";
    if (p != LastPenDownP) {
        words += PWord(p);
        LastPenDownP = p;
    }
    if (q != LastPenDownQ) {
        words += QWord(q);
        LastPenDownQ = q;
    }
    return words;
}

std::string PostProcessor::RotateWords(double x, double y, double angle)
{
    std::string words = "G68";
    words += XWord(x);
    words += YWord(y);
    words += Word('R', angle);
    return words;
}

void PostProcessor::PutRapidXY(std::string& out, double x, double y)
{
    const std::size_t at = out.size();
    out += " G0 ";
    const std::size_t words = out.size();
    out += XWord(x);
    out += YWord(y);
    if (out.size() == words) out.resize(at);
}

void PostProcessor::PutRapidZ(std::string& out, double z, bool omitIfSame)
{
    const std::size_t at = out.size();
    out += " G0 ";
    const std::size_t words = out.size();
    out += ZWord(z, omitIfSame);
    if (out.size() == words) out.resize(at);
}

std::string PostProcessor::RapidXY(double x, double y)
{
    std::string words;
    PutRapidXY(words, x, y);
    return words;
}

std::string PostProcessor::RapidZ(double z, bool omitIfSame)
{
    std::string words;
    PutRapidZ(words, z, omitIfSame);
    return words;
}

std::string PostProcessor::XYZWords(double x, double y, double z)
{
    std::string words = Word('X', x + OffsetX);
    words += Word('Y', y + OffsetY);
    words += Word('Z', z + OffsetZ);
    LastX = x;
    LastY = y;
    return words;
}

void PostProcessor::PutArc(std::string& out, double x, double y, double cx, double cy, bool clockwise)
{
    out += clockwise ? " G2" : " G3";
    out += Word('X', x + OffsetX);
    out += Word('Y', y + OffsetY);
    if (AbsoluteArcCentre) {
        out += Word('I', cx + OffsetX);
        out += Word('J', cy + OffsetY);
    } else {
        out += Word('I', cx - LastX);
        out += Word('J', cy - LastY);
    }
    LastX = x;
    LastY = y;
}

void PostProcessor::PutArcOrHelix(std::string& out, const PPVertex& end, const PPVertex& centre, bool clockwise,
                                  bool helix, double z)
{
    PutArc(out, end.X, end.Y, centre.X, centre.Y, clockwise);
    if (helix) out += ZWord(z, true);
    out += FWord(CutFeed);
}

std::string PostProcessor::ArcWords(double x, double y, double cx, double cy, bool clockwise, double feed)
{
    std::string words;
    PutArc(words, x, y, cx, cy, clockwise);
    words += FWord(feed);
    return words;
}

std::string PostProcessor::HelixWords(double x, double y, double cx, double cy, bool clockwise, double feed,
                                      double z)
{
    std::string words;
    PutArc(words, x, y, cx, cy, clockwise);
    words += ZWord(z, true);
    words += FWord(feed);
    return words;
}

std::string& PostProcessor::NewLine()
{
    line_.clear();
    return line_;
}

bool PostProcessor::CutsAsLine(const PPElement& element) const
{
    // What the interpreter allows between the radii at an arc's ends tells arcs apart: a
    // radius below it is none that the machine can cut.
    const double tolerance = TheGeneralConfig.CenterTolerance + TheMachineConfig.PositionTolerance;
    const PPVertex& e = element.End;
    const PPVertex& c = element.Center;
    const double radius =
        element.Type == PPElementType::Circle ? element.Radius : std::hypot(e.X - c.X, e.Y - c.Y);
    if (radius < tolerance) return true;
    if (element.Type == PPElementType::Circle) return false;
    // An arc that strays from its chord by no more than half a step is a straight move to
    // the machine.
    const double sweep = std::fabs(element.Sweep);
    if (ArcSagitta(radius, sweep) <= TheMachineConfig.PositionTolerance) return true;
    if (sweep >= 180.0) return false;
    // The arc as the program's reader takes it from the words written, from the last
    // position written: an end read as its start would make it a whole circle, one that
    // rounding put behind its start nearly one. Then it is a straight move too (its chord
    // is a unit or two of the last decimal). Every number is written with the same four
    // decimals, which move it by half a unit at most.
    const double halfUnit = HalfUnitOf(Decimals, 1.0);
    const double sx = AsRead(LastX + OffsetX);
    const double sy = AsRead(LastY + OffsetY);
    const double ex = AsRead(e.X + OffsetX);
    const double ey = AsRead(e.Y + OffsetY);
    if (!EndsMayReadAsLoop(sx, sy, ex, ey, halfUnit, halfUnit)) return false;
    const double cx = AbsoluteArcCentre ? AsRead(c.X + OffsetX) : sx + AsRead(c.X - LastX);
    const double cy = AbsoluteArcCentre ? AsRead(c.Y + OffsetY) : sy + AsRead(c.Y - LastY);
    return WrittenArcSweep(sx, sy, cx, cy, ex, ey, element.Clockwise, halfUnit) > 180.0;
}

void PostProcessor::WriteElement(const PPElement& element, bool& first, std::string& text, bool elementHeights,
                                 double heightBase, bool noSafeZ)
{
    // Each line is put together in one buffer kept for the next: no allocation per line.
    if (first) {
        first = false;
        if (!Rounding && !noSafeZ) {
            PutRapidZ(NewLine(), SafeZ, true);
            AppendLine(text, line_);
        }
        if (element.Type == PPElementType::Circle)
            PutRapidXY(NewLine(), element.Center.X, element.Center.Y + element.Radius);
        else
            PutRapidXY(NewLine(), element.Start.X, element.Start.Y);
        AppendLine(text, line_);
        if (LaserMode) {
            const double power = std::trunc(SpindleSpeed);
            const int s = power >= INT_MAX ? INT_MAX : power <= INT_MIN ? INT_MIN : static_cast<int>(power);
            NewLine() = " M3";
            line_ += SWord(s);
            AppendLine(text, line_);
        } else if (Rounding) {
            PutRapidZ(NewLine(), StartZ + 2.0, true);
            AppendLine(text, line_);
            AppendLine(text, PenDownWords(PlungeFeed, FinalZ));
        } else {
            const double height = elementHeights ? element.Start.Z + heightBase : FinalZ;
            std::string& w = NewLine();
            w += " G1";
            w += ZWord(height, true);
            w += FWord(PlungeFeed);
            AppendLine(text, w);
        }
    }

    std::string& w = NewLine();
    // A straight move to the end of the element.
    const auto putLine = [&](const PPVertex& end) {
        w += " G1";
        w += XWord(end.X);
        w += YWord(end.Y);
        if (elementHeights) w += ZWord(end.Z + heightBase, true);
        w += FWord(CutFeed);
        AppendLine(text, w);
    };
    switch (element.Type) {
    case PPElementType::Line:
    case PPElementType::PolyLine:
        putLine(element.End);
        if (element.Type == PPElementType::Line)
            LogMessage(LogImportDebug, "Line X: %f, Y: %f", element.End.X, element.End.Y);
        else
            LogMessage(LogImportDebug, "Polyline X: %f Y: %f", element.End.X, element.End.Y);
        break;
    case PPElementType::Arc:
    case PPElementType::PolyArc: {
        if (CutsAsLine(element)) {
            putLine(element.End);
            LogMessage(LogImportDebug, "Arc too small to cut, as a line to X: %f Y: %f", element.End.X, element.End.Y);
            break;
        }
        const PPVertex& e = element.End;
        const PPVertex& c = element.Center;
        PutArcOrHelix(w, e, c, element.Clockwise, elementHeights, e.Z + heightBase);
        AppendLine(text, w);
        if (element.Type == PPElementType::Arc)
            LogMessage(LogImportDebug, "Arc, X: %f Y: %f CX: %f CY %f", e.X, e.Y, c.X, c.Y);
        else
            LogMessage(LogImportDebug, "PolyArc, X: %f Y: %f CX: %f CY %f CW; %d", e.X, e.Y, c.X, c.Y,
                       element.Clockwise ? 1 : 0);
        break;
    }
    case PPElementType::Circle: {
        // A full clockwise circle from and to its top.
        const PPVertex& c = element.Center;
        const PPVertex top(c.X, c.Y + element.Radius, 0.0);
        if (CutsAsLine(element)) {
            putLine(PPVertex(top.X, top.Y, element.End.Z));
            LogMessage(LogImportDebug, "Circle too small to cut, as a line to X: %f, Y: %f", top.X, top.Y);
            break;
        }
        PutArcOrHelix(w, top, c, true, elementHeights, element.End.Z + heightBase);
        AppendLine(text, w);
        LogMessage(LogImportDebug, "Circle to X: %f, Y: %f", top.X, top.Y);
        break;
    }
    default:
        text += "(Error: not supported element in file)\n";
        break;
    }
}
