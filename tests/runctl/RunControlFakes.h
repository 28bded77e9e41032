/*
 * Lets a test play both partners of run control, the machine and the window, without either being
 * present. Run control reads its inputs through the overridden getters, which return public fields
 * that the test sets beforehand. What it does in return ends up in `commands` for the back end, in
 * `log` and `printed` for the window, or in plain fields that hold the last value. The records are
 * separate, so the order of a back-end command relative to a window call cannot be told from them.
 * Nothing is reset between polls: a test clears the vectors or assigns a fresh host before it
 * compares a whole record.
 */
#pragma once

// Fakes of the run-control tests: a back end whose state the test sets (commands are
// recorded) and the window side of the poll, every call recorded as a line of text with
// answers set by the test.
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"

#include "machine/BackEnd.h"

#include <string>
#include <vector>

// A back end whose state the test sets; commands are recorded.
class ScriptedBackEnd : public BackEnd {
public:
    std::uint32_t GetFlags() override { return flags; }
    // Derived from the same word as GetFlags, so the two cannot contradict each other; stateBusy
    // together with stateBreak still counts as busy.
    bool IsBusy() override { return (flags & stateBusy) != 0; }
    int GetEStopState() override { return eStop; }
    std::int32_t GetCursor() override { return cursor; }
    AxisVector GetCurrentPosition() override { return position; }
    // The argument is not recorded, and `flags` stays as it was: the test itself sets the state
    // that should follow a break or a resume.
    void Break(bool) override { commands.push_back("Break"); }
    void StopJog() override { commands.push_back("StopJog"); }
    bool CheckSafetyState() override { return safe; }
    void Resume() override { commands.push_back("Resume"); }
    // ForceOutput(25, true) is recorded as "Output 25 on"; tests compare this text literally, so
    // its wording is part of their expectations.
    void ForceOutput(int signal, bool on) override
    {
        commands.push_back("Output " + std::to_string(signal) + (on ? " on" : " off"));
    }

    std::uint32_t flags = 0;
    int eStop = -1;
    std::int32_t cursor = 0;
    AxisVector position;
    bool safe = true;
    std::vector<std::string> commands;
};

