/*
 * Holds the tool records in one sorted vector, guarded by a mutex that a thread must not lock
 * twice. Public operations therefore lock this table once at most and pass on to private look-ups
 * that expect the lock to be held: FindIndexLocked, GetToolLocked and FindFirstOfNumber. A look-up
 * takes the first match from the front, so the sort order decides which of several matching
 * records answers. Read and Write run the same list of stored keys and do their file work on a
 * separate table or a copy, outside this table's lock.
 */
#include "machine/ToolTable.h"

#include "core/ParaFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

ToolTable GlobalToolTable;

namespace {

ToolRecord Probe(int number, int place)
{
    ToolRecord probe;
    probe.numT = number;
    probe.numP = place;
    return probe;
}

// The stored keys of one record, in the order in which they are written; reading and
// writing both run this one list. Tool number, place and type are integers written the
// way numbers are (tool 5 as "5.0") and read back from their leading digits.
template <class Record, class Visitor>
void VisitStoredFields(Record& r, Visitor& v)
{
    v.WholeNumber("numT", r.numT);
    v.WholeNumber("numP", r.numP);
    v.WholeNumber("type", r.type);
    v.Double("dia1", r.dia1);
    v.Double("dia2", r.dia2);
    v.Double("len1", r.len1);
    v.Double("len2", r.len2);
    v.Double("defaultS", r.defaultS);
    v.Double("defaultF", r.defaultF);
    v.Double("pressure", r.pressure);
    v.Double("maxRpm", r.maxRpm);
    v.Double("maxLife", r.maxLife);
    v.Double("useTime", r.useTime);
    v.Text("name", r.name);
    v.Text("material", r.material);
    v.Flag("overrideS", r.overrideS);
    v.Flag("overrideF", r.overrideF);
    v.Integer("colour", r.colour);
    v.Double("offsetX", r.offset.x);
    v.Double("offsetY", r.offset.y);
    v.Double("offsetZ", r.offset.z);
    v.Integer("altZaxis", r.altZaxis);
    v.Integer("altSpindle", r.altSpindle);
    v.Integer("toolOrient", r.toolOrient);
    v.Double("SW_ab", r.SW_ab);
    v.Double("SW_ae", r.SW_ae);
    v.Double("SW_zp", r.SW_zp);
    v.Double("SW_zf", r.SW_zf);
    v.Double("SW_fm", r.SW_fm);
    v.Double("SW_fz", r.SW_fz);
    v.Double("SW_zw", r.SW_zw);
}

// The typed getters leave a field untouched when its key is absent.
struct RecordReader {
    ParaFile& file;
    int index;

    void WholeNumber(const char* key, std::int32_t& field) { Integer(key, field); }
    void Integer(const char* key, std::int32_t& field) { GetParaIntAt(file, key, index, field); }
    void Double(const char* key, double& field) { GetParaDoubleAt(file, key, index, field); }
    void Text(const char* key, std::string& field) { GetParaStringAt(file, key, index, field); }
    void Flag(const char* key, bool& field) { GetParaBoolAt(file, key, index, field); }
};

struct RecordWriter {
    ParaFile& file;
    int index;

    void WholeNumber(const char* key, std::int32_t field) { Double(key, field); }
    void Integer(const char* key, std::int32_t field) { SetParaIntAt(file, key, index, field); }
    void Double(const char* key, double field) { SetParaDoubleAt(file, key, index, field); }
    void Text(const char* key, const std::string& field) { SetParaStringAt(file, key, index, field); }
    // Stored as 1 or 0 and read back through GetParaBoolAt.
    void Flag(const char* key, bool field) { Integer(key, field ? 1 : 0); }
};

constexpr const char* CountKey = "numTools";

} // namespace

// Records() holds the source's lock while it copies. The new table starts with a fresh mutex,
// since a mutex cannot be copied.
ToolTable::ToolTable(const ToolTable& other) : ToolOffsetLookup(other), records_(other.Records()) {}

ToolTable::ToolTable(ToolTable&& other) : ToolOffsetLookup(other)
{
    // The records are taken in the body because a guard declared here could not cover the
    // initialiser list.
    const std::lock_guard guard(other.lock_);
    records_ = std::move(other.records_);
}

