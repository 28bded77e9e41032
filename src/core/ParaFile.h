#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A parameter text file held in memory as its list of lines. Key files (mode 0) are flat
// lists of "key=value" lines; parameter packages consist of sections, each headed by its
// name in square brackets, and are read one section at a time (mode 1) or built (mode 2).
//
// The key is everything before the first equals sign, the value everything after it;
// nothing is trimmed and keys compare exactly. Every line keeps the line ending it was
// read with, so a file that is loaded and saved unchanged comes back byte for byte; a
// line the program adds ends with CR LF.
//
// Text is kept and saved as UTF-8 (without a byte-order mark). A load takes a file with a
// UTF-16 or UTF-32 byte-order mark in that encoding; otherwise each key and each value is
// read as UTF-8 when it is well-formed UTF-8, else as Windows-1252, the encoding older
// versions wrote, so one value in the old encoding changes how no other value is read.
// Byte-order marks at the start of a line are dropped. A setter takes a value that is not
// UTF-8 the same way, so every value reads the same before a save and after the reload.
//
// Memory and time stay in proportion to the file's bytes, however short its lines: the
// text of all lines is kept in one buffer and each line costs a record of eight bytes
// beside it, and a run of empty lines is one record. The key index holds a line number
// per key. A file of more than MaxFileBytes is not loaded (it counts as unreadable), and
// text beyond what the buffer holds (2 GiB) is refused with std::length_error.
//
// A ParaFile takes no lock: its owner keeps it to one thread at a time.
class ParaFile {
public:
    enum Mode : int {
        KeyFile = 0,        // keys are searched in the whole file, set in place or appended
        SectionReader = 1,  // read-only view of one section of a package
        PackageWriter = 2,  // builds a package: every set appends
    };

    enum class LineEnd : unsigned char { None, Lf, CrLf, Cr };

    // The largest file a load takes.
    static constexpr size_t MaxFileBytes = (size_t(1) << 30) - 1;

    explicit ParaFile(int mode);
    // A key file whose every save begins with the line "<countKey>=<the number of lines
    // after it>", so that a copy cut short after a whole line can be told from the file the
    // program wrote (StatedLineCount). A load takes that line off again: no user of the
    // file sees it.
    ParaFile(int mode, std::string countKey);
    // Saves a modified file first.
    ~ParaFile();
    ParaFile(const ParaFile&) = delete;
    ParaFile& operator=(const ParaFile&) = delete;

    // Loads the named file from the parameter folder. True when it was loaded, false when
    // it did not exist and was created empty. When it can be neither loaded nor created
    // the operator is told and the process ends at once.
    bool Open(const std::string& fileName);
    // Creates a new, empty file at the full path and opens it; fails when the file exists.
    bool Create(const std::string& fullPath);
    // Saves the lines to the file (replacing it as a whole); true on success. A failed save
    // keeps the file marked modified, and GetWriteError tells why: the caller tells the
    // operator (TellFailedWrite, WriteOrTell).
    [[nodiscard]] bool Write();
    // Why the last save failed (the system's reason); empty after a save that succeeded.
    const std::string& GetWriteError() const { return writeError_; }
    // The access mode every later save gives the file (0600 for a file only its owner may
    // read); -1, the default, keeps the mode an existing file has.
    void SetAccessMode(int mode) { accessMode_ = mode; }
    // Saves a modified open file, then drops its lines.
    void Close();
    // The flush point callers invoke after saving.
    static void SyncFile();

    // Opens the package at the full path and moves to the named section; true when found.
    // On failure the file is closed.
    bool OpenSection(const std::string& fullPath, const std::string& section);
    // Opens the file at the full path (a package, or any text file read line by line)
    // before its first line: NextSection moves to its first section. False when it cannot
    // be read.
    bool OpenPath(const std::string& fullPath);
    // The name of the next section; an empty text at the end of the file.
    std::string NextSection();
    // The next line of the current section; an empty text after its last line.
    std::string NextLine();
    // True once NextLine has taken the current section's last line: tells an empty line
    // from the section's end.
    bool AtSectionEnd() const;
    // Appends a section heading (package writers only).
    void AddSection(std::string_view name);
    // Files of one entry per line, without keys: a key file or a package writer appends
    // the text as a line of its own (line breaks escaped); a section reader ignores it.
    void AddLine(std::string_view text);
    // Key files: empties the file (marked modified).
    void ClearLines();
    // Key files: the next NextLine starts again at the first line, and reads to the last.
    void RewindLines();

