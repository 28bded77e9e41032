/*
 * Plots layers of axes, points and function curves in a window whose view can be fitted, zoomed
 * and dragged. mpWindow holds the visible range in plot units, and x2p, y2p and their inverses
 * p2x, p2y tie it to the pixels of GetPlotArea. Layers place their data through these conversions
 * alone, so changing the range moves the whole picture. Fit, Zoom and Pan each compute new limits
 * and end in SetRange, which requests a repaint; Draw then calls Plot on the layers in the order
 * they were added, later ones on top.
 */
#include "widgets/mathplot.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int TickLength = 4;
constexpr double ZoomStep = 1.5;
// The most tick marks a scale draws.
constexpr int MaxTicks = 12;

// Ids above wxID_HIGHEST stay clear of the toolkit's own.
enum MenuIds { IdFit = wxID_HIGHEST + 1, IdZoomIn, IdZoomOut };

// A tick spacing of 1, 2 or 5 times a power of ten giving at most MaxTicks marks.
double TickStep(double span)
{
    // Written as a negation so that NaN is caught too. A step of 0 would never move the tick loops
    // on.
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / MaxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Takes the first round step not below the raw one. A span of 100 gives raw 8.33 and power 1,
    // so 1, 2 and 5 fall short and the step is 10.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

wxString TickText(double value, double step)
{
    // Adding up steps can leave a tiny remainder where 0 is meant, which could print as a negative
    // zero.
    if (std::fabs(value) < step * 1e-9) value = 0.0;
    // As many decimals as the step needs: 0.5 gives ceil(0.30) = 1, 0.02 gives ceil(1.70) = 2, and
    // 20 gives -1, raised to 0.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 9);
    return wxString::FromCDouble(value, decimals);
}

// Pixel coordinates kept within what the toolkit can draw.
int Pixel(double p)
{
    // Clamping comes before the cast, since converting a double outside the range of int is
    // undefined.
    return static_cast<int>(std::clamp(p, -1e6, 1e6));
}

} // namespace

mpScaleX::mpScaleX(const wxString& title, int align, bool ticks) : align_(align), ticks_(ticks)
{
    name_ = title;
}

void mpScaleX::Plot(wxDC& dc, const mpWindow& w)
{
    const wxRect area = w.GetPlotArea();
    double y = align_ == AlignBorderTop ? area.GetTop() : area.GetBottom();
    // A centred axis lies on y = 0 and rests at the nearer edge while 0 is out of view.
    if (align_ == AlignCenter) y = std::clamp(w.y2p(0.0), double(area.GetTop()), double(area.GetBottom()));
    dc.SetPen(pen_);
    dc.DrawLine(area.GetLeft(), Pixel(y), area.GetRight(), Pixel(y));
    const double step = TickStep(w.GetXmax() - w.GetXmin());
    // Starts at the first multiple of the step inside the range, so marks stay on round values
    // while panning: a minimum of 3.2 with step 2 starts at 4.
    for (double x = std::ceil(w.GetXmin() / step) * step; x <= w.GetXmax(); x += step) {
        const int px = Pixel(w.x2p(x));
        // Without ticks the marks become grid lines across the plot area.
        if (ticks_) dc.DrawLine(px, Pixel(y), px, Pixel(y) + TickLength);
        else dc.DrawLine(px, area.GetTop(), px, area.GetBottom());
        const wxString text = TickText(x, step);
        const wxSize size = dc.GetTextExtent(text);
        dc.DrawText(text, px - size.x / 2, Pixel(y) + TickLength + 1);
    }
    const wxSize size = dc.GetTextExtent(name_);
    dc.DrawText(name_, area.GetRight() - size.x, Pixel(y) - size.y - 2);
}

mpScaleY::mpScaleY(const wxString& title, int align, bool ticks) : align_(align), ticks_(ticks)
{
    name_ = title;
}

