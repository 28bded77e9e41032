#pragma once

// The DXF import settings: the global values with which a drawing becomes an NC program
// (milling, drilling, output options, program start and end texts) and a memory of the
// last 20 drawing layers, each with its own values, reused by least recent use. The DXF
// import dialog holds one record and edits it; the filter's conversion and the parameter
// packages build their own. The record is kept in "GuiSettings.txt" (or a package's
// "Importfilter" section) under keys beginning with "DXF_".
//
// Lengths are in millimetres, feeds in mm/min. Plain data, no lock: a record is used by one
// thread at a time (the GUI thread).

#include <array>
#include <functional>
#include <string>
#include <string_view>

class ParaFile;

// One remembered layer value set; the values correspond to the post-processor's
// per-layer block.
struct DxfLayerEntry {
    bool Used = false;             // the layer is converted
    std::string Name;              // empty in an entry never assigned
    double Spindle = 0.0;          // spindle speed
    int Tool = 0;                  // milling tool
    double ZValue = 0.0;           // milling depth
    double MatTop = 0.0;           // top of material
    double G0Z = 0.0;              // safe Z for rapid moves
    double ZFeed = 0.0;            // plunge feed
    double XYFeed = 0.0;           // feed in the plane
    double DrillZ = 0.0;           // drill depth
    double DrillR = 0.0;           // retract plane R
    double DrillP = 0.0;           // dwell P
    double DrillQ = 0.0;           // peck depth Q
    int Cycle = 0;                 // drill cycle (81, 82, 83; 0 none)
    bool DepthFromDrawing = false; // never stored: drill to the drawing's Z
    double DrillFeed = 0.0;
    int DrillTool = 0;
    int TimeStamp = 0; // local time in seconds of the last reset or assignment
};

class DxfImportParams {
public:
    static constexpr int NumLayerEntries = 20;

    // Local time in whole seconds (the time stamps of the layer entries).
    using Clock = std::function<int()>;

    // Every value zero or empty: callers run SetDefaults or LoadConfig before they read.
    // The clock gives the time stamps; the local time of day by default.
    explicit DxfImportParams(Clock clock = {});

    // The built-in defaults, then every entry reset from them.
    void SetDefaults();
    // Entry i: used, unnamed, the current global values, stamped now. An index outside
    // 0..19 is ignored.
    void ResetLayerEntry(int i);
    // The first entry whose name equals the text exactly; -1 when none does.
    int FindLayerEntry(const std::string& name) const;
    // The entry with the smallest time stamp, the lowest index among equal ones.
    int FindOldestLayerEntry() const;

    // Loads the record from the file: the defaults first, so that an absent key keeps its
    // default (an absent entry key keeps the global value just loaded).
    void LoadConfig(ParaFile& file);
    // Writes every key into the file (replaced in a key file, appended in a package),
    // then writes the file to disk; the result is that of the write, and only a written
    // file is logged as saved. A layer name's line breaks are escaped like every text's.
    [[nodiscard]] bool SaveConfig(ParaFile& file) const;
    // Whether the key is one of the record's (what a package's import filter may set).
    static bool IsConfigKey(std::string_view key);

    // The record's clock: the stamp an entry gets when it is assigned or filled now.
    int Now() const { return clock_(); }

    int withLN = 0;          // line numbers in the program
    int Individual = 0;      // 0 every layer takes the globals, 1 each its own entry
    int OffsetSel = 0;       // zero point: 0 as in the file, 1 lower left, 2 centre
    double ZTiefe = 0.0;     // milling depth
    double ZFeed = 0.0;      // plunge feed
    double SpindelSpeed = 0.0;
    double Feedrate = 0.0;   // feed in the plane
    int Tool = 0;
    double TopMat = 0.0;     // top of material
    double ZG0 = 0.0;        // safe Z for rapid moves
    int Inch = 0;            // the drawing is in inch
    int CV = 0;              // constant-velocity mode
    int DrillCycle = 0;      // 81, 82, 83; 0 no cycle
    double DrillDepth = 0.0;
    double DrillR = 0.0;
    double DrillQ = 0.0;
    double DrillP = 0.0;
    double DrillFeed = 0.0;
    int DrillTool = 0;
    int Scale = 0;           // the user asked for scaling (ScaleValue applies anyway)
    double ScaleValue = 0.0;
    int Laser = 0;
    double LaserPower = 0.0; // percent
    int TangKnife = 0;       // tangential knife
    std::string Leadin;      // G-code lines put at the program's start
    std::string Leadout;     // G-code lines put at its end
    std::array<DxfLayerEntry, NumLayerEntries> Layers;

private:
    Clock clock_;
};
