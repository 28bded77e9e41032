/*
 * Turns measured heights into a smooth Z correction. SetBoundaries makes a grid of zeros, SetValue
 * fills it, and Enable levels the heights on their edge average and builds the spline that
 * GetZCorrection evaluates and fades out. Heights set after Enable reach the correction only when
 * it is switched off and on again. Readers take lock_ shared and changes take it exclusively; it
 * is not recursive, so ResetLocked and BuildSpline rely on their caller holding it. The file
 * methods carry the grid, heights and switch to and from SpindleMappingFile.
 */
#include "machine/SurfaceMapping.h"

#include "core/FillText.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "machine/MachineState.h"
#include "machine/SurfaceView.h"
#include "machine/Transformation.h"

#include <interpolation.h>
#include <wx/translation.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double Pi = 3.141592653589793;

constexpr const char* ValueKey = "SurfaceValueZ";

// 1 - cos(pi u): 2 inside [low, high], falling smoothly to 0 one range width outside it.
double Fade(double p, double low, double high)
{
    // With the range 0 to 100, p = -50 gives u = 0.5 and the result 1, half the full value.
    double u = 1.0;
    if (p < low)
        u = 1.0 + (p - low) / (high - low);
    else if (p > high)
        u = 1.0 - (p - high) / (high - low);
    // Without the limit the cosine would rise again farther out: u = -1 would give 2.
    if (u < 0.0) u = 0.0;
    return 1.0 - std::cos(Pi * u);
}

} // namespace

// The map is the transformations' correction from the start, so a program can switch it
// on without further set-up.
SurfaceMapping TheSurfaceMapping;
namespace {
const bool surfaceMappingInstalled = (SetSurfaceCorrection(&TheSurfaceMapping), true);
} // namespace

SurfaceMapping::SurfaceMapping() = default;

SurfaceMapping::~SurfaceMapping()
{
    if (GetSurfaceCorrection() == this) SetSurfaceCorrection(nullptr);
}

void SurfaceMapping::Reset()
{
    std::unique_lock guard(lock_);
    ResetLocked();
}

// SetBoundaries calls this with lock_ already held, where Reset would lock the mutex twice.
void SurfaceMapping::ResetLocked()
{
    gridValid_ = false;
    enabled_ = false;
    grid_ = Grid();
    avgZ_ = 0.0;
    values_.clear();
    values_.shrink_to_fit();
    spline_.reset();
    readRefusal_.clear();
}

size_t SurfaceMapping::Cell(int ix, int iy) const
{
    // Rows are dimX + 2 long and the ring shifts both indices by one: with dimX = 3, point (1, 0)
    // is at 5 * 1 + 1 + 1 = 7.
    return (static_cast<size_t>(grid_.dimX) + 2) * (static_cast<size_t>(iy) + 1) + static_cast<size_t>(ix) + 1;
}

bool SurfaceMapping::SetBoundaries(double minX, double minY, double maxX, double maxY, int dimX, int dimY)
{
    std::unique_lock guard(lock_);
    if (gridValid_) ResetLocked();
    LogMessage(LogUserMessage, "SurfaceMapping SetBoundaries minx=%f maxx=%f dimx=%d", minX, maxX, dimX);
    LogMessage(LogUserMessage, "SurfaceMapping SetBoundaries miny=%f maxy=%f dimy=%d", minY, maxY, dimY);
    // Bounds that are no finite numbers would put the spline's nodes and the display's
    // samples at infinity.
    const bool finite = std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
    // The product is formed in 64 bits: 50000 x 50000 points would overflow an int and could slip
    // under the limit. A size of 1 would later divide by zero in the node spacing, which uses the
    // size less one.
    if (!finite || !(maxX > minX) || !(maxY > minY) || dimX < 2 || dimY < 2 ||
        static_cast<long long>(dimX) * dimY > MaxPoints) {
        gridValid_ = false;
        return false;
    }
    grid_ = Grid{minX, minY, maxX, maxY, dimX, dimY};
    gridValid_ = true;
    readRefusal_.clear();
    values_.assign((static_cast<size_t>(dimX) + 2) * (static_cast<size_t>(dimY) + 2), 0.0);
    avgZ_ = 0.0;
    LogMessage(LogUserMessage, "SurfaceMapping SetBoundaries OK");
    return true;
}