// The parameter is taken by value, so the source was copied or moved under its own lock before
// this body runs. The two locks are not held together, which rules out a deadlock between two
// tables assigned to each other, and self-assignment works.
ToolTable& ToolTable::operator=(ToolTable other)
{
    const std::lock_guard guard(lock_);
    records_ = std::move(other.records_);
    return *this;
}

std::vector<ToolRecord> ToolTable::Records() const
{
    const std::lock_guard guard(lock_);
    // The copy is complete before the guard releases the lock, so the caller can walk it while
    // another thread changes the table.
    return records_;
}

void ToolTable::Clear()
{
    const std::lock_guard guard(lock_);
    records_.clear();
}

int ToolTable::GetCount() const
{
    const std::lock_guard guard(lock_);
    return static_cast<int>(records_.size());
}

// Returned by value: a reference into the vector could dangle as soon as the lock is released and
// another thread inserts or removes a record.
ToolRecord ToolTable::GetAt(int index) const
{
    const std::lock_guard guard(lock_);
    return records_[static_cast<size_t>(index)];
}

int ToolTable::FindIndex(const ToolRecord& record) const
{
    const std::lock_guard guard(lock_);
    return FindIndexLocked(record);
}

int ToolTable::FindIndexLocked(const ToolRecord& record) const
{
    // Has to stay a scan from the front. A binary search for (3, 2) would land behind a (T3, P-1)
    // record, which also matches and is the one to be found.
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [&](const ToolRecord& r) { return ToolRecord::Matches(r, record); });
    return it == records_.end() ? -1 : static_cast<int>(it - records_.begin());
}

int ToolTable::FindIndex(int number, int place) const
{
    const std::lock_guard guard(lock_);
    return FindIndexLocked(number, place);
}

int ToolTable::FindIndexLocked(int number, int place) const
{
    ToolRecord tool;
    // For number 0 this yields the empty record, so the place asked for has no effect. For other
    // numbers the second scan, now with the complete record, turns the record found into its
    // position.
    if (!GetToolLocked(tool, number, place)) return -1;
    return FindIndexLocked(tool);
}

bool ToolTable::GetTool(ToolRecord& tool, int number, int place) const
{
    const std::lock_guard guard(lock_);
    return GetToolLocked(tool, number, place);
}

bool ToolTable::GetToolLocked(ToolRecord& tool, int number, int place) const
{
    // Answered without a search, so a tool 0 that does stand in the table is not copied.
    if (number == 0) {
        tool = ToolRecord();
        return true;
    }
    // The caller's record serves as the search key, which is why its number and place change even
    // when the result is false.
    tool.numT = number;
    tool.numP = place;
    const int index = FindIndexLocked(tool);
    if (index < 0) return false;
    tool = records_[static_cast<size_t>(index)];
    return true;
}

void ToolTable::InsertOrReplace(const ToolRecord& record)
{
    const std::lock_guard guard(lock_);
    // Finds the first record that does not sort before the new one. With T2 and T5 in the table,
    // T3 stops at T5 and is inserted in front of it; past the last record the insertion appends.
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [&](const ToolRecord& r) { return !ToolRecord::IsLess(r, record); });
    // Only the record at that position is tested. Storing (T3, P2) behind a (T3, P-1) keeps both,
    // and a look-up of (3, 2) still finds the P-1 record first.
    if (it != records_.end() && ToolRecord::Matches(record, *it))
        *it = record;
    else
        records_.insert(it, record);
}

void ToolTable::Remove(int number, int place)
{
    const std::lock_guard guard(lock_);
    // Searches with the number and place as given. Unlike in FindIndex(number, place), number 0
    // gets no special treatment here, so its place counts.
    const int index = FindIndexLocked(Probe(number, place));
    if (index >= 0) records_.erase(records_.begin() + index);
}

bool ToolTable::GetFirst(ToolRecord& tool) const
{
    const std::lock_guard guard(lock_);
    if (records_.empty()) {
        tool = ToolRecord();
        return false;
    }
    tool = records_.front();
    return true;
}