void mpScaleY::Plot(wxDC& dc, const mpWindow& w)
{
    const wxRect area = w.GetPlotArea();
    double x = align_ == AlignBorderRight ? area.GetRight() : area.GetLeft();
    // The same rule as for the horizontal axis: x = 0, or the nearer edge.
    if (align_ == AlignCenter) x = std::clamp(w.x2p(0.0), double(area.GetLeft()), double(area.GetRight()));
    dc.SetPen(pen_);
    dc.DrawLine(Pixel(x), area.GetTop(), Pixel(x), area.GetBottom());
    const double step = TickStep(w.GetYmax() - w.GetYmin());
    for (double y = std::ceil(w.GetYmin() / step) * step; y <= w.GetYmax(); y += step) {
        const int py = Pixel(w.y2p(y));
        if (ticks_) dc.DrawLine(Pixel(x) - TickLength, py, Pixel(x), py);
        else dc.DrawLine(area.GetLeft(), py, area.GetRight(), py);
        const wxString text = TickText(y, step);
        const wxSize size = dc.GetTextExtent(text);
        // A label too wide for the space left of the axis starts at the window's edge, which keeps
        // its leading digits visible.
        dc.DrawText(text, std::max(0, Pixel(x) - TickLength - 2 - size.x), py - size.y / 2);
    }
    dc.DrawText(name_, Pixel(x) + 4, area.GetTop());
}

mpFXYVector::mpFXYVector(const wxString& name)
{
    name_ = name;
}

void mpFXYVector::SetData(const std::vector<double>& xs, const std::vector<double>& ys)
{
    // Surplus values of the longer list are dropped; Plot indexes both lists with one counter and
    // relies on equal lengths.
    const size_t n = std::min(xs.size(), ys.size());
    xs_.assign(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
    ys_.assign(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(n));
    // For empty lists minmax_element returns the end iterator, which must not be read, so a fixed
    // box stands in.
    if (n == 0) {
        minX_ = minY_ = -1.0;
        maxX_ = maxY_ = 1.0;
        return;
    }
    const auto [x0, x1] = std::minmax_element(xs_.begin(), xs_.end());
    const auto [y0, y1] = std::minmax_element(ys_.begin(), ys_.end());
    minX_ = *x0;
    maxX_ = *x1;
    minY_ = *y0;
    maxY_ = *y1;
}

void mpFXYVector::Plot(wxDC& dc, const mpWindow& w)
{
    // One filled path for all points: drawing them one by one costs a stroke each.
    const wxRect area = w.GetPlotArea();
    const double size = std::max(1, pen_.GetWidth());
    std::unique_ptr<wxGraphicsContext> gc;
    // wxGraphicsContext::Create has no overload for the wxDC base class, so the concrete kind is
    // looked up. Other kinds leave gc null and take the point by point route below.
    if (auto* window = dynamic_cast<wxWindowDC*>(&dc)) gc.reset(wxGraphicsContext::Create(*window));
    else if (auto* memory = dynamic_cast<wxMemoryDC*>(&dc)) gc.reset(wxGraphicsContext::Create(*memory));
    if (!gc) {
        dc.SetPen(pen_);
        for (size_t i = 0; i < xs_.size(); ++i) {
            const int px = Pixel(w.x2p(xs_[i]));
            const int py = Pixel(w.y2p(ys_[i]));
            if (area.Contains(px, py)) dc.DrawLine(px, py, px, py);
        }
        return;
    }
    wxGraphicsPath path = gc->CreatePath();
    for (size_t i = 0; i < xs_.size(); ++i) {
        const double px = w.x2p(xs_[i]);
        const double py = w.y2p(ys_[i]);
        // Draw clips to the whole client area only, so points outside the plot area are left out
        // here to keep them off the margins.
        if (area.Contains(Pixel(px), Pixel(py))) path.AddRectangle(px - size / 2, py - size / 2, size, size);
    }
    gc->SetBrush(wxBrush(pen_.GetColour()));
    gc->FillPath(path);
}

mpFX::mpFX(const wxString& name, int align) : align_(align)
{
    name_ = name;
}

void mpFX::Plot(wxDC& dc, const mpWindow& w)
{
    dc.SetPen(pen_);
    const wxRect area = w.GetPlotArea();
    std::vector<wxPoint> line;
    line.reserve(static_cast<size_t>(area.width + 1));
    // One sample per pixel column, so the cost depends on the plot's width and not on the range
    // shown.
    for (int px = area.GetLeft(); px <= area.GetRight(); ++px) {
        const double y = GetY(w.p2x(px));
        // A column without a finite value adds no point, and the line then joins its neighbours
        // directly.
        if (!std::isfinite(y)) continue;
        // Values above or below the range run along the plot area's edge.
        const double py = std::clamp(w.y2p(y), double(area.GetTop()), double(area.GetBottom()));
        line.emplace_back(px, Pixel(py));
    }
    if (line.size() > 1) dc.DrawLines(static_cast<int>(line.size()), line.data());
}

mpWindow::mpWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE, "mpWindow")
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    menu_.Append(IdFit, _("Fit"));
    menu_.Append(IdZoomIn, _("Zoom in"));
    menu_.Append(IdZoomOut, _("Zoom out"));
    Bind(wxEVT_PAINT, &mpWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &mpWindow::OnSize, this);
    Bind(wxEVT_RIGHT_DOWN, &mpWindow::OnRightDown, this);
    Bind(wxEVT_MOTION, &mpWindow::OnMotion, this);
    Bind(wxEVT_RIGHT_UP, &mpWindow::OnRightUp, this);
    Bind(wxEVT_MOUSEWHEEL, &mpWindow::OnWheel, this);
    // When the capture is lost, the release of the button may never arrive, so the drag has to end
    // here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Fit(); }, IdFit);
    // A menu command has no useful cursor position, so the centre of the plot area stays fixed.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Zoom(ZoomStep, GetPlotArea().GetPosition() + GetPlotArea().GetSize() / 2); },
         IdZoomIn);
    Bind(wxEVT_MENU,
         [this](wxCommandEvent&) { Zoom(1.0 / ZoomStep, GetPlotArea().GetPosition() + GetPlotArea().GetSize() / 2); },
         IdZoomOut);
}

