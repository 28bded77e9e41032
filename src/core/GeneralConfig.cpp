/*
 * Keeps the general settings in one record and moves them between that record and a ParaFile.
 * VisitGeneralKeys is the single table of keys and fields; a reader, a writer or a lister is
 * passed through it, so loading, saving and recognising keys cannot drift apart. The macro and
 * icon folders live in the folder module and are reached through its getters and setters, and the
 * e-stop override is handled beside the table. Load and Save both finish their changes to the
 * record with CheckLimits, so out-of-range torch values are neither kept after loading nor
 * written.
 */
#include "core/GeneralConfig.h"

#include "core/ConfigKeyReader.h"
#include "core/ConfigKeyWriter.h"
#include "core/FillText.h"
#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"

#include <set>

GeneralConfig TheGeneralConfig;

const char* const ProgramName = "Corvanto2";
// The build has to define CORVANTO_VERSION as a string literal.
const char* const ProgramVersion = CORVANTO_VERSION;

namespace {

// The word that passes the e-stop test, written only when set.
constexpr const char* EstopOverrideKey = "EstopOverride";

// Every general key, in the order of the file. The installation's own keys (the spool
// folder and its mode, the maintenance document the program opens) only with `local`:
// a parameter package neither carries nor sets them.
template <typename Keys>
void VisitGeneralKeys(GeneralConfig& g, Keys& keys, bool withControllerAdr, bool local)
{
    keys("Language", g.Language);
    keys("UpdateType", g.UpdateType);
    keys("MachineType", g.MachineType);
    keys("MachineDescr", g.MachineDescr);
    // Fixed texts with no field behind them: whatever a file holds under these keys cannot change
    // the record.
    keys.Constant("Version", ProgramVersion);
    keys.Constant("AppName", ProgramName);
    keys("Multithread", g.Multithread);
    keys("RemoteMode", g.RemoteMode);
    keys("StopOnError", g.StopOnError);
    keys("ignoreZPreview", g.ignoreZPreview);
    keys("DisplayF", g.DisplayF);
    keys("DisplayOvr", g.DisplayOvr);
    keys("DisplayS", g.DisplayS);
    keys("DisplayM4", g.DisplayM4);
    keys("DisplayM7", g.DisplayM7);
    keys("HideZeroAll", g.HideZeroAll);
    keys("CvAccLimited", g.CvAccLimited);
    keys("MaxStopAngle", g.MaxStopAngle);
    keys("MaxBendAngle", g.MaxBendAngle);
    keys("CvAcceler", g.CvAcceler);
    keys("TrajectTol", g.TrajectTol);
    keys("CenterTolerance", g.CenterTolerance);
    keys("CenterAbs", g.CenterAbs);
    keys("InvertPwm", g.InvertPwm);
    keys("DefaultRotDia", g.DefaultRotDia);
    keys("DefaultFeed", g.DefaultFeed);
    keys("DefaultRPM", g.DefaultRPM);
    keys("PwmFreq", g.PwmFreq);
    keys("SCurveTime", g.SCurveTime);
    keys("SCurveRate", g.SCurveRate);
    keys("SCurveSpeed", g.SCurveSpeed);
    keys("ThcGain", g.ThcGain);
    keys("ThcDivider", g.ThcDivider);
    keys("ThcMinVolt", g.ThcMinVolt);
    keys("ThcMaxVolt", g.ThcMaxVolt);
    keys("ThcUseLimits", g.ThcUseLimits);
    keys("ThcDeadband", g.ThcDeadband);
    keys("ThcJogSpeed", g.ThcJogSpeed);
    keys("ThcAutoMode", g.ThcAutoMode);
    keys("MinS", g.MinS);
    keys("MaxS", g.MaxS);
    keys("SpindleDelay", g.SpindleDelay);
    keys("SpindleRamp", g.SpindleRamp);
    keys("CoolantDelay", g.CoolantDelay);
    keys("MinPwmDuty", g.MinPwmDuty);
    keys("MaxPwmDuty", g.MaxPwmDuty);
    keys("MaxPwmVolt", g.MaxPwmVolt);
    keys("DemoMode", g.DemoMode);
    // Load and Save leave this to their caller, while ListGeneralKeys passes true, so the key is
    // recognised even where it is not transferred.
    if (withControllerAdr) keys("ControllerAdr", g.ControllerAdr);
    keys("ToolChangeMode", g.ToolChangeMode);
    keys("ToolChangeInt", g.ToolChangeInt);
    keys("AlwaysG79", g.AlwaysG79);
    keys("RetractZ", g.RetractZ);
    keys("TreatWasZ", g.TreatWasZ);
    keys("SaveZReset", g.SaveZReset);
    keys("SpindleOff", g.SpindleOff);
    keys("CoolantOff", g.CoolantOff);
    keys("DefaultCv", g.DefaultCv);
    keys("IgnoreD", g.IgnoreD);
    keys("HomeAfterStop", g.HomeAfterStop);
    keys("RedundantCircuit", g.RedundantCircuit);
    keys("EnablePermanent", g.EnablePermanent);
    keys("SafetyDoorMode", g.SafetyDoorMode);
    keys("WarnHomeMode", g.WarnHomeMode);
    keys("ReducedSpeed", g.ReducedSpeed);
    keys("BrakeDelay", g.BrakeDelay);
    keys("EnforceSoftLimits", g.EnforceSoftLimits);
    // These pass functions instead of a field, because the folders are shared by the whole
    // program: loading any GeneralConfig object sets them for all.
    keys.Folder("MacroDir", "macros", &GetStoredMacroDir, &SetMacroDir);
    keys.Folder("IconDir", "icons", &GetStoredIconDir, &SetIconDir);
    keys("TanStopAngle", g.TanStopAngle);
    keys("TanSkipAngle", g.TanSkipAngle);
    keys("TangentialMode", g.TangentialMode);
    keys("FoamWireLen", g.FoamWireLen);
    keys("LaserBias", g.LaserBias);
    keys("DoReplaceF", g.DoReplaceF);
    keys("DoReplaceS", g.DoReplaceS);
    keys("ReplacePerm", g.ReplacePerm);
    keys("ReplaceFby", g.ReplaceFby);
    keys("ReplaceSby", g.ReplaceSby);
    if (local) {
        keys("WatchFileMode", g.WatchFileMode);
        keys("WatchFileDir", g.WatchFileDir);
    }
    keys("RestoreTransformation2", g.RestoreTransformation2);
    keys("RestoreTransformation", g.RestoreTransformation);
    keys("DisplayInch", g.DisplayInch);
    // The first index goes into the key, the second selects the array element; the loop yields six
    // keys.
    for (int i = 0; i < 3; ++i) {
        keys("AtcKeepoutMin", i, g.AtcKeepoutMin, i);
        keys("AtcKeepoutMax", i, g.AtcKeepoutMax, i);
    }
    keys("AtcHasKeepout", g.AtcHasKeepout);
    keys("AtcKeepoutMask", g.AtcKeepoutMask);
    keys("SaveJogSettings", g.SaveJogSettings);
    keys("LoadLastJob", g.LoadLastJob);
    keys("StartupOnEsRel", g.StartupOnEsRel);
    keys("MaintOpHours", g.MaintOpHours);
    keys("MaintTotDays", g.MaintTotDays);
    if (local) keys("MaintPdfName", g.MaintPdfName);
    keys("MaintDsiplayPdf", g.MaintDsiplayPdf);
    keys("LubeOpMins", g.LubeOpMins);
    keys("LubeTotMins", g.LubeTotMins);
    keys("LubeDistM", g.LubeDistM);
    keys("LubePulsSecs", g.LubePulsSecs);
    keys("ModalG53", g.ModalG53);
    keys("MistNozzles", g.MistNozzles);
    keys("UsbHandwheel", g.UsbHandwheel);
}

// Lists the keys of the record.
class GeneralKeyLister {
public:
    // Takes the same call forms as ConfigKeyReader and ConfigKeyWriter. A new form used in
    // VisitGeneralKeys has to be added to all three classes, or the template does not compile for
    // the one without it.
    template <typename Field>
    void operator()(const char* key, Field&)
    {
        keys.insert(key);
    }
    template <typename Field>
    void operator()(const char* name, int index, Field&, int)
    {
        keys.insert(MakeIndexedKey(name, index));
    }
    void Constant(const char* key, const char*) { keys.insert(key); }
    void Folder(const char* key, const char*, std::string (*)(), void (*)(const std::string&)) { keys.insert(key); }

