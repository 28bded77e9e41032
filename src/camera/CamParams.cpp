/*
 * Keeps one camera's settings list and overlay choices, and runs the picture pipeline over a
 * captured image. The constructor fills the list from the capture layer; SetSetting sends a change
 * to the device first and then updates the list. The image and overlay setters count up
 * generation_, which CameraSet::TakeRedraw compares to find outdated displays. ProcessCamImage
 * takes local copies of the angle and the cross-hair point, moves the point through the same turns
 * as the pixels, and draws the overlay before the final shrink.
 */
#include "camera/CamParams.h"

#include "core/Coordinates.h"

#include <wx/string.h>
#include <wx/translation.h>

#include <algorithm>
#include <cmath>

namespace {
// Indexed by property number, so the order is fixed and a short list would leave null pointers at
// its end. wxTRANSLATE only marks the text; QuerySettings looks up the translation.
const char* const PropertyNames[CamParams::PropertyCount] = {
    wxTRANSLATE("Brightness"),   wxTRANSLATE("Contrast"),     wxTRANSLATE("Hue"),
    wxTRANSLATE("Saturation"),   wxTRANSLATE("Sharpness"),    wxTRANSLATE("Gamma"),
    wxTRANSLATE("ColorEnable"),  wxTRANSLATE("WhiteBalance"), wxTRANSLATE("BacklightCompensation"),
    wxTRANSLATE("Gain")};
} // namespace

const char* CamParams::PropertyName(int id)
{
    return id >= 0 && id < PropertyCount ? PropertyNames[id] : "";
}

// Keeps a pointer to the layer, which must outlive this object and its copies.
CamParams::CamParams(int deviceIndex, CaptureLayer& layer)
    : layer_(&layer), deviceName_(layer.DeviceName(deviceIndex)), deviceIndex_(deviceIndex)
{
    camName_ = deviceName_;
    QuerySettings();
}

void CamParams::QuerySettings()
{
    settings_.clear();
    cursor_ = -1;
    for (int id = 0; id < PropertyCount; ++id) {
        CamRange r;
        if (!layer_->ReadSetting(deviceIndex_, id, r)) continue;
        CamSetting s{id, 1, r.minimum, r.maximum, r.step, r.defaultValue, r.current,
                     wxGetTranslation(wxString::FromUTF8(PropertyNames[id])).utf8_string(), r.flags};
        // Properties that are not offered or are dropped here leave gaps, so a position in the
        // list is not a property number.
        if (id == 0 && !IsRangeValid(s)) continue;
        settings_.push_back(std::move(s));
    }
}

bool CamParams::IsRangeValid(const CamSetting& s)
{
    return s.minimum <= s.maximum && s.minimum <= s.current && s.current <= s.maximum && s.minimum <= s.defaultValue &&
           s.defaultValue <= s.maximum;
}

bool CamParams::GetFirstSetting(CamSetting& out)
{
    if (settings_.empty()) return false;
    out = settings_[0];
    cursor_ = 0;
    return true;
}

// The cursor lives in the object, so one walk runs at a time. With three settings it goes 0, 1, 2
// and then back to -1; further calls return false, with out untouched, until GetFirstSetting
// starts again.
bool CamParams::GetNextSetting(CamSetting& out)
{
    if (cursor_ < 0 || cursor_ + 1 >= int(settings_.size())) {
        cursor_ = -1;
        return false;
    }
    out = settings_[size_t(++cursor_)];
    return true;
}

bool CamParams::SetSetting(int id, int value, int flags)
{
    for (CamSetting& s : settings_)
        if (s.id == id) {
            // The device comes first, so a refused value leaves the list as it was. An accepted
            // value is stored as requested, without reading it back.
            if (!WriteSetting(id, value, flags)) return false;
            s.current = value;
            s.flags = flags;
            return true;
        }
    return false;
}

// Bypasses the list: the id need not be in it, and the stored value does not change.
bool CamParams::WriteSetting(int id, int value, int flags) { return layer_->WriteSetting(deviceIndex_, id, value, flags); }

bool CamParams::ReadSetting(int id, int& value)
{
    CamRange r;
    if (!layer_->ReadSetting(deviceIndex_, id, r)) return false;
    value = r.current;
    return true;
}

void CamParams::GetImageFlags(int& flags, double& angle) const
{
    flags = imageFlags_;
    angle = freeAngle_;
}

void CamParams::SetImageFlags(int flags, double angle)
{
    imageFlags_ = flags;
    freeAngle_ = angle;
    // Counts even when the new values equal the old ones, so that too leads to a redraw.
    ++generation_;
}

void CamParams::SetCrossHair(bool on, CamRgb colour)
{
    crossOn_ = on;
    crossColour_ = colour;
    ++generation_;
}

void CamParams::GetCrossPos(double& x, double& y) const
{
    x = crossX_;
    y = crossY_;
}

void CamParams::SetCrossPos(double x, double y)
{
    crossX_ = x;
    crossY_ = y;
    ++generation_;
}

void CamParams::SetCircle(bool on, CamRgb colour)
{
    circleOn_ = on;
    circleColour_ = colour;
    ++generation_;
}

void CamParams::SetCircleRadius(double radius)
{
    circleRadius_ = radius;
    ++generation_;
}

// ---- Picture pipeline ------------------------------------------------------------------

