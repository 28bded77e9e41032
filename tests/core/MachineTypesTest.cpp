/*
 * Checks the table of machine types with their axis configurations and gantry options, the
 * doubling of motors for gantry axes, and the translation of the names. Lookups go by type and
 * index, and invalid ones must answer harmless defaults instead of failing. For the translation
 * test, BuildCatalog makes a catalog in memory, MemoryLoader hands it to the toolkit, and
 * GermanCatalog installs it for the length of a scope.
 */
#include "core/MachineTypes.h"

#include "AxisIds.h"

#include <gtest/gtest.h>

#include <wx/arrstr.h>
#include <wx/translation.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// A compiled message catalog (.mo) built in memory from msgid -> msgstr pairs.
std::string BuildCatalog(const std::map<std::string, std::string>& translations)
{
    std::map<std::string, std::string> entries = translations;
    // The entry with the empty id is the catalog's header and names the character set of the
    // texts. The map keeps the ids sorted, as the format wants them for lookup, and so puts this
    // entry first.
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const auto n = static_cast<std::uint32_t>(entries.size());
    std::string table, strings;
    auto put = [](std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // The strings follow 28 bytes of header and two tables of n entries, each entry 8 bytes of
    // length and offset. Three translations and the header entry make n = 4, so the strings begin
    // at 28 + 64 = 92.
    const std::uint32_t dataStart = 28 + 16 * n;
    std::string originals, translated;
    for (const auto& [id, text] : entries) {
        put(originals, static_cast<std::uint32_t>(id.size()));
        // The offset is taken before the string is appended and so points at its first byte. The
        // length leaves out the closing zero byte, though the data contains it.
        put(originals, dataStart + static_cast<std::uint32_t>(strings.size()));
        strings += id + '\0';
    }
    // Walks the map in the same order as the loop above, so that entry i of one table belongs to
    // entry i of the other.
    for (const auto& [id, text] : entries) {
        put(translated, static_cast<std::uint32_t>(text.size()));
        put(translated, dataStart + static_cast<std::uint32_t>(strings.size()));
        strings += text + '\0';
    }
    std::string mo;
    // Seven words of 4 bytes fill the 28 bytes of the header. The table of ids starts right behind
    // them, and the table of texts 8 * n bytes later.
    for (std::uint32_t v : {0x950412deu, 0u, n, 28u, 28u + 8 * n, 0u, 28u + 16 * n}) put(mo, v);
    // The parts must be joined in this order, because the offsets were computed for it.
    return mo + originals + translated + strings;
}

class MemoryLoader : public wxTranslationsLoader {
public:
    explicit MemoryLoader(std::string data) : data_(std::move(data)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
    {
        // The buffer only refers to data_ and copies nothing, so the loader has to live as long as
        // the catalog does.
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(data_.data(), data_.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override { return wxArrayString(1, "de"); }

private:
    std::string data_;
};

// Installs a German catalog for the process while it lives.
class GermanCatalog {
public:
    explicit GermanCatalog(const std::map<std::string, std::string>& translations)
    {
        auto* t = new wxTranslations;
        t->SetLoader(new MemoryLoader(BuildCatalog(translations)));
        t->SetLanguage("de");
        EXPECT_TRUE(t->AddCatalog("corvanto"));
        // Hands the object over to the toolkit, which deletes it when the destructor sets a null
        // pointer; that is why it is not deleted here.
        wxTranslations::Set(t);
    }
    ~GermanCatalog() { wxTranslations::Set(nullptr); }
};

} // namespace

TEST(MachineTypes, InvalidLookupsAnswerTheDefaults)
{
    // Type 7 and index 7 lie just past the end, since there are seven types and milling has seven
    // configurations. Index 2 is one too many for the foam cutter, which has two.
    for (auto [type, index] : {std::pair{7, 0}, {0, 7}, {-1, 0}, {0, -1}, {4, 2}}) {
        const AxisConfigEntry& e = GetAxisConfigEntry(type, index);
        EXPECT_STREQ(e.name, "none") << type << "/" << index;
        EXPECT_EQ(e.motorAxisIds, MotorAxisIds{});
        EXPECT_EQ(e.gantryMask, 1u);
        EXPECT_FALSE(IsValidAxisConfig(type, index));
        EXPECT_EQ(GetAxisConfigName(type, index), "");
        // The default entry still has the one option without a gantry, so a caller that loops over
        // the options gets one round and not zero.
        EXPECT_EQ(GetConfigAxisCount(type, index), 1);
        EXPECT_EQ(GetConfigAxisId(type, index, 0), 0);
        EXPECT_EQ(GetConfigAxisName(type, index, 0), "");
    }
    EXPECT_EQ(GetNumMachineTypes(), 7);
    EXPECT_EQ(GetNumAxisConfigs(7), 0);
    EXPECT_EQ(GetNumAxisConfigs(-1), 0);
    EXPECT_EQ(GetMachineTypeName(7), "");
    EXPECT_EQ(GetMachineTypeName(-1), "");
}

TEST(MachineTypes, TypesOfferTheirConfigurations)
{
    const struct {
        int type;
        const char* name;
        std::vector<std::string> configs;
    } types[] = {
        {0, "Milling Machine", {"3 Axis XYZ", "4 Axis XYZA", "4 Axis XYZB", "4 Axis XYZC", "5 Axis XYZAB", "5 Axis XYZBC", "Custom"}},
        {1, "Laser engraver", {"2 Axis XY", "3 Axis XYZ", "Custom"}},
        {2, "Voicecoil engraver", {"2 Axis XY", "3 Axis XYZ", "Custom"}},
        {3, "Knife cutter", {"3 Axis XYC", "4 Axis XYZC", "Custom"}},
        {4, "Foam cutter", {"4 Axis XYUV", "Custom"}},
        {5, "Plasma cutter", {"2 Axis XY", "3 Axis XYZ", "Custom"}},
        {6, "Waterjet cutter", {"2 Axis XY", "3 Axis XYZ", "Custom"}},
    };
    for (const auto& t : types) {
        EXPECT_EQ(GetMachineTypeName(t.type), t.name);
        // Stops the test on a wrong count, as the loop below would otherwise read past the end of
        // the expected names.
        ASSERT_EQ(GetNumAxisConfigs(t.type), static_cast<int>(t.configs.size())) << t.name;
        for (int i = 0; i < GetNumAxisConfigs(t.type); ++i) EXPECT_EQ(GetAxisConfigName(t.type, i), t.configs[i]);
    }
    EXPECT_EQ(GetConfigMotorIds(0, 5), (MotorAxisIds{X, Y, Z, B, C}));
    EXPECT_EQ(GetConfigMotorIds(3, 0), (MotorAxisIds{X, Y, C}));
    EXPECT_EQ(GetConfigMotorIds(4, 0), (MotorAxisIds{X, Y, U, V}));
    // "Custom" prescribes no motors, so its list is all zeros.
    EXPECT_EQ(GetConfigMotorIds(0, 6), MotorAxisIds{});
}

TEST(MachineTypes, GantryOptionsOfAConfiguration)
{
    EXPECT_EQ(GetConfigAxisCount(1, 0), 3);
    EXPECT_EQ(GetConfigAxisCount(1, 1), 7);
    EXPECT_EQ(GetConfigAxisCount(4, 0), 1);
    EXPECT_EQ(GetConfigAxisId(1, 0, 2), 2);
    EXPECT_EQ(GetConfigAxisName(1, 0, 2), "double Y");
    // The count is 3, so index 3 is past the end. The id 0 alone does not tell this from the
    // option without a gantry; the name does, being empty here and "none" there.
    EXPECT_EQ(GetConfigAxisId(1, 0, 3), 0);
    EXPECT_EQ(GetConfigAxisName(1, 0, 3), "");
    EXPECT_EQ(GetConfigAxisId(1, 0, -1), 0);
    EXPECT_EQ(GetConfigAxisId(0, 0, 6), 6);
    EXPECT_EQ(GetConfigAxisName(0, 0, 6), "double YZ");
    EXPECT_EQ(GetConfigAxisName(4, 0, 0), "none");
}

TEST(MachineTypes, ConfigurationIndexCarriesAcrossTypes)
{
    // An index that has no counterpart in the target type, or comes from an invalid type, gives 0.
    const struct {
        int from, to, index, expected;
    } cases[] = {
        {0, 1, 0, 1},   // "3 Axis XYZ" of a milling machine is index 1 of a laser engraver
        {0, 2, 0, 0},   // ... and "2 Axis XY" of a voice-coil engraver
        {1, 0, 1, 0},
        {0, 4, 0, 1},   // "Custom" of the foam cutter
        {0, 4, 5, 0},   // 6 is no foam-cutter index
        {1, 2, 0, 0},   // -1 is no index
        {7, 0, 0, 0},
        {0, -1, 0, 0},
        {3, 5, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapAxisConfigIndex(c.from, c.to, c.index), c.expected) << c.from << "->" << c.to << " " << c.index;
}

TEST(AddGantrySlaves, DoublesBehindTheFirstMotorOrLeavesTheListAlone)
{
    // The position in ids is the motor, the value is the axis it drives, and 0 is a free motor.
    // Doubling X in {X, Y, Z} puts a second X behind the first and moves Y and Z up by one, which
    // takes a free motor further back. The result is the list expected after the call, whether it
    // succeeded or not.
    const struct {
        MotorAxisIds ids;
        int option;
        bool ok;
        MotorAxisIds result;
    } cases[] = {
        {{X, Y, Z}, GantryX | GantryY, true, {X, X, Y, Y, Z}},
        {{X, Y, Z}, GantryY | GantryZ, true, {X, Y, Y, Z, Z}},
        {{X, Y, Z}, GantryX | GantryY | GantryZ, true, {X, X, Y, Y, Z, Z}},
        {{X, Y, Z, A, B, C, U, V, W}, GantryX, false, {X, Y, Z, A, B, C, U, V, W}},
        {{X, Y, Z, A, B, C, U, V, 0}, GantryX, true, {X, X, Y, Z, A, B, C, U, V}},
        // Room for X but not for Y afterwards: the X doubling is undone too.
        {{X, Y, Z, A, B, C, U, V, 0}, GantryX | GantryY, false, {X, Y, Z, A, B, C, U, V, 0}},
        // Only a free motor behind the axis counts.
        {{0, Y, X, Z, A, B, C, U, V}, GantryX, false, {0, Y, X, Z, A, B, C, U, V}},
        // An axis that no motor carries is skipped; one only on the last motor has no room.
        {{X, Y}, GantryZ, true, {X, Y}},
        {{Y, 0, 0, 0, 0, 0, 0, 0, X}, GantryX | GantryY, true, {Y, Y, 0, 0, 0, 0, 0, 0, X}},
        // A gap right behind is used without moving anything.
        {{X, 0, Y}, GantryX, true, {X, X, Y}},
        {{X, Y, Z}, 0, true, {X, Y, Z}},
    };
    for (const auto& c : cases) {
        // The function changes the list in place, so each case works on a copy.
        MotorAxisIds ids = c.ids;
        EXPECT_EQ(AddGantrySlaves(ids, c.option), c.ok) << "option " << c.option;
        EXPECT_EQ(ids, c.result) << "option " << c.option;
    }
}

TEST(MachineTypes, NamesFollowTheActiveCatalog)
{
    {
        GermanCatalog german({{"Milling Machine", "Fräsmaschine"}, {"Custom", "Benutzerdefiniert"},
                              {"double XY", "doppelt XY"}});
        EXPECT_EQ(GetMachineTypeName(MachineTypeMilling), "Fräsmaschine");
        EXPECT_EQ(GetAxisConfigName(4, 1), "Benutzerdefiniert");
        EXPECT_EQ(GetConfigAxisName(0, 0, 3), "doppelt XY");
        EXPECT_EQ(GetMachineTypeName(MachineTypeLaser), "Laser engraver");  // untranslated stays English
    }
    // The catalog is gone with its block, so the name must be looked up anew at each call; a
    // stored translation would still be German here.
    EXPECT_EQ(GetMachineTypeName(MachineTypeMilling), "Milling Machine");
}
