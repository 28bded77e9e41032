/*
 * Builds the jog arrows and macro icons as SVG text and renders them to bitmaps. Small helpers
 * each return the markup of one shape in a 32 x 32 drawing space; JogArrowSvg and MacroIconSvg
 * choose and join these shapes by index, and Svg wraps the result with its pixel size.
 * MakeJogArrow and MakeMacroIcon pass that text through Render. An index out of range travels the
 * same path as an empty string and ends as an invalid bitmap.
 */
#include "app/FramePictures.h"

#include <wx/bmpbndl.h>

#include <cstdarg>
#include <cstdio>

namespace {

// Colours of the arrows, the badges and the warning sign.
constexpr const char* ArrowInk = "#26384a";
// The axis cross and the macro shapes write their colours out themselves, so a change here reaches
// the badges but not those pictures.
constexpr const char* PlusInk = "#1e8c3a";
constexpr const char* MinusInk = "#c62828";

// The attribute lets the compiler check the arguments against the format, which matters because
// the callers pass C strings and integers through varargs.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // One call yields at most 2047 characters; vsnprintf cuts off the rest. Svg passes the whole
    // picture through here once more, so the finished text has to fit, not just its parts.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The size changes width and height alone. The viewBox stays at 32, so shapes keep their
// coordinates and a macro icon of 64 pixels is drawn at twice the scale.
std::string Svg(int size, const std::string& body)
{
    return Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 32 32\">%s</svg>",
                  size, size, body.c_str());
}

// A straight arrow pointing up, turned by the angle (degrees, clockwise) about the middle.
std::string Arrow(int angle)
{
    return Format("<polygon transform=\"rotate(%d 16 16)\" points=\"16,3 28,15 20,15 20,29 12,29 12,15 4,15\" "
                  "fill=\"%s\"/>",
                  angle, ArrowInk);
}

// A curved arrow turning counter-clockwise; mirrored it turns clockwise.
std::string CurvedArrow(bool clockwise)
{
    // SVG applies the scale first and then the shift, so x becomes 32 - x: the arc's start at 22
    // moves to 10 and the picture stays inside the viewBox.
    const char* mirror = clockwise ? "translate(32 0) scale(-1 1)" : "";
    return Format("<g transform=\"%s\"><path d=\"M 22 7 A 10.5 10.5 0 1 0 26.5 19\" fill=\"none\" stroke=\"%s\" "
                  "stroke-width=\"4\" stroke-linecap=\"round\"/>"
                  "<polygon points=\"15,3 26,3 23,13\" fill=\"%s\"/></g>",
                  mirror, ArrowInk, ArrowInk);
}

// A round badge in the lower right corner with a plus or a minus sign.
std::string Badge(bool plus)
{
    const char* ink = plus ? PlusInk : MinusInk;
    // Both bars are centred on the circle at 25, 25.3: this one runs from 20 to 30 across and from
    // 24 to 26.6 down.
    std::string sign = "<rect x=\"20\" y=\"24\" width=\"10\" height=\"2.6\" fill=\"#ffffff\"/>";
    if (plus) sign += "<rect x=\"23.7\" y=\"20.3\" width=\"2.6\" height=\"10\" fill=\"#ffffff\"/>";
    return Format("<circle cx=\"25\" cy=\"25.3\" r=\"6.5\" fill=\"%s\" stroke=\"#ffffff\" stroke-width=\"1\"/>%s", ink,
                  sign.c_str());
}

// X to the right in red, Y up in green, with the origin's dot; turned by quarters.
std::string AxisCross(int quarter)
{
    // SVG turns clockwise for positive angles, so the minus sign makes quarter 1 a
    // counter-clockwise turn: X then points up and Y to the left.
    return Format("<g transform=\"rotate(%d 16 16)\">"
                  "<rect x=\"9\" y=\"21.5\" width=\"16\" height=\"3\" fill=\"#c62828\"/>"
                  "<polygon points=\"29,23 22,18 22,28\" fill=\"#c62828\"/>"
                  "<rect x=\"8.5\" y=\"7\" width=\"3\" height=\"16\" fill=\"#1e8c3a\"/>"
                  "<polygon points=\"10,3 5,10 15,10\" fill=\"#1e8c3a\"/>"
                  "<circle cx=\"10\" cy=\"23\" r=\"3\" fill=\"%s\"/></g>",
                  -90 * quarter, ArrowInk);
}

std::string Warning()
{
    return "<polygon points=\"16,3 30,28 2,28\" fill=\"#ffd21f\" stroke=\"#d32f2f\" stroke-width=\"2.5\" "
           "stroke-linejoin=\"round\"/>"
           "<rect x=\"14.5\" y=\"11\" width=\"3\" height=\"10\" fill=\"#000000\"/>"
           "<rect x=\"14.5\" y=\"23\" width=\"3\" height=\"3\" fill=\"#000000\"/>";
}