void SurfaceMapping::SetValue(int ix, int iy, double z)
{
    std::unique_lock guard(lock_);
    if (!gridValid_ || ix < 0 || ix >= grid_.dimX || iy < 0 || iy >= grid_.dimY) return;
    LogMessage(LogUserMessage, "SurfaceMapping SetValue ix=%d iy=%d z=%f", ix + 1, iy + 1, z);
    values_[Cell(ix, iy)] = z;
}

void SurfaceMapping::Enable(bool on)
{
    std::unique_lock guard(lock_);
    if (on == enabled_) return;
    // Switching off keeps the spline until the next build or reset.
    enabled_ = gridValid_ && on && BuildSpline();
    LogMessage(LogOffsetsMessage, "SurfaceMapping on=%d Enable=%d", on, enabled_);
}

bool SurfaceMapping::BuildSpline()
{
    const Grid& g = grid_;
    // A height that is no finite number (from a hand-edited file, say) would spoil the edge
    // average and with it every height; the map is refused before anything changes.
    if (!std::all_of(values_.begin(), values_.end(), [](double z) { return std::isfinite(z); })) {
        LogMessage(LogOffsetsMessage, "SurfaceMapping refused: a height is not a finite number");
        return false;
    }
    spline_.reset();
    avgZ_ = 0.0;

    const double w = g.maxX - g.minX;
    const double h = g.maxY - g.minY;
    alglib::real_1d_array nodesX;
    alglib::real_1d_array nodesY;
    nodesX.setlength(g.dimX + 2);
    nodesY.setlength(g.dimY + 2);
    // The border ring of zeros lies one whole grid width (height) outside the rectangle.
    nodesX[0] = g.minX - w;
    nodesX[g.dimX + 1] = g.maxX + w;
    for (int i = 0; i < g.dimX; ++i) nodesX[i + 1] = g.minX + i * w / (g.dimX - 1);
    nodesY[0] = g.minY - h;
    nodesY[g.dimY + 1] = g.maxY + h;
    for (int i = 0; i < g.dimY; ++i) nodesY[i + 1] = g.minY + i * h / (g.dimY - 1);

    // Corner points belong to a row and a column and count twice.
    double sum = 0.0;
    for (int ix = 0; ix < g.dimX; ++ix) sum += values_[Cell(ix, 0)] + values_[Cell(ix, g.dimY - 1)];
    for (int iy = 0; iy < g.dimY; ++iy) sum += values_[Cell(0, iy)] + values_[Cell(g.dimX - 1, iy)];
    // A 2 x 2 grid with the heights 1, 1, 3, 3 sums to 16 over 8 terms, so avgZ_ is 2 and the
    // heights become -1, -1, 1, 1.
    avgZ_ = sum / (2.0 * g.dimX + 2.0 * g.dimY);
    // The ring keeps its zeros, which now stand for the edge average. The stored heights
    // themselves are shifted, so after switching off and on again the average is about 0.
    for (int iy = 0; iy < g.dimY; ++iy)
        for (int ix = 0; ix < g.dimX; ++ix) values_[Cell(ix, iy)] -= avgZ_;

    alglib::real_1d_array heights;
    // ALGLIB expects the heights row by row with x running fastest, which is the layout Cell
    // produces, ring included.
    heights.setcontent(static_cast<alglib::ae_int_t>(values_.size()), values_.data());
    // Built aside and moved in only on success, so that a failed build leaves spline_ null and
    // Enable leaves the map off.
    auto spline = std::make_unique<alglib::spline2dinterpolant>();
    try {
        alglib::spline2dbuildbicubicv(nodesX, g.dimX + 2, nodesY, g.dimY + 2, heights, 1, *spline);
    } catch (const alglib::ap_error& error) {
        LogMessage(LogOffsetsMessage, "SurfaceMapping refused: %s", error.msg.c_str());
        return false;
    }
    spline_ = std::move(spline);

    if (IsLogEnabled(LogOffsetsDebug)) {
        for (int row = 0; row < g.dimY + 2; ++row)
            for (int col = 0; col < g.dimX + 2; ++col)
                LogMessage(LogOffsetsDebug, "SurfaceMapping point=X%1.3f Y%1.3f Z%1.3f", nodesX[col], nodesY[row],
                           values_[(static_cast<size_t>(g.dimX) + 2) * static_cast<size_t>(row) + static_cast<size_t>(col)]);
    }
    LogMessage(LogOffsetsDebug, "SurfaceMapping avgZ=%1.3f", avgZ_);
    return true;
}