    // Index of the first line with this key up to the end of the current section, or -1.
    int FindKey(std::string_view key);
    // True and the value of the found line; false and `value` unchanged when absent.
    bool GetValue(std::string_view key, std::string& value);
    // Key files replace the found line or append one; package writers always append;
    // section readers ignore it. Line breaks in the value are escaped, so a value can never
    // add a line of its own; a value that is not UTF-8 is kept as Windows-1252 text. A key
    // must be UTF-8 without a line break or an equals sign and must not begin with a
    // byte-order mark: another key is refused (reported as a failed check).
    void SetValue(std::string_view key, std::string_view value);
    // Key files delete the found line (without marking the file modified: a caller that
    // removes keys saves the file itself).
    void RemoveKey(std::string_view key);

    bool IsModified() const { return modified_; }
    int GetMode() const { return mode_; }
    bool IsOpened() const { return opened_; }
    // The full path of the file.
    const std::string& GetName() const { return name_; }
    // The records: a line that is not empty, or a run of empty lines (an empty text that
    // stands for GetLineRepeat lines).
    size_t GetLineCount() const { return lines_.size(); }
    // The text of a line (empty for a run); valid until the file is next changed.
    std::string_view GetLine(size_t index) const;
    // The number of lines the record stands for: 1, or the length of a run of empty lines.
    size_t GetLineRepeat(size_t index) const;
    // The end of the record's (last) line.
    LineEnd GetLineEnd(size_t index) const { return LastEnd(lines_[index]); }
    // The number of lines (a run of empty lines counts each of its lines).
    size_t GetLineTotal() const;
    // With a count key: the number of lines the loaded file's first line says follow it;
    // nothing when the file does not begin with that line (written by an older version or
    // by hand).
    std::optional<size_t> StatedLineCount() const { return statedLines_; }

private:
    // A record: a line that is not empty, or a run of empty lines. Its bytes stand in
    // text_ from `at` on: a line's text without its ending, or a run's endings, one byte
    // (a LineEnd) per line.
    struct Line {
        std::uint32_t at : 31;
        std::uint32_t emptyRun : 1;
        std::uint32_t size : 30; // bytes of a line's text; lines of a run
        std::uint32_t end : 2;   // a line's LineEnd
    };
    static constexpr std::uint32_t MaxRecordSize = (std::uint32_t(1) << 30) - 1;

    bool Load(const std::string& fullPath);
    void AppendLine(std::string_view text, LineEnd end = LineEnd::CrLf);
    // The end of the last line the record holds.
    LineEnd LastEnd(const Line& line) const;
    void SetLastEnd(Line& line, LineEnd end);
    // Keeps the end of the line before `index` from merging with the line at `index` when
    // both are written.
    void KeepEndApart(size_t index);
    std::string_view TextOf(const Line& line) const { return std::string_view(text_).substr(line.at, line.size); }
    // Puts bytes (not from text_ itself) behind the buffer's text and gives where they
    // start; compacts the buffer first when most of it is no longer used.
    std::uint32_t Store(std::string_view bytes);
    // Gives a record new bytes; its old ones are no longer used.
    void Rewrite(Line& line, std::string_view bytes);
    void Compact();
    void ClearText();
    void DropIndex() { indexValid_ = false; }
    void BuildIndex();
    // Enters the key of a line unless an earlier line holds it.
    void IndexLine(size_t index);
    // The first line of the key, or -1.
    int LookUp(std::string_view key) const;

