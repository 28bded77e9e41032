/*
 * Turns a grey picture into G-code by passing moves through three states: next_ is being computed,
 * pending_ waits in case it can be extended, written_ is what the text already says. Write sets
 * the power scales and origin offsets, then a scan visits the pixels in travel order and hands
 * them to AddPixel. AddPixel puts an approach or a turn before a line's first burnt pixel, and
 * EmitMove either merges a move into pending_ or sends pending_ to WriteMove. linesSincePower_
 * carries over between lines and picks the half circle or the rapid. The counts and checks need
 * only the input, but PixelPower needs the scales Write sets.
 */
#include "cam/BitmapEngraver.h"

#include "core/Language.h"
#include "import/ImportFilterOutput.h"
#include "import/ImportYield.h"
#include "import/PostProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr double Sqrt2 = 1.4142135623730951;

// A count from a quotient: cut to an integer, 0 for what is no count (a division by a
// line distance or step of 0 included).
int CountOf(double quotient)
{
    // The negated comparison also catches NaN, as from 0 / 0. The cap below keeps the cast within
    // int; 99.9 gives 99.
    if (!(quotient >= 0.0) || !std::isfinite(quotient)) return 0;
    return quotient >= 1e9 ? 1000000000 : static_cast<int>(quotient);
}

