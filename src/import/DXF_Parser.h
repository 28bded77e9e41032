#pragma once

// The drawing filter for DXF files. dxflib reads the drawing and reports every completed
// entity through its creation callbacks; the usable ones (layers, blocks, points, lines,
// arcs, circles and polylines vertex by vertex) go to the filter's own post-processor,
// which joins them into contours layer by layer. Everything else the reader delivers
// (texts, inserts, ellipses, splines, hatches, dimensions, header variables, extrusion
// directions) is dropped without a trace: arcs and circles are taken as seen from +Z, and
// coordinates as the file states them.
//
// Detect reads the whole drawing (a file that cannot be read, or that yields no layer, is
// not recognised); Convert runs the import dialogs (DxfImportDialogs.h) on the collected
// drawing and writes the program beside it, named after the drawing's full path plus
// ".nc", which GetOutputFile then names. A layer whose name holds "Rohmaterial" after its
// first character switches the tangential-knife rounding on.
//
// One object serves one drawing on the GUI thread: built, Detect once, at most one
// successful Convert, GetOutputFile, destroyed.

#include "import/ImportFilter.h"
#include "import/PostProcessor.h"

#include <dxflib/dl_creationadapter.h>

#include <functional>
#include <iosfwd>
#include <string>

class DL_Dxf;

class DXF_Parser : public ImportFilter, public DL_CreationAdapter {
public:
    // Stores the path; reads nothing.
    explicit DXF_Parser(std::string path);
    ~DXF_Parser() override;

    // 100 when the drawing was read and holds at least one layer, else 0.
    int Detect() override;
    // After a recognising Detect: the import dialogs, then the program written. False,
    // with nothing written, when the operator cancelled (the drawing then counts as not
    // recognised: a second Convert returns false at once), when the file could not be
    // written, or without a recognising Detect.
    bool Convert(wxWindow* parent) override;
    // The drawing's path, with ".nc" appended after a successful Convert.
    std::string GetOutputFile() const override { return path_; }

    // Runs the reader over the file with this object as the callback target; false when
    // the file is not a readable regular file (nothing is logged then). A path is bytes:
    // it reaches the reader as it is.
    bool ReadFile(const std::string& path);
    // The same over a stream (the fuzz target reads from memory).
    bool ReadStream(std::istream& stream);

    bool IsDetected() const { return detected_; }
    PostProcessor& GetPostProcessor() { return pp_; }
    const PostProcessor& GetPostProcessor() const { return pp_; }

    // The reader's callbacks.
    void addLayer(const DL_LayerData& data) override;
    void addBlock(const DL_BlockData& data) override;
    void endBlock() override;
    void addPoint(const DL_PointData& data) override;
    void addLine(const DL_LineData& data) override;
    void addArc(const DL_ArcData& data) override;
    void addCircle(const DL_CircleData& data) override;
    void addPolyline(const DL_PolylineData& data) override;
    void addVertex(const DL_VertexData& data) override;

private:
    // Runs a reader; false when it could not open its input or failed.
    bool Read(const std::function<bool(DL_Dxf&)>& run);
    // What follows a complete read: the last polyline closed and the line logged.
    void FinishRead();

    PostProcessor pp_;
    std::string path_;
    bool detected_ = false;
};