    const int mode_;
    const std::string countKey_;
    std::optional<size_t> statedLines_;
    int cursor_ = 0;
    // The next line inside a run of empty lines at cursor_.
    size_t runCursor_ = 0;
    int sectionEnd_ = 0;
    bool modified_ = false;
    bool opened_ = false;
    std::string name_;
    std::string writeError_;
    int accessMode_ = -1;
    std::deque<Line> lines_;
    std::string text_;
    // Bytes of text_ that no record uses any more.
    size_t unused_ = 0;
    // The first line of every key: an open-addressed table of line numbers plus one (0 is
    // free); rebuilt lazily after lines were removed or reloaded.
    std::vector<std::uint32_t> keySlots_;
    size_t keyCount_ = 0;
    bool indexValid_ = false;
};

// The twelve global parameter files, in the order in which they are opened.
// ParameterTable.txt begins with its count line (the constructor's count key).
inline constexpr const char* ParameterTableCountKey = "TableLines";
extern ParaFile ParameterTableFile;
extern ParaFile VariableTableFile;
extern ParaFile ToolTableFile;
extern ParaFile MappingTableFile;
extern ParaFile GuiSettingsFile;
extern ParaFile UsersFile;
extern ParaFile StorageFile;
extern ParaFile SpindleMappingFile;
extern ParaFile LogicArrayFile;
extern ParaFile DealerFile;
extern ParaFile ModbusTableFile;
extern ParaFile HotkeysFile;

// Opens the twelve global files (creating the missing ones empty). True when the main
// tables "ParameterTable.txt", "VariableTable.txt", "ToolTable.txt", "MappingTable.txt",
// "GuiSettings.txt" and "Users.txt" all existed. Whether the start is a first one is for
// FindMainTables to say, before this creates anything.
bool OpenParameterFiles();

// What the parameter folder holds of the main tables, looked at without writing anything.
struct MainTables {
    // One of them holds something: an earlier start wrote it, and this start is no first
    // one, whatever else is missing (a first start ended early leaves them all empty).
    bool earlierStart = false;
    // The names of those that are not there.
    std::vector<std::string> missing;
};
MainTables FindMainTables();
// Closes the twelve global files, saving what is modified.
void CloseParameterFiles();

// Key forms.
std::string MakeIndexedKey(std::string_view name, int index);          // name_NN
std::string MakeIoKey(bool output, std::string_view name, int index);  // inname_NN, outname_NN
std::string MakeVarKey(int number);                                    // #NNN
std::string MakeAxisIdKey(int motor);                                  // Axis#N

// Text values: a line break is stored as the two characters backslash and n.
std::string EscapeNewlines(std::string_view text);
std::string UnescapeNewlines(std::string_view text);

// Typed access. Every getter returns true and stores the converted value when the key was
// found (a value that is no number reads as 0), and returns false with the output
// unchanged otherwise.
void SetParaInt(ParaFile& file, std::string_view name, int value);
bool GetParaInt(ParaFile& file, std::string_view name, int& value);
void SetParaBool(ParaFile& file, std::string_view name, bool value);
bool GetParaBool(ParaFile& file, std::string_view name, bool& value);
void SetParaDouble(ParaFile& file, std::string_view name, double value);
bool GetParaDouble(ParaFile& file, std::string_view name, double& value);
// Text with line breaks escaped.
void SetParaText(ParaFile& file, std::string_view name, std::string_view value);
bool GetParaText(ParaFile& file, std::string_view name, std::string& value);
// Text unchanged (a line break is still escaped when writing, never when reading).
void SetParaString(ParaFile& file, std::string_view name, std::string_view value);
bool GetParaString(ParaFile& file, std::string_view name, std::string& value);

void SetParaIntAt(ParaFile& file, std::string_view name, int index, int value);
bool GetParaIntAt(ParaFile& file, std::string_view name, int index, int& value);
bool GetParaBoolAt(ParaFile& file, std::string_view name, int index, bool& value);
void SetParaDoubleAt(ParaFile& file, std::string_view name, int index, double value);
bool GetParaDoubleAt(ParaFile& file, std::string_view name, int index, double& value);
void SetParaStringAt(ParaFile& file, std::string_view name, int index, std::string_view value);
bool GetParaStringAt(ParaFile& file, std::string_view name, int index, std::string& value);

