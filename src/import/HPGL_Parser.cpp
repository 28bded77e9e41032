// Reading a plot: the command scanner (two letters, then the numbers up to the next letter
// or the line's end) and the commands that draw, select pens and scale.

#include "import/HPGL_Parser.h"

#include "core/Coordinates.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "import/ImportFilterOutput.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char LabelTerminator = '\x03'; // ETX, the default end of a label's text
// The plane code of the XY plane (its normal axis, Z).
constexpr int PlaneXY = 2;

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

// The number whose run (a sign, digit or point, then digits and points) begins at `p`, as
// ReadDecimal reads it: the common short ones converted while the run is scanned, the
// others by ReadDecimal. Returns the end of the run.
const char* ReadNumber(const char* p, const char* end, double& value)
{
    const char* const start = p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    bool plain = true; // at most one point
    for (; p != end; ++p) {
        const char c = *p;
        if (IsDigit(c)) {
            if (count < 19) digits = digits * 10 + static_cast<unsigned>(c - '0');
            ++count;
            if (point) ++decimals;
        } else if (c == '.') {
            if (point) plain = false;
            point = true;
        } else {
            break;
        }
    }
    if (count == 0) {
        value = 0.0;
    } else if (plain && count <= 19 && digits <= (std::uint64_t{1} << 53) && decimals <= 22) {
        value = static_cast<double>(digits);
        if (decimals > 0) value /= ExactPowersOfTen[decimals];
        if (negative) value = -value;
    } else {
        value = ReadDecimal(start, p);
    }
    return p;
}

// A command's two letters as one number, the first in the high byte.
constexpr unsigned CommandCode(char first, char second)
{
    return (static_cast<unsigned>(static_cast<unsigned char>(first)) << 8) | static_cast<unsigned char>(second);
}
constexpr unsigned CommandCode(const char (&name)[3]) { return CommandCode(name[0], name[1]); }

// What the scanner makes of a character: a letter (a command, or the end of the numbers),
// the start of a number (a sign, a digit or a point: ".5" is a half), or a separator. A
// line end only separates: a command's numbers may go on on the next line.
enum CharKind : unsigned char { Separator, Letter, NumberStart };
constexpr auto CharKinds = [] {
    std::array<CharKind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        kinds[static_cast<std::size_t>(c)] = IsLetter(ch)                                 ? Letter
                                             : IsDigit(ch) || ch == '+' || ch == '-' || ch == '.' ? NumberStart
                                                                                                   : Separator;
    }
    return kinds;
}();
CharKind KindOf(char c) { return CharKinds[static_cast<unsigned char>(c)]; }

} // namespace

namespace {

constexpr std::size_t LargePage = std::size_t{2} << 20;
constexpr std::size_t MappedFrom = std::size_t{4} << 20; // smaller blocks come from the heap

std::uintptr_t RoundUpToLargePage(std::uintptr_t value)
{
    return (value + LargePage - 1) & ~(std::uintptr_t{LargePage} - 1);
}

} // namespace

void* HpglAllocateList(std::size_t bytes)
{
    if (bytes < MappedFrom) return ::operator new(bytes);
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * LargePage) throw std::bad_alloc();
    const std::size_t length = RoundUpToLargePage(bytes);
    // A large page more than needed, and what lies before the boundary and after the end
    // given back.
    void* const mapped = ::mmap(nullptr, length + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t block = RoundUpToLargePage(start);
    if (block > start) ::munmap(mapped, block - start);
    const std::uintptr_t after = start + length + LargePage - (block + length);
    if (after > 0) ::munmap(reinterpret_cast<void*>(block + length), after);
    ::madvise(reinterpret_cast<void*>(block), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(block);
}

void HpglFreeList(void* block, std::size_t bytes) noexcept
{
    if (bytes < MappedFrom) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, RoundUpToLargePage(bytes));
}

HPGL_Parser::HPGL_Parser() = default;
HPGL_Parser::~HPGL_Parser() = default;

