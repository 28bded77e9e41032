/*
 * Holds the fixed table of access rights and the arithmetic that reads a right's place in the tree
 * from its id. BuildRightsCatalogue turns the rows into records with translated captions,
 * splitting each id into its group and levels; GetId puts them together again through MakeRightId.
 * RightDepth and RightParent work on the bare number, with no lookup in the table. The two export
 * functions take the finished records, build a complete text in memory and hand it to WriteText,
 * so their lines follow the order of the records.
 */
#include "users/RightsCatalogue.h"

#include "core/Language.h"
#include "platform/AtomicFile.h"

#include <cstdio>
#include <string_view>

namespace {

struct CatalogueRow {
    // Four fields in decimal: two digits each for the three levels, the rest for the group.
    // 10010103 is group 10 with levels 1, 1 and 3.
    int id;
    // Becomes a C++ constant name in the exported header, so it must be a valid identifier, unique
    // among the rows.
    const char* key;
    const char* caption;
};

// The rights in their fixed order, each after its parent. The ids are part of the stored
// rights entries and never change.
constexpr CatalogueRow Rows[] = {
    {0, "GlobalRights", "Security Rights"},
    {1000000, "SuperuserRights", "Superuser functions"},
    {10000000, "Menu", "Menu group"},
    {10010000, "MenuFile", "File menu"},
    {10010100, "OpenNCFiles", "NC-File-Options"},
    {10010101, "MenuFileOpenNC", "Open NC-File"},
    {10010102, "MenuFileEditNC", "Edit NC-File"},
    {10010103, "MenuFileCreateNC", "Create NC-File"},
    {10010104, "MenuFileRescentNC", "Open recent NC-Files"},
    {10010200, "MenuFileOpenDrawing", "Open Drawing"},
    {10010300, "MenuFileOpenJob", "Open Job"},
    {10010400, "MenuFileSaveJob", "Save Job"},
    {10010500, "MenuFileImportSettings", "Import Settings"},
    {10010600, "MenuFileExportSettings", "Export Settings"},
    {10010700, "MenuFileQuit", "Quit"},
    {10020000, "MenuConfig", "Config menu"},
    {10020100, "MenuConfigMachine", "Machine Settings"},
    {10020200, "MenuConfigOffsets", "Offsets"},
    {10020300, "MenuConfigTools", "Tools"},
    {10020400, "MenuConfigHardware", "Hardware"},
    {10020500, "MenuConfigCamera", "Cameras"},
    {10020600, "MenuConfigHotKey", "Hotkeys"},
    {10020700, "MenuConfigMacros", "Macros"},
    {10020800, "MenuConfigUser", "User"},
    {10021000, "MenuConfigLanguage", "Language"},
    {10021100, "MenuConfigPWM", "Calibration PWM"},
    {10021200, "MenuConfigAxisScale", "Axis Scale "},
    {10021300, "MenuConfigMapping", "Spindle Mapping"},
    {10021400, "MenuConfigCheckPol", "Check polarity"},
    {10021500, "MenuConfigGUISet", "GUI-Settings"},
    {10030000, "MenuUser", "User Menu"},
    {10030100, "MenuUserLogin", "Login"},
    {10030200, "MenuUserLogout", "Logout"},
    {10040000, "MenuSupport", "Support Menu"},
    {10040100, "MenuSupportUpdates", "Updates"},
    {10040200, "MenuSupportRequest", "Send Request"},
    {10040300, "MenuSupportLogfile", "Logfile Options"},
    {10050000, "MenuHelp", "Help Menu"},
    {10050100, "MenuHelpUsermanual", "User manual"},
    {10050200, "MenuHelpReferenzmanual", "Referenz manual"},
    {10050300, "MenuHelpAbout", "About"},
    {10060000, "Screen", "Display Pages"},
    {10060100, "ScreenSetup", "Setup page"},
    {10060200, "ScreenDiagnose", "Diagnosis page"},
    {10060300, "ScreenCustom", "Custom page"},
    {11000000, "Actions", "Interaction"},
    {11010000, "ActionJog", "Jog"},
    {11010100, "ActionJogX", "Jog Axis X"},
    {11010200, "ActionJogY", "Jog Axis Y"},
    {11010300, "ActionJogZ", "Jog Axis Z"},
    {11010400, "ActionJogA", "Jog Axis A"},
    {11010500, "ActionJogB", "Jog Axis B"},
    {11010600, "ActionJogC", "Jog Axis C"},
    {11010700, "ActionJogU", "Jog Axis U"},
    {11010800, "ActionJogV", "Jog Axis V"},
    {11010900, "ActionJogW", "Jog Axis W"},
    {11020000, "ActionHoming", "Homing"},
    {11020100, "ActionHomingX", "Homing Axis X"},
    {11020200, "ActionHomingY", "Homing Axis Y"},
    {11020300, "ActionHomingZ", "Homing Axis Z"},
    {11020400, "ActionHomingA", "Homing Axis A"},
    {11020500, "ActionHomingB", "Homing Axis B"},
    {11020600, "ActionHomingC", "Homing Axis C"},
    {11020700, "ActionHomingU", "Homing Axis U"},
    {11020800, "ActionHomingV", "Homing Axis V"},
    {11020900, "ActionHomingW", "Homing Axis W"},
    {11030000, "ActionExecuteProg", "Execute NC-Program"},
    {11040000, "ActionTrajectory", "Change Trajectory Settings"},
    {11040100, "ActionTrajectoryActivateDrum", "Active drum engraving"},
    {11040200, "ActionTrajectoryCV", "Change CV-Mode"},
    {11040300, "ActionTrajectoryReplaceF", "Replace F"},
    {11040400, "ActionTrajectoryReplaceS", "Replase S"},
    {11040500, "ActionTrajectoryChangeToolAssign", "Change Tool Assignment"},
    {11050000, "ActionOverride", "Overide Feed/Speed/Jog Settings"},
    {11050100, "ActionOverrideFeed", "Override Feed"},
    {11050200, "ActionOverrideSpindle", "Override Spindle"},
    {11050300, "ActionOverrideOffsets", "Change Offsets"},
    {11050400, "ActionOverrideJogSpeed", "Change Jogspeed"},
    {11060000, "ActionOutputs", "Change Outputs Spindle/Cooling"},
    {11060100, "ActionOutputsSpindleCW", "Spindle CW"},
    {11060200, "ActionOutputsSpindleCCW", "Spindle CCW"},
    {11060300, "ActionOutputsFlood", "Flood"},
    {11060400, "ActionOutputsMist", "Mist"},
    {11060500, "ActionOutputsChangeOutputs", "Change Outputs"},
    {12000000, "UserManagment", "User managment"},
    {12010000, "UserManagmentDelete", "Delete User"},
    {12020000, "UserManagmentCopy", "Copy User"},
    {12030000, "UserManagmentChangePassword", "Change Password"},
    {12040000, "UserManagmentEdit", "Edit User"},
    {13000000, "Special", "Special"},
    {13010000, "SpecialOpenMDI", "Open MDI Line"},
    {13020000, "SpecialSoftLimits", "Turn off soft limits"},
    {13030000, "SpecialManualToolChange", "Manual Tool Change"},
    {13040000, "SpecialResetTimer", "Reset Timer"},
    {13050000, "SpecialResetPartCounter", "Reset Partcounter"},
    {13060000, "SpecialMoveToPark", "Move to Parkposition"},
    {13070000, "SpecialMoveToZero", "Move to Zero-Position"},
    {13080000, "SpecialChangeOffsets", "Change Offsets"},
    {13090000, "SpecialStartMacros", "Start Macros"},
    {13100000, "Maintenance", "Maintenance Mode"},
    {13110000, "SetupDXFFilter", "Setup DXF-Import Filter"},
};

// The keys of the header are shorter than this; their values line up in tab columns.
constexpr int KeyColumn = 35;

// The start of a line of the list: the id right-aligned in eight places, a blank, the key
// padded to the key column, a blank.
std::string ListLineStart(long id, const std::string& key)
{
    // The text needs 8 + 1 + 35 + 1 = 45 characters for keys of up to 35. A longer key is not cut
    // by the format but pushes the rest of the line to the right, until snprintf cuts at 127
    // characters.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%8ld %-35s ", id, key.c_str());
    return buffer;
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    return WriteFileAtomically(path, text);
}

} // namespace