void ProcessCamImage(const CamParams& camera, CamImage& image, int targetWidth, int targetHeight)
{
    if (!image.IsOk()) return;
    int flags = 0;
    double angle = 0.0;
    camera.GetImageFlags(flags, angle);
    double x = 0.0, y = 0.0;
    camera.GetCrossPos(x, y);
    while ((flags & CamImageFlags::FreeRotation) && angle > 360.0) angle -= 360.0;
    // A picture that ends much smaller than it comes is first reduced by a whole factor, so
    // that every later step works on a quarter of the pixels or fewer; the last step still
    // shrinks it to its size with the area average.
    if (targetWidth > 0 && targetHeight > 0) {
        double w = image.Width(), h = image.Height();
        // A single quarter turn swaps the sides; both flags together cancel out.
        if (bool(flags & CamImageFlags::TurnCw) != bool(flags & CamImageFlags::TurnCcw)) std::swap(w, h);
        if ((flags & CamImageFlags::FreeRotation) && angle >= 0.0) {
            const double a = angle * 3.1415927410125732 / 180.0, c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
            const double rw = w * c + h * s, rh = w * s + h * c;
            w = rw;
            h = rh;
        }
        const double shrink = std::max(w / targetWidth, h / targetHeight);
        // For 4000 x 3000 and a 640 x 480 target the ratio is 6.25, so 6 x 6 blocks are averaged
        // to 666 x 500 and ShrinkTo does the rest.
        if (shrink >= 2.0) image.ReduceBy(int(shrink));
    }
    if (flags & CamImageFlags::Flip) {
        image.FlipTopBottom();
        y = 100.0 - y;
    }
    if (flags & CamImageFlags::Mirror) {
        image.MirrorLeftRight();
        x = 100.0 - x;
    }
    if (flags & CamImageFlags::Grey) image.Grey();
    if (flags & CamImageFlags::TurnCw) {
        image.TurnClockwise();
        const double ox = x;
        // A point at (20, 30) percent moves to (70, 20); the old x is kept in ox because x is
        // overwritten first.
        x = 100.0 - y;
        y = ox;
    }
    if (flags & CamImageFlags::TurnCcw) {
        image.TurnCounterClockwise();
        const double ox = x;
        x = y;
        y = 100.0 - ox;
    }
    if (flags & CamImageFlags::TurnHalf) {
        image.TurnHalf();
        x = 100.0 - x;
        y = 100.0 - y;
    }
    if ((flags & CamImageFlags::FreeRotation) && angle >= 0.0) {
        // The cross-hair point turns with the picture about its centre, in pixels, and is
        // taken back to percent of the larger turned picture.
        const int w = image.Width(), h = image.Height();
        // Offsets from the centre, with y negated because picture rows count downwards. In a 200 x
        // 100 picture the point (75, 50) has dx 50, dy 0; a turn by 90 degrees gives u 0, v 50,
        // which in a 100 x 200 result is (50, 25).
        const double dx = x / 100.0 * w - w / 2.0, dy = y / 100.0 * h - h / 2.0;
        double polarAngle = 0.0, radius = 0.0;
        XYToPolar(dx, -dy, polarAngle, radius);
        double u = 0.0, v = 0.0;
        PolarToXY(polarAngle + angle, radius, u, v);
        image.Rotate(angle);
        x = (u + image.Width() / 2.0) / image.Width() * 100.0;
        y = (image.Height() / 2.0 - v) / image.Height() * 100.0;
        // The float value of pi leaves a quarter turn a hair off: keep the point where it
        // belongs before it is cut to whole pixels.
        x = std::round(x * 1e6) / 1e6;
        // Without this, 24.9999999 percent of 200 rows would be cut to row 49 instead of 50.
        y = std::round(y * 1e6) / 1e6;
    }
    const int w = image.Width(), h = image.Height();
    const int px = int(w / 100.0 * x), py = int(h / 100.0 * y);
    if (camera.IsCrossOn()) {
        const CamRgb c = camera.GetCrossColour();
        // Positions are not range checked when set, and 100 percent already gives py == h, so a
        // line outside the picture is left out.
        if (py >= 0 && py < h)
            for (int i = 0; i < w; ++i) image.Set(i, py, c);
        if (px >= 0 && px < w)
            for (int i = 0; i < h; ++i) image.Set(px, i, c);
    }
    if (camera.IsCircleOn()) {
        const CamRgb c = camera.GetCircleColour();
        const int r = int(h / 100.0 * camera.GetCircleRadius());
        for (int i = 0; i < 1200; ++i) {
            double dx = 0.0, dy = 0.0;
            // 1200 steps of 0.3 degrees make the full circle; Set ignores the points that fall
            // outside the picture.
            PolarToXY(i * 0.3, r, dx, dy);
            image.Set(px + int(dx), py + int(dy), c);
        }
    }
    const int w2 = image.Width(), h2 = image.Height();
    if (targetWidth > 0 && targetHeight > 0 && (targetWidth < w2 || targetHeight < h2)) {
        const double sx = double(w2) / targetWidth, sy = double(h2) / targetHeight;
        const double s = sx > sy ? sx : sy;
        // The larger ratio rules, so both sides fit: 600 x 400 into 400 x 400 gives s = 1.5 and
        // 400 x 266. A very flat picture keeps at least one pixel per side.
        image.ShrinkTo(std::max(1, int(w2 / s)), std::max(1, int(h2 / s)));
    } else if (targetWidth <= 0 || targetHeight <= 0) {
        // A target without area shows nothing.
        image = CamImage();
    }
}
