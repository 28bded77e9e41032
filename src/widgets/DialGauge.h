#pragma once

// A round dial with a needle: a range of whole values laid over an arc of angles, the arc
// split into equal sectors each filled in its own colour, optional tick marks along the
// arc and, when asked, the value written as a number under the needle's hub. The module
// tests of the hardware dialog show a handwheel's counter and a handset's knobs on it, the
// rotation dialog the workpiece and axis angles. GUI thread only.
//
// Angles are in degrees: 0 points to the left, and angles grow clockwise, so 90 points up,
// 180 to the right and -90 down; -20 to 200 is a speedometer's arc open at the bottom.
// The minimum of the value range sits at the arc's start, the maximum at its end, and the
// arc may run either way (a start above the end turns the needle anticlockwise). A value
// outside the range rests the needle at the nearer end of the arc, unless the arc is a full
// turn or more, where the needle goes on round (400 counts a turn: -5 points where 395
// does). The number shown is the value as set, in or out of the range.

#include <wx/colour.h>
#include <wx/window.h>

#include <vector>

class wxDC;

class DialGauge : public wxWindow {
public:
    static constexpr int DefaultSize = 60;

    DialGauge(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    // The values at the arc's start and end (0 to 100 until set). A range of one value
    // keeps the needle at the start.
    void SetValueRange(int minValue, int maxValue);
    // The arc, in degrees as above (-20 to 200 until set).
    void SetAngleRange(int startDeg, int endDeg);
    // Marks along the arc, the first at its start and the last at its end; 0 for none.
    // Negative counts are taken as 0.
    void SetTickCount(int count);
    // Splits the arc into `count` equal sectors (1 until set; at least 1). Sectors added
    // take the default face colour; the colours of those kept stay.
    void SetSectorCount(int count);
    // The fill of sector `sector` (0 is the one at the arc's start); a sector that does not
    // exist is ignored.
    void SetSectorColour(int sector, const wxColour& colour);
    // Writes the value as a number on the dial (off until set).
    void ShowValue(bool show);
    // Repaints only when the value changes.
    void SetValue(int value);

    int GetValue() const { return value_; }
    int GetMinValue() const { return min_; }
    int GetMaxValue() const { return max_; }
    int GetStartAngle() const { return startDeg_; }
    int GetEndAngle() const { return endDeg_; }
    int GetTickCount() const { return ticks_; }
    int GetSectorCount() const { return static_cast<int>(sectors_.size()); }
    wxColour GetSectorColour(int sector) const;
    bool IsValueShown() const { return showValue_; }
    // Where the needle points now, in degrees as above: on the arc, between its start and
    // its end (for a full turn, within one turn from its start).
    double GetNeedleAngle() const;
    // The number written on the dial, empty while the value is not shown.
    wxString GetShownText() const;

    // Paints the whole dial into `dc` over an area of `size` (the window's paint uses it).
    void Draw(wxDC& dc, const wxSize& size) const;

    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void Changed();

    int min_ = 0;
    int max_ = 100;
    int startDeg_ = -20;
    int endDeg_ = 200;
    int ticks_ = 0;
    std::vector<wxColour> sectors_;
    bool showValue_ = false;
    int value_ = 0;
};
