#pragma once

#include "core/Coordinates.h"
#include "core/SharedValue.h"

#include <string>
#include <string_view>
#include <vector>

class ParaFile;

// The general settings: language, machine type, path, spindle, torch-height control,
// safety, display, folder and maintenance settings, kept in "ParameterTable.txt". The one
// record is TheGeneralConfig; the dialogs change its fields in place.
//
// Threads: every thread reads the fields while the GUI changes them (and the handwheel
// logic sets HandwheelType); every field is read and written whole (SharedValue).
class GeneralConfig {
public:
    // Machine
    SharedValue<std::string> Language;
    SharedValue<int> MachineType;
    SharedValue<std::string> MachineDescr;
    // Path
    SharedValue<double> MaxStopAngle;    // exact stop angle limit
    SharedValue<double> MaxBendAngle;    // CV-mode angle limit
    SharedValue<double> CvAcceler;       // CV-mode acceleration
    SharedValue<double> TrajectTol;      // CV-mode corner tolerance
    SharedValue<double> CenterTolerance; // circle centre tolerance
    // Spindle and PWM
    SharedValue<double> MinS;
    SharedValue<double> MaxS;
    SharedValue<double> SpindleDelay;
    SharedValue<double> SpindleRamp; // seconds per 1000 rpm
    SharedValue<double> MinPwmDuty;
    SharedValue<double> MaxPwmDuty;
    SharedValue<double> MaxPwmVolt;
    // Jog filter
    SharedValue<double> SCurveTime;
    SharedValue<double> SCurveRate;
    SharedValue<double> SCurveSpeed;
    // Torch height control
    SharedValue<double> ThcDivider;
    SharedValue<double> ThcGain;
    SharedValue<bool> ThcUseLimits;
    SharedValue<double> ThcMinVolt;
    SharedValue<double> ThcMaxVolt;
    SharedValue<double> ThcDeadband;
    SharedValue<int> ThcAutoMode;
    SharedValue<double> ThcJogSpeed;
    SharedValue<double> CoolantDelay;
    // Tangential knife, foam cutter
    SharedValue<double> TanStopAngle;
    SharedValue<double> TanSkipAngle;
    SharedValue<double> FoamWireLen;
    // Flags
    SharedValue<bool> CenterAbs; // IJK absolute
    SharedValue<bool> Multithread;
    SharedValue<bool> RemoteMode;
    SharedValue<bool> EnforceSoftLimits;
    SharedValue<bool> StopOnError;    // stop the preview at the first error
    SharedValue<bool> ignoreZPreview; // ignore the Z range during the preview
    SharedValue<bool> DisplayF;
    SharedValue<bool> DisplayOvr;
    SharedValue<bool> DisplayS;
    SharedValue<bool> DisplayM4;
    SharedValue<bool> DisplayM7;
    SharedValue<bool> HideZeroAll;
    SharedValue<bool> CvAccLimited; // CvAcceler applies
    SharedValue<bool> InvertPwm;
    SharedValue<bool> RetractZ;   // lift Z to the safe level after a stop
    SharedValue<bool> SaveZReset; // lift Z after a coordinate reset
    SharedValue<bool> TreatWasZ;  // the W axis is a second Z axis
    SharedValue<bool> SpindleOff; // at a program stop
    SharedValue<bool> CoolantOff; // at a program stop
    SharedValue<bool> StartupOnEsRel; // start-up macro at every emergency-stop release
    SharedValue<bool> TangentialMode;
    // Safety
    SharedValue<int> HomeAfterStop;
    SharedValue<int> RedundantCircuit; // 0 none, 1 redundant safety circuit
    // The word that passes the e-stop test on a machine with a redundant circuit; empty
    // stands for the word given to operators until now.
    SharedValue<std::string> EstopOverride;
    SharedValue<bool> EnablePermanent;
    SharedValue<bool> DefaultCv;
    SharedValue<bool> IgnoreD; // ignore D for G41/G42
    SharedValue<bool> DoReplaceF;
    SharedValue<bool> DoReplaceS;
    SharedValue<bool> ReplacePerm; // the replacement stays in force across restarts
    SharedValue<bool> LoadLastJob;
    SharedValue<int> ModalG53;
    SharedValue<int> SafetyDoorMode; // 0 none, 1 feed hold, 2 stop, 3 stop but slow jogging
    SharedValue<int> WarnHomeMode;   // 0 at power-up only, 1 whenever unclear, 2 never
    SharedValue<double> BrakeDelay;
    SharedValue<double> ReducedSpeed; // with the safety door open
    SharedValue<double> ReplaceFby;
    SharedValue<double> ReplaceSby;
    SharedValue<double> DefaultRotDia;
    SharedValue<double> DefaultFeed;
    SharedValue<double> DefaultRPM;
    SharedValue<double> PwmFreq;
    SharedValue<double> LaserBias;
    SharedValue<std::string> ControllerAdr; // address of the hardware module
    SharedValue<int> DemoMode;              // bit 0: start on the simulated machine; bit 1
    SharedValue<int> ToolChangeMode;        // 0 manually, 1 automatic, 2 ignore
    SharedValue<bool> AlwaysG79;
    SharedValue<bool> ToolChangeInt;
    // The macro and icon folders ("MacroDir", "IconDir") are kept by the application
    // folders (SetMacroDir, GetStoredMacroDir, ...); Load hands them over, Save writes
    // them back from there.
    SharedValue<std::string> WatchFileDir;
    SharedValue<int> WatchFileMode;
    SharedValue<int> RestoreTransformation2;
    SharedValue<int> RestoreTransformation;
    SharedValue<bool> DisplayInch;
    // Tool-changer keep-out box
    SharedValue<Point3D> AtcKeepoutMin;
    SharedValue<Point3D> AtcKeepoutMax;
    SharedValue<bool> AtcHasKeepout;
    SharedValue<int> AtcKeepoutMask; // bits: lower X, upper X, lower Y, upper Y, lower Z, upper Z
    SharedValue<bool> SaveJogSettings;
    SharedValue<int> HandwheelType; // not stored: 0 none, 1 handwheel logic, 3 USB handwheel
    // The machine has a USB handwheel: the start-up says when none answers (a machine
    // without one is not told at every start that it is missing).
    SharedValue<bool> UsbHandwheel;
    // Maintenance
    SharedValue<double> MaintOpHours;
    SharedValue<double> MaintTotDays;
    SharedValue<double> LubeOpMins;
    SharedValue<double> LubeTotMins;
    SharedValue<double> LubeDistM;
    SharedValue<double> LubePulsSecs;
    SharedValue<std::string> MaintPdfName;
    SharedValue<bool> MaintDsiplayPdf;
    SharedValue<int> MistNozzles;
    SharedValue<int> UpdateType;