bool SurfaceMapping::IsEnabled() const
{
    std::shared_lock guard(lock_);
    return enabled_;
}

double SurfaceMapping::GetZCorrection(double x, double y) const
{
    std::shared_lock guard(lock_);
    if (!enabled_ || !spline_) return 0.0;
    // Each factor is at most 2, so the division by 4 gives full weight inside the rectangle. Half
    // a width outside in x alone, the weight is 1 * 2 / 4 = 0.5.
    const double fade = Fade(x, grid_.minX, grid_.maxX) * Fade(y, grid_.minY, grid_.maxY) / 4.0;
    // Beyond the fading band the spline is not even evaluated: far out its extrapolation
    // could overflow, and the correction is 0 there whatever it says.
    if (!(fade > 0.0)) return 0.0;
    return alglib::spline2dcalc(*spline_, x, y) * fade;
}

bool SurfaceMapping::ReadFromParaFile()
{
    ParaFile& file = SpindleMappingFile;
    // Other threads get no correction while the file is read, since the map is off from here on.
    // No lock is held across the calls below, because SetBoundaries and SetValue take it
    // themselves.
    Reset();
    Grid g;
    GetParaDouble(file, "SurfaceMinX", g.minX);
    GetParaDouble(file, "SurfaceMinY", g.minY);
    GetParaDouble(file, "SurfaceMaxX", g.maxX);
    GetParaDouble(file, "SurfaceMaxY", g.maxY);
    GetParaInt(file, "SurfaceDimX", g.dimX);
    GetParaInt(file, "SurfaceDimY", g.dimY);
    // Every height is a line of its own: sizes that need more heights than the file's lines
    // of the surface map hold, or more than a map may have, come from a broken file and
    // would only exhaust the memory. The map is refused and the file keeps them.
    const long long points = static_cast<long long>(g.dimX) * g.dimY;
    // The prefix also matches the bounds, sizes and switch, so the count can be seven above the
    // heights: a complete 5 x 5 map gives 32 lines and needs 25.
    const size_t lines = CountKeysStartingWith(file, "Surface");
    if (g.dimX >= 2 && g.dimY >= 2 && (points > MaxPoints || points > static_cast<long long>(lines))) {
        const std::string sizes = "SurfaceDimX=" + std::to_string(g.dimX) + " x SurfaceDimY=" + std::to_string(g.dimY) +
                                  " make " + std::to_string(points) + " heights, more than ";
        const std::string limit = points > MaxPoints ? "the " + std::to_string(MaxPoints) + " a map may have"
                                                     : "the file's " + std::to_string(lines) + " lines of the map hold";
        LogMessage(LogUserError, "SurfaceMapping %s not read: %s%s", file.GetName().c_str(), sizes.c_str(),
                   limit.c_str());
        std::unique_lock guard(lock_);
        readRefusal_ = FillText(Translate(wxTRANSLATE("The surface map in %s was not read: %s")),
                                {file.GetName(), sizes + limit});
        return false;
    }
    if (!SetBoundaries(g.minX, g.minY, g.maxX, g.maxY, g.dimX, g.dimY)) return false;
    // A missing height keeps the one read for the point before it.
    double z = 0.0;
    for (int iy = 0; iy < g.dimY; ++iy) {
        for (int ix = 0; ix < g.dimX; ++ix) {
            // Heights are numbered row by row without the ring: with dimX = 3, point (1, 2) has
            // index 2 * 3 + 1 = 7. WriteToParaFile uses the same numbering.
            GetParaDoubleAt(file, ValueKey, iy * g.dimX + ix, z);
            SetValue(ix, iy, z);
        }
    }
    bool wasEnabled = false;
    GetParaBool(file, "SurfaceEnable", wasEnabled);
    return wasEnabled;
}