// Turning angles of up, down, left and right.
constexpr int StraightAngle[4] = {0, 180, 270, 90};
// Up-left, up-right, down-right, down-left.
constexpr int DiagonalAngle[4] = {315, 45, 135, 225};

// Ten macro icons: a shape in a colour on a light tile.
struct MacroShape {
    const char* colour;
    // Carries no fill of its own; MacroIconSvg puts it into a group that sets the colour.
    const char* shape;
};
// The array bound catches a surplus entry at compile time, but a missing one would leave null
// pointers that MacroIconSvg hands to Format.
constexpr MacroShape MacroShapes[MacroIconCount] = {
    {"#1565c0", "<circle cx=\"16\" cy=\"16\" r=\"9\"/>"},
    {"#2e7d32", "<rect x=\"7.5\" y=\"7.5\" width=\"17\" height=\"17\" rx=\"2\"/>"},
    {"#c62828", "<polygon points=\"16,6 26,25 6,25\"/>"},
    {"#ef6c00", "<polygon points=\"16,5 27,16 16,27 5,16\"/>"},
    {"#6a1b9a", "<polygon points=\"11,7 21,7 26,16 21,25 11,25 6,16\"/>"},
    {"#f9a825", "<polygon points=\"16,5 19,13 27,13 20.5,18 23,26 16,21 9,26 11.5,18 5,13 13,13\"/>"},
    {"#00838f", "<path d=\"M16 6 A10 10 0 1 1 15.9 6 Z M16 11 A5 5 0 1 0 16.1 11 Z\" fill-rule=\"evenodd\"/>"},
    {"#ad1457", "<polygon points=\"13,6 19,6 19,13 26,13 26,19 19,19 19,26 13,26 13,19 6,19 6,13 13,13\"/>"},
    {"#4e342e", "<polygon points=\"16,5 26.5,12.6 22.5,25 9.5,25 5.5,12.6\"/>"},
    {"#37474f", "<path d=\"M6 10 H26 V14 H6 Z M6 18 H26 V22 H6 Z\"/>"},
};

// An empty text gives an invalid bitmap without going to the SVG parser.
wxBitmap Render(const std::string& svg, int size)
{
    if (svg.empty()) return wxBitmap();
    return wxBitmapBundle::FromSVG(svg.c_str(), wxSize(size, size)).GetBitmap(wxSize(size, size));
}

} // namespace

// Works by ranges, so the order of the JogArrow enum must match the angle tables and the plus
// group must come before the minus group. JogArrowLeftMinus is 21: 21 - 15 = 6, 6 % 4 = 2 gives
// 270 degrees, and 21 lies above JogArrowRightPlus (18), so the badge is a minus. JogArrowCwMinus
// is 26: (26 - 23) % 2 = 1 gives the clockwise arrow.
std::string JogArrowSvg(int index)
{
    std::string body;
    if (index >= JogArrowUp && index <= JogArrowRight)
        body = Arrow(StraightAngle[index - JogArrowUp]);
    else if (index == JogArrowCcw || index == JogArrowCw)
        body = CurvedArrow(index == JogArrowCw);
    else if (index == JogArrowWarning)
        body = Warning();
    else if (index >= JogArrowUpLeft && index <= JogArrowDownLeft)
        body = Arrow(DiagonalAngle[index - JogArrowUpLeft]);
    else if (index >= JogAxisCross0 && index <= JogAxisCross3)
        body = AxisCross(index - JogAxisCross0);
    else if (index >= JogArrowUpPlus && index <= JogArrowRightMinus)
        body = Arrow(StraightAngle[(index - JogArrowUpPlus) % 4]) + Badge(index <= JogArrowRightPlus);
    else if (index >= JogArrowCcwPlus && index <= JogArrowCwMinus)
        body = CurvedArrow((index - JogArrowCcwPlus) % 2 == 1) + Badge(index <= JogArrowCwPlus);
    else
        return {};
    return Svg(JogArrowSize, body);
}

std::string MacroIconSvg(int index)
{
    // Has to come before the table access, which has no check of its own.
    if (index < 0 || index >= MacroIconCount) return {};
    const MacroShape& m = MacroShapes[index];
    return Svg(MacroIconSize, Format("<rect x=\"1\" y=\"1\" width=\"30\" height=\"30\" rx=\"5\" fill=\"#f4f6f8\" "
                                     "stroke=\"#9aa5b1\" stroke-width=\"1\"/><g fill=\"%s\">%s</g>",
                                     m.colour, m.shape));
}

wxBitmap MakeJogArrow(int index) { return Render(JogArrowSvg(index), JogArrowSize); }

wxBitmap MakeMacroIcon(int index) { return Render(MacroIconSvg(index), MacroIconSize); }
