// The tool table in memory: order, replacement by the place wildcard, lookups, walking
// the table and the per-number switches.
#include "machine/ToolTable.h"

#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Checks the ToolTable held in memory: the order of its records, replacement on insertion,
// lookups, walking, the switches per number and the path colours. Many tests describe a table as a
// list of keys, build it by inserting them in turn, and compare what it holds with another list of
// keys. Each key carries a tag, stored as the tool's name, so a record can be traced to the
// insertion it came from. The colour tests depend on a palette installed for the whole program,
// which a scope object puts in and takes out again.
constexpr int Any = ToolRecord::AnyPlace;

// A tool identified by number and place; `tag` tells which insertion a record came from.
struct Key {
    int number;
    int place;
    std::string tag;
    // Compares the tag too, so lists are equal only if the right insertion survived, not just the
    // right number and place.
    bool operator==(const Key&) const = default;
};

// Lets a failed comparison print keys in readable form.
std::ostream& operator<<(std::ostream& out, const Key& k)
{
    return out << "(T" << k.number << ", P" << k.place << ", " << k.tag << ")";
}

// The order of the list matters: a later key may replace an earlier one.
ToolTable TableOf(const std::vector<Key>& inserts)
{
    ToolTable table;
    for (const Key& k : inserts) table.InsertOrReplace(Tool(k.number, k.place, k.tag));
    return table;
}

// Reads by index, independently of GetFirst and GetNext, so that the walk can be checked against
// it.
std::vector<Key> Contents(const ToolTable& table)
{
    std::vector<Key> keys;
    for (int i = 0; i < table.GetCount(); ++i)
        keys.push_back({table.GetAt(i).numT, table.GetAt(i).numP, table.GetAt(i).name});
    return keys;
}

// The records a GetFirst/GetNext walk returns; stops after a generous number of steps so
// that a walk that would never end shows up as a too long list.
std::vector<Key> Walk(const ToolTable& table)
{
    std::vector<Key> seen;
    ToolRecord r;
    // The record is result and cursor in one: GetNext finds its place in the table from the record
    // passed in, so nothing may change r between the steps.
    for (bool more = table.GetFirst(r); more; more = table.GetNext(r)) {
        seen.push_back({r.numT, r.numP, r.name});
        // With 3 records the loop breaks once 6 entries are seen, enough to make the list differ
        // from the expected one.
        if (seen.size() > static_cast<size_t>(table.GetCount()) + 2) break;
    }
    return seen;
}

// One table test: the keys to insert in turn, and the contents expected both by index and by
// walking.
struct SequenceCase {
    const char* what;
    std::vector<Key> inserts;
    std::vector<Key> expected;
};

// GoogleTest calls this to describe the parameter by its short text.
void PrintTo(const SequenceCase& c, std::ostream* out)
{
    *out << c.what;
}

class ToolTableSequence : public testing::TestWithParam<SequenceCase> {};

} // namespace

TEST_P(ToolTableSequence, HoldsTheRecordsInOrderAndWalksEachOnce)
{
    const SequenceCase& c = GetParam();
    const ToolTable table = TableOf(c.inserts);
    EXPECT_EQ(Contents(table), c.expected);
    EXPECT_EQ(Walk(table), c.expected) << "the walk must visit every record once, in order, and end";
}

