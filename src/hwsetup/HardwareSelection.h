#pragma once

// The two module lists of the controller hardware dialog: the modules a scan found that
// are not in use ("detected") and the modules configured for the machine ("in use", entry
// 0 the primary module). It keeps one record per line, the line texts, the one selection
// of either list, the validity of the configuration, the "Demo mode" box and which
// buttons may act; the dialog shows what it holds and hands it the operator's clicks. The
// questions and notices of connect, disconnect and rename go to the host, the aliases to
// the name cache of the given mapping (they reach the files only when the selection is
// committed).
//
// GUI thread only. No driver call is made here: the dialog scans and opens modules and
// passes the records in.

#include "driver/src/DriverRecords.h"
#include "driver/src/LinkFrame.h"

#include <string>
#include <vector>

class IoMapping;

// What the lists ask of their window.
class HardwareSelectionHost {
public:
    virtual ~HardwareSelectionHost() = default;
    // A notice with an OK button.
    virtual void Notify(const std::string& caption, const std::string& text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
    // The one-line input: false when cancelled, else `name` holds what was entered.
    virtual bool AskName(const std::string& label, const std::string& preset, std::string& name) = 0;
    // A module that loading the in-use list leaves out is closed through the driver.
    virtual void CloseModule(ModuleId id) = 0;
};

class HardwareSelection {
public:
    // The line of an empty detected list after a scan that found nothing.
    static constexpr const char* NoneFound = "-- none found --";

    struct Buttons {
        bool identify = false;
        bool connect = false;
        bool update = false;
        bool test = false;
        bool rename = false;
        bool up = false;
        bool down = false;
        bool disconnect = false;
    };

    HardwareSelection(IoMapping& names, HardwareSelectionHost& host);

    // Fills the in-use list from the records of the configured modules, in order: a
    // module with firmware below its minimum is closed and left out with a notice; one
    // whose link is neither free nor connected becomes a problem line.
    void LoadInUse(const std::vector<ModuleInfoRecord>& records);
    // Fills the detected list from the records a scan delivered; a module whose address
    // stands in the in-use list is counted but not listed. Returns the count.
    int ApplyScan(const std::vector<ModuleInfoRecord>& records);

    void SelectDetected(int index);
    void SelectInUse(int index);
    void Connect();
    void Disconnect();
    void Rename();
    void MoveUp();
    void MoveDown();
    void SetDemoTicked(bool ticked) { demoTicked_ = ticked; }

    // ---- What the window shows -----------------------------------------------------------
    // The detected lines (the placeholder when it stands) and the in-use lines.
    std::vector<std::string> DetectedLines() const;
    const std::vector<std::string>& InUseLines() const { return inUseText_; }
    const std::vector<ModuleInfoRecord>& Detected() const { return detected_; }
    const std::vector<ModuleInfoRecord>& InUse() const { return inUse_; }
    bool DetectedListEnabled() const { return detectedEnabled_; }
    // "1 module found", "%d modules found" or the demo sentence (untranslated keys; the
    // count is given separately for the plural form).
    const std::string& StatusText() const { return status_; }
    int ScanCount() const { return scanCount_; }
    int DetectedSelection() const { return detectedSel_; }
    int InUseSelection() const { return inUseSel_; }
    bool IsValid() const { return valid_; }
    bool IsDemoEnabled() const { return demoEnabled_; }
    bool IsDemoTicked() const { return demoTicked_; }
    const Buttons& GetButtons() const { return buttons_; }
    // The first position changes hands only when an axis controller stays in it.
    bool PrimaryMayMove() const;
    // "(problem: <label>)".
    static std::string FormatProblemLine(const ModuleInfoRecord& record);
    // The selected record (detected first), null without a selection.
    const ModuleInfoRecord* SelectedRecord() const;

private:
    int FindInUseByMac(const ModuleInfoRecord& record) const;
    bool ContainsName(const ModuleInfoRecord& record) const;
    void AddDetected(const ModuleInfoRecord& record, const std::string& text);
    void PurgeProblemEntries();
    void UpdateButtons();
    void UpdateValidity();
    bool FirstIsAxisController() const;
    void Swap(int a, int b);

    IoMapping& names_;
    HardwareSelectionHost& host_;
    std::vector<ModuleInfoRecord> detected_;
    std::vector<std::string> detectedText_;
    std::vector<ModuleInfoRecord> inUse_;
    std::vector<std::string> inUseText_;
    bool placeholder_ = false;
    bool detectedEnabled_ = true;
    std::string status_;
    int scanCount_ = 0;
    int detectedSel_ = -1;
    int inUseSel_ = -1;
    bool valid_ = true;
    bool demoEnabled_ = false;
    bool demoTicked_ = true;
    Buttons buttons_;
};
