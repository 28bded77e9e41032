// The hot-wire cut's side choices: the types each side offers and their file filters, the
// paths emptied when a choice begins or the west type changes, the entity set cleared by
// a west choice only, and the entity set going with the cut.
#include "cam/HotwireCut.h"

#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the places where the text occurs. The search goes on one character after each hit, so
// overlapping hits count too: "aa" occurs twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

// An index counts within the side's own list. West has None in front, so index 1 is Dxf there but
// Dat on the east side.
TEST(HotwireCutTest, SidesOfferTheirTypesWithTheirFilters)
{
    const HotwireCut cut;
    EXPECT_EQ(cut.East.Name(), "East");
    EXPECT_EQ(cut.West.Name(), "West");
    EXPECT_EQ(cut.East.Types(), (std::vector{ContourFileType::Dxf, ContourFileType::Dat}));
    EXPECT_EQ(cut.West.Types(), (std::vector{ContourFileType::None, ContourFileType::Dxf, ContourFileType::Dat}));
    EXPECT_EQ(cut.East.Type(), ContourFileType::Dxf) << "east starts on dxf";
    EXPECT_EQ(cut.West.Type(), ContourFileType::None) << "west starts on none";
    EXPECT_TRUE(cut.East.CanChooseFile());
    EXPECT_FALSE(cut.West.CanChooseFile());
    EXPECT_TRUE(cut.Entities().IsEmpty());

    struct Case {
        const char* name;
        int index;
        ContourFileType type;
        const char* filter;
        bool canChoose;
    };
    const Case westCases[] = {
        {"dxf", 1, ContourFileType::Dxf, "*.dxf", true},
        {"dat", 2, ContourFileType::Dat, "*.dat", true},
        {"none", 0, ContourFileType::None, "", false},
        {"out of range keeps none", 3, ContourFileType::None, "", false},
        {"negative keeps none", -1, ContourFileType::None, "", false},
    };
    // One side runs through all cases, each starting from the type the case before left. Index 0
    // has just chosen None when 3 and -1 arrive, so None is the type they must keep.
    HotwireSide west("West", true);
    for (const Case& c : westCases) {
        west.SelectType(c.index);
        EXPECT_EQ(west.Type(), c.type) << c.name;
        EXPECT_EQ(west.Filter(), c.filter) << c.name;
        EXPECT_EQ(west.CanChooseFile(), c.canChoose) << c.name;
    }
    HotwireSide east("East", false);
    east.SelectType(1);
    EXPECT_EQ(east.Filter(), "*.dat");
    east.SelectType(0);
    EXPECT_EQ(east.Filter(), "*.dxf");
}

// Beginning a choice empties the path of the side passed in, before any new file is known. The
// entities go only when that side is West.
TEST(HotwireCutTest, AChoiceEmptiesItsSideAndOnlyAWestChoiceClearsTheEntities)
{
    TempDir dir;
    HotwireCut cut;
    cut.East.SetPath("/jobs/wing.dxf");
    cut.West.SetPath("/jobs/tip.dat");
    {
        // The inner block ends the log object's life before log.txt is read below.
        const ScopedLogFile log(dir.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        // Without a layer the set would be empty from the start, and neither check on the entities
        // would show anything.
        cut.Entities().AddLayer("Contour");
        cut.BeginChoice(cut.East);
        EXPECT_EQ(cut.East.Path(), "");
        EXPECT_EQ(cut.West.Path(), "/jobs/tip.dat") << "the other side keeps its file";
        EXPECT_FALSE(cut.Entities().IsEmpty()) << "an east choice leaves the entities";
        cut.BeginChoice(cut.West);
        EXPECT_EQ(cut.West.Path(), "");
        EXPECT_TRUE(cut.Entities().IsEmpty()) << "a west choice clears them";
    }
    // Two choices were begun but one clearing is logged, so the east choice did not clear an
    // already counted set again.
    EXPECT_EQ(CountOf(dir.Read("log.txt"), "PPClear executed"), 1u);

    // A new west type empties the west file, whichever the type; the east file stays.
    cut.East.SetPath("/jobs/wing.dxf");
    // West still has None here, so 1, 2, 0 makes every step a real change, the last one back to
    // None. The path is set anew each round because the step before emptied it.
    for (int index : {1, 2, 0}) {
        cut.West.SetPath("/jobs/tip.dat");
        cut.SelectWestType(index);
        EXPECT_EQ(cut.West.TypeIndex(), index);
        EXPECT_EQ(cut.West.Path(), "");
        EXPECT_EQ(cut.East.Path(), "/jobs/wing.dxf");
    }
}

// The weak pointer does not keep the entity set alive. It expires at the end of the block only if
// no other shared owner is left once the cut is gone.
TEST(HotwireCutTest, TheEntitySetGoesWithTheCut)
{
    std::weak_ptr<const PostProcessor> watch;
    {
        HotwireCut cut;
        watch = cut.WatchEntities();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(watch.lock().get(), &cut.Entities());
    }
    EXPECT_TRUE(watch.expired());
}
