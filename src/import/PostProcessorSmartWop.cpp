// The registration of a drawing's layers (PP_SmartWOP) and the rules of SmartWOP drawings.
// Every layer takes the common start; an ordinary drawing then gives it the global tool
// values. A SmartWOP drawing carries its machining values either in the layer names (name
// mode) or in texts lying on the layers (text mode): the workpiece thickness, the feeds and
// the single tool, machining depths, CLAMEX connector layers and tool definitions, which are
// checked against the machine's tool table. Faults go to the log; those the operator must
// see are collected in Messages. AssignLayerTools completes the layers once the drawing is
// read.
#include "import/PostProcessor.h"

#include "core/FillText.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "machine/ToolTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// The characters a value of the convention is made of; '_' is its decimal point.
constexpr std::string_view ValueChars = "0123456789-_";
// Clearance above the workpiece that a layer's safe height gets with its tool.
constexpr double ToolSafeZAboveTop = 20.0;
// Retract height of the drill cycles above the workpiece.
constexpr double DrillRetractAboveTop = 2.0;
constexpr int PeckDrillCycle = 83;
// The CLAMEX groove's cutter of a single-tool drawing and the groove's own values.
constexpr int ClamexSingleTool = 2;
constexpr double ClamexSpindleSpeed = 5000.0;
constexpr double ClamexFeed = 1000.0;
// Safe height and ramp angle where the drawing gives none that fits.
constexpr double DefaultSafeZ = 40.0;
constexpr double DefaultRampAngle = 30.0;
constexpr double DefaultToolClearance = 20.0;

std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number of the convention: underscores are decimal points.
double ConventionNumber(std::string_view text)
{
    std::string number(text);
    std::replace(number.begin(), number.end(), '_', '.');
    return StringToDouble(number);
}

// The value with `decimals` places, as "%.Nf" prints it.
std::string Printed(int decimals, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string Printed(int value) { return std::to_string(value); }

// The rules of one PP_SmartWOP call on one layer.
class LayerRules {
public:
    LayerRules(PostProcessor& pp, int index) : pp_(pp), index_(index), layer_(pp.Layers[static_cast<std::size_t>(index)])
    {
    }

    void NameMode(std::string_view name);
    void TextMode(std::string_view text);

private:
    bool Value(std::string_view key, double& value) const { return PostProcessor::ParseLayerValue(text_, key, value); }
    void FeedLayer();
    void SingleToolLayer();
    void MachiningLayerByName();
    void MachiningLayerByText();
    void Workpiece();
    // `textMode`: the W key is always required.
    void Clamex(bool textMode);
    void ToolDefinition(bool nameMode);
    void AppendMessage(const std::string& text) { pp_.Messages += text; }

    PostProcessor& pp_;
    int index_;
    PPLayer& layer_;
    std::string text_; // upper case
};

void LayerRules::NameMode(std::string_view name)
{
    text_ = Upper(name);
    // The single tool is complete: from here on the machining layers take its values.
    if (pp_.SmartWopWorkpiece && pp_.SmartWopToolOk && pp_.SmartWopFeedsOk && !pp_.SmartWopApplied &&
        !pp_.ToolChanger) {
        pp_.SmartWopApplied = true;
        pp_.SafeZ += pp_.TopMaterial;
    }
    if (StartsWith(text_, "W_FM")) {
        FeedLayer();
    } else if (StartsWith(text_, "W_D")) {
        SingleToolLayer();
    } else if (StartsWith(text_, "Z")) {
        MachiningLayerByName();
    } else if (StartsWith(text_, "WERKSTK_")) {
        Workpiece();
        layer_.DrillRetract = pp_.TopMaterial + DrillRetractAboveTop;
    } else if (StartsWith(text_, "CLAMEX_")) {
        Clamex(false);
    } else if (StartsWith(text_, "W")) {
        ToolDefinition(true);
    } else {
        LogMessage(LogImportInfo, "PP: Layer: %s unknown. Disabled.", std::string(name).c_str());
        layer_.Active = false;
    }
}

void LayerRules::TextMode(std::string_view text)
{
    text_ = Upper(text);
    if (StartsWith(text_, "WERKSTK_")) {
        Workpiece();
    } else if (StartsWith(text_, "W")) {
        ToolDefinition(false);
    } else if (StartsWith(text_, "Z")) {
        MachiningLayerByText();
    } else if (StartsWith(text_, "CLAMEX_")) {
        Clamex(true);
    } else {
        LogMessage(LogImportInfo, "PP: Layer: %s unknown. Disabled.", layer_.Name.c_str());
    }
}

void LayerRules::FeedLayer()
{
    pp_.ToolChanger = false;
    layer_.Active = false;
    bool error = false;
    Value("FM", pp_.FeedXY);
    if (pp_.FeedXY < 0.1) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: FmaxXY false %f", pp_.FeedXY);
    }
    Value("FZ", pp_.FeedZ);
    if (pp_.FeedZ < 0.1) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: FmaxZ false %f", pp_.FeedZ);
    }
    Value("S", pp_.SpindleRpm);
    if (pp_.SpindleRpm < 1.0) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: SpindelSpeed false %f", pp_.SpindleRpm);
    }
    Value("ZW", pp_.RampAngle);
    if (pp_.RampAngle < 0.1 || pp_.RampAngle > 90.0) {
        pp_.RampAngle = DefaultRampAngle;
        LogMessage(LogImportInfo, "PP_SmartWOP: RampAngle false %f", pp_.RampAngle);
    }
    if (!error) pp_.SmartWopFeedsOk = true;
}