mpWindow::~mpWindow() = default;

void mpWindow::AddLayer(mpLayer* layer, bool refreshNow)
{
    if (!layer) return;
    layers_.emplace_back(layer);
    if (refreshNow) UpdateAll();
}

void mpWindow::UpdateAll()
{
    Refresh(false);
}

void mpWindow::SetRange(double minX, double maxX, double minY, double maxY)
{
    minX_ = minX;
    maxX_ = maxX;
    minY_ = minY;
    maxY_ = maxY;
    UpdateAll();
}

void mpWindow::Fit()
{
    // The limits start inside out, so the first box replaces them. If no layer has one they stay
    // infinite, and the test after the loop falls back to -1 to 1.
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const auto& layer : layers_) {
        if (!layer->HasBBox()) continue;
        x0 = std::min(x0, layer->GetMinX());
        x1 = std::max(x1, layer->GetMaxX());
        y0 = std::min(y0, layer->GetMinY());
        y1 = std::max(y1, layer->GetMaxY());
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        x0 = y0 = -1.0;
        x1 = y1 = 1.0;
    }
    // An empty extent gets some room around it.
    const auto widen = [](double& lo, double& hi) {
        if (hi - lo > 0.0) return;
        // x2p and y2p divide by the extent, so it must not be zero. A constant 50 becomes 49.5 to
        // 50.5, and a constant 0 becomes -0.001 to 0.001.
        const double room = std::max(std::fabs(lo) * 0.01, 1e-3);
        lo -= room;
        hi += room;
    };
    widen(x0, x1);
    widen(y0, y1);
    // Keeps the outermost data off the border: x from 0 to 100 is shown as -2 to 102.
    const double marginX = (x1 - x0) * 0.02;
    const double marginY = (y1 - y0) * 0.05;
    SetRange(x0 - marginX, x1 + marginX, y0 - marginY, y1 + marginY);
}

void mpWindow::Zoom(double factor, const wxPoint& at)
{
    if (!(factor > 0.0)) return;
    // The plot point under the pixel stays put because the distances on both sides shrink by the
    // same factor. Range 0 to 30 zoomed by 1.5 at 10 becomes 3.33 to 23.33, with 10 still a third
    // of the way along.
    const double cx = p2x(at.x);
    const double cy = p2y(at.y);
    SetRange(cx - (cx - minX_) / factor, cx + (maxX_ - cx) / factor, cy - (cy - minY_) / factor,
             cy + (maxY_ - cy) / factor);
}

