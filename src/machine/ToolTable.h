#pragma once

// The tools the machine knows, kept sorted by number and then by place. A record with
// place ToolRecord::AnyPlace matches every place of its number: a lookup of (3, 2) finds
// a (T3, P-1) record that stands before it. Lookups are linear scans from the first
// record; the table holds a few dozen tools.
//
// Threads: the window's thread reads the table at any time (its poll shows the current
// tool, the 3D view draws the tools) and changes it only while the machine is idle (the
// tool dialogs, a file load, a package import); the machine's worker reads and changes it
// while a program runs (tool selection marks the tool used, L52 stores a tool, a tool
// change and a run's end store the use time). Every operation takes the table's lock, so
// each one sees and leaves the table whole; a series of calls (a look-up and then a
// change, a walk by index) stays consistent on the thread that changes the table at that
// time. "ToolTable.txt", like every parameter file, is the window thread's
// (core/GuiThread.h): the worker hands its saves of the table over to that thread.

#include "machine/MaterialPalette.h"
#include "machine/ToolOffsetLookup.h"
#include "machine/ToolRecord.h"

#include <mutex>
#include <vector>

class ParaFile;

class ToolTable : public ToolOffsetLookup {
public:
    ToolTable() = default;
    // Copies take the records as they stand, each table under its own lock.
    ToolTable(const ToolTable& other);
    ToolTable(ToolTable&& other);
    ToolTable& operator=(ToolTable other);

    void Clear();
    int GetCount() const;
    // A copy of the record at an index from FindIndex; unchecked: callers pass
    // 0..GetCount()-1.
    ToolRecord GetAt(int index) const;

    // Index of the first record matching `record` (ToolRecord::Matches), -1 when none.
    int FindIndex(const ToolRecord& record) const;
    // Index of the record that GetTool would copy for (number, place); -1 when it finds
    // none. For number 0 that is the first tool 0 with place 0 or AnyPlace, if any.
    int FindIndex(int number, int place) const;
    // Number 0 ("no tool"): `tool` becomes an empty record and the result is true.
    // Otherwise `tool` takes the number and place and the table is searched with it: the
    // first matching record is copied into `tool` (true), or the rest of `tool` is left
    // as it was (false).
    bool GetTool(ToolRecord& tool, int number, int place) const;
    // Stores the record in sort order. It replaces the first record at or after its sort
    // position when that one matches it, so a record with AnyPlace replaces the first
    // record of its number whatever that one's place.
    void InsertOrReplace(const ToolRecord& record);
    // Removes the first record matching (number, place); nothing when none matches.
    void Remove(int number, int place);

    // Walking the table: GetFirst, then GetNext on the record last returned until it
    // returns false. Each step looks the current record up again by its exact number and
    // place, so the walk sees the table's current content, visits every record once and
    // ends, also where an AnyPlace record stands before other places of its number.
    // GetFirst on an empty table makes `tool` an empty record and returns false.
    bool GetFirst(ToolRecord& tool) const;
    // False, with `tool` unchanged, when it is the last record or is no longer in the
    // table.
    bool GetNext(ToolRecord& tool) const;

    // The smallest tool number of 1 or more that no record uses.
    int GetFirstFreeNumber() const;

    // Replaces the whole table by the records of a "ToolTable.txt" key file. Never fails:
    // absent keys leave their fields at the new-record values, and only the indices
    // below "numTools" are read. Its work is in proportion to the file's keys, whatever
    // the count and the indices say.
    void Read(ParaFile& file);
    // Stores every record and "numTools" in the file and saves it; the result is that of
    // the save. Keys of higher indices left from a longer table stay in the file.
    [[nodiscard]] bool Write(ParaFile& file) const;

    // Per-number switches. They act on the first record of the number, whatever its
    // place; setters do nothing for a number that is not in the table.
    void SetOverrideEnabled(int number, bool enabled);
    // False for tool 0, true for a number that is not in the table.
    bool GetOverrideEnabled(int number) const;
    void SetOverrideS(int number, bool on);
    bool GetOverrideS(int number) const; // false when absent
    void SetOverrideF(int number, bool on);
    bool GetOverrideF(int number) const; // false when absent
    void MarkUsed(int number);
    bool IsUsed(int number) const;       // false when absent
    // Clears overrideEnabled, overrideS, overrideF and used of every record.
    void ClearFlags();

    // The colour of the tool's path: yellow for tool 0, black for a number that is not in
    // the table, otherwise the palette entry that the record's `colour` stands for
    // (PathColourEntry), the one the 3D view draws the path with. Without an
    // installed palette no entry is known and a tool in the table also gets black.
    RgbColour GetPathColour(int number) const;

    // The machine-state views' lookup (installed with SetToolOffsetLookup): the tool's
    // `offset` and `altZaxis` when GetTool finds it; tool 0 is found, with no offset.
    bool FindToolOffset(int number, int place, Point3D& offset, int& lengthAxis) const override;

private:
    // The records as they stand, taken under the lock.
    std::vector<ToolRecord> Records() const;
    // The look-ups behind the operations, for a caller that holds the lock.
    int FindIndexLocked(const ToolRecord& record) const;
    int FindIndexLocked(int number, int place) const;
    bool GetToolLocked(ToolRecord& tool, int number, int place) const;
    ToolRecord* FindFirstOfNumber(int number);
    const ToolRecord* FindFirstOfNumber(int number) const;

    mutable std::mutex lock_;
    std::vector<ToolRecord> records_;
};

// The one table of the program: empty at program load, read from ToolTableFile during
// start-up.
extern ToolTable GlobalToolTable;
