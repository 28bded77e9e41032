// The program of a plot: header and mode lines, then per pen-down stroke the tool change
// of its pen, the rapid to its start above the work, the plunge and its moves; arcs as
// G2/G3. A pen-up stroke only lifts the tool. Numbers
// are written with std::to_chars, so they never depend on the locale, and always with a
// decimal point.

#include "import/HPGL_Parser.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/WrittenCircle.h"
#include "machine/PathGeometry.h"
#include "import/PostProcessor.h"
#include "import/ImportFilterOutput.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Decimals = 6;
// A program written to its file goes there in pieces of about this size.
constexpr std::size_t PieceBytes = std::size_t{1} << 20;

// The digits are put together in a 64-bit word whose first byte in memory is the first
// digit, and stored in one go.
static_assert(std::endian::native == std::endian::little);

// "00" to "99", each as the two bytes of a word.
constexpr auto DigitPairs = [] {
    std::array<std::uint16_t, 100> pairs{};
    for (int i = 0; i < 100; ++i)
        pairs[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    return pairs;
}();

// Four digits of `value` (below 10^4), leading zeros included, as a word.
std::uint32_t FourDigits(std::uint32_t value)
{
    return std::uint32_t{DigitPairs[value / 100]} | std::uint32_t{DigitPairs[value % 100]} << 16;
}

// Eight digits of `value` (below 10^8), leading zeros included, as a word.
std::uint64_t EightDigits(std::uint32_t value)
{
    return FourDigits(value / 10000) | std::uint64_t{FourDigits(value % 10000)} << 32;
}

// Six digits of `value` (below 10^6), leading zeros included, as a word.
std::uint64_t SixDigits(std::uint32_t value)
{
    return std::uint64_t{DigitPairs[value / 10000]} | std::uint64_t{DigitPairs[value / 100 % 100]} << 16 |
           std::uint64_t{DigitPairs[value % 100]} << 32;
}

// std::llround of a value below 2^63: the integer part, one more away from zero from a
// half on. The value less its integer part is exact, so this rounds as llround does.
long long RoundHalfAway(double value)
{
    const auto whole = static_cast<long long>(value);
    const double rest = value - static_cast<double>(whole);
    // Without branches: the rests of a drawing's numbers fall either way.
    return whole + static_cast<long long>(rest >= 0.5) - static_cast<long long>(rest <= -0.5);
}

// The decimal digits of `value` (at most 20). Below 10^8 without a branch: the eight
// digits with the leading zeros shifted out, stored as one word.
char* PutUnsigned(char* p, unsigned long long value)
{
    if (value < 10000) {
        const int count = 1 + (value >= 10) + (value >= 100) + (value >= 1000);
        const std::uint32_t digits = FourDigits(static_cast<std::uint32_t>(value)) >> (8 * (4 - count));
        std::memcpy(p, &digits, 4);
        return p + count;
    }
    if (value >= 100000000) return std::to_chars(p, p + 20, value).ptr;
    const int count = 1 + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000) + (value >= 100000) +
                      (value >= 1000000) + (value >= 10000000);
    const std::uint64_t digits = EightDigits(static_cast<std::uint32_t>(value)) >> (8 * (8 - count));
    std::memcpy(p, &digits, 8);
    return p + count;
}

// Six digits of `fraction` (below a million) with the zeros at its end left out, but one
// digit kept: "0" for 0. Writes eight bytes.
char* PutFraction(char* p, std::uint32_t fraction)
{
    const std::uint64_t digits = SixDigits(fraction);
    std::memcpy(p, &digits, 8);
    // The last digit that is not 0 ends the fraction: its byte is the highest one that the
    // '0's cancelled in the other bytes leave (the two bytes above are 0 anyway). Without
    // one, (63 - 64) / 8 is 0: the first digit stays.
    const std::uint64_t nonZero = digits ^ 0x303030303030ull;
    return p + (63 - std::countl_zero(nonZero)) / 8 + 1;
}