void HPGL_Parser::Reset()
{
    elementCount = 0;
    refusals.clear();
    commandCount = 0;
    unknownCount = 0;
    leftOut.clear();
    pens.clear();
    args.clear();
    strokes.clear();
    points.clear();
    arcs.clear();
    stroke = HPGL_Stroke();
    strokeElementCount = 0;
    // A plot need not begin with IN: the plotter is then in the state IN gives it.
    newStroke = false;
    Initialize();
}

void HPGL_Parser::Initialize()
{
    // The plotter's state goes back to its start; what it drew stays drawn. The pen is
    // lifted and goes to (0, 0), so what follows begins a stroke of its own.
    penUp = true;
    if (strokeElementCount > 0) newStroke = true;
    wuFactor = 1.0;
    absolute = true;
    curX = curY = 0.0;
    scaleX = scaleY = 0.025;
    scaleType = 0;
    userUnits = false;
    p1x = p1y = p2x = p2y = 0.0;
}

void HPGL_Parser::Parse(const std::string& path)
{
    Reset();
    // Only a regular file: a FIFO named as a plot does not hang the import.
    const int fd = OpenRegularFile(path);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) ReserveLists(static_cast<std::size_t>(info.st_size));
    // The file is read in blocks into one buffer that stays in the cache; a command that
    // may go on in the next block is read again with it. A command longer than half the
    // buffer (a long label) makes the buffer larger.
    std::size_t capacity = std::size_t{1} << 18;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get() + length, capacity - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A read error: nothing of the file counts.
            ::close(fd);
            Reset();
            return;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
        const std::size_t used = Scan(std::string_view(buffer.get(), length), true);
        length -= used;
        std::memmove(buffer.get(), buffer.get() + used, length);
        if (length > capacity / 2) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), length);
            buffer = std::move(larger);
            capacity *= 2;
        }
    }
    ::close(fd);
    Scan(std::string_view(buffer.get(), length), false);
    Finish();
}

void HPGL_Parser::ParseText(std::string_view text)
{
    Reset();
    ReserveLists(text.size());
    Scan(text, false);
    Finish();
}

void HPGL_Parser::ReserveLists(std::size_t plotBytes)
{
    // A point takes ten characters or more ("1234,5678;"): room for as many at once; and
    // for a stroke every 24 characters (a move with the pen up and a few points drawn), a
    // plot of more strokes makes the list grow. Room never filled costs no memory.
    points.reserve(plotBytes / 10);
    strokes.reserve(plotBytes / 24);
}

std::size_t HPGL_Parser::Scan(std::string_view text, bool more)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p != end) {
        // The command: the next two letters in a row on this line.
        if (KindOf(*p) != Letter) {
            ++p;
            continue;
        }
        if (p + 1 == end) {
            if (more) return static_cast<std::size_t>(p - begin); // its second letter may follow
            break;
        }
        if (KindOf(p[1]) != Letter) {
            ++p;
            continue;
        }
        const char* const start = p;
        // HP-GL takes its mnemonics in either case. Two small letters are one only where a
        // plot's command ends (its numbers, ';', the line's end, each perhaps after blanks;
        // a label's text follows LB at once): in a word of a text they are none.
        char name[2] = {Capital(p[0]), Capital(p[1])};
        if ((name[0] != p[0] || name[1] != p[1]) && CommandCode(name[0], name[1]) != CommandCode("LB")) {
            const char* after = p + 2;
            while (after != end && (*after == ' ' || *after == '\t')) ++after;
            if (after == end && more) return static_cast<std::size_t>(start - begin);
            const char next = after == end ? ';' : *after;
            if (KindOf(next) != NumberStart && next != ';' && next != '\n' && next != '\r') {
                name[0] = p[0];
                name[1] = p[1];
            }
        }
        const std::string_view command(name, 2);
        const unsigned code = CommandCode(name[0], name[1]);
        p += 2;
        if (code == CommandCode("LB")) {
            // The label's text is drawn by the plotter, not read as commands.
            p = std::find(p, end, LabelTerminator);
            if (p != end) ++p;
        } else if (code == CommandCode("PE")) {
            // An encoded polyline's data (characters from '?' on, letters among them) runs
            // to its ';'.
            p = std::find(p, end, ';');
        }
        // Its numbers, up to the next letter or the line's end.
        args.clear();
        while (p != end) {
            const CharKind kind = KindOf(*p);
            if (kind == NumberStart) {
                double value = 0.0;
                const char* const number = p;
                p = ReadNumber(p, end, value);
                // Points without a digit separate like any other character.
                if (*number != '.' || std::any_of(number, p, IsDigit)) args.push_back(value);
            } else if (kind == Separator) {
                ++p;
            } else {
                break;
            }
        }
        // A command that reaches the end of the piece may have more numbers in the next.
        if (p == end && more) return static_cast<std::size_t>(start - begin);
        Execute(code, command);
    }
    return text.size();
}

