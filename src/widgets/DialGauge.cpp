/*
 * Paints a round gauge and works out where its needle stands. The setters store a setting and call
 * Changed, which only requests a repaint; OnPaint then lets Draw read all settings afresh. Draw
 * works from back to front: face, sectors, ticks, number, needle, hub. GetNeedleAngle maps the
 * value linearly onto the arc, and OnDial turns an angle into a point for sectors, ticks and
 * needle alike, so they share one convention.
 */
#include "widgets/DialGauge.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The face where no sector lies (the gap of an open arc), a sector before it is coloured,
// the rim, the ticks and the hub, the needle.
const wxColour FaceColour(192, 192, 192);
const wxColour SectorDefaultColour(235, 235, 235);
const wxColour RimColour(80, 80, 80);
const wxColour NeedleColour(200, 0, 0);

constexpr double Pi = 3.14159265358979323846;

// The point at `radius` from the centre in the direction of `deg` (0 left, clockwise).
wxPoint2DDouble OnDial(double cx, double cy, double radius, double deg)
{
    // Screen y grows downward, so subtracting the sine puts 90 degrees above the centre. With
    // centre (30, 30) and radius 20, 0 degrees gives (10, 30), 90 gives (30, 10) and 180 gives
    // (50, 30).
    const double rad = deg * Pi / 180.0;
    return {cx - radius * std::cos(rad), cy - radius * std::sin(rad)};
}

}  // namespace

DialGauge::DialGauge(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "DialGauge"),
      sectors_(1, SectorDefaultColour)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style, which also stops a separate background
    // erase before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &DialGauge::OnPaint, this);
}

void DialGauge::SetValueRange(int minValue, int maxValue)
{
    min_ = minValue;
    max_ = maxValue;
    Changed();
}

void DialGauge::SetAngleRange(int startDeg, int endDeg)
{
    startDeg_ = startDeg;
    endDeg_ = endDeg;
    Changed();
}

void DialGauge::SetTickCount(int count)
{
    ticks_ = std::max(count, 0);
    Changed();
}

void DialGauge::SetSectorCount(int count)
{
    // Shrinking drops sectors from the arc's end together with their colours. One sector is kept
    // at least, so Draw never divides by a count of zero.
    sectors_.resize(static_cast<size_t>(std::max(count, 1)), SectorDefaultColour);
    Changed();
}

void DialGauge::SetSectorColour(int sector, const wxColour& colour)
{
    if (sector < 0 || sector >= GetSectorCount()) return;
    sectors_[static_cast<size_t>(sector)] = colour;
    Changed();
}

wxColour DialGauge::GetSectorColour(int sector) const
{
    if (sector < 0 || sector >= GetSectorCount()) return wxNullColour;
    return sectors_[static_cast<size_t>(sector)];
}

void DialGauge::ShowValue(bool show)
{
    showValue_ = show;
    Changed();
}

void DialGauge::SetValue(int value)
{
    if (value == value_) return;
    value_ = value;
    Changed();
}

// No erase is needed, as Draw clears the whole area itself.
void DialGauge::Changed() { Refresh(false); }

double DialGauge::GetNeedleAngle() const
{
    const double span = static_cast<double>(endDeg_) - startDeg_;
    // Leaves before the division below when the range holds one value.
    if (max_ == min_ || span == 0) return startDeg_;
    // The differences are taken in double, so limits far apart cannot overflow an int. With range
    // 0 to 100 and arc -20 to 200, value 25 gives 0.25 and an angle of -20 + 0.25 * 220 = 35.
    const double fraction = (static_cast<double>(value_) - min_) / (static_cast<double>(max_) - min_);
    const double angle = startDeg_ + fraction * span;
    if (std::abs(span) >= 360.0) {
        // Round and round: the same place within the first turn from the start.
        const double turned = std::fmod(span > 0 ? angle - startDeg_ : startDeg_ - angle, 360.0);
        // fmod keeps the sign of its first argument, so a value before the start comes out
        // negative and is moved up one turn. With range 0 to 400 on an arc 0 to 360, -5 gives -4.5
        // and then 355.5, the place of 395.
        const double along = turned < 0 ? turned + 360.0 : turned;
        return span > 0 ? startDeg_ + along : startDeg_ - along;
    }
    // The arc may run backwards, but std::clamp needs the lower bound first.
    const double lo = std::min<double>(startDeg_, endDeg_);
    const double hi = std::max<double>(startDeg_, endDeg_);
    return std::clamp(angle, lo, hi);
}