int MakeRightId(int group, int level1, int level2, int level3)
{
    // Levels must stay within 0 to 99, or they carry into the field above: a level3 of 100 gives
    // the same id as a level2 of 1. MakeRightId(11, 1, 3, 0) is 11010300, the right ActionJogZ.
    return group * 1000000 + level1 * 10000 + level2 * 100 + level3;
}

int RightDepth(int rightId)
{
    // The root needs its own test: all its fields are zero, and it would otherwise pass for a
    // group.
    if (rightId == 0) return 0;
    // The lowest level is tested first, because a deep id has its upper levels set as well:
    // 10010103 ends in 03 and gives 4, 10010100 gives 3, 10010000 gives 2 and 10000000 falls
    // through to 1.
    if (rightId % 100 != 0) return 4;
    if (rightId / 100 % 100 != 0) return 3;
    if (rightId / 10000 % 100 != 0) return 2;
    return 1;
}

int RightParent(int rightId)
{
    switch (RightDepth(rightId)) {
    // Integer division drops the lower digits and the multiplication puts zeros in their place.
    // Applied repeatedly, 10010103 leads to 10010100, 10010000, 10000000 and then 0.
    case 4: return rightId / 100 * 100;
    case 3: return rightId / 10000 * 10000;
    case 2: return rightId / 1000000 * 1000000;
    // Groups hang below the root, and the root answers with itself, so a loop up the tree has to
    // stop by depth and not wait for a missing parent.
    default: return 0;
    }
}