void SetParaIoInt(ParaFile& file, bool output, std::string_view name, int index, int value);
bool GetParaIoInt(ParaFile& file, bool output, std::string_view name, int index, int& value);
bool GetParaIoBool(ParaFile& file, bool output, std::string_view name, int index, bool& value);
void SetParaIoDouble(ParaFile& file, bool output, std::string_view name, int index, double value);
bool GetParaIoDouble(ParaFile& file, bool output, std::string_view name, int index,
                     double& value);
void SetParaIoString(ParaFile& file, bool output, std::string_view name, int index,
                     std::string_view value);
bool GetParaIoText(ParaFile& file, bool output, std::string_view name, int index,
                   std::string& value);

// name_00 .. name_02 (or _03). The getters read in index order and stop at the first
// absent element, with the earlier ones already stored.
void SetParaFloat3(ParaFile& file, std::string_view name, const std::array<float, 3>& values);
bool GetParaFloat3(ParaFile& file, std::string_view name, std::array<float, 3>& values);
void SetParaFloat4(ParaFile& file, std::string_view name, const std::array<float, 4>& values);
bool GetParaFloat4(ParaFile& file, std::string_view name, std::array<float, 4>& values);

void RemoveParaKey(ParaFile& file, std::string_view name);
void RemoveParaKeyAt(ParaFile& file, std::string_view name, int index);

// The axis assigned to a motor, under the key "Axis#" and the motor number, written as its
// axis-id text. The getter stores 0 and returns false when the key is absent or its text is
// no axis id.
void SetParaAxisId(ParaFile& file, int motor, int axisId);
bool GetParaAxisId(ParaFile& file, int motor, int& axisId);

// The operator's text of a failed save of the file: "Could not write Parameterfile."
// (translated), then the file and the reason, as the log has them.
std::string FailedWriteText(const ParaFile& file);

// Tells the operator of a failed save of the file (caption already translated, the text
// FailedWriteText), unless a FailedWriteCollector is held on this thread: then the file
// is added to what it collects, and nothing is shown.
void TellFailedWrite(const std::string& caption, const ParaFile& file);

// Saves the file; a failed save is told (TellFailedWrite, caption "System error!") and the
// file stays marked modified. True when saved; the failure is told already, so a caller
// may leave the result.
bool WriteOrTell(ParaFile& file);

// The same for a save through the file's owner (a table that stores itself into the file
// and saves it): tells the failure when `saved` is false; answers `saved`.
bool TellIfNotSaved(bool saved, const ParaFile& file);

// Collects the failed saves told on its thread while it lives, so that a series of saves
// (the close's) tells the operator once what it could not save: a data folder the program
// may not write fails every table. One at a time per thread; GUI thread in practice.
class FailedWriteCollector {
public:
    FailedWriteCollector();
    ~FailedWriteCollector();
    FailedWriteCollector(const FailedWriteCollector&) = delete;
    FailedWriteCollector& operator=(const FailedWriteCollector&) = delete;

    // Adds the file (once).
    void Add(const ParaFile& file);
    const std::vector<const ParaFile*>& Files() const { return files_; }
    // The operator's text naming each file and why its save failed, and that it kept what
    // it held before; empty when nothing failed.
    std::string Text() const;

private:
    std::vector<const ParaFile*> files_;
    FailedWriteCollector* previous_;
};

// Saves each of the twelve global files that is modified; those whose save fails stay
// modified with their lines (a later close tries again), are logged, and are added to the
// collector when one is given.
void WriteModifiedParameterFiles(FailedWriteCollector* failed);

// The number of lines whose key begins with the prefix: what a file holds of one table.
size_t CountKeysStartingWith(const ParaFile& file, std::string_view prefix);
