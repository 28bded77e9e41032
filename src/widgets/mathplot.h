#pragma once

// A small plot kit: a plot window holding an ordered list of layers, each drawn in turn
// over the same visible range of x and y. Layers with a bounding box take part in
// fitting the range to the content; the scales have none. The operator pans with the
// right mouse button dragged, zooms about the pointer with Ctrl and the wheel, and gets a
// menu from a right click without a drag (fit, zoom in, zoom out). Redrawing keeps the
// visible range; only Fit and the operator change it.
//
// Layers: the horizontal and vertical scales (tick marks with their values and a title),
// a point list drawn as unconnected points in the layer's pen, and a function layer that
// draws y(x) across the visible x range, which a program derives from. The window owns the
// layers it is given. GUI thread only.

#include <wx/menu.h>
#include <wx/pen.h>
#include <wx/window.h>

#include <memory>
#include <vector>

class wxDC;
class mpWindow;

class mpLayer {
public:
    virtual ~mpLayer() = default;

    // False for layers that take no part in fitting (the scales).
    virtual bool HasBBox() const { return true; }
    virtual double GetMinX() { return -1.0; }
    virtual double GetMaxX() { return 1.0; }
    virtual double GetMinY() { return -1.0; }
    virtual double GetMaxY() { return 1.0; }
    // Draws the layer into the window's plot area.
    virtual void Plot(wxDC& dc, const mpWindow& window) = 0;

    void SetName(const wxString& name) { name_ = name; }
    const wxString& GetName() const { return name_; }
    void SetPen(const wxPen& pen) { pen_ = pen; }
    const wxPen& GetPen() const { return pen_; }

protected:
    wxString name_;
    wxPen pen_{*wxBLACK, 1};
};

// The x scale along the zero line of y (or the plot's bottom or top when zero is out of
// view) with tick marks and their values, titled at its right end.
class mpScaleX : public mpLayer {
public:
    enum Align { AlignBorderBottom = 0, AlignCenter = 1, AlignBorderTop = 2 };
    explicit mpScaleX(const wxString& title = "X", int align = AlignCenter, bool ticks = true);
    bool HasBBox() const override { return false; }
    void Plot(wxDC& dc, const mpWindow& window) override;
    int GetAlign() const { return align_; }
    bool HasTicks() const { return ticks_; }

private:
    int align_;
    bool ticks_;
};

// The y scale at the left border (or along the zero line of x), titled at its top.
class mpScaleY : public mpLayer {
public:
    enum Align { AlignBorderLeft = 0, AlignCenter = 1, AlignBorderRight = 2 };
    explicit mpScaleY(const wxString& title = "Y", int align = AlignBorderLeft, bool ticks = true);
    bool HasBBox() const override { return false; }
    void Plot(wxDC& dc, const mpWindow& window) override;
    int GetAlign() const { return align_; }

private:
    int align_;
    bool ticks_;
};

// Points given as two arrays, drawn unconnected as dots of the pen's width.
class mpFXYVector : public mpLayer {
public:
    explicit mpFXYVector(const wxString& name = wxString());
    // Copies the points; arrays of different lengths take the shorter.
    void SetData(const std::vector<double>& xs, const std::vector<double>& ys);
    const std::vector<double>& GetXs() const { return xs_; }
    const std::vector<double>& GetYs() const { return ys_; }

    double GetMinX() override { return minX_; }
    double GetMaxX() override { return maxX_; }
    double GetMinY() override { return minY_; }
    double GetMaxY() override { return maxY_; }
    void Plot(wxDC& dc, const mpWindow& window) override;

private:
    std::vector<double> xs_;
    std::vector<double> ys_;
    double minX_ = -1.0, maxX_ = 1.0, minY_ = -1.0, maxY_ = 1.0;
};

// y(x) drawn across the visible x range, one value per pixel column.
class mpFX : public mpLayer {
public:
    explicit mpFX(const wxString& name = wxString(), int align = 0);
    virtual double GetY(double x) = 0;
    void Plot(wxDC& dc, const mpWindow& window) override;

protected:
    int align_;
};

class mpWindow : public wxWindow {
public:
    // Space around the plot area for the scales' values, in pixels.
    static constexpr int Margin = 40;

    mpWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0);
    ~mpWindow() override;

    // Adds the layer at the end of the list (drawn last) and takes it over.
    void AddLayer(mpLayer* layer, bool refreshNow = true);
    size_t CountLayers() const { return layers_.size(); }
    mpLayer* GetLayer(size_t index) const { return index < layers_.size() ? layers_[index].get() : nullptr; }

    // Redraws every layer over the visible range as it is.
    void UpdateAll();
    // The visible range becomes the union of the bounding boxes of the layers that have one
    // (widened a little where it is empty), then redraws.
    void Fit();
    // Zooms by `factor` (above 1 in) about the point at pixel `at`.
    void Zoom(double factor, const wxPoint& at);
    // Moves the visible range by a pixel distance.
    void Pan(const wxPoint& pixels);

    // The visible range.
    double GetXmin() const { return minX_; }
    double GetXmax() const { return maxX_; }
    double GetYmin() const { return minY_; }
    double GetYmax() const { return maxY_; }
    void SetRange(double minX, double maxX, double minY, double maxY);

    // The plot area in pixels, and the mapping between it and plot coordinates.
    wxRect GetPlotArea() const;
    double x2p(double x) const;
    double y2p(double y) const;
    double p2x(double px) const;
    double p2y(double py) const;

    // Draws the whole plot into `dc` of the window's client size (painting, pictures).
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);

    std::vector<std::unique_ptr<mpLayer>> layers_;
    double minX_ = -1.0, maxX_ = 1.0, minY_ = -1.0, maxY_ = 1.0;
    bool dragging_ = false;
    bool dragged_ = false;
    wxPoint dragFrom_;
    wxMenu menu_;
};