bool SurfaceMapping::WriteToParaFile() const
{
    ParaFile& file = SpindleMappingFile;
    {
        std::shared_lock guard(lock_);
        // The refused map's keys are left out, but other changes to the shared file are still
        // written.
        if (!readRefusal_.empty()) return file.Write();
        SetParaDouble(file, "SurfaceMinX", grid_.minX);
        SetParaDouble(file, "SurfaceMinY", grid_.minY);
        SetParaDouble(file, "SurfaceMaxX", grid_.maxX);
        SetParaDouble(file, "SurfaceMaxY", grid_.maxY);
        SetParaInt(file, "SurfaceDimX", grid_.dimX);
        SetParaInt(file, "SurfaceDimY", grid_.dimY);
        // Without a grid the bounds and sizes go out as zeros, so the next read finds no map;
        // height lines already in the file are not touched.
        if (gridValid_) {
            for (int iy = 0; iy < grid_.dimY; ++iy)
                for (int ix = 0; ix < grid_.dimX; ++ix) SetParaDoubleAt(file, ValueKey, iy * grid_.dimX + ix, values_[Cell(ix, iy)]);
        }
        SetParaBool(file, "SurfaceEnable", enabled_);
    }
    const bool written = file.Write();
    ParaFile::SyncFile();
    return written;
}

double SurfaceMapping::DisplayStep(int n, double low, double high)
{
    const double g = (high - low) / (n - 1);
    // The step starts at a fifth of the grid step or 1, is raised to allow at most ten samples per
    // grid step, then at most 200 steps over the range. For 0 to 100 with n = 3, s goes from 1 to
    // 5; for 0 to 1000 with n = 1001, from 0.2 to 5.
    double s = std::min(g / 5.0, 1.0);
    if (g / 10.0 > s) s = g / 10.0;
    if (high - low > 200.0 * s) s = (high - low) / 200.0;
    return s;
}

void SurfaceMapping::DisplaySurface() const
{
    const MachineState* state = ActiveMachineState.load();
    if (!state) return;
    DisplaySurface(state->GetCurrentTransformation());
}

void SurfaceMapping::DisplaySurface(const Transformation& current) const
{
    SurfaceView* view = GetSurfaceView();
    if (!view) return;
    // Cleared before the grid is checked, so a map without a grid leaves no old surface on
    // display.
    view->ClearSurface();
    Grid g;
    {
        // The grid is copied and the lock released, because a mapped transformation calls
        // GetZCorrection, which takes the same lock.
        std::shared_lock guard(lock_);
        if (!gridValid_) return;
        g = grid_;
    }
    const double sx = DisplayStep(g.dimX, g.minX, g.maxX);
    const double sy = DisplayStep(g.dimY, g.minY, g.maxY);
    const double gx = (g.maxX - g.minX) / (g.dimX - 1);
    const double gy = (g.maxY - g.minY) / (g.dimY - 1);
    // The added 1.5 is one for the end point and a half for rounding: 0 to 100 with 11 points has
    // gx 10 and sx 1, so 120 / 1 gives 121 samples from -10 to 110.
    const int nX = static_cast<int>((g.maxX - g.minX + 2.0 * gx) / sx + 1.5);
    const int nY = static_cast<int>((g.maxY - g.minY + 2.0 * gy) / sy + 1.5);
    std::vector<Point3D> points;
    points.reserve(static_cast<size_t>(nX) * static_cast<size_t>(nY));
    for (int i = 0; i < nY; ++i) {
        for (int j = 0; j < nX; ++j) {
            AxisVector program;
            program[0] = g.minX + j * sx - gx;
            program[1] = g.minY + i * sy - gy;
            const Point3D p = Point3D::FromAxes(current.ToMachine(program));
            LogMessage(LogOffsetsDebug, "DisplaySurface point=X%1.3f Y%1.3f Z%1.3f", p.x, p.y, p.z);
            points.push_back(p);
        }
    }
    view->SetSurface(nX - 1, nY - 1, points);
}

bool SurfaceMapping::IsGridValid() const
{
    std::shared_lock guard(lock_);
    return gridValid_;
}

int SurfaceMapping::GetDimX() const
{
    std::shared_lock guard(lock_);
    return grid_.dimX;
}

int SurfaceMapping::GetDimY() const
{
    std::shared_lock guard(lock_);
    return grid_.dimY;
}

double SurfaceMapping::GetAvgZ() const
{
    std::shared_lock guard(lock_);
    return avgZ_;
}

double SurfaceMapping::GetValue(int ix, int iy) const
{
    std::shared_lock guard(lock_);
    if (!gridValid_ || ix < 0 || ix >= grid_.dimX || iy < 0 || iy >= grid_.dimY) return 0.0;
    return values_[Cell(ix, iy)];
}

std::string SurfaceMapping::GetReadRefusal() const
{
    std::shared_lock guard(lock_);
    return readRefusal_;
}
