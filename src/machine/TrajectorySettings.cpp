/*
 * Carries the trajectory settings from the global configurations and the tool table into a
 * TrajectoryChange and back. Load takes a detached copy, SetToolOverride edits it in memory, and
 * only Apply touches the shared objects and the two files. Entries are tied to the table by tool
 * number and not by position, so Apply looks each number up again.
 */
#include "machine/TrajectorySettings.h"

#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "machine/ToolTable.h"

#include <algorithm>
#include <numbers>

namespace {

// Saves a parameter file; a failure is logged by the file and told to the operator.
bool Save(ParaFile& file)
{
    if (file.Write()) return true;
    Print(FailedWriteText(file));
    return false;
}

} // namespace

// The value that was entered comes back unrounded; only the other two are computed.
DrumSize DrumSize::FromDiameter(double diameter)
{
    return {diameter, diameter / 2.0, diameter * std::numbers::pi};
}

DrumSize DrumSize::FromRadius(double radius)
{
    return {radius * 2.0, radius, radius * 2.0 * std::numbers::pi};
}

// A circumference of 314.159 gives a diameter of about 100 and a radius of about 50.
DrumSize DrumSize::FromCircumference(double circumference)
{
    return {circumference / std::numbers::pi, circumference / (2.0 * std::numbers::pi), circumference};
}

std::string FormatToolSelectionEntry(const ToolRecord& tool, bool replaceF, bool replaceS)
{
    const std::string f = replaceF ? FillFirst(Translate("F=%1.0f"), "%1.0f", FixedToString(tool.defaultF, 0)) : "";
    const std::string s = replaceS ? FillFirst(Translate("S=%1.0f"), "%1.0f", FixedToString(tool.defaultS, 0)) : "";
    // The number is filled in before the name, so a "%d" inside a tool's name cannot be taken for
    // the placeholder.
    return FillText(FillFirst(Translate("T%d %s %s %s"), "%d", std::to_string(tool.numT)), {tool.name, f, s});
}

std::string DrumAxisNote(bool drumActive, int drumAxis)
{
    if (!drumActive || drumAxis < 0) return {};
    return Translate(drumAxis == 0 ? "(Y is mapped to A)" : "(X is mapped to B)");
}

void TrajectoryChange::Load(const ToolTable& tools)
{
    tolerance = TheGeneralConfig.TrajectTol;
    cvDefault = TheGeneralConfig.DefaultCv;
    replaceFby = TheGeneralConfig.ReplaceFby;
    replaceSby = TheGeneralConfig.ReplaceSby;
    doReplaceF = TheGeneralConfig.DoReplaceF;
    doReplaceS = TheGeneralConfig.DoReplaceS;
    permanent = TheGeneralConfig.ReplacePerm;
    drumActive = TheMachineConfig.DrumEngraving;
    drumDiameter = TheGeneralConfig.DefaultRotDia;
    entries.clear();
    for (int i = 0; i < tools.GetCount(); ++i) {
        // Only the record just before is compared, which relies on records of one number standing
        // next to each other: numbers 1, 1, 2 give the entries 1 and 2.
        const ToolRecord& tool = tools.GetAt(i);
        // A number kept at several places is one entry, made from its first record.
        if (i > 0 && tool.numT == tools.GetAt(i - 1).numT) continue;
        ToolSelectionEntry entry;
        entry.tool = tool;
        // The table's flag has the opposite sense: set, it excludes the tool. Apply negates it
        // again.
        entry.included = !tools.GetOverrideEnabled(tool.numT);
        entry.replaceF = tools.GetOverrideF(tool.numT);
        entry.replaceS = tools.GetOverrideS(tool.numT);
        entries.push_back(std::move(entry));
    }
}

void TrajectoryChange::SetToolOverride(size_t index, bool replaceF, bool replaceS, double defaultF, double defaultS)
{
    if (index >= entries.size()) return;
    ToolSelectionEntry& entry = entries[index];
    entry.replaceF = replaceF;
    entry.replaceS = replaceS;
    entry.tool.defaultF = defaultF;
    entry.tool.defaultS = defaultS;
    // Without this mark Apply leaves the stored feed and speed alone and sets only the flags.
    entry.valuesChanged = true;
}

bool TrajectoryChange::AllIncluded() const
{
    return std::all_of(entries.begin(), entries.end(), [](const ToolSelectionEntry& e) { return e.included; });
}

bool TrajectoryChange::Apply(ToolTable& tools) const
{
    TheGeneralConfig.TrajectTol = tolerance;
    TheGeneralConfig.DefaultCv = cvDefault;
    TheGeneralConfig.ReplaceFby = replaceFby;
    TheGeneralConfig.ReplaceSby = replaceSby;
    TheGeneralConfig.DoReplaceF = doReplaceF;
    TheGeneralConfig.DoReplaceS = doReplaceS;
    TheGeneralConfig.ReplacePerm = permanent;
    TheGeneralConfig.DefaultRotDia = drumDiameter;
    TheMachineConfig.DrumEngraving = drumActive;

    for (const ToolSelectionEntry& entry : entries) {
        const int number = entry.tool.numT;
        if (entry.valuesChanged) {
            ToolRecord stored;
            // The record is fetched afresh and only its feed and speed are replaced, so other
            // fields changed since Load survive. If the number has left the table, no record is
            // created for it.
            if (tools.GetTool(stored, number, ToolRecord::AnyPlace)) {
                stored.defaultF = entry.tool.defaultF;
                stored.defaultS = entry.tool.defaultS;
                tools.InsertOrReplace(stored);
            }
        }
        tools.SetOverrideEnabled(number, !entry.included);
        tools.SetOverrideS(number, entry.replaceS);
        tools.SetOverrideF(number, entry.replaceF);
    }
    bool saved = true;
    if (!tools.Write(ToolTableFile)) {
        Print(FailedWriteText(ToolTableFile));
        saved = false;
    }
    TheGeneralConfig.Save(ParameterTableFile, true);
    TheMachineConfig.SaveAxes(ParameterTableFile);
    // Save stands first because && would otherwise skip it after a failed tool table; one failing
    // file must not keep the other from being written.
    return Save(ParameterTableFile) && saved;
}
