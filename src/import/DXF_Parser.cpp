#include "import/DXF_Parser.h"

#include "core/Logging.h"
#include "import/DxfImportDialogs.h"

#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <sstream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int32_t LogSummary = 0x404;
constexpr int32_t LogDetail = 0x406;

// A layer whose name holds this after its first character is the raw material of a
// tangential-knife job.
constexpr std::string_view RawMaterialMark = "Rohmaterial";
// The line type of construction lines, which are not cut (case-sensitive).
constexpr std::string_view ConstructionLineType = "AXES";

// A whole DXF file ends with the group "0" / "EOF"; a file cut short (or no DXF at all)
// does not, and is not read: half a drawing is not converted.
bool EndsWithEof(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    constexpr std::streamoff TailBytes = 64;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return false;
    in.seekg(std::max<std::streamoff>(0, size - TailBytes));
    std::string tail(static_cast<std::size_t>(std::min(size, TailBytes)), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<std::size_t>(in.gcount()));
    // The last two non-empty lines, blanks and carriage returns stripped.
    std::vector<std::string> lines;
    std::string line;
    std::istringstream text(tail);
    while (std::getline(text, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        lines.push_back(line.substr(first, line.find_last_not_of(" \t\r") + 1 - first));
    }
    return lines.size() >= 2 && lines.back() == "EOF" && lines[lines.size() - 2] == "0";
}

} // namespace

DXF_Parser::DXF_Parser(std::string path) : ImportFilter(path), path_(std::move(path)) {}

DXF_Parser::~DXF_Parser() = default;

bool DXF_Parser::ReadFile(const std::string& path)
{
    // Only a regular file is read: a folder reads as nothing and a FIFO would wait for a
    // writer that never comes.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return false;
    if (!EndsWithEof(path)) {
        LogMessage(LogSummary, "DXF: %s does not end with EOF: not read", path.c_str());
        return false;
    }
    return Read([&](DL_Dxf& reader) { return reader.in(path, this); });
}

bool DXF_Parser::ReadStream(std::istream& stream)
{
    return Read([&](DL_Dxf& reader) { return reader.in(stream, this); });
}

bool DXF_Parser::Read(const std::function<bool(DL_Dxf&)>& run)
{
    try {
        auto reader = std::make_unique<DL_Dxf>();
        if (!run(*reader)) return false;
    } catch (const std::exception& e) {
        LogMessage(LogSummary, "DXF: read failed: %s", e.what());
        return false;
    }
    FinishRead();
    return true;
}

void DXF_Parser::FinishRead()
{
    pp_.ClosePolyline();
    LogMessage(LogDetail, "DXF: Import finished");
}

int DXF_Parser::Detect()
{
    detected_ = false;
    if (!ReadFile(path_) || pp_.IsEmpty()) return 0;
    detected_ = true;
    return 100;
}

bool DXF_Parser::Convert(wxWindow* parent)
{
    if (!detected_) return false;
    if (!RunDxfImportDialogs(parent, pp_, path_)) {
        detected_ = false;
        return false;
    }
    if (!pp_.WriteNcFile(path_, false, 0)) return false;
    path_ += ".nc";
    return true;
}

// --- The reader's callbacks ---

void DXF_Parser::addLayer(const DL_LayerData& data)
{
    pp_.PP_SmartWOP(PPLayerData(data.name, data.flags), getAttributes().getColor(), std::string_view());
    // Switched on by the first such layer; a later layer never switches it off.
    if (data.name.find(RawMaterialMark, 1) != std::string::npos) pp_.SetRounding(true);
}

void DXF_Parser::addBlock(const DL_BlockData& data) { pp_.AddBlock(data.name); }

void DXF_Parser::endBlock() { pp_.EndBlock(); }

void DXF_Parser::addPoint(const DL_PointData& data)
{
    PPPointData point;
    point.X = data.x;
    point.Y = data.y;
    point.Z = data.z;
    const DL_Attributes attributes = getAttributes();
    pp_.AddPoint(point, attributes.getLayer(), attributes.getColor());
}

void DXF_Parser::addLine(const DL_LineData& data)
{
    const DL_Attributes attributes = getAttributes();
    if (attributes.getLinetype() == ConstructionLineType) {
        LogMessage(LogDetail, "Hilfslinie (%.3f, %.3f) (%.3f, %.3f) ignoriert", data.x1, data.y1, data.x2, data.y2);
        return;
    }
    pp_.AddLine(PPLineData(data.x1, data.y1, data.z1, data.x2, data.y2, data.z2), attributes.getLayer());
}

void DXF_Parser::addArc(const DL_ArcData& data)
{
    // DXF arcs run counter-clockwise from the start to the end angle.
    pp_.AddArc(PPArcData(data.cx, data.cy, data.cz, data.radius, data.angle1, data.angle2), getAttributes().getLayer(),
               false);
}

void DXF_Parser::addCircle(const DL_CircleData& data)
{
    PPCircleData circle;
    circle.CX = data.cx;
    circle.CY = data.cy;
    circle.CZ = data.cz;
    circle.Radius = data.radius;
    pp_.AddCircle(circle, getAttributes().getLayer());
}

void DXF_Parser::addPolyline(const DL_PolylineData& data)
{
    PPPolylineData polyline;
    polyline.Number = data.number;
    polyline.M = data.m;
    polyline.N = data.n;
    polyline.Flags = data.flags;
    const DL_Attributes attributes = getAttributes();
    pp_.GCaddPolyline(polyline, attributes.getLayer(), (data.flags & 1) != 0, attributes.getColor());
}

void DXF_Parser::addVertex(const DL_VertexData& data)
{
    PPVertexData vertex;
    vertex.X = data.x;
    vertex.Y = data.y;
    vertex.Z = data.z;
    vertex.Bulge = data.bulge;
    pp_.AddVertex(vertex);
}