    // Every field zero, false or empty.
    GeneralConfig();
    ~GeneralConfig();
    GeneralConfig(const GeneralConfig&) = default;
    GeneralConfig& operator=(const GeneralConfig&) = default;

    // All general keys; "ControllerAdr" only when withControllerAdr is true. Loading hands
    // the macro and icon folders to the application folders ("macros" and "icons" for an
    // empty text) and applies CheckLimits; saving applies CheckLimits first. A folder
    // outside the parameter folder is not taken (the one set stays): the texts that say
    // so, one for each, are returned and logged.
    std::vector<std::string> Load(ParaFile& file, bool withControllerAdr);
    void Save(ParaFile& file, bool withControllerAdr);
    // Whether the key is one of the general settings' (what Save may write).
    static bool IsKey(std::string_view key);
    // Whether a parameter package may set the key: a general setting that is not the
    // installation's own ("WatchFileMode", "WatchFileDir", "MaintPdfName": a package
    // read with ParaFile::SectionReader is not read for them, nor written with them).
    static bool IsPackageKey(std::string_view key);
    void CheckLimits();

    bool GetFlag0() const { return (DemoMode & 1) != 0; }
    bool GetFlag1() const { return (DemoMode & 2) != 0; }
};

extern GeneralConfig TheGeneralConfig;

// The program's name and version text, written into "ParameterTable.txt" for whoever
// reads the file later.
extern const char* const ProgramName;
extern const char* const ProgramVersion;
