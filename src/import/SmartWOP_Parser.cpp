/*
 * Turns a marked DXF drawing into an NC program in two passes. Detect scans the raw lines for the
 * markers and notes the mode in two flags; Convert then parses the file, and the callbacks at the
 * end hand layers, texts and sequence ends to the post-processor. The mode must be set before
 * parsing starts, so both read methods call SelectMode first. Convert relies on an earlier Detect
 * on the same object: with neither flag set it returns false at once.
 */
#include "import/SmartWOP_Parser.h"

#include "core/Language.h"
#include "core/OperatorMessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// The message boxes of a conversion: the toolkit's default caption, an OK button.
void ShowConversionMessage(const std::string& text)
{
    ShowOperatorMessage({Translate("Message"), text});
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// The base is initialised before path_, so it still sees the full path; the move empties the
// parameter only afterwards.
SmartWOP_Parser::SmartWOP_Parser(std::string path) : DXF_Parser(path), path_(std::move(path)) {}

SmartWOP_Parser::~SmartWOP_Parser() = default;

bool SmartWOP_Parser::FileContains(const std::string& path, std::string_view marker)
{
    plainMarker_ = false;
    productMarker_ = false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    char* line = nullptr;
    std::size_t room = 0;
    bool found = false;
    ssize_t length = 0;
    while (!found && (length = ::getline(&line, &room, file.get())) >= 0) {
        // The search runs over getline's byte count, so a zero byte within a line does not end it.
        found = ::memmem(line, static_cast<std::size_t>(length), marker.data(), marker.size()) != nullptr;
    }
    std::free(line);
    return found;
}

int SmartWOP_Parser::Detect()
{
    // The product text contains the plain one, so this scan finds both kinds and the next tells
    // them apart. Each scan clears the flags, so they are set after the last one.
    if (!FileContains(path_, PlainMarkerText)) return 0;
    if (FileContains(path_, ProductMarkerText))
        productMarker_ = true;
    else
        plainMarker_ = true;
    return 100;
}

void SmartWOP_Parser::SelectMode()
{
    if (plainMarker_)
        GetPostProcessor().SetSmartWop(true);
    else if (productMarker_)
        GetPostProcessor().SetSmartWopMultiTool(true);
}

bool SmartWOP_Parser::ReadFile(const std::string& path, std::string& message)
{
    SelectMode();
    if (DXF_Parser::ReadFile(path)) return true;
    message += Translate("Fehler beim Öffnen des DXF-Files.");
    return false;
}

bool SmartWOP_Parser::ReadStream(std::istream& stream, bool plainMarker, bool productMarker)
{
    plainMarker_ = plainMarker;
    productMarker_ = productMarker;
    SelectMode();
    return DXF_Parser::ReadStream(stream);
}

bool SmartWOP_Parser::Convert(wxWindow* /*parent*/)
{
    std::string message;
    if (!plainMarker_ && !productMarker_) return false;
    PostProcessor& pp = GetPostProcessor();
    pp.Messages.clear();
    if (!ReadFile(path_, message)) {
        ShowConversionMessage(message);
        return false;
    }
    // Faulty tool definitions are told; the conversion goes on.
    if (!pp.Messages.empty()) ShowConversionMessage(pp.Messages);
    if (pp.IsEmpty()) {
        ShowConversionMessage(Translate("Fehler beim Erzeugen des G-Codes."));
        return false;
    }
    if (!pp.AssignLayerTools(message)) {
        ShowConversionMessage(message);
        return false;
    }
    pp.OriginMode = 0;
    pp.LineNumbers = true;
    pp.ConstantVelocity = true;
    pp.LaserMode = false;
    if (!pp.WriteNcFile(path_, false, 0)) return false;
    // From here on GetOutputFile names the program instead of the drawing: "part.dxf" has become
    // "part.dxf.nc".
    path_ += ".nc";
    return true;
}

// --- The reader's callbacks ---

void SmartWOP_Parser::addLayer(const DL_LayerData& data)
{
    GetPostProcessor().PP_SmartWOP(PPLayerData(data.name, data.flags), getAttributes().getColor(), std::string_view());
}

void SmartWOP_Parser::addText(const DL_TextData& data) { GetPostProcessor().AddLayerText(data.text, getAttributes().getLayer()); }

// The end of a POLYLINE's vertices ends the polyline being collected.
void SmartWOP_Parser::endSequence() { GetPostProcessor().GCendSequence(); }