// An any-place insertion takes over the first record of its number, but a real place never
// replaces an any-place record. In the long case 4/2 and 4/1 sort to b, a; then c at any place
// replaces b and stays in front, while d and e line up behind by place. The names are made from
// the index, since GoogleTest does not accept the spaces and commas of the texts.
INSTANTIATE_TEST_SUITE_P(
    InsertReplaceAndWalk, ToolTableSequence,
    testing::Values(
        SequenceCase{"sorted by number, then place",
                     {{3, 2, "a"}, {1, 5, "b"}, {3, 1, "c"}},
                     {{1, 5, "b"}, {3, 1, "c"}, {3, 2, "a"}}},
        SequenceCase{"any place replaces the first record of the number",
                     {{3, 2, "a"}, {1, 5, "b"}, {3, 1, "c"}, {3, Any, "d"}},
                     {{1, 5, "b"}, {3, Any, "d"}, {3, 2, "a"}}},
        SequenceCase{"a new place goes behind the others",
                     {{3, 2, "a"}, {1, 5, "b"}, {3, 1, "c"}, {3, 7, "d"}},
                     {{1, 5, "b"}, {3, 1, "c"}, {3, 2, "a"}, {3, 7, "d"}}},
        SequenceCase{"the same number and place replaces",
                     {{3, 2, "a"}, {1, 5, "b"}, {3, 1, "c"}, {3, 2, "d"}},
                     {{1, 5, "b"}, {3, 1, "c"}, {3, 2, "d"}}},
        SequenceCase{"a real place is appended behind an any-place record",
                     {{4, Any, "a"}, {4, 1, "b"}},
                     {{4, Any, "a"}, {4, 1, "b"}}},
        SequenceCase{"any-place record amid other places and numbers",
                     {{4, 2, "a"}, {4, 1, "b"}, {4, Any, "c"}, {4, 5, "d"}, {4, 3, "e"}, {2, 0, "f"},
                      {9, Any, "g"}, {9, 1, "h"}},
                     {{2, 0, "f"}, {4, Any, "c"}, {4, 2, "a"}, {4, 3, "e"}, {4, 5, "d"},
                      {9, Any, "g"}, {9, 1, "h"}}},
        SequenceCase{"tool 0 and negative numbers sort first",
                     {{5, 0, "a"}, {0, 0, "b"}, {-2, 3, "c"}, {0, 4, "d"}},
                     {{-2, 3, "c"}, {0, 0, "b"}, {0, 4, "d"}, {5, 0, "a"}}},
        SequenceCase{"empty table", {}, {}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ToolTableTest, ReplacingCopiesEveryFieldFlagsIncluded)
{
    ToolTable table;
    ToolRecord old = Tool(6, 2, "old");
    // The replacement leaves this flag at its default, so a merge of the two records instead of a
    // full copy would show.
    old.used = true;
    old.dia1 = 3.0;
    table.InsertOrReplace(old);

    ToolRecord replacement = Tool(6, 2, "new");
    replacement.dia1 = 8.0;
    replacement.material = "carbide";
    replacement.overrideEnabled = true;
    table.InsertOrReplace(replacement);

    ASSERT_EQ(table.GetCount(), 1);
    const ToolRecord& r = table.GetAt(0);
    EXPECT_EQ(r.name, "new");
    EXPECT_EQ(r.material, "carbide");
    EXPECT_EQ(r.dia1, 8.0);
    EXPECT_TRUE(r.overrideEnabled);
    EXPECT_FALSE(r.used) << "the old record's flag must not survive";
}

TEST(ToolTableTest, LookupsByNumberAndPlace)
{
    // The table sorts these to tool 0 at index 0, tool 4 at any place at 1, tool 4 at place 1 at 2
    // and tool 7 at 3. That is where the expected indices come from.
    const ToolTable table = TableOf({{4, Any, "any"}, {4, 1, "one"}, {7, 2, "seven"}, {0, 3, "zero"}});
    // The tag is the name expected in the record when the lookup succeeds; the index is what
    // FindIndex gives, -1 for none.
    struct Case {
        int number;
        int place;
        bool found;
        std::string tag;
        int index;
    };
    const Case cases[] = {
        {4, 1, true, "any", 1},      // the any-place record stands first
        {4, 9, true, "any", 1},
        {7, 2, true, "seven", 3},
        {7, Any, true, "seven", 3},
        {7, 3, false, "", -1},
        {9, 1, false, "", -1},
        {0, 3, true, "", -1},        // tool 0 is "no tool"; the table has no tool 0 with place 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("T" + std::to_string(c.number) + " P" + std::to_string(c.place));
        // Filled with values that no case uses, to show what a failed lookup writes: it sets the
        // number and place asked for and leaves the rest, such as the name, alone.
        ToolRecord out = Tool(55, 66, "untouched");
        EXPECT_EQ(table.GetTool(out, c.number, c.place), c.found);
        EXPECT_EQ(out.name, c.found ? c.tag : "untouched");
        if (!c.found) {
            EXPECT_EQ(out.numT, c.number);
            EXPECT_EQ(out.numP, c.place);
        }
        // The two lookups part ways for tool 0: GetTool succeeds with an empty record, while
        // FindIndex looks for a stored one and gives -1.
        EXPECT_EQ(table.FindIndex(c.number, c.place), c.index);
    }

    // For tool 0 the place asked for does not count: 5 finds this any-place record, while the tool
    // 0 at place 3 above was not found even when place 3 was asked for.
    const ToolTable withToolZero = TableOf({{0, Any, "z"}, {3, 1, "t"}});
    EXPECT_EQ(withToolZero.FindIndex(0, 5), 0) << "tool 0 is found at place 0 or any place";
}

TEST(ToolTableTest, OffsetLookupOfTheMachineViews)
{
    ToolTable table;
    ToolRecord t = Tool(6, Any);
    t.offset = {1.5, -2.0, 0.25};
    t.altZaxis = 3;
    table.InsertOrReplace(t);
    // The lookup is called through the base type, as a caller that knows nothing else of the table
    // would do it.
    const ToolOffsetLookup& lookup = table;

    // Start values that no result has, so an output left unwritten is noticed.
    Point3D offset{9, 9, 9};
    int axis = 9;
    ASSERT_TRUE(lookup.FindToolOffset(6, 4, offset, axis)) << "any place matches";
    EXPECT_EQ(std::tie(offset.x, offset.y, offset.z, axis), std::make_tuple(1.5, -2.0, 0.25, 3));

    ASSERT_TRUE(lookup.FindToolOffset(0, 0, offset, axis)) << "no tool: no offset";
    EXPECT_EQ(std::tie(offset.x, offset.y, offset.z, axis), std::make_tuple(0.0, 0.0, 0.0, 0));

    // Set anew because the lookup of tool 0 has just written zeros, which would hide whether the
    // failing call writes.
    offset = {9, 9, 9};
    EXPECT_FALSE(lookup.FindToolOffset(7, 0, offset, axis));
    EXPECT_EQ(offset.x, 9.0) << "unchanged when the tool is unknown";
}

TEST(ToolTableTest, ToolZeroIsAnEmptyRecordEvenOnAnEmptyTable)
{
    const ToolTable empty;
    // Starts out filled, so the checks show that the whole record is reset and not only its
    // number.
    ToolRecord out = Tool(3, 4, "old");
    out.dia1 = 2.0;
    out.used = true;
    EXPECT_TRUE(empty.GetTool(out, 0, 4));
    EXPECT_EQ(out.numT, 0);
    EXPECT_EQ(out.numP, 0);
    EXPECT_EQ(out.dia1, 0.0);
    EXPECT_TRUE(out.name.empty());
    EXPECT_FALSE(out.used);
    // Success of GetTool for tool 0 does not mean that the table holds such a record.
    EXPECT_EQ(empty.FindIndex(0, 0), -1);

    EXPECT_FALSE(empty.GetFirst(out));
    EXPECT_EQ(out.numT, 0);
    EXPECT_TRUE(out.name.empty());
}

TEST(ToolTableTest, RemoveTakesTheFirstMatch)
{
    ToolTable table = TableOf({{2, 1, "a"}, {2, 3, "b"}, {5, 0, "c"}});
    // Any place matches both records of tool 2, and the one at place 1 goes because it stands
    // first.
    table.Remove(2, Any);
    EXPECT_EQ(Contents(table), (std::vector<Key>{{2, 3, "b"}, {5, 0, "c"}}));
    // Place 0 is a place like others here, not a wildcard: tool 5 at place 0 does not match place
    // 4.
    table.Remove(5, 4);
    table.Remove(8, Any);
    EXPECT_EQ(Contents(table), (std::vector<Key>{{2, 3, "b"}, {5, 0, "c"}})) << "no match, no change";
    table.Remove(5, 0);
    EXPECT_EQ(Contents(table), (std::vector<Key>{{2, 3, "b"}}));
}

TEST(ToolTableTest, WalkFollowsChangesMadeDuringIt)
{
    ToolTable table = TableOf({{1, 0, "a"}, {3, 0, "b"}});
    ToolRecord r;
    ASSERT_TRUE(table.GetFirst(r));
    // Tool 2 sorts between the current tool 1 and tool 3, so the walk must come to it next. A
    // remembered index or a copy of the list could miss it.
    table.InsertOrReplace(Tool(2, 0, "inserted"));
    ASSERT_TRUE(table.GetNext(r));
    EXPECT_EQ(r.name, "inserted");

    table.Remove(2, 0);
    const ToolRecord before = r;
    // With its record removed the cursor has no place to go on from, so the walk ends early,
    // before tool 3, and leaves r as it was. A caller that removes tools while walking has to
    // start again with GetFirst.
    EXPECT_FALSE(table.GetNext(r)) << "the current record is gone";
    EXPECT_EQ(r.name, before.name);

    ASSERT_TRUE(table.GetFirst(r));
    ASSERT_TRUE(table.GetNext(r));
    EXPECT_EQ(r.name, "b");
    EXPECT_FALSE(table.GetNext(r)) << "last record";
    EXPECT_EQ(r.name, "b");
}

TEST(ToolTableTest, FirstFreeNumber)
{
    struct Case {
        std::vector<Key> tools;
        int expected;
    };
    // The answer is the smallest number from 1 upwards without a record. Numbers below 1 do not
    // count, and two places of one number count once: -4, 0, 1 and 3 give 2.
    const Case cases[] = {
        {{{1, 0, ""}, {2, 0, ""}, {4, 0, ""}}, 3},
        {{{0, 0, ""}, {2, 0, ""}, {3, 0, ""}}, 1},
        {{}, 1},
        {{{1, 1, ""}, {1, 2, ""}, {2, 0, ""}}, 3},
        {{{-4, 0, ""}, {0, 1, ""}, {1, 0, ""}, {3, 0, ""}}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(TableOf(c.tools).GetFirstFreeNumber(), c.expected);
}

TEST(ToolTableTest, SwitchesActOnTheFirstRecordOfTheNumber)
{
    ToolTable table = TableOf({{3, 1, "first"}, {3, 2, "second"}, {5, 0, ""}});

    EXPECT_FALSE(table.GetOverrideEnabled(0)) << "no tool is never left out";
    // The default for unknown numbers is true only for this switch; the other getters give false,
    // as checked further down.
    EXPECT_TRUE(table.GetOverrideEnabled(9)) << "an unknown tool counts as left out";
    EXPECT_FALSE(table.GetOverrideEnabled(3));

    table.SetOverrideEnabled(3, true);
    table.SetOverrideS(3, true);
    table.SetOverrideF(3, true);
    table.MarkUsed(3);
    // Goes through the four getters by member pointer, since they share one signature.
    for (bool (ToolTable::*get)(int) const :
         {&ToolTable::GetOverrideEnabled, &ToolTable::GetOverrideS, &ToolTable::GetOverrideF, &ToolTable::IsUsed})
        EXPECT_TRUE((table.*get)(3));
    // Indices 0 and 1 are the two places of tool 3. The setters take only a number, so they reach
    // the record at place 1 and leave the one at place 2 alone.
    const ToolRecord& first = table.GetAt(0);
    const ToolRecord& second = table.GetAt(1);
    EXPECT_TRUE(first.overrideEnabled && first.overrideS && first.overrideF && first.used);
    EXPECT_FALSE(second.overrideEnabled || second.overrideS || second.overrideF || second.used);

    // Unknown numbers: setters do nothing, getters give their defaults.
    table.SetOverrideS(9, true);
    table.SetOverrideF(9, true);
    table.MarkUsed(9);
    EXPECT_FALSE(table.GetOverrideS(9));
    EXPECT_FALSE(table.GetOverrideF(9));
    EXPECT_FALSE(table.IsUsed(9));
    // Setting a switch for an unknown number must not create a record for it.
    EXPECT_EQ(table.GetCount(), 3);

    // Clears all four flags in the whole table, whichever record they are on.
    table.ClearFlags();
    for (int i = 0; i < table.GetCount(); ++i) {
        const ToolRecord& r = table.GetAt(i);
        EXPECT_FALSE(r.overrideEnabled || r.overrideS || r.overrideF || r.used) << i;
    }
}

TEST(ToolTableTest, ToolDirectionFromOrientation)
{
    // 0 points along Z, 1 and 2 along plus and minus X, 3 and 4 along plus and minus Y. Other
    // values give the zero vector, so a caller cannot count on a direction of length one.
    const std::vector<std::tuple<int, Point3D>> cases = {
        {0, {0, 0, 1}}, {1, {1, 0, 0}}, {2, {-1, 0, 0}}, {3, {0, 1, 0}},
        {4, {0, -1, 0}}, {5, {0, 0, 0}}, {7, {0, 0, 0}}, {-1, {0, 0, 0}},
    };
    for (const auto& [orient, expected] : cases) {
        const Point3D d = GetToolDirection(orient);
        EXPECT_EQ(std::tie(d.x, d.y, d.z), std::tie(expected.x, expected.y, expected.z)) << orient;
    }
}

namespace {

// A palette of the test's own with 50 entries: entry i is (10 + i, 20 + i, 30 + i); a bad
// index gives entry 0.
class FakePalette : public MaterialPalette {
public:
    RgbColour GetMaterialColour(int index) const override
    {
        if (index < 0 || index >= GetMaterialCount()) index = 0;
        // The sum is an int and has to be narrowed for the colour's channels. The largest is 30 +
        // 49 = 79, so nothing is cut off.
        const auto channel = [index](int base) { return static_cast<std::uint8_t>(base + index); };
        return {channel(10), channel(20), channel(30)};
    }
    int GetMaterialCount() const override { return 50; }
};

// Installs a palette for the test and takes it away afterwards.
class ScopedPalette {
public:
    // Installing returns the palette that was there before, which is kept for the destructor. Only
    // the pointer is held, so the palette must live longer than this object.
    explicit ScopedPalette(const MaterialPalette* p) : previous_(InstallMaterialPalette(p)) {}
    ~ScopedPalette() { InstallMaterialPalette(previous_); }

private:
    const MaterialPalette* previous_;
};

} // namespace

TEST(ToolTableTest, ColourNumbersStandForTheEntriesTheViewDraws)
{
    // The 3D view's palette of 60: numbers 1 to 29 take entries 31 to 59, anything else
    // entry 0; a smaller palette has fewer numbers of its own.
    const std::vector<std::tuple<int, int, int>> cases = {
        {0, 60, 0}, {1, 60, 31}, {29, 60, 59}, {30, 60, 0}, {-1, 60, 0}, {1000, 60, 0},
        {19, 50, 49}, {20, 50, 0}, {1, 31, 0}, {1, 32, 31},
    };
    // An entry is the number plus 30, as long as the number is at least 1 and the sum lies below
    // the size. Of 60, 29 gives 59 but 30 would give 60 and falls back to 0; of 31, even number 1
    // would give 31 and falls back.
    for (const auto& [number, size, entry] : cases)
        EXPECT_EQ(PathColourEntry(number, size), entry) << number << " of " << size;
    // The choices are the size less 30, with number 0 among them: a palette of 60 offers 0 to 29.
    EXPECT_EQ(PathColourChoices(60), 30);
    EXPECT_EQ(PathColourChoices(31), 1);
    EXPECT_EQ(PathColourChoices(30), 0);
}

TEST(ToolTableTest, PathColours)
{
    ToolTable table;
    ToolRecord t = Tool(2, 1);
    t.colour = 7;
    table.InsertOrReplace(t);
    // A second place of tool 2 with another colour, to show that the lookup by number takes the
    // first record.
    t = Tool(2, 4);
    t.colour = 9;
    table.InsertOrReplace(t);
    t = Tool(3, 0);
    // 99 + 30 is far beyond the 50 entries of the test's palette.
    t.colour = 99;
    table.InsertOrReplace(t);

    {
        // The palette is declared before its installer, so it is uninstalled before it is
        // destroyed. The block ends both ahead of the checks without a palette.
        const FakePalette palette;
        ScopedPalette installed(&palette);
        EXPECT_TRUE(HasMaterialPalette());
        EXPECT_EQ(table.GetPathColour(0), StockYellow);
        EXPECT_EQ(table.GetPathColour(2), (RgbColour{47, 57, 67})) << "the first record's number 7: entry 37";
        EXPECT_EQ(table.GetPathColour(3), (RgbColour{10, 20, 30})) << "a number beyond the palette: entry 0";
        // Tool 8 is not in the table, so it gets the stock colour although a palette is present.
        EXPECT_EQ(table.GetPathColour(8), StockBlack);
    }
    EXPECT_FALSE(HasMaterialPalette());
    // Tool 0 has a fixed colour that does not come from the palette, so it stays the same without
    // one.
    EXPECT_EQ(table.GetPathColour(0), StockYellow);
    EXPECT_EQ(table.GetPathColour(2), StockBlack) << "no palette: no colour is known";
}
