#pragma once

// The trajectory settings of a job as one change: the CV mode default and its corner
// tolerance, the global replacement of the program's F and S (and whether the two
// switches survive a restart: "Apply permanently" or "Only for this job"), drum engraving
// with the drum's diameter, and the job's tool selection: per tool number whether it runs
// (an excluded tool's lines are skipped on the machine and its paths hidden), and its own
// replacement of F and S by its default feed and speed.
//
// The trajectory dialog loads the change when it opens, edits it and applies it on OK:
// the general and machine configuration, the tools' flags and values, ToolTable.txt and
// ParameterTable.txt. Cancel applies nothing, so the switches, "Apply permanently" and the
// tools' values stay as they were when the dialog opened.
//
// The drum's size is entered as diameter, radius or circumference; each gives the other
// two (DrumSize).
//
// On the GUI thread while the machine is idle: the interpreter reads these settings on
// its thread only during a run.

#include "machine/ToolRecord.h"

#include <string>
#include <vector>

class ToolTable;

struct DrumSize {
    double diameter = 0.0;
    double radius = 0.0;
    double circumference = 0.0;

    static DrumSize FromDiameter(double diameter);
    static DrumSize FromRadius(double radius);
    static DrumSize FromCircumference(double circumference);
};

// The text of a tool's entry in the tool selection: "T<number> <name> <F part> <S part>",
// the F part "F=<defaultF>" while the F switch is on, the S part "S=<defaultS>" while the
// S switch is on, each number without decimals; an empty part keeps its blank. The format
// passes through the translation catalog.
std::string FormatToolSelectionEntry(const ToolRecord& tool, bool replaceF, bool replaceS);

// One entry of the tool selection: a tool number, made from its first record.
struct ToolSelectionEntry {
    ToolRecord tool;        // the first record of the number, with the values to store
    bool included = true;   // ticked: the tool runs in the job
    bool replaceF = false;  // its defaultF replaces the program's F at its selection
    bool replaceS = false;  // its defaultS replaces the program's S
    bool valuesChanged = false;

    std::string Text() const { return FormatToolSelectionEntry(tool, replaceF, replaceS); }
};

class TrajectoryChange {
public:
    // The settings as they stand (TheGeneralConfig, TheMachineConfig) and one entry per
    // tool number of `tools`, in table order.
    void Load(const ToolTable& tools);

    // The per-tool dialog's answer for entry `index`: the two switches and the tool's
    // default feed and speed.
    void SetToolOverride(size_t index, bool replaceF, bool replaceS, double defaultF, double defaultS);
    // Whether every entry is ticked (true for an empty selection).
    bool AllIncluded() const;

    // Stores everything into the configuration and `tools` and saves ToolTable.txt and
    // ParameterTable.txt; false when a file could not be written (the values stay set,
    // and the failure is logged and told to the operator).
    bool Apply(ToolTable& tools) const;

    double tolerance = 0.0;     // TrajectTol, mm
    bool cvDefault = false;     // DefaultCv
    double replaceFby = 0.0;    // ReplaceFby
    double replaceSby = 0.0;    // ReplaceSby
    bool doReplaceF = false;    // DoReplaceF
    bool doReplaceS = false;    // DoReplaceS
    bool permanent = false;     // ReplacePerm: "Apply permanently"
    bool drumActive = false;    // DrumEngraving
    double drumDiameter = 0.0;  // DefaultRotDia, mm
    std::vector<ToolSelectionEntry> entries;
};

// The note beside "Drum engraving active": "(Y is mapped to A)" for drum axis 0, "(X is
// mapped to B)" for any other axis, nothing while inactive or without a turning axis
// (a negative drum axis). Translated.
std::string DrumAxisNote(bool drumActive, int drumAxis);