    // std::less<> lets contains look up a string_view without first building a string.
    std::set<std::string, std::less<>> keys;
};

// The general keys, with the installation's own or without them.
std::set<std::string, std::less<>> ListGeneralKeys(bool local)
{
    GeneralKeyLister lister;
    // Only supplies fields for the references; the lister ignores their values. The override key
    // is added by hand because VisitGeneralKeys does not pass it.
    GeneralConfig config;
    VisitGeneralKeys(config, lister, true, local);
    lister.keys.insert(EstopOverrideKey);
    return lister.keys;
}

} // namespace

bool GeneralConfig::IsKey(std::string_view key)
{
    // Built once, on the first call; later calls only search it.
    static const std::set<std::string, std::less<>> keys = ListGeneralKeys(true);
    return keys.contains(key);
}

// Differs from IsKey by the three local keys: WatchFileMode, WatchFileDir and MaintPdfName.
bool GeneralConfig::IsPackageKey(std::string_view key)
{
    static const std::set<std::string, std::less<>> keys = ListGeneralKeys(false);
    return keys.contains(key);
}

GeneralConfig::GeneralConfig() = default;
GeneralConfig::~GeneralConfig() = default;

// Returns one translated message for each folder setting the reader refused; an empty result means
// none was. The other settings are loaded all the same.
std::vector<std::string> GeneralConfig::Load(ParaFile& file, bool withControllerAdr)
{
    // A file without the key restores the transformation on request.
    RestoreTransformation2 = 1;
    ConfigKeyReader reader(file);
    // A SectionReader file is read without the local keys, so the record keeps its own values for
    // them.
    VisitGeneralKeys(*this, reader, withControllerAdr, file.GetMode() != ParaFile::SectionReader);
    std::vector<std::string> refused;
    for (const ConfigKeyReader::RefusedFolder& folder : reader.RefusedFolders()) {
        refused.push_back(FillText(Translate("%s: %s=%s is not inside the parameter folder %s; the setting was not "
                                             "taken."),
                                   {file.GetName(), folder.key, folder.folder, GetParameterDir()}));
        // The finished text goes in as an argument, since a '%' in a folder name would otherwise
        // be taken as a conversion.
        LogMessage(LogUserError, "%s", refused.back().c_str());
    }
    // Without a word in the file, the override already held stays as it is.
    if (std::string word; GetParaString(file, EstopOverrideKey, word)) EstopOverride = word;
    // The replacements of F and S survive a restart only when they are meant to.
    if (!ReplacePerm) {
        DoReplaceF = false;
        DoReplaceS = false;
    }
    // Has to follow the reading, which may have brought in values outside the limits.
    CheckLimits();
    return refused;
}

// Clearing the override also removes its key from the file; an old entry left there would bring
// the word back at the next Load.
void GeneralConfig::Save(ParaFile& file, bool withControllerAdr)
{
    // Corrects the record itself, not just the output, so memory and file agree afterwards.
    CheckLimits();
    ConfigKeyWriter writer(file);
    VisitGeneralKeys(*this, writer, withControllerAdr, file.GetMode() != ParaFile::PackageWriter);
    // The override word stands in the file only when one was set.
    if (const std::string word = EstopOverride.Get(); !word.empty())
        SetParaString(file, EstopOverrideKey, word);
    else if (std::string old; file.GetValue(EstopOverrideKey, old))
        file.RemoveKey(EstopOverrideKey);
}

// Raises values that are too low and leaves the rest alone. The minimum voltage wins over the
// maximum: with ThcMinVolt 120 and ThcMaxVolt 100, the maximum becomes 120.
void GeneralConfig::CheckLimits()
{
    if (ThcDivider < 1.0) ThcDivider = 1.0;
    if (ThcMaxVolt < ThcMinVolt) ThcMaxVolt = ThcMinVolt.Get();
    if (ThcJogSpeed < 1.0) ThcJogSpeed = 1.0;
}
