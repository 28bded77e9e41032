/*
 * Turns an error code into a text in the user's language. GetErrorText sends the codes -101 to
 * -105 to helpers that consult the hardware description, so that the text can name the input or
 * axis concerned; the other codes are looked up in a fixed table, and a code without a row gives a
 * generic text with its number. The helpers also work with a null hardware pointer and then fall
 * back to general wording. The switch and limit helper reads the inputs at the time of the call,
 * so its text can differ between two calls with the same error.
 */
#include "core/ErrorText.h"

#include "core/FillText.h"
#include "core/HardwareSignalInfo.h"
#include "core/Language.h"

#include <wx/translation.h>


namespace {

// One row of the table below. The pointer refers to a string literal, which lives as long as the
// program, so rows own nothing.
struct FixedText {
    int32_t code;
    const char* text; // English, also the catalog key: spelled exactly as the catalogs have it
};

// wxTRANSLATE only marks a literal for the catalogs and leaves it in English; the translation
// happens at lookup, so the table can be constant and still follow the language in force. Colons,
// blanks and line breaks at the end of a text are part of its catalog key. The codes -101 to -105
// have no row because GetErrorText answers them before the search; a row added for one of them
// would not be reached. If a code stood here twice, the first row would win.
const FixedText fixedTexts[] = {
    {0, wxTRANSLATE("ok")},
    {-100, wxTRANSLATE("user break")},
    {-106, wxTRANSLATE("safety door is open")},
    {-107, wxTRANSLATE("arc-good signal lost during cut")},
    {-108, wxTRANSLATE("software lock due to unsafe state")},
    {-110, wxTRANSLATE("main program: ")},
    {-200, wxTRANSLATE("Safety circuit not ready")},
    {-201, wxTRANSLATE("Safety circuit relay stuck on")},
    {-202, wxTRANSLATE("Safety circuit start button stuck on")},
    {-203, wxTRANSLATE("Safety circuit input 2 stuck off")},
    {-204, wxTRANSLATE("Safety circuit input 1 stuck on")},
    {-205, wxTRANSLATE("Safety circuit input 2 stuck on")},
    {-206, wxTRANSLATE("Safety circuit cross connection")},
    {-207, wxTRANSLATE("Safety circuit estop stuck on")},
    {-1000, wxTRANSLATE("unknown G-code / not supported")},
    {-1001, wxTRANSLATE("unknown M-code / not supported")},
    {-1002, wxTRANSLATE("axis not supported for machine type")},
    {-1003, wxTRANSLATE("unexpected number")},
    {-1004, wxTRANSLATE("unexpected character")},
    {-1005, wxTRANSLATE("variable or command not supported")},
    {-1006, wxTRANSLATE("number format error")},
    {-1007, wxTRANSLATE("variable set twice per line")},
    {-1008, wxTRANSLATE("number out of range")},
    {-1009, wxTRANSLATE("index out of range")},
    {-1010, wxTRANSLATE("missing bracket ')'")},
    {-1011, wxTRANSLATE("number or formula expected")},
    {-1012, wxTRANSLATE("no decimal point allowed here")},
    {-1013, wxTRANSLATE("text in quotation marks (\") expected")},
    {-1014, wxTRANSLATE("no negative number allowed here")},
    {-1015, wxTRANSLATE("invalid variable for formula")},
    {-1016, wxTRANSLATE("line contains multiple G-commands")},
    {-1017, wxTRANSLATE("line contains multiple M-commands")},
    {-1018, wxTRANSLATE("line contains multiple S-commands")},
    {-1019, wxTRANSLATE("line contains multiple T-commands")},
    {-1020, wxTRANSLATE("line number (N) not allowed here")},
    {-1021, wxTRANSLATE("O-code not allowed here")},
    {-1022, wxTRANSLATE("radius differs at start/endpoint")},
    {-1023, wxTRANSLATE("input condition (like #I4=1) expected")},
    {-1024, wxTRANSLATE("comparison expected (variable<=>expression)")},
    {-1025, wxTRANSLATE("missing THEN after IF")},
    {-1026, wxTRANSLATE("missing label@filename after CALL")},
    {-1027, wxTRANSLATE("missing label after SKIP")},
    {-1028, wxTRANSLATE("L not allowed here, needs extra line")},
    {-1029, wxTRANSLATE("unknown L-code / not supported")},
    {-1030, wxTRANSLATE("jump label not found in file")},
    {-1031, wxTRANSLATE("max. subprogram nesting level exceeded")},
    {-1032, wxTRANSLATE("UNTIL only allowed for G1 or G4")},
    {-1033, wxTRANSLATE("IF, ELSE, ENDIF needs an extra line")},
    {-1034, wxTRANSLATE("CALL cannot be combined with other command")},
    {-1035, wxTRANSLATE("SKIP or REWIND needs an extra line")},
    {-1036, wxTRANSLATE("modal G code is ambigous")},
    {-1037, wxTRANSLATE("G0/G1 must not have IJK parameters")},
    {-1038, wxTRANSLATE("G2/G3 must not move ABC axes")},
    {-1039, wxTRANSLATE("G2/G3 must not move UVW axes")},
    {-1040, wxTRANSLATE("undefined arc, I, J, K or R must be given")},
    {-1041, wxTRANSLATE("feed rate is zero or too small")},
    {-1042, wxTRANSLATE("UNTIL not allowed during G41/G42")},
    {-1043, wxTRANSLATE("tool not found or life exceeded")},
    {-1044, wxTRANSLATE("formula too complex")},
    {-1045, wxTRANSLATE("index expected (like in '#2=100')")},
    {-1046, wxTRANSLATE("illegal assignment to input")},
    {-1047, wxTRANSLATE("switch state =0 or =1 expected")},
    {-1048, wxTRANSLATE("output assignment needs extra line")},
    {-1049, wxTRANSLATE("ELSE without preceding IF THEN")},
    {-1050, wxTRANSLATE("ENDIF without preceding IF THEN")},
    {-1051, wxTRANSLATE("missing ENDIF")},
    {-1052, wxTRANSLATE("arc (partially) out of range")},
    {-1053, wxTRANSLATE("REPEAT/NEXT cannot be combined with other command")},
    {-1054, wxTRANSLATE("REPEAT must not be nested")},
    {-1055, wxTRANSLATE("NEXT without preceding REPEAT")},
    {-1056, wxTRANSLATE("NEXT after REPEAT not found")},
    {-1057, wxTRANSLATE("'%'-sign missing at beginning of program")},
    {-1058, wxTRANSLATE("Subprogram file not found")},
    {-1059, wxTRANSLATE("PRINT cannot be combined with other command")},
    {-1060, wxTRANSLATE("ASK cannot be combined with other command")},
    {-1061, wxTRANSLATE("Return not allowed in main program")},
    {-1062, wxTRANSLATE("Collision with ATC keepout area")},
    {-1063, wxTRANSLATE("Circle with radius R doesn't exist or is ambigous")},
    {-1064, wxTRANSLATE("Could not open Logfile")},
    {-1065, wxTRANSLATE("Logfile is already open")},
    {-1067, wxTRANSLATE("Print redirection expected")},
    {-1068, wxTRANSLATE("Division by zero in formula")},
    {-1069, wxTRANSLATE("Semicolon expected")},
    {-1070, wxTRANSLATE("format error, only %f or %d supported")},
    {-1071, wxTRANSLATE("IJK or P required to define scale")},
    {-1072, wxTRANSLATE("R required to define rotation angle")},
    {-1073, wxTRANSLATE("nonmodal G53 without G0..G3 command")},
    {-1074, wxTRANSLATE("modal G53 not allowed with extra G command")},
    {-1075, wxTRANSLATE("ASKVAL without preceding ASKMULTI")},
    {-1076, wxTRANSLATE("P argument is missing")},
    {-1077, wxTRANSLATE("LOGFILE cannot be combined with other command")},
    {-1078, wxTRANSLATE("line too long")},
    {-1079, wxTRANSLATE("the run was ended as failed by EXIT")},
    {-1100, wxTRANSLATE("radius compensation must be switched off")},
    {-1101, wxTRANSLATE("radius compensation terminated early")},
    {-1102, wxTRANSLATE("radius compensation contour intersection")},
    {-1103, wxTRANSLATE("radius compensation internal error")},
    {-1104, wxTRANSLATE("radius compensation circle not in XY plane")},
    {-1105, wxTRANSLATE("radius compensation U-turn not allowed")},
    {-1106, wxTRANSLATE("range error after radius compensation")},
    {-1107, wxTRANSLATE("resume inside G41/G42 section not possible, please choose line before last G41/G42\n")},
    {-1108, wxTRANSLATE("resume refused: the macro PrgResume.txt that brings the tool to the line is missing")},
    {-1117, wxTRANSLATE("tangential knife circle not in XY plane")},
    {-1130, wxTRANSLATE("Z value unspecified: the first cycle of a series of drilling cycles needs its depth Z")},
    {-1131, wxTRANSLATE("R value unspecified: the first cycle of a series of drilling cycles needs its retract plane R")},
    {-1132, wxTRANSLATE("drilling cycles drill along Z only: select the XY plane (G17) first")},
    {-1133, wxTRANSLATE("drilling cycles take absolute coordinates only: select G90 first")},
    {-1134, wxTRANSLATE("drilling cycles take no repeat count L: give each hole its own line")},
    {-1135, wxTRANSLATE("no drilling cycle in force: a line with words but no G code (M, F or S alone) ended the series; give the cycle's G code again")},
    {-1136, wxTRANSLATE("G92.1, G92.2 and G92.3 are not supported: select the work offset again (G54..G59) to end a G92 shift")},
    {-1137, wxTRANSLATE("arc of radius 0: its start, end and centre lie on one point; a full circle ends exactly where it starts, its centre (I, J, K from the start) away from it")},
    {-1138, wxTRANSLATE("R below Z: the retract plane R of a drilling cycle must lie at or above its depth Z")},
    {-1139, wxTRANSLATE("Q of 0 or less: the peck drilling cycles G73 and G83 need a peck depth Q above 0")},
    {-1140, wxTRANSLATE("G84 taps with the spindle turning clockwise: start it with M3 before the cycle")},
    {-1141, wxTRANSLATE("G86 and G88 need the spindle turning: start it with M3 or M4 before the cycle")},
    {-1142, wxTRANSLATE("G87 back boring needs an oriented spindle, which this controller cannot command: bore from above with G85, G86 or G89")},
    {-1143, wxTRANSLATE("P on G2/G3 is not supported: an arc makes at most one turn; write a helix of several turns as one G2/G3 line per turn")},
    {-1144, wxTRANSLATE("G10 with another L than L2 is not supported: G10 L2 sets a work offset; tool data are set in the tool table")},
    {-1145, wxTRANSLATE("M98 with a repeat count L is not supported: write one M98 line per call")},
    {-1146, wxTRANSLATE("K does not belong to an arc in the XY plane (G17): its centre is given by I and J")},
    {-1147, wxTRANSLATE("J does not belong to an arc in the ZX plane (G18): its centre is given by I and K")},
    {-1148, wxTRANSLATE("I does not belong to an arc in the YZ plane (G19): its centre is given by J and K")},
    {-1201, wxTRANSLATE("network communication error")},
    {-1202, wxTRANSLATE("operation not allowed in maintenance mode")},
    {-1203, wxTRANSLATE("too many modal changes waiting for their motion")},
};

// Input numbers as GetInput and GetInputSignalName take them.
constexpr int EmergencyStopInput = 1;
constexpr int FirstAlarmInput = 2;
constexpr int SecondAlarmInput = 3;
// The limit inputs form two blocks indexed by axis: axis 2 has its minus input at 20 + 2 = 22 and
// its plus input at 40 + 2 = 42.
constexpr int FirstLimitMinusInput = 20;
constexpr int FirstLimitPlusInput = 40;
// Bounds the axis loops below. With nine axes the blocks cover 20 to 28 and 40 to 48 and do not
// overlap.
constexpr int LogicalAxes = 9;

// The present inputs win over the raised code: an active emergency stop reads as
// such, else the first active limit input (lowest axis, minus before plus).
std::string GetSwitchErrorText(int32_t code, const HardwareSignalInfo* hw)
{
    // Stays empty unless an active limit input with a known name is found, and is used with the
    // limit text only.
    std::string suffix;
    // Tested first, so a raised -102 still reads as an emergency stop while that input is active.
    // If neither this input nor a limit input is active, or there is no hardware description, the
    // raised code decides.
    if (hw && hw->GetInput(EmergencyStopInput)) {
        code = -101;
    } else if (hw) {
        for (int axis = 0; axis < LogicalAxes; ++axis) {
            // The limit inputs of an axis the machine does not have are not read, so they cannot
            // be reported.
            if (!hw->HasAxis(axis)) continue;
            int signal = FirstLimitMinusInput + axis;
            // Falls back to the plus input when the minus input is inactive; the next line then
            // tests whichever was chosen. With inputs 40 and 21 both active, axis 0 reports 40
            // before axis 1 is looked at.
            if (!hw->GetInput(signal)) signal = FirstLimitPlusInput + axis;
            if (!hw->GetInput(signal)) continue;
            // Overrides a raised -101 as well: once the emergency stop input is no longer active,
            // an active limit is what the user is told about.
            code = -102;
            if (const auto name = hw->GetInputSignalName(signal)) suffix = ": " + *name;
            // Ends the search even when the input has no name; the text then comes without a
            // suffix, and no later axis is tried.
            break;
        }
    }
    if (code == -101) return Translate(wxTRANSLATE("emergency stop switch triggered"));
    return Translate(wxTRANSLATE("limit or home switch triggered")) + suffix;
}

// `signal` is the input number belonging to the raised code. It serves to find the name and choose
// the wording; the state of the input is not read, so an alarm that has already gone is still
// described.
std::string GetAlarmText(int signal, const HardwareSignalInfo* hw)
{
    if (hw)
        if (const auto name = hw->GetInputSignalName(signal))
            return FillText(Translate(wxTRANSLATE("Alarm triggered: %s")), {*name});
    // Reached without a hardware description or without a name for the input. Any number other
    // than FirstAlarmInput gets the second text, so a third alarm input would need its own case
    // here.
    return signal == FirstAlarmInput ? Translate(wxTRANSLATE("alarm input #1 triggered"))
                                     : Translate(wxTRANSLATE("alarm input #2 triggered"));
}

// Bit n of the mask stands for axis n: a mask of 5 (binary 101) selects axes 0 and 2, and their
// names are joined as a comma-separated list in axis order.
std::string GetDriveErrorText(uint32_t axisMask, const HardwareSignalInfo* hw)
{
    std::string axes;
    // The null test is part of the loop condition, so without a hardware description the list
    // stays empty.
    for (int axis = 0; hw && axis < LogicalAxes; ++axis) {
        // Bits of axes the machine lacks are skipped, and bits from 9 upwards are not looked at.
        if (!(axisMask & (1u << axis)) || !hw->HasAxis(axis)) continue;
        if (!axes.empty()) axes += ", ";
        axes += hw->GetAxisName(axis);
    }
    // Covers an empty mask, a mask that names only absent axes, and a null `hw`: the error is
    // still reported, just without names.
    if (axes.empty()) return Translate(wxTRANSLATE("one or more servo drives not ready"));
    return FillText(Translate(wxTRANSLATE("servo drive of axis %s is not ready")), {axes});
}

} // namespace

std::string GetErrorText(const Error_t& error)
{
    const int32_t code = error.GetCode();
    // Fetched anew for each text and passed on as it is; the helpers do the null test.
    const HardwareSignalInfo* const hw = GetHardwareSignalInfo();
    switch (code) {
    case -101:
    case -102: return GetSwitchErrorText(code, hw);
    case -103: return GetAlarmText(FirstAlarmInput, hw);
    case -104: return GetAlarmText(SecondAlarmInput, hw);
    // The only case that uses the detail value: it carries the axis mask.
    case -105: return GetDriveErrorText(error.GetDetail(), hw);
    default: break;
    }
    // A linear search, so the order of the rows matters only for duplicates. The text is returned
    // without passing through FillText, so the %f and %d in the text of -1070 are shown literally.
    for (const auto& fixed : fixedTexts)
        if (fixed.code == code) return Translate(fixed.text);
    // The number is appended after translation, so one catalog entry serves all unlisted codes,
    // and the sign is kept: -1066 ends in "#-1066".
    return Translate(wxTRANSLATE("unknown system error #")) + std::to_string(code);
}