// The window side: every call recorded as a line of text; answers set by the test.
class RecordingHost : public RunControlHost, public ProgramStateButtons {
public:
    // This setter and the two below keep the last value and write no log line, so they do not
    // disturb tests that compare the whole log.
    void SetProgramState(int state, bool enable) override { buttonState = state, buttonEnable = enable; }
    void SelectLine(std::int32_t line) override { selected = line; }
    void SetListMode(int mode) override { listMode = mode; }
    // Sets list mode 2 by itself, so a test sees the marking in `listMode` too, unless a later
    // SetListMode overwrites it.
    void MarkError(std::int32_t line, std::int32_t column, std::int32_t length) override
    {
        listMode = 2;
        marked = {line, column, length};
    }
    std::int32_t GetLineCount() override { return lineCount; }
    void BindCodeListSelection(bool on) override { Log(on ? "BindSelection on" : "BindSelection off"); }
    void SetChecked(int id, bool on) override { Log("Checked " + std::to_string(id) + (on ? " on" : " off")); }
    void SetEnabled(int id, bool enable) override { Log("Enabled " + std::to_string(id) + (enable ? " on" : " off")); }
    void ShowEStopState(int state) override { Log("ShowEStop " + std::to_string(state)); }
    std::int32_t GetEndState() override { return endState; }
    // Shares `errorCode` with GetParserErrorCode, so a code of 0 and "error free" mean the same
    // here.
    bool IsParserErrorFree() override { return errorCode == 0; }
    std::int32_t GetParserErrorCode() override { return errorCode; }
    // Column 4 and length 3 are fixed so that a test can check that they reach MarkError
    // unchanged.
    void GetParserErrorSpan(std::int32_t& line, std::int32_t& column, std::int32_t& length) override
    {
        line = errorLine, column = 4, length = 3;
    }
    std::string GetParserMessage() override { return "bad word line " + std::to_string(errorLine); }
    std::int32_t GetParserCurrentLine() override { return parserLine; }
    void RewindParser() override { Log("RewindParser"); }
    bool ShowAskDialog() override
    {
        Log("Ask");
        return answer;
    }
    void SetPromptShown(bool shown) override { Log(shown ? "Prompt on" : "Prompt off"); }
    void StartTimer1() override { Log("StartTimer"); }
    void ExecuteCommandLine(const std::string& text) override { Log("Execute " + text); }
    bool IsMachineReady() override { return ready; }
    void UpdateProgress(std::int32_t line, std::int32_t count, int kind) override
    {
        Log("Progress " + std::to_string(line) + "/" + std::to_string(count) + " " + std::to_string(kind));
    }
    void Print(const std::string& text) override { printed.push_back(text); }
    void ClearToolPath() override { Log("ClearToolPath"); }
    // An empty body leaves no trace, so a test cannot tell whether the call was made.
    void UpdateOffset(bool) override {}
    void RebuildIfOffsetsChanged() override {}
    void EnableJogging() override {}
    void RefreshSurfaceDisplay() override {}
    void UpdatePartCounter() override {}
    void CountFinishedPart() override { Log("Part finished"); }
    void ShowDeferredStopNotice() override { Log("DeferredStopNotice"); }
    void CloseNotification() override {}
    void EndFeedHold() override { Log("EndFeedHold"); }
    void RunStartupMacro() override { Log("StartupMacro"); }
    void AllOutputsOff() override { Log("AllOutputsOff"); }
    void ClearSpindleAndCoolant() override { Log("ClearSpindle"); }
    void UpdateSpindleButtons() override {}
    void UpdateCoolantButtons() override {}
    void SetMaintenanceMode(bool on) override { Log(on ? "Maintenance on" : "Maintenance off"); }
    bool IsDirectMoveActive() override { return directMove; }
    void EndDirectMove() override { Log("EndDirectMove"); }
    void EndHoming() override { Log("EndHoming"); }
    int GetExecMode() override { return execMode; }
    bool IsDemoMode() override { return demo; }
    int GetSafetyDoorMode() override { return doorMode; }
    double GetPositionTolerance() override { return 0.0005; }
    // The file is not used up: while `dropFile` is set, a repeated call hands out the same path
    // again. With none set, `path` is left untouched.
    bool TakeNextDropFile(std::string& path) override
    {
        if (dropFile.empty()) return false;
        path = dropFile;
        return true;
    }
    bool IsDropFileChanged() override { return dropFileChanged; }
    void LoadNcFile(const std::string& path) override { Log("Load " + path); }
    void EndMdiRun(bool completed) override { Log(completed ? "EndMdiRun" : "EndMdiRun not completed"); }
    void GoOnWhereTheToolStands() override { Log("GoOnWhereTheToolStands"); }

    // Compares whole lines, so "EndMdiRun" does not match "EndMdiRun not completed". It tells
    // neither how often nor when a line came.
    bool Saw(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }
    void Log(const std::string& line) { log.push_back(line); }

    int buttonState = 0;
    bool buttonEnable = false;
    std::int32_t selected = 0;
    int listMode = 0;
    struct Span {
        std::int32_t line = 0, column = 0, length = 0;
    } marked;
    std::int32_t lineCount = 100;
    std::int32_t endState = 0;
    std::int32_t errorCode = 0;
    std::int32_t errorLine = 0;
    std::int32_t parserLine = 0;
    bool answer = true;
    bool ready = true;
    bool directMove = false;
    int execMode = 0;
    bool demo = false;
    int doorMode = 0;
    std::string dropFile;
    bool dropFileChanged = false;
    std::vector<std::string> log;
    std::vector<std::string> printed;
};