// The value in fixed notation with up to six decimals, trailing zeros cut but one digit
// kept after the point ("25.4", "0.0", "12345.68"); never an exponent, never "-0.0".
// Values of ordinary size go through an integer count of millionths, the rest through
// std::to_chars. Writes at most 330 bytes.
char* PutNumber(char* p, double value)
{
    constexpr double Scale = 1e6;
    constexpr double Largest = 9e12; // millionths stay well inside 64 bits
    static_assert(Decimals == 6);
    if (value > -Largest && value < Largest) {
        const long long units = RoundHalfAway(value * Scale);
        unsigned long long magnitude = units < 0 ? 0ull - static_cast<unsigned long long>(units)
                                                 : static_cast<unsigned long long>(units);
        *p = '-';
        p += units < 0 ? 1 : 0;
        p = PutUnsigned(p, magnitude / 1000000);
        *p++ = '.';
        return PutFraction(p, static_cast<std::uint32_t>(magnitude % 1000000));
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

// PutFixed with three decimals. A value of ordinary size is rounded as a count of
// thousandths: its product with 1000 is off the exact one by at most a part in 2^53, so
// when the product is not that close to a half, its nearest integer is the exact one's.
// Halves and values near them (and large ones) go to std::to_chars, which rounds the
// exact value.
char* PutFixed3(char* p, double value)
{
    constexpr double Largest = 1e12;
    if (!(value > -Largest && value < Largest)) return PutFixed(p, value, 3);
    const double scaled = value * 1000.0;
    const double below = std::floor(scaled);
    const double rest = scaled - below; // exact
    if (std::fabs(rest - 0.5) <= std::fabs(scaled) * 0x1p-51 + 0x1p-60) return PutFixed(p, value, 3);
    const auto count = static_cast<long long>(below) + (rest > 0.5 ? 1 : 0);
    const unsigned long long magnitude = count < 0 ? 0ull - static_cast<unsigned long long>(count)
                                                   : static_cast<unsigned long long>(count);
    // The sign as printf writes it: also for a negative value that rounds to 0.
    *p = '-';
    p += std::signbit(value) ? 1 : 0;
    p = PutUnsigned(p, magnitude / 1000);
    // ".ddd": four digits, the point over the first (a 0).
    const std::uint32_t digits = (FourDigits(static_cast<std::uint32_t>(magnitude % 1000)) & ~0xffu) | '.';
    std::memcpy(p, &digits, 4);
    return p + 4;
}

} // namespace

// A piece of a line that the writer puts again and again, formatted once: the safety
// height's line, and a pen's plunge, feeds and tool change. A short one goes into the line
// in one move of fixed size.
struct HpglWords {
    static constexpr std::size_t Short = 48;
    std::array<char, Short> text{};
    std::size_t length = 0;
    std::string longText; // the words when they are longer than Short (at most 340 bytes)

    // `head` followed by `value` as PutNumber (or, with `decimals` 0 or more, PutFixed)
    // writes it.
    HpglWords(std::string_view head, double value, int decimals = -1)
    {
        char buffer[512];
        std::memcpy(buffer, head.data(), head.size());
        char* end = buffer + head.size();
        end = decimals < 0 ? PutNumber(end, value) : PutFixed(end, value, decimals);
        length = static_cast<std::size_t>(end - buffer);
        if (length <= Short) {
            std::memcpy(text.data(), buffer, length);
        } else {
            longText.assign(buffer, length);
        }
    }
};

namespace {

char* PutWords(char* p, const HpglWords& words)
{
    if (!words.longText.empty()) {
        std::memcpy(p, words.longText.data(), words.length);
    } else {
        std::memcpy(p, words.text.data(), HpglWords::Short);
    }
    return p + words.length;
}

// A word of two letters ("G0").
char* Put2(char* p, const char* word)
{
    std::memcpy(p, word, 2);
    return p + 2;
}

} // namespace

// The words of a pen.
struct HpglPenWords {
    HpglWords plunge;  // "G1 Z" and the depth
    HpglWords zFeed;   // " F" and the plunge feed
    HpglWords feed;    // " F" and the feed
    HpglWords spindle; // "M3 S" and the spindle speed
};

// The program being written: its lines go into one large buffer, which goes to the file
// (or into the program's string) whenever it is nearly full, so the program is formatted
// in place and written in big blocks. A line is formatted through a pointer of its own
// (Begin, then Finish): the room for the longest line is made before it starts.
struct HpglLine {
    static constexpr std::size_t Capacity = PieceBytes;
    // The longest line: a line number, four numbers at their longest (330 bytes each, far
    // beyond a drawing's) with their letters, and a feed.
    static constexpr std::size_t LineRoom = 4096;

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
    // Where the next line goes, with room for the longest.
    char* Begin()
    {
        if (static_cast<std::size_t>(limit - end) < LineRoom) Drain();
        return end;
    }
    // The line ends at `p` (its line feed written).
    void Finish(char* p) { end = p; }
    // Text of any length, such as the header's file name.
    void Put(std::string_view words)
    {
        if (static_cast<std::size_t>(limit - end) < words.size() + LineRoom) {
            Drain();
            if (words.size() + LineRoom > Capacity) {
                // Longer than the buffer (a very long file name): past it.
                Send(words);
                return;
            }
        }
        std::memcpy(end, words.data(), words.size());
        end += words.size();
    }

    // "N", the next line number (ten more than the last, "N10 " first) and a blank.
    char* NextLineNumber(char* p)
    {
        *p++ = 'N';
        ++tens_;
        if (tens_ >= 100000000) {
            p = PutUnsigned(p, tens_ * 10);
        } else {
            // The tens' digits counted up in their word: in reversed order, as values, each
            // digit plus 0xF6 (the last one plus 0xF7) carries exactly when it passes 9, and
            // leaves 0 behind; the others take their 0xF6 back.
            std::uint64_t digits = __builtin_bswap64(tensDigits_) - 0x3030303030303030ull + 0xF6F6F6F6F6F6F6F7ull;
            digits -= (digits >> 7 & 0x0101010101010101ull) * 0xF6;
            tensDigits_ = __builtin_bswap64(digits + 0x3030303030303030ull);
            if (tens_ == nextWider_) {
                ++tensCount_;
                nextWider_ *= 10;
            }
            const std::uint64_t shown = tensDigits_ >> (8 * (8 - tensCount_));
            std::memcpy(p, &shown, 8);
            p += tensCount_;
            *p++ = '0';
        }
        *p++ = ' ';
        return p;
    }

private:
    unsigned long long tens_ = 0;                     // the last line number divided by ten
    std::uint64_t tensDigits_ = 0x3030303030303030ull; // its last eight digits, the first in the lowest byte
    int tensCount_ = 1;                               // how many of them are shown
    unsigned long long nextWider_ = 10;               // the tens that take one digit more
};

inline char* HPGL_Parser::LinePrefix(HpglLine& line, char* p)
{
    if (!lineNumbers) return p;
    lineNumber_ += 10;
    return line.NextLineNumber(p);
}

// `words` is " F" and f.
inline char* HPGL_Parser::FeedWord(char* p, double f, const HpglWords& words)
{
    if (f == lastFeed_) return p;
    lastFeed_ = f;
    return PutWords(p, words);
}

inline char* HPGL_Parser::XWord(char* p, double x, bool force)
{
    if (x == lastX_ && !force) return p;
    lastX_ = x;
    return PutNumber(Put2(p, " X"), (x + offsetX_) * outScaleX_ + outOriginX_);
}

inline char* HPGL_Parser::YWord(char* p, double y, bool force)
{
    if (y == lastY_ && !force) return p;
    lastY_ = y;
    return PutNumber(Put2(p, " Y"), (y + offsetY_) * outScaleY_ + outOriginY_);
}

char* HPGL_Parser::ArcBlock(char* p, const HPGL_Arc& arc, const HPGL_Point& end, double feed,
                            const HpglWords& feedWords)
{
    // The centre absolute where the end point is, or relative to the arc's start.
    const double i = ijAbsolute ? (arc.x + offsetX_) * outScaleX_ + outOriginX_ : outScaleX_ * (arc.x - lastX_);
    const double j = ijAbsolute ? (arc.y + offsetY_) * outScaleY_ + outOriginY_ : outScaleY_ * (arc.y - lastY_);
    // A scale that flips one axis mirrors the arc: it turns the other way.
    const bool clockwise = arc.clockwise != (outScaleX_ * outScaleY_ < 0.0);
    std::memcpy(p, clockwise ? "G2" : "G3", 2);
    // The end point is written as every point is, so that a circle ends where its start
    // was written, word for word.
    p = XWord(p + 2, end.x, true);
    p = YWord(p, end.y, true);
    p = PutFixed3(Put2(p, " I"), i);
    p = PutFixed3(Put2(p, " J"), j);
    return FeedWord(p, feed, feedWords);
}

bool HPGL_Parser::ArcCutsAsLine(const HPGL_Arc& arc, const HPGL_Point& end) const
{
    const double radius = std::hypot(outScaleX_ * (end.x - arc.x), outScaleY_ * (end.y - arc.y));
    if (ArcSagitta(radius, arc.sweep) <= TheMachineConfig.PositionTolerance) return true;
    if (arc.sweep >= 180.0) return false;
    // The arc's line as ArcBlock writes it, from the last point written, and the values
    // the program's reader takes from it. Ends apart by more than the rounding of their
    // words can move them keep the arc's turn.
    char text[6 * 340];
    char* p = text;
    double rounding = 0.0;
    const auto word = [&p, &rounding](const char* letter, double value, bool fixed3) {
        p = Put2(p, letter);
        char* const number = p;
        p = fixed3 ? PutFixed3(p, value) : PutNumber(p, value);
        double read = value;
        std::from_chars(number, p, read);
        if (!fixed3) rounding = std::max(rounding, std::fabs(read - value));
        return read;
    };
    const double sx = word(" X", (lastX_ + offsetX_) * outScaleX_ + outOriginX_, false);
    const double sy = word(" Y", (lastY_ + offsetY_) * outScaleY_ + outOriginY_, false);
    const double ex = word(" X", (end.x + offsetX_) * outScaleX_ + outOriginX_, false);
    const double ey = word(" Y", (end.y + offsetY_) * outScaleY_ + outOriginY_, false);
    const auto halfUnit = [&] {
        return HalfUnitOf(MostWrittenDecimals(std::string_view(text, static_cast<std::size_t>(p - text))), 1.0);
    };
    if (!EndsMayReadAsLoop(sx, sy, ex, ey, halfUnit(), rounding)) return false;
    const double i =
        word(" I", ijAbsolute ? (arc.x + offsetX_) * outScaleX_ + outOriginX_ : outScaleX_ * (arc.x - lastX_), true);
    const double j =
        word(" J", ijAbsolute ? (arc.y + offsetY_) * outScaleY_ + outOriginY_ : outScaleY_ * (arc.y - lastY_), true);
    const bool clockwise = arc.clockwise != (outScaleX_ * outScaleY_ < 0.0);
    const double cx = ijAbsolute ? i : sx + i;
    const double cy = ijAbsolute ? j : sy + j;
    return WrittenArcSweep(sx, sy, cx, cy, ex, ey, clockwise, halfUnit()) > 180.0;
}

// A line of its own: the line number, `words` and the line feed.
inline void HPGL_Parser::WordsLine(HpglLine& line, std::string_view words)
{
    char* p = LinePrefix(line, line.Begin());
    std::memcpy(p, words.data(), words.size());
    p += words.size();
    *p++ = '\n';
    line.Finish(p);
}

inline void HPGL_Parser::WordsLine(HpglLine& line, const HpglWords& words)
{
    char* p = PutWords(LinePrefix(line, line.Begin()), words);
    *p++ = '\n';
    line.Finish(p);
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
    line.Put(ijAbsolute ? "(circle mode IJ absolute)\n" : "(circle mode IJ relative)\n");
    line.Put("%\n\n");
    WordsLine(line, constVelocity ? "G64 (constant velocity mode)" : "G61 (exact stop mode)");
    WordsLine(line, "G21 (metric)");
    WordsLine(line, "G90");
    if (strokes.empty()) {
        LogMessage(LogImportDebug, "HPGL_Parser:: No NC Data in HPGL File");
        line.Drain();
        return false;
    }
    const HpglWords safeZWords("G0 Z", safeZ);
    {
        char* p = PutWords(LinePrefix(line, line.Begin()), safeZWords);
        constexpr std::string_view comment = " (move to secure Z-hight)\n\n";
        std::memcpy(p, comment.data(), comment.size());
        line.Finish(p + comment.size());
    }
    atSafeZ_ = true;
    lastFeed_ = 0.0;
    spindleSpeed_ = 0.0;
    toolNumber_ = -1;
    writerPen_ = 0;
    lastX_ = lastY_ = 0.0;

    // The scale of the program; the fields keep the plot's own, so a second program of
    // the same plot comes out the same.
    const HpglOutputScale scale = OutputScale(corelMode, metricUnits);
    outScaleX_ = scale.x;
    outScaleY_ = scale.y;
    // Where the plotter puts the user units counts where the drawing stays as in the file;
    // the other zero points place the drawing themselves.
    outOriginX_ = outOriginY_ = 0.0;

    // The zero points place what is cut; a plot that cuts nothing has no box to place.
    const HpglBox cut = offsetSelection == 1 || offsetSelection == 2 ? CutBox() : HpglBox();
    if (offsetSelection == 0 || ((offsetSelection == 1 || offsetSelection == 2) && cut.Empty())) {
        offsetX_ = offsetY_ = 0.0;
        outOriginX_ = scale.originX;
        outOriginY_ = scale.originY;
    } else if (offsetSelection == 1) {
        // A scale that flips an axis puts the largest plotter value lowest.
        offsetX_ = -(scale.x < 0.0 ? cut.high.x : cut.low.x);
        offsetY_ = -(scale.y < 0.0 ? cut.high.y : cut.low.y);
    } else if (offsetSelection == 2) {
        offsetX_ = -(cut.low.x + (cut.high.x - cut.low.x) / 2);
        offsetY_ = -(cut.low.y + (cut.high.y - cut.low.y) / 2);
    }

    // The words of each pen, in the order of `pens`.
    std::vector<HpglPenWords> penWords;
    penWords.reserve(pens.size());
    for (const HPGL_Pen& pen : pens)
        penWords.push_back({HpglWords("G1 Z", pen.depth), HpglWords(" F", pen.zFeed), HpglWords(" F", pen.feed),
                            HpglWords("M3 S", pen.spindleSpeed, 0)});

    firstMove_ = true;
    std::size_t nextArc = 0; // the first arc not yet passed
    for (const HPGL_Stroke& s : strokes) {
        const int index = FindPen(s.pen);
        if (index < 0) {
            // SP0 after other pens: "no pen", nothing to draw with.
            LogMessage(LogImportInfo, "HPGL_Parser:: stroke of pen %d skipped: the pen has no settings", s.pen);
            continue;
        }
        const HPGL_Pen& pen = pens[static_cast<std::size_t>(index)];
        const HpglPenWords& words = penWords[static_cast<std::size_t>(index)];
        if (!pen.active) continue;
        if (s.penUp) {
            // The pen's travel cuts nothing: the tool only leaves the work. Where the pen
            // goes meanwhile (to a label left out, off the sheet) is no place for the
            // machine; the next cut is reached from above at its own start.
            if (!atSafeZ_) {
                WordsLine(line, safeZWords);
                atSafeZ_ = true;
            }
            continue;
        }
        if (s.pen != writerPen_) {
            toolNumber_ = pen.tool;
            spindleSpeed_ = pen.spindleSpeed;
            writerPen_ = s.pen;
            line.Put("\n(Tool Change)\n");
            if (!atSafeZ_) {
                WordsLine(line, safeZWords);
                atSafeZ_ = true;
            }
            char* p = LinePrefix(line, line.Begin());
            std::memcpy(p, "M6 T", 4);
            p = std::to_chars(p + 4, p + 20, toolNumber_).ptr;
            *p++ = '\n';
            line.Finish(p);
            WordsLine(line, words.spindle);
            WordsLine(line, safeZWords);
            if (!firstMove_) {
                // Back above the last point, at the safety height.
                p = LinePrefix(line, line.Begin());
                p = XWord(p, lastX_, true);
                p = YWord(p, lastY_, true);
                *p++ = '\n';
                line.Finish(p);
            }
        }
        // The pen goes down where the plot left it: after its travel, a stroke of a pen left
        // out, or IN, that is where the program has not been (and before the first move the
        // program stands nowhere yet): it goes there above the work first.
        const HPGL_Point start = StrokeStart(s);
        if (firstMove_ || start.x != lastX_ || start.y != lastY_) {
            if (!atSafeZ_) {
                WordsLine(line, safeZWords);
                atSafeZ_ = true;
            }
            char* p = Put2(LinePrefix(line, line.Begin()), "G0");
            p = XWord(p, start.x, firstMove_);
            p = YWord(p, start.y, firstMove_);
            firstMove_ = false;
            *p++ = '\n';
            line.Finish(p);
        }
        {
            char* p = PutWords(LinePrefix(line, line.Begin()), words.plunge);
            p = FeedWord(p, pen.zFeed, words.zFeed);
            *p++ = '\n';
            line.Finish(p);
        }
        atSafeZ_ = false;
        strokeFeed_ = pen.feed;
        while (nextArc < arcs.size() && arcs[nextArc].element < s.first) ++nextArc;
        for (std::size_t i = s.first; i < s.first + s.count; ++i) {
            const HPGL_Point& e = points[i];
            char* p = LinePrefix(line, line.Begin());
            const HPGL_Arc* arc = nextArc < arcs.size() && arcs[nextArc].element == i ? &arcs[nextArc++] : nullptr;
            if (arc && !ArcCutsAsLine(*arc, e)) {
                firstMove_ = false;
                p = ArcBlock(p, *arc, e, strokeFeed_, words.feed);
            } else {
                p = Put2(p, "G1");
                p = XWord(p, e.x, firstMove_);
                p = YWord(p, e.y, firstMove_);
                p = FeedWord(p, strokeFeed_, words.feed);
                firstMove_ = false;
            }
            *p++ = '\n';
            line.Finish(p);
        }
    }
    WordsLine(line, safeZWords);
    WordsLine(line, "M5");
    WordsLine(line, "M30");
    WordsLine(line, "%");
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
    LogMessage(LogImportDebug, "HPGL_Parser:: Could not write NC File");
    LogMessage(LogImportInfo, "HPGL_Parser:: %s.nc: %s", path.c_str(), error.c_str());
    return false;
}
