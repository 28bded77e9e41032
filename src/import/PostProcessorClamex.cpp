// The groove of a CLAMEX connector: a fixed profile in the X-Z plane, centred on the
// midpoint of a drawn element and turned into its direction with G68.

#include "import/PostProcessor.h"

#include "core/Coordinates.h"

#include <array>

namespace {

// One line of the profile: X from the midpoint, Z from the reference height, and for the
// arcs the centre's offset from the arc's start in X (I) and Z (K).
struct ProfileLine {
    double x, z, i, k;
};

// Line 2 (the rapid to the start) is first; lines 3 to 17 are the arcs; the last is line 18.
constexpr std::array<ProfileLine, 17> Profile = {{
    {52.46, 34.061, 0, 0},
    {51.085, 24.469, -47.721, 1.95},
    {48.6, 17.09, -46.858, 11.668},
    {44.949, 10.165, -45.104, 19.359},
    {40.217, 3.861, -42.3, 26.819},
    {32.96, -2.918, -38.513, 33.957},
    {24.467, -8.238, -32.119, 41.838},
    {11.114, -12.866, -24.258, 48.41},
    {-16.996, -11.309, -11.114, 53.872},
    {-26.25, -7.302, 16.746, 51.362},
    {-34.52, -1.672, 25.345, 46.12},
    {-40.217, 3.861, 32.801, 39.478},
    {-44.949, 10.165, 37.634, 33.172},
    {-48.601, 17.09, 41.511, 26.315},
    {-51.085, 24.469, 44.426, 19.065},
    {-52.461, 34.061, 46.371, 11.545},
    {-52.5, 36, 0, 0},
}};
constexpr double ProfileTopZ = 36.0; // line 1: rapid above the profile
constexpr double ReferenceBelowTop = 14.0;
constexpr double ConnectorFeed = 1000.0;

} // namespace

void PostProcessor::WriteClamex(const PPElement& element, std::string& text, double clamexValue)
{
    text += "\n";
    PutRapidZ(NewLine(), TopZ + ProfileTopZ, true);
    AppendLine(text, line_);
    const double mx = (element.Start.X + element.End.X) / 2.0;
    const double my = (element.Start.Y + element.End.Y) / 2.0;
    text += "(Mittelpunkt)\n";
    PutRapidXY(NewLine(), mx, my);
    AppendLine(text, line_);
    double angle = 0.0;
    double length = 0.0;
    XYToPolar(element.Start.X - element.End.X, element.Start.Y - element.End.Y, angle, length);
    AppendLine(text, RotateWords(mx, my, angle));
    WriteClamexGroove(text, clamexValue, mx, my, ConnectorFeed);
    AppendLine(text, RotateOffWord());
}

void PostProcessor::WriteClamexGroove(std::string& text, double clamexValue, double mx, double, double feed)
{
    const double h = TopZ - clamexValue + ReferenceBelowTop;
    text += "(Anfang Clamex)\n";
    PutRapidZ(NewLine(), h + ProfileTopZ, true);
    AppendLine(text, line_);
    std::string& rapid = NewLine();
    rapid += " G0";
    rapid += XWord(mx + Profile[0].x);
    rapid += ZWord(h + Profile[0].z, true);
    AppendLine(text, rapid);
    // The arcs give their centres in X and Z: they run in the X-Z plane (G18), and the
    // plane goes back to X-Y (G17) after the last.
    AppendLine(text, " G18");
    for (std::size_t n = 1; n + 1 < Profile.size(); ++n) {
        const ProfileLine& p = Profile[n];
        std::string& words = NewLine();
        if (n == 1) words += " G3";
        words += XWord(mx + p.x);
        words += ZWord(h + p.z, true);
        if (AbsoluteArcCentre) {
            // The centre as a position: the arc's start plus the offset, moved with the
            // drawing like X and Z.
            const ProfileLine& start = Profile[n - 1];
            words += IWord(mx + start.x + p.i + OffsetX);
            words += KWord(h + start.z + p.k + OffsetZ);
        } else {
            words += IWord(p.i);
            words += KWord(p.k);
        }
        if (n == 1) words += FWord(feed);
        AppendLine(text, words);
    }
    AppendLine(text, " G17");
    const ProfileLine& last = Profile.back();
    std::string& end = NewLine();
    end += " G1";
    end += XWord(mx + last.x);
    end += ZWord(h + last.z, true);
    AppendLine(text, end);
}