bool ToolTable::GetNext(ToolRecord& tool) const
{
    // By exact number and place, not by ToolRecord::Matches: with an AnyPlace record in
    // front, a match would find that one for every place of the number and the walk
    // would go back to it and never end.
    const std::lock_guard guard(lock_);
    // Written as i + 1 < size because size - 1 would wrap round on an empty table. The last record
    // is not compared at all, so reaching it ends the walk with false.
    for (size_t i = 0; i + 1 < records_.size(); ++i) {
        if (records_[i].numT == tool.numT && records_[i].numP == tool.numP) {
            tool = records_[i + 1];
            return true;
        }
    }
    return false;
}

int ToolTable::GetFirstFreeNumber() const
{
    const std::lock_guard guard(lock_);
    // Relies on the sort order. For T1 P1, T1 P2, T2, T4 the candidate goes 1, 2, stays 2 at the
    // second T1, becomes 3, and T4 ends the scan with 3. Numbers below 1 are passed over.
    int n = 1;
    for (const ToolRecord& r : records_) {
        if (r.numT == n)
            ++n;
        else if (r.numT > n)
            break;
    }
    return n;
}

namespace {

// The record indices the file's keys name ("name_NN"), sorted, each once.
std::vector<int> RecordIndicesInFile(const ParaFile& file)
{
    std::vector<int> indices;
    for (size_t line = 0; line < file.GetLineCount(); ++line) {
        const std::string_view text = file.GetLine(line);
        const std::string_view key = text.substr(0, text.find('='));
        // The last underscore counts, since a key can contain one of its own: "SW_ab_12" gives 12,
        // while "SW_ab" has no digits after it and is passed over.
        const size_t underscore = key.rfind('_');
        if (underscore == std::string_view::npos || underscore + 1 == key.size()) continue;
        int index = 0;
        const auto [end, error] = std::from_chars(key.data() + underscore + 1, key.data() + key.size(), index);
        // The number has to fill the rest of the key. Trailing text, a value too large for an int
        // and a negative index are ignored.
        if (error == std::errc() && end == key.data() + key.size() && index >= 0) indices.push_back(index);
    }
    // unique removes only neighbouring repeats, so the sort has to come first. A record adds its
    // index once for each of its keys.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

} // namespace

void ToolTable::Read(ParaFile& file)
{
    // The new table is built apart and taken over whole: a reader on another thread sees
    // the old table or the new one, never an empty or a half-read one.
    ToolTable read;
    int count = 0;
    GetParaInt(file, CountKey, count);
    const auto readRecord = [&](int i) {
        ToolRecord record;
        RecordReader reader{file, i};
        VisitStoredFields(record, reader);
        // The direction has no key of its own and is derived from the orientation just read, so
        // this has to follow the visit.
        record.direction = GetToolDirection(record.toolOrient);
        // Inserting brings the file's order into sort order. Where two indices hold the same
        // number and place, the later one replaces the earlier.
        read.InsertOrReplace(record);
    };
    // The work follows the keys the file holds, not the stored count or the highest index:
    // every index below the count without a key reads as the same empty record, which the
    // table keeps once, so a run of them is read once, where it stands.
    int next = 0;
    // With a count of 100 and keys for 0, 1 and 7, this reads 0 and 1, then 2 for the gap, then 7,
    // and after the loop 8 for the tail: five reads instead of 100.
    for (const int index : RecordIndicesInFile(file)) {
        if (index >= count) break;
        if (index > next) readRecord(next);
        readRecord(index);
        next = index + 1;
    }
    if (next < count) readRecord(next);
    // Locked for the takeover alone. The parsing above needed no lock on this table, and `read` is
    // local to this call.
    const std::lock_guard guard(lock_);
    records_ = std::move(read.records_);
}

bool ToolTable::Write(ParaFile& file) const
{
    // The table as it stands now; the file is written outside the lock.
    const std::vector<ToolRecord> records = Records();
    const int count = static_cast<int>(records.size());
    for (int i = 0; i < count; ++i) {
        RecordWriter writer{file, i};
        VisitStoredFields(records[static_cast<size_t>(i)], writer);
    }
    // Read stops at this count, which keeps leftover keys of a longer table from coming back as
    // tools.
    SetParaInt(file, CountKey, count);
    return file.Write();
}

ToolRecord* ToolTable::FindFirstOfNumber(int number)
{
    // as_const selects the const overload; without it the function would call itself. Casting the
    // const away is valid because this object is not const.
    return const_cast<ToolRecord*>(std::as_const(*this).FindFirstOfNumber(number));
}

const ToolRecord* ToolTable::FindFirstOfNumber(int number) const
{
    // AnyPlace makes the first record of the number match. The pointer leads into records_, so the
    // caller must hold the lock and let go of the pointer before unlocking or changing the vector.
    const int index = FindIndexLocked(number, ToolRecord::AnyPlace);
    return index < 0 ? nullptr : &records_[static_cast<size_t>(index)];
}

void ToolTable::SetOverrideEnabled(int number, bool enabled)
{
    const std::lock_guard guard(lock_);
    if (ToolRecord* tool = FindFirstOfNumber(number)) tool->overrideEnabled = enabled;
}

bool ToolTable::GetOverrideEnabled(int number) const
{
    const std::lock_guard guard(lock_);
    // Tested before the look-up because a number that is not found answers true below.
    if (number == 0) return false;
    const ToolRecord* tool = FindFirstOfNumber(number);
    return tool == nullptr || tool->overrideEnabled;
}

void ToolTable::SetOverrideS(int number, bool on)
{
    const std::lock_guard guard(lock_);
    if (ToolRecord* tool = FindFirstOfNumber(number)) tool->overrideS = on;
}

bool ToolTable::GetOverrideS(int number) const
{
    const std::lock_guard guard(lock_);
    const ToolRecord* tool = FindFirstOfNumber(number);
    return tool != nullptr && tool->overrideS;
}

void ToolTable::SetOverrideF(int number, bool on)
{
    const std::lock_guard guard(lock_);
    if (ToolRecord* tool = FindFirstOfNumber(number)) tool->overrideF = on;
}

bool ToolTable::GetOverrideF(int number) const
{
    const std::lock_guard guard(lock_);
    const ToolRecord* tool = FindFirstOfNumber(number);
    return tool != nullptr && tool->overrideF;
}

void ToolTable::MarkUsed(int number)
{
    const std::lock_guard guard(lock_);
    // The mark is not among the stored fields, so a later Read resets it to the new-record value.
    if (ToolRecord* tool = FindFirstOfNumber(number)) tool->used = true;
}

bool ToolTable::IsUsed(int number) const
{
    const std::lock_guard guard(lock_);
    const ToolRecord* tool = FindFirstOfNumber(number);
    return tool != nullptr && tool->used;
}

void ToolTable::ClearFlags()
{
    const std::lock_guard guard(lock_);
    // Covers all records, not just the first of each number as the setters do. overrideS and
    // overrideF are stored fields, so a Write after this saves them as 0.
    for (ToolRecord& r : records_) r.overrideEnabled = r.overrideS = r.overrideF = r.used = false;
}

RgbColour ToolTable::GetPathColour(int number) const
{
    if (number == 0) return StockYellow;
    int colour = 0;
    {
        // Only the colour number is taken out under the lock. The block ends before the palette is
        // asked, so the table is not locked during those calls, and `tool` must not be used beyond
        // it.
        const std::lock_guard guard(lock_);
        const ToolRecord* tool = FindFirstOfNumber(number);
        if (tool == nullptr) return StockBlack;
        colour = tool->colour;
    }
    const MaterialPalette* palette = GetMaterialPalette();
    if (palette == nullptr) return StockBlack;
    return palette->GetMaterialColour(PathColourEntry(colour, palette->GetMaterialCount()));
}

bool ToolTable::FindToolOffset(int number, int place, Point3D& offset, int& lengthAxis) const
{
    ToolRecord tool;
    // GetTool takes the lock itself, so it must not be held here. On failure, offset and
    // lengthAxis keep the caller's values.
    if (!GetTool(tool, number, place)) return false;
    offset = tool.offset;
    lengthAxis = tool.altZaxis;
    return true;
}
