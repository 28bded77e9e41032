#pragma once

// The drawing filter for SmartWOP drawings: DXF files marked with "SMARTWOP" that carry
// their machining values in the layer names, or marked with "CORVANTO-SMARTWOP" and
// carrying them in texts (several tools). The drawing is read with the DXF filter's own
// callbacks; the layers and texts go through the post-processor's SmartWOP rules, the tools
// are checked against the machine's tool table, and the program is written beside the
// drawing (path + ".nc") with fixed output settings. No settings dialog opens: what the
// operator must know (faulty tool definitions, a failed tool assignment) comes in message
// boxes (ShowOperatorMessage), before anything is written.
//
// Detect only scans the file for the markers (a marker split over two lines, or written in
// lower case, is not found: the plain DXF filter then takes the file). One object serves
// one drawing on the GUI thread.

#include "import/DXF_Parser.h"

#include <string>
#include <string_view>

class SmartWOP_Parser : public DXF_Parser {
public:
    static constexpr std::string_view PlainMarkerText = "SMARTWOP";
    static constexpr std::string_view ProductMarkerText = "CORVANTO-SMARTWOP";

    // Stores the path; reads nothing.
    explicit SmartWOP_Parser(std::string path);
    ~SmartWOP_Parser() override;

    // 100 when the file holds a marker (the product marker: text mode, else name mode), 0
    // otherwise or when it cannot be read.
    int Detect() override;
    // Reads the drawing, shows the collected tool messages, assigns the tools and writes
    // the program. False, nothing written, without a marker, when the drawing cannot be
    // read, holds no layer, or its tools cannot be assigned, or when writing fails.
    bool Convert(wxWindow* parent) override;
    std::string GetOutputFile() const override { return path_; }

    // True when a line of the file holds the marker (exact bytes). Clears both markers.
    bool FileContains(const std::string& path, std::string_view marker);
    // Switches the post-processor to the mode of the marker found and reads the drawing
    // (the polyline still being collected closed at its end). False, the reason appended
    // to `message`, when the file cannot be read.
    bool ReadFile(const std::string& path, std::string& message);
    // The same on a stream, in the mode of the markers given (the fuzz target).
    bool ReadStream(std::istream& stream, bool plainMarker, bool productMarker);

    bool HasPlainMarker() const { return plainMarker_; }
    bool HasProductMarker() const { return productMarker_; }

    // The callbacks that differ from the DXF filter's.
    void addLayer(const DL_LayerData& data) override;
    void addText(const DL_TextData& data) override;
    void endSequence() override;

private:
    void SelectMode();

    std::string path_;
    bool plainMarker_ = false;
    bool productMarker_ = false;
};
