#pragma once

#include "core/RgbColour.h"
#include "core/WindowGeometry.h"

#include <array>
#include <string>
#include <string_view>

class ParaFile;

// Windows whose placement is remembered. Ids 10 to 12 are kept only while the program
// runs (they have no key prefix).
enum WindowSizeId : int {
    MainWindowSizeId,
    EditorWindowSizeId,
    MdiWindowSizeId,
    MacroWindowSizeId,
    UserLoginSizeId,
    UserModifySizeId,
    UserPasswordSizeId,
    UserManagementSizeId,
    CamConfigSizeId,
    CamDisplaySizeId,
    ModbusDialogSizeId,
    RotationDialogSizeId,
    StepCalculatorSizeId,
    NumWindowSizeIDs
};

// Message boxes that offer "Don't display this message again".
enum MsgBoxId : int {
    NoModulesFoundMsgId,
    ReadManualMsgId,
    UserAccountsMsgId,
    NewToolListMsgId,
    ToolVariablesKeptMsgId,
    BackupSettingsMsgId,
    HandwheelMissingMsgId,
    HomeSingleAxisMsgId,
    NumMsgBoxIDs
};

// Elements of the program text view's syntax colouring, in the order of the record.
enum SyntaxElement : int {
    SyntaxDefault,
    SyntaxActive,
    SyntaxComment,
    SyntaxString,
    SyntaxLineNr,
    SyntaxLabel,
    SyntaxFeed,
    SyntaxSpindle,
    SyntaxTool,
    SyntaxParam,
    SyntaxKeyword1,
    SyntaxKeyword2,
    SyntaxMovingGs,
    SyntaxNoneMovingGs,
    SyntaxControlMs,
    SyntaxMs,
    SyntaxCoord,
    SyntaxNumber,
    SyntaxOperator,
    SyntaxIdentifier,
    SyntaxInput,
    SyntaxOutput,
    SyntaxVariable,
    SyntaxSpecial,
    NumSyntaxElements
};

inline constexpr int NumRecentFiles = 10;

// What the user interface remembers from one run to the next that is not machine
// configuration, kept in "GuiSettings.txt". The fields are read and written directly by
// the windows and dialogs that own each setting, on the GUI thread only; each is named
// after its key in the file.
class GuiParameters {
public:
    GuiParameters();

    // Reads every key that is present; absent keys keep the current value (except the
    // few that default when absent). The installation's own keys (the programs the window
    // starts: the external editor and the on-screen keyboard; the optimiser's lists, the
    // don't-annoy flags, FullBackupDone and the scrambler key) are read only from
    // GuiSettingsFile itself, never from an imported parameter package, and a package
    // is written without them.
    void Load(ParaFile& file);
    // Writes every key, then the file; false when writing the file failed.
    [[nodiscard]] bool Save(ParaFile& file) const;
    // The keys a package's GUI settings may set: those of this record that are not the
    // installation's own. Whatever copies a package's lines into "GuiSettings.txt" takes
    // only these (the file holds other parts' keys and the remote support's too).
    static bool IsPackageKey(std::string_view key);

    // Records a window's placement (memory only); see WindowGeometry::Set.
    void SetWindowGeometry(int id, int width, int height, int x, int y, bool maximised);
    // The entry of a window id; an id out of range gives a new (invalid) entry.
    const WindowGeometry& GetWindowGeometry(int id) const;
    void ResetWindowGeometries();

    bool GetDontAnoyFlag(int id) const;
    // Stores the flag and saves the whole record to GuiSettingsFile at once.
    void SetDontAnoyFlag(int id, bool flag);
    // Clears all flags in memory; the caller saves.
    void ClearDontAnoyFlags();

    int LogLevel = 3;
    int LogMask = 16;
    std::string NcFilePath;
    std::string ExportParaPath;
    int JogSpeedIndex = 0;
    double JogSpeedValue = 1000.0;
    int JogStepIndex = 0;
    bool JogRound = false;
    int JogOnlyXY = 0;
    std::array<std::string, NumRecentFiles> recentFiles;
    bool FullBackupDone = false;
    bool Tool_Enable = true;
    int Tool_Delay = 1000;
    int Tool_AutoPop = 3000;
    int Tool_ReShow = 1000;
    bool CAMSUPPORT = false;
    bool PowerButtonShow = false;
    bool ExternerEditor = false;
    // Program path of the external editor. It is started with an argument vector, never
    // through a shell (see ExternalEditor).
    std::string ExternEditorPath;
    // The on-screen keyboard's program (the toolbar's "Keyb"), started with an argument
    // vector, never through a shell.
    std::string OnScreenKeyboard = "onboard";
    // What the system optimiser may stop at start-up (restarted at exit): system service
    // units, comma-separated. The programs it may end, likewise by name; none unless the
    // installation names them, since ending a program can lose its user's data.
    std::string OptimizerServices = "packagekit.service,apt-daily.service,fwupd.service";
    std::string OptimizerProcesses;
    int FONTSIZE = 10;
    int RULER_WIDTH = 16;
    int MARGIN_LINE_NUMBERS = 0;
    // Font style per syntax element: 0 normal, 1 italic, 2 bold, 3 bold italic.
    std::array<int, NumSyntaxElements> Style;
    std::array<RgbColour, NumSyntaxElements> Color;
    RgbColour SelForeColor{240, 240, 240};
    RgbColour SelBackColorN{128, 128, 0};
    RgbColour SelBackColorR{0, 159, 0};
    RgbColour SelBackColorE{255, 0, 0};
    RgbColour BackColorRun{0, 128, 0};
    RgbColour BackColorNorm{0, 0, 0};
    int ViewMode = 0;
    std::string Vendor;
    std::string Version;
    std::string Renderer;
    int GraficMode = 8;
    bool ShowToolPath = true;
    bool ShowMainObject = true;
    bool ShowCoordSys = true;
    bool ShowMachine = true;
    bool simpleMachine = true;
    double CoordScale = 0.7;
    std::array<float, 3> MachineFrameColor{0.2f, 0.2f, 0.2f};
    bool Opt_Flag = true;
    bool Auto_Opt = true;
    // Kept in the file in thousandths.
    double Opt_Dist = 0.3;
    int RefreshCut = 500;
    int PreviewMaxLines = 100000;
    int PreviewCutMode = 0;
    int ToolPathMaxLines = 100000;

private:
    std::array<WindowGeometry, NumWindowSizeIDs> windows_;
    std::array<bool, NumMsgBoxIDs> doNotAnoy_{};
};

// The settings of this installation, loaded at start-up from GuiSettingsFile.
extern GuiParameters TheGuiParameters;

// The key of a syntax element ("DEFAULT", "ACTIVE", ...), without "Color"/"Style".
const char* GetSyntaxElementName(int element);
// The key prefix of a window id; empty for the windows kept only in memory.
const char* GetWindowKeyPrefix(int id);

// A colour as three indexed int keys (key_00 .. key_02: red, green, blue). The getter
// changes the colour only when all three exist (each value cut to its low 8 bits, alpha
// 255) and says whether it did.
bool GetParaColour(ParaFile& file, const char* key, RgbColour& colour);
void SetParaColour(ParaFile& file, const char* key, const RgbColour& colour);