// The number as DoubleToString(value, decimals, true) writes it, appended without a
// temporary text: the writer formats one or more numbers per pixel.
void AppendNumber(std::string& out, double value, int decimals)
{
    // Rounding adds half a unit of the last digit, then cuts: 12.34567 with 4 decimals becomes
    // 12.34572, so 12 and 3457, written 12.3457. The tables cover 0 to 4 decimals.
    static constexpr double HalfUnit[] = {0.5, 0.05, 0.005, 0.0005, 0.00005};
    static constexpr double Scale[] = {1.0, 1e1, 1e2, 1e3, 1e4};
    static constexpr std::uint32_t ScaleInt[] = {1, 10, 100, 1000, 10000};
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // Keeps the whole part within 32 bits for the cast below. The minus sign is already out, so a
    // large negative value reads -OVFL.
    if (value > 4294967295.0) {
        out += "OVFL";
        return;
    }
    const double sum = value + HalfUnit[decimals];
    const double whole = std::floor(sum);
    const auto integer = static_cast<std::uint32_t>(whole);
    auto fraction = std::min(static_cast<std::uint32_t>(std::floor((sum - whole) * Scale[decimals])),
                             ScaleInt[decimals] - 1);
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, integer).ptr;
    *end++ = '.';
    // Trailing zeros go, one digit always stays.
    int digits = decimals;
    while (digits > 1 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    // Filled from the right, so leading zeros of the fraction survive: 1.05 leaves fraction 5 with
    // 2 digits and is written as 05.
    for (int k = digits - 1; k >= 0; --k) {
        end[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(buffer, end + digits);
}

// The format with its "%s" replaced by the value.
std::string Fill(std::string format, std::string_view value)
{
    // One placeholder is replaced per call, so nested calls fill a format from left to right, the
    // innermost first.
    if (const size_t at = format.find("%s"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

} // namespace

void ScanMove::Advance(double distance)
{
    // A negative distance backs up along the same direction, which is how the start of a run-up is
    // found from a pixel's end.
    if (direction < 0 || direction > 7) return;
    if (direction % 2 == 1) distance /= Sqrt2;
    switch (direction) {
    case 0: x += distance; break;
    case 1: x += distance; y += distance; break;
    case 2: y += distance; break;
    case 3: x -= distance; y += distance; break;
    case 4: x -= distance; break;
    case 5: x -= distance; y -= distance; break;
    case 6: y -= distance; break;
    case 7: x += distance; y -= distance; break;
    default: break;
    }
}

// The far-off position and the feed of -1 differ from those of a real move, so the first move
// written carries X, Y and F. Power 0 matches the S0.0 of the program head, so an unpowered first
// move needs no S.
ScanMove ScanMove::None()
{
    ScanMove m;
    m.motion = -1;
    m.x = m.y = -9999.99;
    m.power = 0.0;
    m.feed = -1.0;
    m.direction = -1;
    return m;
}

// s_ refers to the engraver's own copy in in_, so in_ must stay declared before s_.
BitmapEngraver::BitmapEngraver(const BitmapWriterInput& input)
    : in_(input), s_(in_.settings), pending_(ScanMove::None()), written_(ScanMove::None())
{
}

// The resolution gives the least count, and a finer picture raises it to its own size, but at most
// to double. With 100 along the line and a resolution of 0.3125 the count is 320; a picture of 200
// pixels keeps 320, one of 500 gives 500 and one of 1000 gives 640. A diagonal scan uses square
// cells of side lineDist * Sqrt2 instead.
int BitmapEngraver::PixelsPerLine() const
{
    const double r = in_.effectiveResolution;
    if (s_.scanDir == 2) return CountOf(s_.workpieceX / (s_.lineDist * Sqrt2));
    const bool vertical = s_.scanDir == 1;
    const int image = vertical ? in_.imageHeight : in_.imageWidth;
    int m = r > 0.0 ? CountOf((vertical ? s_.workpieceY : s_.workpieceX) / r) : 0;
    if (image > 2 * static_cast<long long>(m))
        m = 2 * m;
    else if (image > m)
        m = image;
    return m;
}

int BitmapEngraver::LineCount() const
{
    if (s_.scanDir == 2) return CountOf(s_.workpieceY / (s_.lineDist * Sqrt2));
    return CountOf((s_.scanDir == 1 ? s_.workpieceX : s_.workpieceY) / s_.lineDist);
}

bool BitmapEngraver::Check(std::string& error) const
{
    if (PixelsPerLine() <= 0 || LineCount() <= 0) {
        error = Translate("The workpiece is too small for one pixel at this resolution and line distance.");
        return false;
    }
    return CheckPixelBound(error);
}

bool BitmapEngraver::CheckPixelBound(std::string& error) const
{
    // Multiplied in 64 bits, because two int counts can exceed int long before the limit is
    // compared.
    const long long pixels = static_cast<long long>(PixelsPerLine()) * LineCount();
    if (pixels > MaxScanPixels) {
        // The larger count is the one to bring down: the pixels along a line follow the
        // effective resolution, which follows the feed; the lines follow their distance
        // (along a diagonal both follow the line distance).
        const bool alongLine = s_.scanDir != 2 && PixelsPerLine() > LineCount();
        error = Fill(Fill(Fill(Fill(Translate("The engraving would take %s pixels (%s along each line, %s lines), "
                                              "more than the %s the conversion can take."),
                                    std::to_string(pixels)),
                               std::to_string(PixelsPerLine())),
                          std::to_string(LineCount())),
                     std::to_string(MaxScanPixels)) +
                "\n" +
                Fill(Translate("Please raise the \"%s\" or make the workpiece smaller."),
                     Translate(alongLine ? "Work feedrate" : "Line distance"));
        return false;
    }
    return true;
}

// Grey 0 gives pwrBlack and 255 gives pwrWhite, with gamma (above 0) bending the way between. With
// black 100, white 0, gamma 1 and maxS 1000, grey 51 is 0.2 of the way: 80 percent, S 800.
double BitmapEngraver::PixelPower(const GreyImage& image, int column, int row) const
{
    const double g = image.At(column, row);
    return (s_.pwrBlack + std::pow(g / 255.0, s_.gamma) * (s_.pwrWhite - s_.pwrBlack)) * powerPerPercent_;
}

std::string BitmapEngraver::Write(const GreyScaler& scaler, const LineProgress& progress)
{
    text_.clear();
    text_ += "(" + PostProcessor::CommentText(Fill(Translate("%s Bitmap Import Filter"), in_.appName)) + ")\n";
    text_ += Fill(Translate("(converted from: %s)"), PostProcessor::CommentText(in_.imagePath));
    text_ += "\n%\nG61 G21 G90 G49\nM3 S0.0\n";

    powerPerPercent_ = in_.maxS / 100.0;
    mergeThreshold_ = s_.noiseReduction * powerPerPercent_;
    skipLevel_ = s_.pwrSkip * powerPerPercent_;
    next_.motion = 0;
    next_.feed = s_.workFeed;
    next_.power = 0.0;
    // A value above 1 makes the first burnt pixel use the rapid approach, as there is no earlier
    // line to turn from.
    linesSincePower_ = 2;
    originOffsetX_ = s_.origin == 1 ? -s_.workpieceX / 2 : 0.0;
    originOffsetY_ = s_.origin == 1 ? -s_.workpieceY / 2 : 0.0;

    const int m = PixelsPerLine();
    const int l = LineCount();
    if (m > 0 && l > 0) {
        switch (s_.scanDir) {
        // The buffer keeps the picture's axes, so for vertical lines its width is the line count
        // and its height the pixels per line.
        case 1: ScanVertical(scaler(l, m), progress); break;
        case 2: ScanDiagonal(scaler(m, l), progress); break;
        default: ScanHorizontal(scaler(m, l), progress); break;
        }
    }

    // Without a direction ApproachNextLine stops after the run-out: the last burnt move and its
    // run-out are written, and the rapid behind them stays in pending_. If nothing was burnt,
    // pending_ is still "no move" and no motion is written.
    next_.direction = -1;
    if (pending_.power == 0.0) pending_ = written_;
    ApproachNextLine(0.0);
    text_ += "M5\nG28\nM30\n";
    return std::move(text_);
}

// Counts blank lines too. A burnt pixel sets the counter to 0, so 1 at the next burnt pixel means
// its line directly follows a burnt one.
void BitmapEngraver::EndLine(int percent, const LineProgress& progress)
{
    if (progress) progress(percent);
    ImportYield();
    ++linesSincePower_;
}

void BitmapEngraver::ScanHorizontal(const GreyImage& grey, const LineProgress& progress)
{
    ScanStraight(grey, false, progress);
}

void BitmapEngraver::ScanVertical(const GreyImage& grey, const LineProgress& progress)
{
    ScanStraight(grey, true, progress);
}

// Horizontal lines over the rows, or vertical ones over the columns: the same scan with
// the axes exchanged.
void BitmapEngraver::ScanStraight(const GreyImage& grey, bool vertical, const LineProgress& progress)
{
    const int m = vertical ? grey.height : grey.width;
    const int lines = vertical ? grey.width : grey.height;
    const double along = vertical ? s_.workpieceY : s_.workpieceX;
    const double across = vertical ? s_.workpieceX : s_.workpieceY;
    // Taken from the buffer's real size, so the pixels fill the workpiece exactly.
    const double pixel = along / m;
    const double shift = s_.bidirectional ? GetDelayOffset(s_) : 0.0;
    for (int k = 0; k < lines; ++k) {
        // Lines run through the middle of their strips: at a distance of 0.1 the first lies at
        // 0.05, the second at 0.15.
        const double line = s_.lineDist / 2 + k * s_.lineDist;
        const bool backward = s_.bidirectional && k % 2 == 1;
        for (int n = 0; n < m; ++n) {
            const int c = backward ? m - 1 - n : n;
            // The end is the pixel's far edge in travel direction, and the shift pushes it further
            // that way. Lines of opposite direction therefore move apart by twice the shift.
            const double end = backward ? c * pixel - shift : (c + 1) * pixel + shift;
            next_.power = vertical ? PixelPower(grey, k, c) : PixelPower(grey, c, k);
            next_.x = vertical ? line : end;
            next_.y = vertical ? end : line;
            next_.direction = (vertical ? 2 : 0) + (backward ? 4 : 0);
            AddPixel(pixel);
        }
        EndLine(static_cast<int>(line / across * 100), progress);
    }
}

void BitmapEngraver::ScanDiagonal(const GreyImage& grey, const LineProgress& progress)
{
    // Square cells of side p put neighbouring diagonals lineDist apart, and the stretch across one
    // cell is p * Sqrt2, the 2 * lineDist given to AddPixel.
    const double p = s_.lineDist * Sqrt2;
    const double shift = s_.bidirectional ? GetDelayOffset(s_) / Sqrt2 : 0.0;
    const int a = grey.width;
    const int b = grey.height;
    // The cells with x + y == d form one line. For a = 4, b = 3 and d = 4 the forward line takes
    // (3,1), then (2,2), and ends as y reaches b.
    for (int d = 0; d <= a + b - 2; ++d) {
        const bool backward = s_.bidirectional && d % 2 == 1;
        if (!backward) {
            // From the bottom right of the diagonal up to its top left.
            int x = std::min(d, a - 1);
            for (int y = d - x; x >= 0 && y < b; --x, ++y) {
                next_.power = PixelPower(grey, x, y);
                next_.x = x * p - shift;
                next_.y = (y + 1) * p + shift;
                next_.direction = 3;
                AddPixel(2 * s_.lineDist);
            }
        } else {
            int y = std::min(d, b - 1);
            for (int x = d - y; y >= 0 && x < a; ++x, --y) {
                next_.power = PixelPower(grey, x, y);
                next_.x = (x + 1) * p + shift;
                next_.y = y * p - shift;
                next_.direction = 7;
                AddPixel(2 * s_.lineDist);
            }
        }
        EndLine(d * 100 / (a + b), progress);
    }
}

void BitmapEngraver::AddPixel(double pixelLength)
{
    next_.motion = 1;
    // Power at or below the skip level becomes unpowered travel, which neither starts an approach
    // nor resets the line counter.
    if (!(next_.power > skipLevel_)) {
        next_.power = 0.0;
        EmitMove(false);
        return;
    }
    // Nonzero only at the first burnt pixel of a line; later pixels, gaps included, simply
    // continue at the work feed.
    if (linesSincePower_ != 0) {
        // The travel at power 0 behind the last burnt pixel is dropped.
        if (pending_.power == 0.0) pending_ = written_;
        if (linesSincePower_ > 1 || !s_.bidirectional)
            ApproachNextLine(pixelLength);
        else
            TurnToNextLine(pixelLength);
    }
    EmitMove(false);
    linesSincePower_ = 0;
}

// Unforced moves of nearly equal power become one longer move. Approaches and turns must force
// theirs: run-out, rapid or arc, and run-up all have power 0 and would otherwise collapse into
// one.
void BitmapEngraver::EmitMove(bool force)
{
    const bool close = std::fabs(next_.power - pending_.power) <= mergeThreshold_ &&
                       (next_.power >= 0.0 || pending_.power == 0.0);
    if (pending_.motion < 0) {
        pending_ = next_;
    } else if (close && !force) {
        // The merged move keeps the power of its first pixel, so slow gradients cannot drift: with
        // a threshold of 20, 500 absorbs 515, but 530 starts a new move.
        next_.power = pending_.power;
        pending_ = next_;
    } else {
        WriteMove();
        written_ = pending_;
        pending_ = next_;
    }
}

void BitmapEngraver::WriteMove()
{
    const ScanMove& p = pending_;
    const ScanMove& w = written_;
    const bool arc = p.motion == 2 || p.motion == 3;
    // A move that repeats the last one word for word (the travel dropped behind the last
    // burnt pixel of a line) is not written again.
    if (!arc && p.motion == w.motion && p.x == w.x && p.y == w.y && p.power == w.power && p.feed == w.feed)
        return;
    text_ += 'G';
    char buffer[12];
    text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, p.motion).ptr);
    // Words are modal, so only changes against written_ are put out: going from X10 S500 to X10.3
    // S620 on the same line at the same feed writes "G1 X10.3 S620.0". The offset goes into the
    // text alone; stored positions stay relative to the corner.
    if (p.x != w.x) {
        text_ += " X";
        AppendNumber(text_, p.x + originOffsetX_, 4);
    }
    if (p.y != w.y) {
        text_ += " Y";
        AppendNumber(text_, p.y + originOffsetY_, 4);
    }
    if (arc) {
        text_ += " I";
        AppendNumber(text_, p.i, 4);
        text_ += " J";
        AppendNumber(text_, p.j, 4);
    }
    if (p.power != w.power) {
        text_ += " S";
        AppendNumber(text_, p.power, 1);
    }
    if (p.feed != w.feed) {
        text_ += " F";
        AppendNumber(text_, p.feed, 1);
    }
    text_ += '\n';
}

// Leaves the old line and enters the new one with three unpowered moves. With a run-out of 2 and a
// first pixel from X 10 to 10.3, travelling +X, the rapid ends at X 8 and the run-up at X 10.
// next_ is then restored, and AddPixel emits the burnt pixel itself.
void BitmapEngraver::ApproachNextLine(double pixelLength)
{
    const ScanMove q = next_;
    const double runOut = in_.turningLoop;

    next_ = pending_;
    next_.Advance(runOut);
    next_.power = 0.0;
    EmitMove(true);

    next_ = q;
    next_.motion = 0;
    next_.power = 0.0;
    next_.Advance(-(runOut + pixelLength));
    EmitMove(true);

    if (q.direction < 0) return;

    next_ = q;
    next_.power = 0.0;
    next_.Advance(-pixelLength);
    next_.motion = 1;
    EmitMove(true);

    next_ = q;
}

// Joins adjacent lines of opposite direction by a half circle. e is the end of the run-out and g
// the start of the run-up; they must lie squarely opposite each other, so the shorter run is
// lengthened to match the longer, never the reverse.
void BitmapEngraver::TurnToNextLine(double pixelLength)
{
    const ScanMove q = next_;
    const double runOut = in_.turningLoop;
    ScanMove e = pending_;
    e.Advance(runOut);
    ScanMove g = next_;
    g.Advance(-(runOut + pixelLength));
    // Stepping h on both axes leads squarely from one diagonal to the next, a distance of
    // lineDist.
    const double h = s_.lineDist / Sqrt2;

    int arcMotion = 0;
    switch (e.direction) {
    case 0:
        e.x = g.x = std::max(e.x, g.x);
        arcMotion = 3;
        break;
    case 2:
        e.y = g.y = std::max(e.y, g.y);
        arcMotion = 2;
        break;
    case 3:
        // g.y - h is the height of g's counterpart on the old line. Travelling up, the higher of
        // the two is further out and the other end follows it; direction 7 travels down and
        // compares the other way round.
        if (e.y > g.y - h) {
            g.x = e.x + h;
            g.y = e.y + h;
        } else {
            e.x = g.x - h;
            e.y = g.y - h;
        }
        arcMotion = 2;
        break;
    case 4:
        e.x = g.x = std::min(e.x, g.x);
        arcMotion = 2;
        break;
    case 6:
        e.y = g.y = std::min(e.y, g.y);
        arcMotion = 3;
        break;
    case 7:
        if (g.y - h > e.y) {
            g.x = e.x + h;
            g.y = e.y + h;
        } else {
            e.x = g.x - h;
            e.y = g.y - h;
        }
        arcMotion = 3;
        break;
    default: break;
    }

    next_ = e;
    next_.power = 0.0;
    EmitMove(true);

    next_ = g;
    next_.power = 0.0;
    next_.motion = arcMotion;
    next_.i = (g.x - e.x) / 2;
    next_.j = (g.y - e.y) / 2;
    EmitMove(true);

    next_ = q;
    next_.power = 0.0;
    next_.Advance(-pixelLength);
    EmitMove(true);

    next_ = q;
}

// Only Commit's answer reports success; if Create fails, nothing is written.
bool WriteBitmapProgram(const std::string& path, const std::string& text, std::string& error)
{
    ConvertedFile file;
    if (!file.Create(path, error)) return false;
    file.Write(text);
    return file.Commit(error);
}
