/*
 * Paints the lamp afresh from its switch and enabled states. Switch and Enable request a repaint
 * when something changed, and OnPaint then asks GetShownColour which colour applies.
 */
#include "widgets/wxLed.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>
#include <memory>

wxLed::wxLed(wxWindow* parent, wxWindowID id, const wxColour& disabled, const wxColour& on, const wxColour& off,
             const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "wxLed"),
      disabled_(disabled), on_colour_(on), off_(off)
{
    // wxAutoBufferedPaintDC needs this style; the background is then not erased beforehand, so
    // OnPaint fills the whole window itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &wxLed::OnPaint, this);
}

void wxLed::Switch(bool on)
{
    if (on == on_) return;
    on_ = on;
    Refresh(false);
}

wxColour wxLed::GetShownColour() const
{
    // Tests this window's own flag, so disabling only the parent leaves the on or off colour.
    if (!IsThisEnabled()) return disabled_;
    return on_ ? on_colour_ : off_;
}

bool wxLed::Enable(bool enable)
{
    const bool changed = wxWindow::Enable(enable);
    if (changed) Refresh(false);
    return changed;
}

wxSize wxLed::DoGetBestClientSize() const { return wxSize(DefaultDiameter, DefaultDiameter); }

void wxLed::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    const wxSize size = GetClientSize();
    // The two pixels leave room for the outline: a 16 pixel window gets a 14 pixel circle starting
    // at 1.
    const double diameter = std::min(size.x, size.y) - 2.0;
    if (diameter <= 0) return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const double x = (size.x - diameter) / 2.0;
    const double y = (size.y - diameter) / 2.0;
    const wxColour fill = GetShownColour();
    gc->SetPen(wxPen(fill.ChangeLightness(60), 1));
    gc->SetBrush(wxBrush(fill));
    gc->DrawEllipse(x, y, diameter, diameter);
    // A small highlight, so that the lamp reads as a lamp.
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(wxColour(255, 255, 255, 90)));
    gc->DrawEllipse(x + diameter * 0.22, y + diameter * 0.15, diameter * 0.35, diameter * 0.3);
}
