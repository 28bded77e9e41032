// The program of a plot: header and mode lines, then per stroke the tool change of its
// pen, the move to the safety height or the plunge, and its moves; arcs as G2/G3. Numbers
// are written with std::to_chars, so they never depend on the locale, and always with a
// decimal point.

#include "import/HPGL_Parser.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "import/PostProcessor.h"
#include "import/ImportFilterOutput.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t LogSummary = 0x404;
constexpr int32_t LogDetail = 0x406;
constexpr int Decimals = 6;
// A program written to its file goes there in pieces of about this size.
constexpr std::size_t PieceBytes = std::size_t{1} << 20;

// "00" to "99".
constexpr auto DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// std::llround of a value below 2^63: the integer part, one more away from zero from a
// half on. The value less its integer part is exact, so this rounds as llround does.
long long RoundHalfAway(double value)
{
    const auto whole = static_cast<long long>(value);
    const double rest = value - static_cast<double>(whole);
    if (rest >= 0.5) return whole + 1;
    if (rest <= -0.5) return whole - 1;
    return whole;
}

// The value in fixed notation with up to six decimals, trailing zeros cut but one digit
// kept after the point ("25.4", "0.0", "12345.68"); never an exponent, never "-0.0".
// Values of ordinary size go through an integer count of millionths, the rest through
// std::to_chars (at most 320 characters).
char* PutNumber(char* p, double value)
{
    constexpr double Scale = 1e6;
    constexpr double Largest = 9e12; // millionths stay well inside 64 bits
    static_assert(Decimals == 6);
    if (value > -Largest && value < Largest) {
        const long long units = RoundHalfAway(value * Scale);
        unsigned long long magnitude = units < 0 ? 0ull - static_cast<unsigned long long>(units)
                                                 : static_cast<unsigned long long>(units);
        if (units < 0) *p++ = '-';
        p = std::to_chars(p, p + 24, magnitude / 1000000).ptr;
        *p++ = '.';
        const auto fraction = static_cast<unsigned>(magnitude % 1000000);
        if (fraction == 0) {
            *p++ = '0';
            return p;
        }
        std::memcpy(p, &DigitPairs[2 * (fraction / 10000)], 2);
        std::memcpy(p + 2, &DigitPairs[2 * (fraction / 100 % 100)], 2);
        std::memcpy(p + 4, &DigitPairs[2 * (fraction % 100)], 2);
        p += 6;
        while (p[-1] == '0') --p; // a digit other than 0 is among the six
        return p;
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, Decimals);
    if (r.ec != std::errc()) return p;
    char* last = r.ptr;
    if (std::isfinite(value))
        while (last[-1] == '0' && last[-2] != '.') --last;
    std::memcpy(p, buf, static_cast<std::size_t>(last - buf));
    return p + (last - buf);
}

// "%.<decimals>f" as the C locale writes it (at most 320 characters).
char* PutFixed(char* p, double value, int decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return p;
    std::memcpy(p, buf, static_cast<std::size_t>(r.ptr - buf));
    return p + (r.ptr - buf);
}

} // namespace

// The program being written: its words go into one large buffer, which goes to the file
// (or into the program's string) whenever it is nearly full, so the program is formatted
// in place and written in big blocks. Every write makes room for the longest word first.
struct HpglLine {
    static constexpr std::size_t Capacity = PieceBytes;
    static constexpr std::size_t WordRoom = 512; // a number at its longest, or a command

    std::unique_ptr<char[]> storage = std::make_unique_for_overwrite<char[]>(Capacity);
    char* end = storage.get();
    char* const limit = storage.get() + Capacity;
    ConvertedFile* file = nullptr; // the program's file, or
    std::string* program = nullptr; // the program's text

