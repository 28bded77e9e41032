// The module name cache: unique aliases, the order of used and new entries, eviction, and
// its keys in the mapping file.

#include "io/IoMapping.h"
#include "io/NameCache.h"

#include "core/ParaFile.h"

#include "AssertCapture.h"
#include "ParaFileFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the last byte varies, so the addresses differ for n from 0 to 255; 256 would wrap round to
// the address of 0.
MacAddress Mac(int n)
{
    return MacAddress{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<uint8_t>(n)}};
}

// Front to back in the cache's own order, which lets the tests check order and content together.
std::vector<std::string> Aliases(const NameCache& cache)
{
    std::vector<std::string> aliases;
    for (const NameCache::Entry& entry : cache.Entries()) aliases.push_back(entry.alias);
    return aliases;
}

TEST(NameCache, CollidingAliasesAreNumberedOn)
{
    struct Case {
        const char* name;
        std::vector<std::string> taken; // aliases of other modules, set first
        std::string alias;
        std::string stored;
    };
    // A taken alias has its trailing number raised, or gets a 1 if it has none, until it is free:
    // Mill meets Mill, then Mill1, and ends as Mill2. The width is kept, so Axis09 becomes Axis10.
    // The run of twenty nines is beyond a 64-bit integer, so the carry has to work on the digits
    // themselves.
    const Case cases[] = {
        {"second Mill", {"Mill"}, "Mill", "Mill1"},
        {"third Mill meets Mill1 in a second pass", {"Mill", "Mill1"}, "Mill", "Mill2"},
        {"trailing digits counted on", {"Axis09"}, "Axis09", "Axis10"},
        {"digits only", {"7"}, "7", "8"},
        {"long digit run", {"Z99999999999999999999"}, "Z99999999999999999999", "Z100000000000000000000"},
        {"no collision", {"Mill"}, "Lathe", "Lathe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameCache cache;
        int n = 1;
        for (const std::string& alias : c.taken) cache.SetAlias(Mac(n++), alias);
        cache.SetAlias(Mac(99), c.alias);
        EXPECT_EQ(cache.GetAlias(Mac(99)), c.stored);
    }
}

TEST(NameCache, ANewAliasReplacesTheOldOneOfItsModule)
{
    NameCache cache;
    cache.SetAlias(Mac(1), "Mill");
    // A module's own entry must be left out of the collision check; otherwise setting the same
    // alias twice would turn it into "Mill1".
    cache.SetAlias(Mac(1), "Mill");
    EXPECT_EQ(cache.GetAlias(Mac(1)), "Mill") << "its old alias is no collision";
    cache.SetAlias(Mac(1), "Router");
    EXPECT_EQ(Aliases(cache), std::vector<std::string>{"Router"});
    EXPECT_EQ(cache.GetAlias(Mac(2)), "");
}

TEST(NameCache, UsedEntriesLeadNewOnesFollowAndTheBackIsEvicted)
{
    NameCache cache;
    // Fills the cache exactly, with "Ma" for address 0 up to "Mt" for address 19 at the back.
    for (int i = 0; i < NameCache::Capacity; ++i) cache.SetAlias(Mac(i), "M" + std::string(1, char('a' + i)));
    // Each call moves its entry to the front, so the later one leads: first "Mf", then "Mh" before
    // "Mf".
    cache.MarkUsed(Mac(5));
    cache.MarkUsed(Mac(7));
    cache.MarkUsed(Mac(42)); // no entry: nothing happens
    EXPECT_EQ(Aliases(cache).front(), "Mh");
    // The 21st alias evicts the back entry and goes in front of the used ones.
    cache.SetAlias(Mac(30), "New");
    const std::vector<std::string> aliases = Aliases(cache);
    ASSERT_EQ(aliases.size(), static_cast<size_t>(NameCache::Capacity));
    EXPECT_EQ(aliases[0], "New");
    EXPECT_EQ(aliases[1], "Mh");
    EXPECT_EQ(aliases[2], "Mf");
    EXPECT_EQ(cache.GetAlias(Mac(19)), "") << "the back entry went";
    // The neighbour of the evicted entry is still there, so exactly one entry made room.
    EXPECT_EQ(cache.GetAlias(Mac(18)), "Ms");
}

class NameCacheFileTest : public ParameterFolderTest {};

TEST_F(NameCacheFileTest, LoadsTwentyEntriesSkipsEmptyOnesAndSavesInOrder)
{
    std::string bytes;
    for (int i = 0; i < 25; ++i) {
        const std::string index = (i < 10 ? "0" : "") + std::to_string(i);
        // Entry 3 loses its name and entry 4 its address, and either gap must drop the whole
        // entry. Entries 20 to 24 lie beyond the capacity and are not read, which leaves 20 - 2 =
        // 18.
        const std::string name = i == 3 ? "" : "Module" + std::string(1, char('A' + i));
        const std::string mac = i == 4 ? "" : Mac(i).ToText();
        bytes += "ModuleCacheName_" + index + "=" + name + "\r\nModuleCacheMAC_" + index + "=" + mac + "\r\n";
    }
    WriteParameterFile("Cache.txt", bytes);
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("Cache.txt"));
    NameCache cache;
    cache.Load(file);
    EXPECT_EQ(cache.Entries().size(), 18u) << "entries 0..19 without the empty name and the empty address";
    EXPECT_EQ(Aliases(cache).front(), "ModuleA");
    EXPECT_EQ(cache.GetAlias(Mac(19)), "ModuleT");
    EXPECT_EQ(cache.GetAlias(Mac(20)), "");
    for (const NameCache::Entry& entry : cache.Entries()) EXPECT_FALSE(entry.used);

    ParaFile out(ParaFile::KeyFile);
    // The file does not exist yet, so Open reports false, but the object can still take the keys
    // that Save writes.
    ASSERT_TRUE(!out.Open("Saved.txt"));
    // Moves entry 10, "ModuleK", to the front, so it is saved under index 0 and "ModuleA" slips to
    // index 1. The file thus carries the order of use.
    cache.MarkUsed(Mac(10));
    cache.Save(out);
    std::string value;
    ASSERT_TRUE(GetParaStringAt(out, "ModuleCacheName", 0, value));
    EXPECT_EQ(value, "ModuleK");
    ASSERT_TRUE(GetParaStringAt(out, "ModuleCacheMAC", 0, value));
    EXPECT_EQ(value, "00:1A:2B:3C:4D:0A");
    ASSERT_TRUE(GetParaStringAt(out, "ModuleCacheName", 1, value));
    EXPECT_EQ(value, "ModuleA");
}

// An alias with line breaks cannot add a key to the mapping file, and reads back whole.
TEST_F(NameCacheFileTest, AnAliasWithALineBreakStaysOneValue)
{
    IoMapping mapping;
    mapping.GetNameCache().SetAlias(Mac(1), "Mill\r\nmoduleNum=7\nNumInputs=0");
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(!file.Open("MappingTable.txt"));
    {
        AssertCapture emptyMapping; // no signals to write: reported, and the file is written
        EXPECT_TRUE(mapping.WriteMapping(file, false));
    }
    const std::string text = ReadParameterFile("MappingTable.txt");
    // The search includes the line break because only a text at the start of a line would be read
    // as a key; the same words inside the alias value do no harm.
    EXPECT_EQ(text.find("\nmoduleNum=7"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nNumInputs=0"), std::string::npos) << text;
    int modules = 0;
    EXPECT_FALSE(GetParaInt(file, "moduleNum", modules));

    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("MappingTable.txt"));
    NameCache cache;
    cache.Load(reread);
    // The line breaks survive the round trip, but "\r\n" comes back as a single "\n".
    EXPECT_EQ(cache.GetAlias(Mac(1)), "Mill\nmoduleNum=7\nNumInputs=0");
}

} // namespace
