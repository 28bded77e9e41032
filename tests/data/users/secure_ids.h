/***************************************************************
* Name:      secure_ids
* Purpose:   Definition von Konstanten für die Benutzerrechte
* Author:    UserManagement::WriteRightsHeader
* Source:    the rights catalogue of the user management
* Revision History:

    WARNUNG!!!
    Das ist ein automatisch erzeugtes Headerfile.
    Änderungen in dieser Datei werden beim nächsten automatischen Erstellen
    wirkungslos und überschrieben!
**************************************************************/
#ifndef __SECURE_IDS_H
#define __SECURE_IDS_H


namespace SECURITY {
// Definition der Security Gruppen
const int GLOBAL              =0;
// A group number is also the leading part of its rights: dividing a right by 1000000 gives the
// group, so 10010101 gives 10, MENUGROUP, and 1000000 gives 1, SUPERUSER. Constants at namespace
// scope have internal linkage, so several sources can include them without duplicate definitions.
const int SUPERUSER           =1;
const int MENUGROUP           =10;
const int ACTIONGROUP         =11;
const int USERMANAGMENTGROUP  =12;
const int SPECIALGROUP        =13;


// After the group, a right consists of three two-digit decimal pairs, each nested under the one
// before, with 00 where a level is not used. MenuFileOpenNC, 10010101, splits into 10, 01, 01, 01:
// the menu group, MenuFile, OpenNCFiles and its first entry.
const int GlobalRights						=0;
const int SuperuserRights						=1000000;
const int Menu								=10000000;
const int MenuFile							=10010000;
// An inner node, although its name lacks the Menu prefix: 10010101 to 10010104 lie under it, and
// clearing the last two digits of one of them gives this value.
const int OpenNCFiles							=10010100;
const int MenuFileOpenNC						=10010101;
const int MenuFileEditNC						=10010102;
const int MenuFileCreateNC					=10010103;
const int MenuFileRescentNC					=10010104;
const int MenuFileOpenDrawing					=10010200;
const int MenuFileOpenJob						=10010300;
const int MenuFileSaveJob						=10010400;
const int MenuFileImportSettings				=10010500;
const int MenuFileExportSettings				=10010600;
const int MenuFileQuit						=10010700;
const int MenuConfig							=10020000;
const int MenuConfigMachine					=10020100;
const int MenuConfigOffsets					=10020200;
const int MenuConfigTools						=10020300;
const int MenuConfigHardware					=10020400;
const int MenuConfigCamera					=10020500;
const int MenuConfigHotKey					=10020600;
const int MenuConfigMacros					=10020700;
const int MenuConfigUser						=10020800;
// The third pair jumps from 08 to 10, so the number cannot be found by counting lines: this is the
// ninth entry under MenuConfig but has slot 10.
const int MenuConfigLanguage					=10021000;
const int MenuConfigPWM						=10021100;
const int MenuConfigAxisScale					=10021200;
const int MenuConfigMapping					=10021300;
const int MenuConfigCheckPol					=10021400;
const int MenuConfigGUISet					=10021500;
const int MenuUser							=10030000;
const int MenuUserLogin						=10030100;
const int MenuUserLogout						=10030200;
const int MenuSupport							=10040000;
const int MenuSupportUpdates					=10040100;
const int MenuSupportRequest					=10040200;
const int MenuSupportLogfile					=10040300;
const int MenuHelp							=10050000;
const int MenuHelpUsermanual					=10050100;
const int MenuHelpReferenzmanual				=10050200;
const int MenuHelpAbout						=10050300;
// Belongs to the menu group by number, as its sixth branch, although the name does not begin with
// Menu.
const int Screen								=10060000;
const int ScreenSetup							=10060100;
const int ScreenDiagnose						=10060200;
const int ScreenCustom						=10060300;
const int Actions								=11000000;
const int ActionJog							=11010000;
const int ActionJogX							=11010100;
const int ActionJogY							=11010200;
const int ActionJogZ							=11010300;
const int ActionJogA							=11010400;
const int ActionJogB							=11010500;
const int ActionJogC							=11010600;
const int ActionJogU							=11010700;
const int ActionJogV							=11010800;
const int ActionJogW							=11010900;
// The axis slots match those of ActionJog, so adding 10000 to a jog right gives the homing right
// of the same axis: 11010500 for B becomes 11020500.
const int ActionHoming						=11020000;
const int ActionHomingX						=11020100;
const int ActionHomingY						=11020200;
const int ActionHomingZ						=11020300;
const int ActionHomingA						=11020400;
const int ActionHomingB						=11020500;
const int ActionHomingC						=11020600;
const int ActionHomingU						=11020700;
const int ActionHomingV						=11020800;
const int ActionHomingW						=11020900;
const int ActionExecuteProg					=11030000;
const int ActionTrajectory					=11040000;
const int ActionTrajectoryActivateDrum		=11040100;
const int ActionTrajectoryCV					=11040200;
const int ActionTrajectoryReplaceF			=11040300;
const int ActionTrajectoryReplaceS			=11040400;
const int ActionTrajectoryChangeToolAssign	=11040500;
const int ActionOverride						=11050000;
const int ActionOverrideFeed					=11050100;
const int ActionOverrideSpindle				=11050200;
const int ActionOverrideOffsets				=11050300;
const int ActionOverrideJogSpeed				=11050400;
const int ActionOutputs						=11060000;
const int ActionOutputsSpindleCW				=11060100;
const int ActionOutputsSpindleCCW				=11060200;
const int ActionOutputsFlood					=11060300;
const int ActionOutputsMist					=11060400;
const int ActionOutputsChangeOutputs			=11060500;
// The rights of this group use the second pair directly and leave the last four digits at zero.
const int UserManagment						=12000000;
const int UserManagmentDelete					=12010000;
const int UserManagmentCopy					=12020000;
const int UserManagmentChangePassword			=12030000;
const int UserManagmentEdit					=12040000;
const int Special								=13000000;
const int SpecialOpenMDI						=13010000;
const int SpecialSoftLimits					=13020000;
const int SpecialManualToolChange				=13030000;
const int SpecialResetTimer					=13040000;
const int SpecialResetPartCounter				=13050000;
const int SpecialMoveToPark					=13060000;
const int SpecialMoveToZero					=13070000;
const int SpecialChangeOffsets				=13080000;
const int SpecialStartMacros					=13090000;
// Still in the special group, since 13100000 / 1000000 is 13. The second pair simply runs on from
// 09 to 10; it has room up to 99 before a number would spill into group 14.
const int Maintenance							=13100000;
const int SetupDXFFilter						=13110000;

} //namespace
#endif //__SECURE_IDS_H