void LayerRules::SingleToolLayer()
{
    pp_.ToolChanger = false;
    layer_.Active = false;
    bool error = false;
    const auto inRange = [](double v) { return v >= 0.1 && v <= 25.0; };
    Value("W_D", pp_.ToolDiameter);
    if (!inRange(pp_.ToolDiameter)) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: Tool Diameter false %f", pp_.ToolDiameter);
    }
    Value("ZP", pp_.DrillInfeed);
    if (!inRange(pp_.DrillInfeed)) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: ApBohr false %f", pp_.DrillInfeed);
    }
    Value("ZF", pp_.MaxPassDepth);
    if (!inRange(pp_.MaxPassDepth)) {
        pp_.MaxPassDepth = pp_.DrillInfeed;
        LogMessage(LogImportInfo, "PP_SmartWOP: ApFraes false %f", pp_.MaxPassDepth);
    }
    Value("AB", pp_.SafeZ);
    if (pp_.SafeZ < 0.1) {
        pp_.SafeZ = DefaultSafeZ;
        LogMessage(LogImportInfo, "PP_SmartWOP: ZG0 false %f", pp_.SafeZ);
    }
    if (!error) pp_.SmartWopToolOk = true;
}

void LayerRules::MachiningLayerByName()
{
    bool error = false;
    if (!Value("Z", layer_.ZDepth)) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: Z-Value false %f", layer_.ZDepth);
        layer_.Active = false;
    }
    layer_.ZDepth = std::max(layer_.ZDepth, 0.0);
    double tool = 0.0;
    if (Value("W", tool)) {
        layer_.Tool = static_cast<int>(tool);
        layer_.Active = true;
    } else if (pp_.ToolChanger) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: Tool on Layer %i not defined.", index_);
        layer_.Active = false;
    }
    if (!Value("F", layer_.FeedXY) && !pp_.ToolChanger) {
        error = true;
        LogMessage(LogImportInfo, "PP_SmartWOP: XYFeed false %f", layer_.FeedXY);
    }
    if (!Value("FZ", layer_.FeedZ)) {
        layer_.FeedZ = layer_.FeedXY;
        LogMessage(LogImportInfo, "PP_SmartWOP: ZFeed false %f, XYFeed applied", layer_.FeedZ);
    }
    layer_.Active = !error;
    if (pp_.SmartWopApplied && !pp_.ToolChanger) pp_.ApplySingleTool(layer_);
}

void LayerRules::MachiningLayerByText()
{
    bool error = false;
    if (!Value("Z", layer_.ZDepth)) error = true;
    double tool = 0.0;
    if (Value("W", tool))
        layer_.Tool = static_cast<int>(tool);
    else
        error = true;
    layer_.ZDepth = std::max(layer_.ZDepth, 0.0);
    Value("F", layer_.FeedXY);
    Value("FZ", layer_.FeedZ);
    layer_.Active = !error;
    double ignored = 0.0;
    if (!error && Value("BOHR", ignored)) layer_.DrillLayer = true;
}