void mpWindow::Pan(const wxPoint& pixels)
{
    const wxRect area = GetPlotArea();
    // Pixels become plot units: 50 pixels across an area 500 wide showing 0 to 100 make dx = 10,
    // and the range moves to -10 to 90, so the picture follows the mouse.
    const double dx = pixels.x * (maxX_ - minX_) / std::max(1, area.width);
    const double dy = pixels.y * (maxY_ - minY_) / std::max(1, area.height);
    // The signs differ because pixel y grows downward while plot y grows upward.
    SetRange(minX_ - dx, maxX_ - dx, minY_ + dy, maxY_ + dy);
}

wxRect mpWindow::GetPlotArea() const
{
    const wxSize size = GetClientSize();
    // The left side gets the full margin for the labels of the vertical axis, the other sides
    // half. Width and height stay at least 1 however small the window is.
    return wxRect(Margin, Margin / 2, std::max(1, size.x - Margin - Margin / 2), std::max(1, size.y - Margin));
}

double mpWindow::x2p(double x) const
{
    const wxRect a = GetPlotArea();
    return a.GetLeft() + (x - minX_) / (maxX_ - minX_) * a.width;
}

double mpWindow::y2p(double y) const
{
    const wxRect a = GetPlotArea();
    return a.GetBottom() - (y - minY_) / (maxY_ - minY_) * a.height;
}

double mpWindow::p2x(double px) const
{
    const wxRect a = GetPlotArea();
    return minX_ + (px - a.GetLeft()) / std::max(1, a.width) * (maxX_ - minX_);
}

double mpWindow::p2y(double py) const
{
    const wxRect a = GetPlotArea();
    return minY_ + (a.GetBottom() - py) / std::max(1, a.height) * (maxY_ - minY_);
}

void mpWindow::Draw(wxDC& dc)
{
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    // Clips to the client area and not the plot area, because the axes write their labels in the
    // margins.
    dc.SetClippingRegion(wxPoint(0, 0), GetClientSize());
    for (const auto& layer : layers_) layer->Plot(dc, *this);
    dc.DestroyClippingRegion();
}

void mpWindow::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void mpWindow::OnSize(wxSizeEvent& event)
{
    // The range is kept, so the same data stretches to the new plot area.
    Refresh(false);
    event.Skip();
}

void mpWindow::OnRightDown(wxMouseEvent& event)
{
    dragging_ = true;
    dragged_ = false;
    dragFrom_ = event.GetPosition();
    // With the capture, moves and the release still arrive when the cursor leaves the window.
    if (!HasCapture()) CaptureMouse();
}

void mpWindow::OnMotion(wxMouseEvent& event)
{
    if (!dragging_ || !event.RightIsDown()) return;
    const wxPoint delta = event.GetPosition() - dragFrom_;
    if (delta == wxPoint(0, 0)) return;
    dragged_ = true;
    // Pan shifts the current range, so each move must be measured from the previous one, or
    // earlier movement would count again.
    dragFrom_ = event.GetPosition();
    Pan(delta);
}

void mpWindow::OnRightUp(wxMouseEvent& event)
{
    // The capture ends before the menu opens, as the menu needs the mouse itself.
    if (HasCapture()) ReleaseMouse();
    // Evaluated before dragging_ is cleared: only a press without movement opens the menu.
    const bool menu = dragging_ && !dragged_;
    dragging_ = false;
    if (menu) PopupMenu(&menu_, event.GetPosition());
}

void mpWindow::OnWheel(wxMouseEvent& event)
{
    // A wheel turn without Ctrl is passed on for default handling.
    if (!event.ControlDown() || event.GetWheelRotation() == 0) {
        event.Skip();
        return;
    }
    Zoom(event.GetWheelRotation() > 0 ? ZoomStep : 1.0 / ZoomStep, event.GetPosition());
}
