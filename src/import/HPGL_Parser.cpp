// Reading a plot: the command scanner (two letters, then the numbers up to the next letter
// or the line's end) and the commands that draw, select pens and scale.

#include "import/HPGL_Parser.h"

#include "core/Coordinates.h"
#include "core/Logging.h"
#include "import/ImportFilterOutput.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t LogSummary = 0x404;
constexpr char LabelTerminator = '\x03'; // ETX, the default end of a label's text

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number's integer part, or `fallback` for a value outside the int range (or NaN).
int TruncateToInt(double value, int fallback)
{
    if (!(value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
        return fallback;
    return static_cast<int>(value);
}

// The powers of ten a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A run of a sign, digits and points as a decimal number: what a leading sign and digits
// with a point make of it, 0 for a sign alone (or a number beyond the double range).
// The numbers of a plot are short: up to 2^53 as digits and at most 22 decimals, the value
// is the digits as an integer divided by an exact power of ten, which rounds once and so
// gives the same double as std::from_chars; longer ones go to std::from_chars.
double ReadDecimal(const char* begin, const char* end)
{
    if (begin != end && *begin == '+') ++begin;
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int significant = 0; // digits after the leading zeros
    int decimals = 0;
    bool point = false;
    bool any = false;
    for (; p != end; ++p) {
        if (*p == '.') {
            if (point) break;
            point = true;
            continue;
        }
        if (!IsDigit(*p)) break;
        any = true;
        if (digits != 0 || *p != '0') ++significant;
        if (significant > 19) break;
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        if (point) ++decimals;
    }
    if (!any) return 0.0;
    if (significant <= 19 && digits <= (std::uint64_t{1} << 53) && decimals <= 22) {
        double value = static_cast<double>(digits);
        if (decimals > 0) value /= ExactPowersOfTen[decimals];
        return negative ? -value : value;
    }
    double value = 0.0;
    const auto r = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (r.ec != std::errc()) return 0.0;
    return value;
}

} // namespace

HPGL_Parser::HPGL_Parser() = default;
HPGL_Parser::~HPGL_Parser() = default;

void HPGL_Parser::Reset()
{
    elementCount = 0;
    pens.clear();
    args.clear();
    // A plot need not begin with IN: the plotter is then in the state IN gives it.
    Initialize();
    minX = minY = std::numeric_limits<double>::max();
    maxX = maxY = -std::numeric_limits<double>::max();
}

void HPGL_Parser::Initialize()
{
    penUp = true;
    newStroke = false;
    wuFactor = 1.0;
    absolute = true;
    curX = curY = 0.0;
    scaleX = scaleY = 0.025;
    scaleType = 0;
    p1x = p1y = p2x = p2y = 0.0;
    strokes.clear();
    elements.clear();
    stroke = HPGL_Stroke();
    strokeElementCount = 0;
}

void HPGL_Parser::Parse(const std::string& path)
{
    Reset();
    // Only a regular file: a FIFO named as a plot does not hang the import.
    const int fd = OpenRegularFile(path);
    if (fd < 0) return;
    // The whole file in one buffer, which the scanner reads without a copy.
    struct stat info {};
    std::size_t capacity = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 65536;
    auto text = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t length = 0;
    for (;;) {
        if (length == capacity) {
            // The file grew since: a larger buffer.
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), text.get(), length);
            text = std::move(larger);
            capacity *= 2;
        }
        const ssize_t n = ::read(fd, text.get() + length, capacity - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) length = 0; // a read error: nothing of the file counts
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ParseText(std::string_view(text.get(), length));
}

void HPGL_Parser::ParseText(std::string_view text)
{
    Reset();
    // A point takes ten characters or more ("1234,5678;"): room for as many at once.
    elements.reserve(text.size() / 10);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        // The command: the next two letters in a row on this line.
        if (!IsLetter(*p) || p + 1 == end || !IsLetter(p[1])) {
            ++p;
            continue;
        }
        const std::string_view command(p, 2);
        p += 2;
        if (command == "LB") {
            // The label's text is drawn by the plotter, not read as commands.
            while (p != end && *p != LabelTerminator) ++p;
            if (p != end) ++p;
        }
        // Its numbers, up to the next letter or the line's end.
        args.clear();
        while (p != end && *p != '\n' && !IsLetter(*p)) {
            if (IsDigit(*p) || *p == '+' || *p == '-') {
                const char* start = p++;
                while (p != end && (IsDigit(*p) || *p == '.')) ++p;
                args.push_back(ReadDecimal(start, p));
            } else {
                ++p;
            }
        }
        Execute(command);
    }
    // The end of the plot lifts the pen, which finishes a stroke drawn with it down.
    args.clear();
    Execute("PU");
}

int HPGL_Parser::FindPen(int n) const
{
    for (std::size_t i = 0; i < pens.size(); ++i)
        if (pens[i].number == n) return static_cast<int>(i);
    return -1;
}

void HPGL_Parser::EnsureDefaultPen()
{
    if (!pens.empty()) return;
    HPGL_Pen pen;
    pen.number = 0;
    pen.tool = 1;
    pen.selected = true;
    pens.push_back(pen);
}