void LayerRules::Workpiece()
{
    pp_.TopMaterial = ConventionNumber(std::string_view(text_).substr(8));
    pp_.SmartWopWorkpiece = true;
    layer_.Active = false;
}

void LayerRules::Clamex(bool textMode)
{
    const std::string_view rest = std::string_view(text_).substr(7);
    layer_.ClamexValue = ConventionNumber(rest.substr(0, rest.find('W')));
    layer_.Clamex = true;
    layer_.SpindleSpeed = ClamexSpindleSpeed;
    layer_.FeedXY = ClamexFeed;
    if (!textMode && !pp_.ToolChanger) {
        layer_.Tool = ClamexSingleTool;
        return;
    }
    double tool = 0.0;
    if (Value("W", tool) && tool > 0.0) {
        layer_.Tool = static_cast<int>(tool);
    } else {
        AppendMessage(Translate("CLAMEX Tool nicht definiert.\n"));
        layer_.Active = false;
    }
}

void LayerRules::ToolDefinition(bool nameMode)
{
    SmartWopTool tool;
    ToolRecord machine;
    double number = 0.0;
    const auto finish = [&] {
        LogMessage(LogImportInfo, "PP_SmartWOP: Tool %d hinzugefügt.", tool.Number);
        pp_.SmartWopTools.push_back(tool);
        if (nameMode) layer_.Active = false;
    };
    if (!Value("W", number) || number <= 0.0) {
        tool.Faulty = true;
        if (nameMode) AppendMessage(Translate("Werkzeug-Definitionslayer in DXF fehlerhaft!\n"));
        finish();
        return;
    }
    tool.Number = static_cast<int>(number);
    if (!PostProcessor::IsToolInMachine(tool.Number, machine)) {
        tool.Faulty = true;
        if (nameMode)
            AppendMessage(FillFirst(Translate("Tool %.0f nicht in Maschine vorhanden.\n"), "%.0f", Printed(0, number)));
        finish();
        return;
    }
    const auto read = [&](std::string_view key, double& field, double least, double fallback) {
        if (!Value(key, field) || field < least) field = fallback;
    };
    read("AB", tool.Clearance, 1.0, DefaultToolClearance);
    read("AE", tool.Engagement, 0.1, machine.SW_ae);
    read("ZP", tool.DrillInfeed, 0.1, machine.SW_zp);
    read("ZF", tool.MillInfeed, 0.1, machine.SW_zf);
    read("FM", tool.FeedXY, 0.1, machine.SW_fm);
    read("FZ", tool.FeedZ, 0.1, machine.SW_fz);
    read("S", tool.SpindleSpeed, 0.1, machine.maxRpm);
    read("ZW", tool.RampAngle, 0.1, machine.SW_zw);
    // The drawing's diameter must be the machine tool's, to the last digit.
    if (!Value("D", tool.Diameter) || tool.Diameter != machine.dia1) {
        tool.Faulty = true;
        std::string text = Translate(nameMode ? "Tool %d: erwartet %.3f mm - vorhanden: %.3f mm\n"
                                              : "Tool %d: erwartet %.3f mm Durchmesser\nin Wechsler: %.3f mm vorhanden.\n");
        text = FillFirst(text, "%d", Printed(tool.Number));
        text = FillFirst(text, "%.3f", Printed(3, tool.Diameter));
        text = FillFirst(text, "%.3f", Printed(3, machine.dia1));
        AppendMessage(text);
    }
    finish();
}

// A machining layer of a name-mode drawing (the rules read its name).
bool IsNameModeMachiningLayer(const PPLayer& layer) { return StartsWith(Upper(layer.Name), "Z"); }

} // namespace

