#pragma once

// The machine's own small store of named text values, kept beside the parameter files so
// that deleting or replacing the data folder does not take every copy with it: one
// key-value file ("SysRun.txt", lines of name=value) in the machine-wide folder
// (GetMachineDataDir) when that folder exists and the program may write there, else in
// the data folder. The machine timer keeps the second copy of its total operating time
// here, under "SysRun".
//
// Names are plain words (no '=', no line break); a value holds no line break. A write
// replaces the file as a whole (a temporary file renamed over it), keeping the file's
// other values. Nothing is reported: a read that finds nothing leaves the text empty, a
// write that fails returns false and leaves the file as it was.
//
// Any thread, but not two writers at once (the machine timer writes on the GUI thread).

#include <string>

class StoreRegistry {
public:
    // The file of this name lives in the first usable folder.
    static constexpr const char* FileName = "SysRun.txt";
    static constexpr const char* SysRunName = "SysRun";

    // The machine-wide folder and, as the fall-back, the data folder, both looked up at
    // each use.
    StoreRegistry() = default;
    // A store in these folders (a test's): the first when it is a folder the program may
    // write, else the second.
    StoreRegistry(std::string machineFolder, std::string fallbackFolder);
    virtual ~StoreRegistry() = default;

    // The counter's copy; empty when the file or the value is missing.
    void ReadSysRun(std::string& text) const;
    [[nodiscard]] bool WriteSysRun(const std::string& text);

    // Any named value. Read: true and the text when it is there, else false and the text
    // untouched. Write: false for an empty or unfit name or value, or when the file could
    // not be written.
    bool ReadValue(const std::string& name, std::string& text) const;
    [[nodiscard]] bool WriteValue(const std::string& name, const std::string& text);

    // The file the store reads and writes now.
    std::string GetPath() const;

private:
    std::string machineFolder_;
    std::string fallbackFolder_;
};