HPGL_Pen& HPGL_Parser::PenRecord(int number)
{
    const int index = FindPen(number);
    if (index >= 0) return pens[static_cast<std::size_t>(index)];
    HPGL_Pen pen;
    pen.number = number;
    pens.push_back(pen);
    return pens.back();
}

void HPGL_Parser::Execute(std::string_view command)
{
    const std::size_t n = args.size();
    const auto a = [this](std::size_t i) { return args[i]; };
    if (command == "IN") {
        Initialize();
    } else if (command == "DF") {
        strokes.clear();
        elements.clear();
        stroke = HPGL_Stroke();
        strokeElementCount = 0;
        penUp = true;
        newStroke = false;
        absolute = true;
    } else if (command == "IP") {
        if (n == 0) {
            p1x = p1y = p2x = p2y = 0.0;
        } else if (n == 4) {
            p1x = a(0);
            p1y = a(1);
            p2x = a(2);
            p2y = a(3);
        }
    } else if (command == "SC") {
        if (n == 0) {
            scaleX = scaleY = 0.025;
        } else if (n >= 4) {
            const int type = n >= 5 ? TruncateToInt(a(4), -1) : 0;
            if (type == 0 || type == 1) {
                // An empty user range would divide by zero: such a scaling is left out.
                if (a(1) == a(0) || a(3) == a(2)) return;
                scScaleX = (p2x - p1x) / (a(1) - a(0)) * 0.025;
                scScaleY = (p2y - p1y) / (a(3) - a(2)) * 0.025;
            } else if (type == 2) {
                scFactorX = a(1) * 0.025;
                scFactorY = a(3) * 0.025;
            }
            scaleType = type;
        }
    } else if (command == "VS") {
        if (n == 2) PenRecord(TruncateToInt(a(1), 0)).feed = a(0);
    } else if (command == "WU") {
        if (n == 1 && a(0) == 0.0) wuFactor = 1.0;
    } else if (command == "PW") {
        if (n == 2) PenRecord(TruncateToInt(a(1), 0)).width = a(0) * wuFactor;
    } else if (command == "SP") {
        if (n == 1) {
            newStroke = true;
            currentPen = TruncateToInt(a(0), 0);
            if (currentPen != 0) PenRecord(currentPen).selected = true;
        }
    } else if (command == "PU") {
        if (!penUp) {
            newStroke = true;
            penUp = true;
            AddPoints({}, false);
        }
        if (n > 0) AddPoints(args, false);
    } else if (command == "PD") {
        EnsureDefaultPen();
        if (penUp) {
            newStroke = true;
            penUp = false;
        }
        if (n > 0) AddPoints(args, false);
    } else if (command == "PA" || command == "PR") {
        absolute = command == "PA";
        EnsureDefaultPen();
        if (n > 0) AddPoints(args, false);
    } else if (command == "AA" || command == "AR") {
        absolute = command == "AA";
        EnsureDefaultPen();
        if (n > 2) AddPoints(args, true);
    } else if (command == "LT") {
        // Line types are the plotter's; a cut has none.
    } else {
        LogMessage(LogSummary, "Command not supported: %.*s", static_cast<int>(command.size()), command.data());
    }
}

void HPGL_Parser::AddPoints(std::span<const double> numbers, bool arc)
{
    if (newStroke && strokeElementCount > 0) {
        strokes.push_back(stroke);
        stroke = HPGL_Stroke();
        stroke.first = elements.size();
        newStroke = false;
        strokeElementCount = 0;
    }
    if (strokeElementCount == 0) {
        stroke.pen = currentPen;
        stroke.penUp = penUp;
    }
    const auto added = [this] {
        ++elementCount;
        ++strokeElementCount;
        if (!penUp) {
            minX = std::min(minX, curX);
            minY = std::min(minY, curY);
            maxX = std::max(maxX, curX);
            maxY = std::max(maxY, curY);
        }
    };
    if (arc) {
        HPGL_Element e;
        e.kind = 1;
        e.x = absolute ? numbers[0] : curX + numbers[0];
        e.y = absolute ? numbers[1] : curY + numbers[1];
        const double angle = numbers[2];
        double start = 0.0;
        double radius = 0.0;
        XYToPolar(curX - e.x, curY - e.y, start, radius);
        e.sweep = std::fabs(angle);
        e.clockwise = angle < 0.0;
        double dx = 0.0;
        double dy = 0.0;
        PolarToXY(e.clockwise ? start - e.sweep : start + e.sweep, radius, dx, dy);
        e.endX = e.x + dx;
        e.endY = e.y + dy;
        elements.push_back(e);
        ++stroke.count;
        curX = e.endX;
        curY = e.endY;
        added();
        return;
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        HPGL_Element e;
        e.x = absolute ? numbers[i] : curX + numbers[i];
        e.y = absolute ? numbers[i + 1] : curY + numbers[i + 1];
        elements.push_back(e);
        ++stroke.count;
        curX = e.x;
        curY = e.y;
        added();
    }
}