std::vector<RightRecord> BuildRightsCatalogue()
{
    std::vector<RightRecord> catalogue;
    catalogue.reserve(std::size(Rows));
    for (const CatalogueRow& row : Rows) {
        RightRecord right;
        right.caption = Translate(row.caption);
        right.key = row.key;
        // Dividing moves the wanted field to the end and % 100 cuts off what lies above it; the
        // group has nothing above and needs no remainder. For 11020300 this gives 11, 2, 3 and 0.
        right.group = static_cast<std::uint16_t>(row.id / 1000000);
        right.level1 = static_cast<std::uint16_t>(row.id / 10000 % 100);
        right.level2 = static_cast<std::uint16_t>(row.id / 100 % 100);
        right.level3 = static_cast<std::uint16_t>(row.id % 100);
        catalogue.push_back(std::move(right));
    }
    return catalogue;
}

bool WriteRightsHeaderFile(const std::vector<RightRecord>& catalogue, const std::filesystem::path& folder)
{
    std::string text;
    const auto add = [&text](std::string_view line) {
        text += line;
        text += '\n';
    };
    // Opens a C comment that the second row of stars closes; a line added in between must not
    // contain the closing pair itself.
    add("/" + std::string(63, '*'));
    add("* Name:      secure_ids");
    add("* Purpose:   Definition von Konstanten f\u00fcr die Benutzerrechte");
    add("* Author:    UserManagement::WriteRightsHeader");
    add("* Source:    the rights catalogue of the user management");
    add("* Revision History:");
    add("");
    add("    WARNUNG!!!");
    add("    Das ist ein automatisch erzeugtes Headerfile.");
    add("    \u00c4nderungen in dieser Datei werden beim n\u00e4chsten automatischen Erstellen");
    add("    wirkungslos und \u00fcberschrieben!");
    add(std::string(62, '*') + "/");
    add("#ifndef __SECURE_IDS_H");
    add("#define __SECURE_IDS_H");
    add("");
    add("");
    add("namespace SECURITY {");
    add("// Definition der Security Gruppen");
    // These group numbers are written out by hand and have to agree with the leading digits of the
    // ids in Rows; a new group there needs a line here too.
    add("const int GLOBAL              =0;");
    add("const int SUPERUSER           =1;");
    add("const int MENUGROUP           =10;");
    add("const int ACTIONGROUP         =11;");
    add("const int USERMANAGMENTGROUP  =12;");
    add("const int SPECIALGROUP        =13;");
    add("");
    add("");
    for (const RightRecord& right : catalogue) {
        // One tab more for each four characters the key falls short of 35: "Menu" gets 31 / 4 = 7
        // and one, so eight tabs, a key of 32 characters just one. The size is cast to int first,
        // since an unsigned difference would wrap for a longer key.
        const int extra = (KeyColumn - static_cast<int>(right.key.size())) / 4;
        // A negative count must not reach the cast to size_t, where it would become a huge number;
        // at least one tab remains between key and value.
        const std::string tabs(1 + static_cast<size_t>(extra > 0 ? extra : 0), '\t');
        text += "const int " + right.key + tabs + "=" + std::to_string(right.GetId()) + ";\n";
    }
    add("");
    add("} //namespace");
    add("#endif //__SECURE_IDS_H");
    return WriteText(folder / "secure_ids.h", text);
}

bool WriteRightsListFile(const std::vector<RightRecord>& catalogue, const std::filesystem::path& folder)
{
    std::string text;
    for (const RightRecord& right : catalogue) {
        const char* prefix = "";
        // Tested from the deepest level up, as a right with level3 set meets the shorter
        // conditions too. The root has group 0, matches none and keeps the empty prefix.
        if (right.group && right.level1 && right.level2 && right.level3)
            prefix = "| | | |-";
        else if (right.group && right.level1 && right.level2)
            prefix = "| | |-";
        else if (right.group && right.level1)
            prefix = "| |-";
        else if (right.group)
            prefix = "|-";
        text += ListLineStart(right.GetId(), right.key) + prefix + right.caption + "\n";
    }
    return WriteText(folder / "secureID.txt", text);
}