    void Send(std::string_view bytes)
    {
        if (file) {
            file->Write(bytes);
        } else {
            program->append(bytes);
        }
    }
    // Moves what the buffer holds to the file or the text.
    void Drain()
    {
        Send(std::string_view(storage.get(), static_cast<std::size_t>(end - storage.get())));
        end = storage.get();
    }
    void Room()
    {
        if (static_cast<std::size_t>(limit - end) < WordRoom) Drain();
    }
    void Put(std::string_view words)
    {
        if (static_cast<std::size_t>(limit - end) < words.size() + WordRoom) {
            Drain();
            if (words.size() + WordRoom > Capacity) {
                // Longer than the buffer (a very long file name): past it.
                Send(words);
                return;
            }
        }
        std::memcpy(end, words.data(), words.size());
        end += words.size();
    }
    void Number(double value)
    {
        Room();
        end = PutNumber(end, value);
    }
    void Fixed(double value, int decimals)
    {
        Room();
        end = PutFixed(end, value, decimals);
    }
    // The next line's number, "N10 " on, as text: ten more than the last one.
    void NextLineNumber()
    {
        Room();
        std::size_t i = tens_.size() - 1;
        while (tens_[i] == '9') tens_[i--] = '0';
        if (i < first_) {
            first_ = i;
            tens_[i] = '1';
        } else {
            ++tens_[i];
        }
        *end++ = 'N';
        std::memcpy(end, &tens_[first_], tens_.size() - first_);
        end += tens_.size() - first_;
        std::memcpy(end, "0 ", 2);
        end += 2;
    }
    void Int(int value)
    {
        Room();
        end = std::to_chars(end, end + 12, value).ptr;
    }
    // Ends the line.
    void End()
    {
        Room();
        *end++ = '\n';
    }

private:
    // The last line number divided by ten, right-aligned from `first_` on.
    std::array<char, 20> tens_ = MakeTens();
    std::size_t first_ = tens_.size() - 1;

    static std::array<char, 20> MakeTens()
    {
        std::array<char, 20> tens{};
        tens.fill('0');
        return tens;
    }
};

void HPGL_Parser::LinePrefix(HpglLine& line)
{
    if (!lineNumbers) return;
    lineNumber_ += 10;
    line.NextLineNumber();
}

void HPGL_Parser::FeedWord(HpglLine& line, double f)
{
    if (f == lastFeed_) return;
    lastFeed_ = f;
    line.Put(" F");
    line.Number(f);
}

void HPGL_Parser::XWord(HpglLine& line, double x, bool force)
{
    if (x == lastX_ && !force) return;
    lastX_ = x;
    line.Put(" X");
    line.Number((x + offsetX_) * outScaleX_);
}

void HPGL_Parser::YWord(HpglLine& line, double y, bool force)
{
    if (y == lastY_ && !force) return;
    lastY_ = y;
    line.Put(" Y");
    line.Number((y + offsetY_) * outScaleY_);
}

void HPGL_Parser::ArcBlock(HpglLine& line, const HPGL_Arc& arc, const HPGL_Point& end, double feed)
{
    const double i = ijAbsolute ? arc.x + offsetX_ : arc.x - lastX_;
    const double j = ijAbsolute ? arc.y + offsetY_ : arc.y - lastY_;
    lastX_ = end.x;
    lastY_ = end.y;
    LinePrefix(line);
    line.Put(arc.clockwise ? "G2 X" : "G3 X");
    line.Fixed((end.x + offsetX_) * outScaleX_, 3);
    line.Put(" Y");
    line.Fixed((end.y + offsetY_) * outScaleY_, 3);
    line.Put(" I");
    line.Fixed(outScaleX_ * i, 3);
    line.Put(" J");
    line.Fixed(outScaleY_ * j, 3);
    FeedWord(line, feed);
}

void HPGL_Parser::SafeZLine(HpglLine& line)
{
    LinePrefix(line);
    line.Put("G0 Z");
    line.Number(safeZ);
}