wxString DialGauge::GetShownText() const { return showValue_ ? wxString::Format("%d", value_) : wxString(); }

wxSize DialGauge::DoGetBestClientSize() const { return wxSize(DefaultSize, DefaultSize); }

void DialGauge::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void DialGauge::Draw(wxDC& dc, const wxSize& size) const
{
    // The corners outside the circle take the parent's colour, so the dial appears round.
    const wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    const double radius = std::min(size.x, size.y) / 2.0 - 1.0;
    // A smaller side of 9 pixels or less ends here, with the area only cleared.
    if (radius < 4) return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc) return;
    const double cx = size.x / 2.0;
    const double cy = size.y / 2.0;

    gc->SetPen(wxPen(RimColour, 1));
    gc->SetBrush(wxBrush(FaceColour));
    gc->DrawEllipse(cx - radius, cy - radius, 2 * radius, 2 * radius);

    // The sectors, each a slice of the face along its part of the arc (at most one turn).
    const double span = std::clamp(static_cast<double>(endDeg_) - startDeg_, -360.0, 360.0);
    // One pixel short of the rim, because the sectors are painted over the face and would cover
    // its outline.
    const double inner = radius - 1.0;
    const int count = GetSectorCount();
    gc->SetPen(*wxTRANSPARENT_PEN);
    for (int s = 0; s < count; ++s) {
        // A sector's end and the next one's start come from the same expression, so neighbours
        // meet exactly.
        const double from = startDeg_ + span * s / count;
        const double to = startDeg_ + span * (s + 1) / count;
        // Steps of about one degree make the outer edge look curved: a sector of 55 degrees gets
        // 55 short lines.
        const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(to - from))));
        wxGraphicsPath slice = gc->CreatePath();
        slice.MoveToPoint(cx, cy);
        for (int i = 0; i <= steps; ++i) slice.AddLineToPoint(OnDial(cx, cy, inner, from + (to - from) * i / steps));
        slice.CloseSubpath();
        gc->SetBrush(wxBrush(sectors_[static_cast<size_t>(s)]));
        gc->FillPath(slice);
    }

    gc->SetPen(wxPen(RimColour, 1));
    for (int t = 0; t < ticks_; ++t) {
        // Dividing by the count less one puts the last tick on the arc's end: 12 ticks over 220
        // degrees stand 20 apart. A single tick would divide by zero and goes to the start
        // instead.
        const double deg = ticks_ == 1 ? startDeg_ : startDeg_ + span * t / (ticks_ - 1);
        const wxPoint2DDouble a = OnDial(cx, cy, radius * 0.78, deg);
        const wxPoint2DDouble b = OnDial(cx, cy, radius, deg);
        gc->StrokeLine(a.m_x, a.m_y, b.m_x, b.m_y);
    }

    if (showValue_) {
        wxFont font = GetFont();
        font.SetPixelSize(wxSize(0, std::max(6, static_cast<int>(radius * 0.42))));
        gc->SetFont(font, RimColour);
        const wxString text = GetShownText();
        double w = 0, h = 0;
        gc->GetTextExtent(text, &w, &h);
        gc->DrawText(text, cx - w / 2, cy + radius * 0.62 - h / 2);
    }

    // Drawn after the number so that the text cannot cover the needle.
    const wxPoint2DDouble tip = OnDial(cx, cy, radius * 0.85, GetNeedleAngle());
    gc->SetPen(wxPen(NeedleColour, std::max(3, static_cast<int>(radius / 12))));
    gc->StrokeLine(cx, cy, tip.m_x, tip.m_y);
    // Comes last to hide the needle's inner end.
    const double hub = std::max(2.0, radius / 10);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(RimColour));
    gc->DrawEllipse(cx - hub, cy - hub, 2 * hub, 2 * hub);
}