void PostProcessor::PP_SmartWOP(const PPLayerData& layer, int color, std::string_view text)
{
    // The layer changes: a polyline still being collected belongs to the one before.
    PPclose();
    const int index = GetLayer(layer.Name);
    LogMessage(LogImportDebug, "Add/Update LAYER: %s No.:%d flags: %d\n", layer.Name.c_str(), index, layer.Flags);
    if (index < 0) return;
    PPLayer& target = Layers[static_cast<std::size_t>(index)];
    target.Color = color;
    if (SmartWop) {
        LayerRules(*this, index).NameMode(layer.Name);
        return;
    }
    if (SmartWopMultiTool) {
        LayerRules(*this, index).TextMode(text);
        return;
    }
    target.Tool = 0;
    target.SpindleSpeed = SpindleRpm;
    target.FeedXY = FeedXY;
    target.FeedZ = FeedZ;
}

void PostProcessor::AddLayerText(std::string_view text, std::string_view layerName)
{
    if (layerName == "TEXT" || !SmartWopMultiTool) return;
    PP_SmartWOP(PPLayerData(std::string(layerName), 0), 0, text);
}

bool PostProcessor::ParseLayerValue(std::string_view text, std::string_view key, double& value)
{
    value = 0.0;
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return false;
    const std::string_view rest = text.substr(at + key.size());
    value = ConventionNumber(rest.substr(0, rest.find_first_not_of(ValueChars)));
    return true;
}

bool PostProcessor::IsToolInMachine(int number, ToolRecord& tool)
{
    ToolRecord record;
    for (bool more = GlobalToolTable.GetFirst(record); more; more = GlobalToolTable.GetNext(record)) {
        if (record.numT != number) continue;
        tool = record;
        return true;
    }
    return false;
}

void PostProcessor::ApplySingleTool(PPLayer& layer) const
{
    layer.SpindleSpeed = SpindleRpm;
    layer.Tool = 1;
    layer.SafeZ = SafeZ;
    layer.TopMaterial = TopMaterial;
    layer.DrillDepth = layer.ZDepth;
    layer.DrillRetract = TopMaterial + DrillRetractAboveTop;
    layer.DrillDwell = 0.0;
    layer.DrillPeck = DrillInfeed;
    layer.DrillCycle = PeckDrillCycle;
    layer.DrillFeed = layer.FeedZ;
    layer.DrillTool = 1;
}

bool PostProcessor::AssignLayerTools(std::string& message)
{
    if (!SmartWopMultiTool && !ToolChanger) {
        // A single-tool drawing: the machining layers read before its definitions were
        // complete take its values as well (all of them, once the drawing is read).
        if (SmartWopWorkpiece && SmartWopToolOk && SmartWopFeedsOk && !SmartWopApplied) {
            SmartWopApplied = true;
            SafeZ += TopMaterial;
        }
        if (SmartWopApplied) {
            for (PPLayer& layer : Layers) {
                if (layer.Active && IsNameModeMachiningLayer(layer)) ApplySingleTool(layer);
            }
        }
        return true;
    }
    if (!SmartWopWorkpiece) return false;
    for (PPLayer& layer : Layers) {
        if (!layer.Active) continue;
        layer.TopMaterial = TopMaterial;
        layer.DrillRetract = TopMaterial + DrillRetractAboveTop;
        layer.DrillDwell = 0.0;
        layer.DrillCycle = PeckDrillCycle;
        bool assigned = false;
        for (const SmartWopTool& tool : SmartWopTools) {
            if (tool.Number != layer.Tool) continue;
            if (tool.Faulty) {
                message += "Werkzeug: " + Printed(tool.Number) + " Fehler bei der Zuweisung.";
                LogMessage(LogImportInfo, "PP-Finish: Tool: %d Error during assignment.", tool.Number);
                return false;
            }
            layer.SpindleSpeed = tool.SpindleSpeed;
            layer.SafeZ = TopMaterial + ToolSafeZAboveTop;
            layer.DrillDepth = layer.ZDepth;
            layer.DrillPeck = tool.DrillInfeed;
            layer.DrillFeed = tool.FeedZ;
            layer.FeedXY = tool.FeedXY;
            layer.FeedZ = tool.FeedZ;
            assigned = true;
        }
        if (!assigned) {
            message += "Werkzeug: " + Printed(layer.Tool) + " nicht in Maschine gefunden.";
            return false;
        }
    }
    return true;
}