void HPGL_Parser::Finish()
{
    // The end of the plot lifts the pen, which finishes a stroke drawn with it down.
    args.clear();
    Execute(CommandCode("PU"), "PU");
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

namespace {

// The commands of HP-GL and HP-GL/2, those the parser executes and those it leaves out: a
// plot is made of these, anything else is no plot.
constexpr std::string_view KnownCommands =
    "AA AC AD AF AH AP AR AS AT BF BL BP BR BZ CA CC CF CI CM CO CP CR CS CT CV DC DF DI DL DP DR DS DT DV EA EC EP "
    "ER ES EW FI FN FP FR FS FT GC GM GP IM IN IP IR IV IW KY LA LB LM LO LT MC MG MT NP NR OA OC OD OE OF OG OH OI "
    "OL OO OP OS OT OW PA PB PC PD PE PG PM PP PR PS PT PU PW QL RA RF RO RP RR RT SA SB SC SD SG SI SL SM SP SR SS "
    "ST SV TD TL TR UC UF UL VS WD WG WU";

// The commands that draw what the parser does not convert (rectangles, wedges, filled
// polygons, labels, encoded polylines, Bezier curves): they are counted and reported.
constexpr std::string_view DrawingCommandsLeftOut = "BR BZ EA EP ER EW FP LB PE RA RR WG";

// The commands of a list as a table of the 26 x 26 pairs of capitals, so that a plot of
// millions of commands looks each one up at once.
using CommandTable = std::array<bool, 26 * 26>;
constexpr CommandTable TableOf(std::string_view list)
{
    CommandTable table{};
    for (std::size_t at = 0; at + 2 <= list.size(); at += 3)
        table[static_cast<std::size_t>((list[at] - 'A') * 26 + (list[at + 1] - 'A'))] = true;
    return table;
}
constexpr CommandTable KnownTable = TableOf(KnownCommands);
constexpr CommandTable LeftOutTable = TableOf(DrawingCommandsLeftOut);

bool Listed(const CommandTable& table, std::string_view command)
{
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (command.size() != 2 || !capital(command[0]) || !capital(command[1])) return false;
    return table[static_cast<std::size_t>((command[0] - 'A') * 26 + (command[1] - 'A'))];
}

} // namespace

void HPGL_Parser::Execute(unsigned code, std::string_view command)
{
    const std::size_t n = args.size();
    const auto a = [this](std::size_t i) { return args[i]; };
    commandCode_ = code;
    if (Listed(KnownTable, command)) {
        ++commandCount;
    } else {
        ++unknownCount;
    }
    switch (code) {
    case CommandCode("IN"):
        Initialize();
        break;
    case CommandCode("DF"):
        // The defaults of the plotter's settings; the drawing stays.
        if (strokeElementCount > 0) newStroke = true;
        penUp = true;
        absolute = true;
        break;
    case CommandCode("IP"):
        if (n == 0) {
            p1x = p1y = p2x = p2y = 0.0;
        } else if (n == 4) {
            p1x = a(0);
            p1y = a(1);
            p2x = a(2);
            p2y = a(3);
        }
        break;
    case CommandCode("SC"):
        if (n == 0) {
            scaleX = scaleY = 0.025;
            userUnits = false;
        } else if (n >= 4) {
            const int type = n >= 5 ? TruncateToInt(a(4), -1) : 0;
            // Where the plotter puts a user point: P1 plus its distance from the least user
            // value times the factor (plotter units per user unit).
            double fx = 0.0;
            double fy = 0.0;
            double ox = p1x;
            double oy = p1y;
            if (type == 0 || type == 1) {
                // An empty user range would divide by zero: such a scaling is left out. So is
                // one without room between P1 and P2 to place it in (no IP).
                if (a(1) == a(0) || a(3) == a(2)) {
                    leftOut.Add("SC " + Translate("with an empty range"));
                    LogMessage(LogImportInfo, "HPGL: SC with an empty range, left out");
                    return;
                }
                if (p2x == p1x || p2y == p1y) {
                    leftOut.Add(command);
                    LogMessage(LogImportInfo, "HPGL: SC without the scaling points of IP to place it in, left out");
                    return;
                }
                fx = (p2x - p1x) / (a(1) - a(0));
                fy = (p2y - p1y) / (a(3) - a(2));
                if (type == 1) {
                    // The same factor in X and Y, the smaller; the room it leaves in P1-P2
                    // goes left and below by the percentages given (half each).
                    const double f = std::min(std::fabs(fx), std::fabs(fy));
                    fx = std::copysign(f, fx);
                    fy = std::copysign(f, fy);
                    ox += (n >= 6 ? a(5) : 50.0) / 100.0 * ((p2x - p1x) - (a(1) - a(0)) * fx);
                    oy += (n >= 7 ? a(6) : 50.0) / 100.0 * ((p2y - p1y) - (a(3) - a(2)) * fy);
                }
                scScaleX = fx * 0.025;
                scScaleY = fy * 0.025;
            } else if (type == 2) {
                // A factor of 0 would put the whole plot on one point.
                if (a(1) == 0.0 || a(3) == 0.0) {
                    leftOut.Add("SC " + Translate("of type 2 with a factor of 0"));
                    LogMessage(LogImportInfo, "HPGL: SC of type 2 with a factor of 0, left out");
                    return;
                }
                fx = a(1);
                fy = a(3);
                scFactorX = fx * 0.025;
                scFactorY = fy * 0.025;
            }
            scaleType = type;
            userUnits = type >= 0 && type <= 2;
            scOriginX = (ox - a(0) * fx) * 0.025;
            scOriginY = (oy - a(2) * fy) * 0.025;
        }
        break;
    case CommandCode("VS"):
        if (n == 2) PenRecord(TruncateToInt(a(1), 0)).feed = a(0);
        break;
    case CommandCode("WU"):
        if (n == 1 && a(0) == 0.0) wuFactor = 1.0;
        break;
    case CommandCode("PW"):
        if (n == 2) PenRecord(TruncateToInt(a(1), 0)).width = a(0) * wuFactor;
        break;
    case CommandCode("SP"):
        if (n == 1) {
            newStroke = true;
            currentPen = TruncateToInt(a(0), 0);
            if (currentPen != 0) PenRecord(currentPen).selected = true;
        }
        break;
    case CommandCode("PU"):
        if (!penUp) {
            newStroke = true;
            penUp = true;
            AddPoints({}, false);
        }
        if (n > 0) AddPoints(args, false);
        break;
    case CommandCode("PD"):
        EnsureDefaultPen();
        SetPen(false);
        if (n > 0) AddPoints(args, false);
        break;
    case CommandCode("PA"):
    case CommandCode("PR"):
        absolute = code == CommandCode("PA");
        EnsureDefaultPen();
        if (n > 0) AddPoints(args, false);
        break;
    case CommandCode("AA"):
    case CommandCode("AR"):
        absolute = code == CommandCode("AA");
        EnsureDefaultPen();
        if (n > 2) AddPoints(args, true);
        break;
    case CommandCode("AT"):
    case CommandCode("RT"):
        // An arc through a point to an end point, absolute or relative to the current
        // position; the mode of later moves stays.
        EnsureDefaultPen();
        if (n >= 4) {
            const double ox = code == CommandCode("AT") ? 0.0 : curX;
            const double oy = code == CommandCode("AT") ? 0.0 : curY;
            ThreePointArc(ox + a(0), oy + a(1), ox + a(2), oy + a(3));
        }
        break;
    case CommandCode("CI"):
        EnsureDefaultPen();
        if (n >= 1 && a(0) != 0.0) Circle(a(0));
        break;
    case CommandCode("LT"):
        // Line types are the plotter's; a cut has none.
        break;
    case CommandCode("RO"):
    case CommandCode("IW"):
        // A rotation of the plot and a clip window are not applied: named when they
        // would change what is drawn (RO0 and IW alone are the plotter's defaults).
        if ((code == CommandCode("RO") && n >= 1 && std::fmod(a(0), 360.0) != 0.0) ||
            (code == CommandCode("IW") && n >= 4))
            leftOut.Add(command);
        LogMessage(LogImportInfo, "Command not supported: %.*s", static_cast<int>(command.size()), command.data());
        break;
    default:
        if (Listed(LeftOutTable, command)) leftOut.Add(command);
        LogMessage(LogImportInfo, "Command not supported: %.*s", static_cast<int>(command.size()), command.data());
        break;
    }
}

void HPGL_Parser::SetPen(bool up)
{
    if (penUp == up) return;
    newStroke = true;
    penUp = up;
    if (up) AddPoints({}, false);
}

void HPGL_Parser::BeginElement()
{
    if (newStroke && strokeElementCount > 0) {
        strokes.push_back(stroke);
        stroke = HPGL_Stroke();
        stroke.first = points.size();
        newStroke = false;
        strokeElementCount = 0;
    }
    if (strokeElementCount == 0) {
        stroke.pen = currentPen;
        stroke.penUp = penUp;
        // Only IN moves the pen without an element: to (0, 0).
        stroke.fromOrigin = points.empty() || curX != points.back().x || curY != points.back().y;
    }
}

void HPGL_Parser::EndElement()
{
    ++stroke.count;
    ++elementCount;
    ++strokeElementCount;
}

void HPGL_Parser::AddMove(double x, double y)
{
    BeginElement();
    PushMove(x, y);
}

namespace {

// Plotter units no machine reaches: a kilometre at 0.025 mm.
constexpr double ReachLimit = 4e7;
} // namespace

std::string HPGL_Parser::Where() const
{
    const char name[2] = {static_cast<char>(commandCode_ >> 8), static_cast<char>(commandCode_ & 0xff)};
    return std::string(name, 2) + " " + Translate("at") + " (" + ImportRefusals::Shown(curX) + ", " + ImportRefusals::Shown(curY) +
           ")";
}

bool HPGL_Parser::Reachable(std::initializer_list<double> values)
{
    return refusals.Reachable([this] { return Where(); }, values, ReachLimit);
}

void HPGL_Parser::PushMove(double x, double y)
{
    if (!Reachable({x, y})) return;
    curX = x;
    curY = y;
    points.push_back({curX, curY});
    EndElement();
}

void HPGL_Parser::AddArc(double cx, double cy, double angle, const HPGL_Point* end)
{
    BeginElement();
    PushArc(cx, cy, angle, end);
}

void HPGL_Parser::PushArc(double cx, double cy, double angle, const HPGL_Point* end)
{
    if (!Reachable({cx, cy, angle}) || (end && !Reachable({end->x, end->y}))) return;
    if (cx == curX && cy == curY) {
        refusals.Add(Where() + ": " + Translate("an arc of radius 0"));
        return;
    }
    HPGL_Arc a;
    a.element = points.size();
    a.x = cx;
    a.y = cy;
    a.sweep = std::fabs(angle);
    a.clockwise = angle < 0.0;
    if (end) {
        curX = end->x;
        curY = end->y;
    } else {
        double start = 0.0;
        double radius = 0.0;
        XYToPolar(curX - a.x, curY - a.y, start, radius);
        double dx = 0.0;
        double dy = 0.0;
        PolarToXY(a.clockwise ? start - a.sweep : start + a.sweep, radius, dx, dy);
        curX = a.x + dx;
        curY = a.y + dy;
    }
    arcs.push_back(a);
    points.push_back({curX, curY});
    EndElement();
}

void HPGL_Parser::AddPoints(std::span<const double> numbers, bool arc)
{
    // A pending stroke break closes the stroke drawn so far, once for the whole command.
    BeginElement();
    if (numbers.empty()) return;
    if (arc) {
        PushArc(absolute ? numbers[0] : curX + numbers[0], absolute ? numbers[1] : curY + numbers[1], numbers[2],
                nullptr);
        return;
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
        PushMove(absolute ? numbers[i] : curX + numbers[i], absolute ? numbers[i + 1] : curY + numbers[i + 1]);
}

void HPGL_Parser::ThreePointArc(double ix, double iy, double ex, double ey)
{
    const double sx = curX;
    const double sy = curY;
    // The centre is where the perpendicular bisectors of the two chords meet.
    const double ax = ix - sx, ay = iy - sy;
    const double bx = ex - sx, by = ey - sy;
    const double cross = ax * by - ay * bx;
    const double chord = std::hypot(bx, by);
    if (chord == 0.0) {
        // Start and end alike: the circle through the intermediate point.
        if (ax == 0.0 && ay == 0.0) return;
        AddArc(sx + ax / 2, sy + ay / 2, 360.0, nullptr);
        return;
    }
    if (std::fabs(cross) <= 1e-12 * (ax * ax + ay * ay + bx * bx + by * by)) {
        // The three points on a line: a straight move to the end.
        AddMove(ex, ey);
        return;
    }
    const double a2 = ax * ax + ay * ay;
    const double b2 = bx * bx + by * by;
    const double cx = sx + (by * a2 - ay * b2) / (2 * cross);
    const double cy = sy + (ax * b2 - bx * a2) / (2 * cross);
    // The sweep from the start to the end, counter-clockwise when the intermediate point
    // lies to the left of the way from the start to the end.
    const double startAngle = std::atan2(sy - cy, sx - cx);
    const double endAngle = std::atan2(ey - cy, ex - cx);
    double sweep = (endAngle - startAngle) * 180.0 / std::numbers::pi;
    const bool clockwise = cross < 0.0;
    if (clockwise) {
        while (sweep >= 0.0) sweep -= 360.0;
    } else {
        while (sweep <= 0.0) sweep += 360.0;
    }
    const HPGL_Point end{ex, ey};
    AddArc(cx, cy, sweep, &end);
}

void HPGL_Parser::Circle(double radius)
{
    // The pen goes up to the circle's start (a negative radius starts it at 180 degrees),
    // draws it counter-clockwise, and comes back up to the centre; it then is up or down
    // as it was.
    const double cx = curX;
    const double cy = curY;
    const bool wasUp = penUp;
    SetPen(true);
    AddMove(cx + radius, cy);
    SetPen(false);
    const HPGL_Point start{cx + radius, cy};
    AddArc(cx, cy, 360.0, &start);
    SetPen(true);
    AddMove(cx, cy);
    SetPen(wasUp);
}

HpglOutputScale HPGL_Parser::OutputScale(bool corel, bool metric) const
{
    HpglOutputScale scale{scaleX, scaleY, 0.0, 0.0};
    if (!corel && userUnits) {
        scale.x = scaleType == 2 ? scFactorX : scScaleX;
        scale.y = scaleType == 2 ? scFactorY : scScaleY;
        scale.originX = scOriginX;
        scale.originY = scOriginY;
    }
    if (!metric) {
        // A plotter unit of 0.0254 mm instead of 0.025 mm.
        constexpr double Inch = 1.016;
        scale.x *= Inch;
        scale.y *= Inch;
        scale.originX *= Inch;
        scale.originY *= Inch;
    }
    return scale;
}

bool HPGL_Parser::HasCut() const
{
    for (const HPGL_Stroke& s : strokes) {
        if (s.penUp || s.count == 0) continue;
        const int pen = FindPen(s.pen);
        if (pen >= 0 && pens[static_cast<std::size_t>(pen)].active) return true;
    }
    return false;
}

HPGL_Point HPGL_Parser::StrokeStart(const HPGL_Stroke& s) const
{
    if (s.fromOrigin || s.first == 0) return {};
    return points[s.first - 1];
}

HpglBox HPGL_Parser::CutBox() const
{
    HpglBox box;
    std::size_t nextArc = 0; // the first arc not yet passed
    for (const HPGL_Stroke& s : strokes) {
        while (nextArc < arcs.size() && arcs[nextArc].element < s.first) ++nextArc;
        if (s.penUp) continue;
        const int index = FindPen(s.pen);
        if (index < 0 || !pens[static_cast<std::size_t>(index)].active) continue;
        HPGL_Point from = StrokeStart(s);
        box.Take(from.x, from.y);
        for (std::size_t i = s.first; i < s.first + s.count; ++i) {
            const HPGL_Point& to = points[i];
            if (nextArc < arcs.size() && arcs[nextArc].element == i) {
                // An arc reaches beyond its ends where it crosses an axis of its centre.
                const HPGL_Arc& arc = arcs[nextArc++];
                const double radius = std::hypot(to.x - arc.x, to.y - arc.y);
                const double endAngle = std::atan2(to.y - arc.y, to.x - arc.x) * 180.0 / std::numbers::pi;
                const double startAngle = arc.clockwise ? endAngle + arc.sweep : endAngle - arc.sweep;
                Point3D low;
                Point3D high;
                GetArcBoundingBox(nullptr, Point3D(from.x, from.y, 0.0), Point3D(arc.x, arc.y, 0.0),
                                  Point3D(to.x, to.y, 0.0), arc.clockwise, PlaneXY, radius, startAngle, endAngle,
                                  arc.sweep, low, high);
                box.Take(low.x, low.y);
                box.Take(high.x, high.y);
            } else {
                box.Take(to.x, to.y);
            }
            from = to;
        }
    }
    return box;
}

HPGL_Element HPGL_Parser::Element(std::size_t index) const
{
    HPGL_Element e;
    const HPGL_Point& point = points[index];
    const auto arc = std::lower_bound(arcs.begin(), arcs.end(), index,
                                      [](const HPGL_Arc& a, std::size_t i) { return a.element < i; });
    if (arc == arcs.end() || arc->element != index) {
        e.x = point.x;
        e.y = point.y;
        return e;
    }
    e.kind = 1;
    e.x = arc->x;
    e.y = arc->y;
    e.sweep = arc->sweep;
    e.endX = point.x;
    e.endY = point.y;
    e.clockwise = arc->clockwise;
    return e;
}

std::vector<HPGL_Element> HPGL_Parser::ElementsOf(const HPGL_Stroke& s) const
{
    std::vector<HPGL_Element> elements;
    elements.reserve(s.count);
    for (std::size_t i = s.first; i < s.first + s.count; ++i) elements.push_back(Element(i));
    return elements;
}