bool HPGL_Parser::WriteProgramText(const std::string& path, std::string& out)
{
    atSafeZ_ = false;
    lineNumber_ = 0;
    out.clear();
    // About 40 bytes a line, a line for every element.
    if (!file_) out.reserve(static_cast<std::size_t>(elementCount) * 40 + 4096);
    HpglLine line;
    line.file = file_;
    line.program = &out;
    line.Put("(");
    line.Put(ProgramName);
    line.Put(" HPGL Import Filter)\n(Filter Version: ");
    line.Put(version);
    line.Put(")\n(converted from: ");
    line.Put(PostProcessor::CommentText(path));
    line.Put(" )\n");
    ijAbsolute = TheGeneralConfig.CenterAbs.Get();
    line.Put(ijAbsolute ? "(circle mode JK absolute)\n" : "(circle mode JK relative)\n");
    line.Put("%\n\n");
    LinePrefix(line);
    line.Put(constVelocity ? "G64 (constant velocity mode)" : "G61 (exact stop mode)");
    line.End();
    LinePrefix(line);
    line.Put("G21 (Metrisch)");
    line.End();
    LinePrefix(line);
    line.Put("G90");
    line.End();
    if (strokes.empty()) {
        LogMessage(LogDetail, "HPGL_Parser:: No NC Data in HPGL File");
        line.Drain();
        return false;
    }
    SafeZLine(line);
    line.Put(" (move to secure Z-hight)\n");
    line.End();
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
    std::size_t nextArc = 0; // the first arc not yet passed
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
            line.Put("\n(Tool Change)\n");
            if (!atSafeZ_) {
                SafeZLine(line);
                line.End();
                atSafeZ_ = true;
            }
            LinePrefix(line);
            line.Put("M6 T");
            line.Int(toolNumber_);
            line.End();
            LinePrefix(line);
            line.Put("M3 S");
            line.Fixed(spindleSpeed_, 0);
            line.End();
            SafeZLine(line);
            line.End();
            if (!firstMove_) {
                // Back above the last point, at the safety height.
                LinePrefix(line);
                XWord(line, lastX_, true);
                YWord(line, lastY_, true);
                line.End();
            }
        }
        if (s.penUp) {
            if (!atSafeZ_) {
                SafeZLine(line);
                line.End();
                atSafeZ_ = true;
            }
        } else {
            LinePrefix(line);
            line.Put("G1 Z");
            line.Number(pen.depth);
            FeedWord(line, pen.zFeed);
            line.End();
            atSafeZ_ = false;
        }
        strokeFeed_ = pen.feed;
        while (nextArc < arcs.size() && arcs[nextArc].element < s.first) ++nextArc;
        for (std::size_t i = s.first; i < s.first + s.count; ++i) {
            const HPGL_Point& e = points[i];
            if (nextArc < arcs.size() && arcs[nextArc].element == i) {
                firstMove_ = false;
                ArcBlock(line, arcs[nextArc++], e, strokeFeed_);
                line.End();
                continue;
            }
            LinePrefix(line);
            line.Put(s.penUp ? "G0" : "G1");
            XWord(line, e.x, firstMove_);
            YWord(line, e.y, firstMove_);
            if (!s.penUp) FeedWord(line, strokeFeed_);
            line.End();
            firstMove_ = false;
        }
    }
    SafeZLine(line);
    line.End();
    for (const char* words : {"M5", "M30", "%"}) {
        LinePrefix(line);
        line.Put(words);
        line.End();
    }
    line.Drain();
    return true;
}

bool HPGL_Parser::WriteProgram(const std::string& path)
{
    // The program takes the name only when it is complete: until then the old one stays.
    ConvertedFile file;
    std::string error;
    bool complete = false;
    if (file.Create(path + ".nc", error)) {
        std::string program;
        file_ = &file;
        complete = WriteProgramText(path, program);
        file_ = nullptr;
        file.Write(program);
        if (file.Commit(error)) return complete;
    }
    LogMessage(LogDetail, "HPGL_Parser:: Could not write NC File");
    LogMessage(LogSummary, "HPGL_Parser:: %s.nc: %s", path.c_str(), error.c_str());
    return false;
}
