#pragma once

// Error codes the interpreter raises beside those of the readers (ParseError), with
// their texts in the error catalog.

#include "machine/PathGeometry.h"

#include <cstdint>

namespace InterpreterError {
constexpr int32_t UnknownGCode = -1000;
constexpr int32_t UnknownMCode = -1001;
constexpr int32_t AxisNotSupported = -1002;
constexpr int32_t NotSupported = -1005;       // a letter or command the interpreter does not take
constexpr int32_t SetTwice = -1007;
constexpr int32_t OutOfRange = -1008;
constexpr int32_t IndexOutOfRange = -1009;
constexpr int32_t MultipleGCodes = -1016;      // two words of one modal group, or two actions
constexpr int32_t MultipleMCodes = -1017;
constexpr int32_t MultipleSCodes = -1018;
constexpr int32_t MultipleTCodes = -1019;
constexpr int32_t LineNumberNotFirst = -1020;
constexpr int32_t OWordNotAllowed = -1021;
constexpr int32_t MissingThen = -1025;
constexpr int32_t MissingSkipLabel = -1027;
constexpr int32_t LNotAlone = -1028;
constexpr int32_t UnknownLCode = -1029;
constexpr int32_t G10OnlyL2 = -1144;          // G10 L1, L10, L20 ...: only the work offsets of L2
constexpr int32_t SubprogramRepeat = -1145;   // M98 with a repeat count L
constexpr int32_t NestingTooDeep = -1031;
constexpr int32_t UntilWithoutMove = -1032;
constexpr int32_t IfNotAlone = -1033;
constexpr int32_t CallCombined = -1034;
constexpr int32_t JumpNotAlone = -1035;
constexpr int32_t NoModalAction = -1036;
constexpr int32_t IjkOnLine = -1037;
constexpr int32_t FeedTooSmall = -1041;
constexpr int32_t IndexExpected = -1045;
constexpr int32_t AssignToInput = -1046;
constexpr int32_t SwitchStateExpected = -1047;
constexpr int32_t OutputNotAlone = -1048;
constexpr int32_t EndifWithoutIf = -1050;
constexpr int32_t RepeatNotAlone = -1053;
constexpr int32_t SubprogramNotFound = -1058;
constexpr int32_t PrintCombined = -1059;
constexpr int32_t AskCombined = -1060;
constexpr int32_t ReturnInMain = -1061;
constexpr int32_t KeepoutCollision = KeepoutCollisionError;
constexpr int32_t LogfileNotOpen = -1064;
constexpr int32_t LogfileOpen = -1065;
constexpr int32_t RedirectionExpected = -1067;
constexpr int32_t SemicolonExpected = -1069;
constexpr int32_t PlaceholderFormat = -1070;
constexpr int32_t NonModalG53WithoutMove = -1073;
constexpr int32_t ModalG53WithAction = -1074;
constexpr int32_t LogfileCombined = -1077;
constexpr int32_t ExitWithReason = -1079;   // EXIT "text": the program's own reason is the message

// Scaling and rotation of the G actions.
constexpr int32_t ScaleFactorsMissing = -1071;
constexpr int32_t RotationAngleMissing = -1072;

constexpr int32_t RadiusCompOn = -1100;
constexpr int32_t ResumeInRadiusComp = -1107;
constexpr int32_t ResumeMacroMissing = -1108; // a start from a line without "PrgResume.txt"
// Arcs and the tangential knife.
constexpr int32_t RadiusDiffers = -1022;
constexpr int32_t ArcMovesAbc = -1038;
constexpr int32_t ArcMovesUvw = -1039;
constexpr int32_t UndefinedArc = -1040;
constexpr int32_t NoArcForRadius = -1063;
constexpr int32_t ArcWithoutRadius = -1137;    // start, end and centre on one point
constexpr int32_t KnifeArcNotXY = -1117;
constexpr int32_t ArcTurnCount = -1143;       // P on G2/G3: the dialect counts no turns
// A centre word across the plane of G17, G18 or G19 (K, J or I), with the plane's two or
// alone: the error of the plane (0 XY, 1 ZX, 2 YZ) is CentreWordNotInXY - plane.
constexpr int32_t CentreWordNotInXY = -1146;
constexpr int32_t CentreWordNotInZX = -1147;
constexpr int32_t CentreWordNotInYZ = -1148;
constexpr int32_t ArcOutOfRange = -1052;       // the simulated machine: an arc partly past a limit

// Block keywords and operator prompts.
constexpr int32_t ElseWithoutIf = -1049;
constexpr int32_t MissingEndif = -1051;
constexpr int32_t RepeatNested = -1054;
constexpr int32_t NextWithoutRepeat = -1055;
constexpr int32_t NextNotFound = -1056;
constexpr int32_t AskValWithoutAskMulti = -1075;
constexpr int32_t SubprogramFailed = -110;     // "main program: ": the file printed its own error

// Drilling cycles: what a cycle line must give, and what the cycles do not do.
constexpr int32_t CycleZMissing = -1130;       // a new series without its depth Z
constexpr int32_t CycleRMissing = -1131;       // a new series without its retract plane R
constexpr int32_t CycleNotXYPlane = -1132;     // G18, G19
constexpr int32_t CycleIncremental = -1133;    // G91
constexpr int32_t CycleRepeatCount = -1134;    // L on a cycle line
constexpr int32_t CycleSeriesEnded = -1135;    // axis words after a line that ended the series
constexpr int32_t G92VariantNotSupported = -1136; // G92.1, G92.2, G92.3
constexpr int32_t CycleRBelowZ = -1138;          // the retract plane below the depth
constexpr int32_t CyclePeckNotAboveZero = -1139; // G73, G83 with Q of 0 or less
constexpr int32_t TappingNeedsClockwise = -1140; // G84 without the spindle turning clockwise
constexpr int32_t BoringNeedsSpindle = -1141;    // G86, G88 with the spindle standing
constexpr int32_t BackBoringNotSupported = -1142; // G87: no oriented spindle

// M actions, tool selection and work offsets.
constexpr int32_t ToolNotFound = -1043;
constexpr int32_t PArgumentMissing = -1076;

// The error of a limit test's result other than LimitOk (CheckLineKeepout, CheckArcKeepout):
// the keep-out box, else `rangeError`.
constexpr int32_t LimitError(int result, int32_t rangeError = OutOfRange)
{
    return (result & InKeepout) ? KeepoutCollision : rangeError;
}
} // namespace InterpreterError

// A stop of the running machine rather than a fault of the program: user break,
// emergency stop, limit switch, alarm inputs, servo drive, safety door, arc-good loss
// (-107..-100).
constexpr bool IsBreakCode(int32_t code)
{
    return code >= -107 && code <= -100;
}
