// The two STL readers: small fixtures, broken files, the locale, and public models.
#include "view3d/StlReader.h"

#include "TempDir.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace {

const std::string PublicModels = "/usr/share/assimp/models/STL/";

// Only builds the path and does not look for the file, so a test can also name a fixture that does
// not exist.
std::string Fixture(const char* name) { return TestDataPath(std::string("view3d/") + name).string(); }

void PutFloat(std::string& bytes, float v)
{
    // Little-endian whatever the machine: the file layout.
    unsigned char b[4];
    std::uint32_t bits;
    // Copying the bits keeps NaN and infinity as they are. 1.0f has the bits 3F800000 and is
    // written as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    bytes.append(reinterpret_cast<const char*>(b), 4);
}

// A record file: header, count (as given), then the facets.
std::string RecordFile(const std::vector<StlFacet>& facets, std::uint32_t count)
{
    // The layout is 80 bytes of header, 4 of count and 50 for each facet (twelve floats and two
    // attribute bytes), so a file of one facet has 134 bytes. The count is written as given and
    // not compared with the facets, which lets a test state a false one.
    std::string bytes(80, ' ');
    bytes.replace(0, 11, "solid trick"); // a header that begins like the text form
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(count >> (8 * i)));
    for (const StlFacet& f : facets) {
        for (float v : f.normal) PutFloat(bytes, v);
        for (const auto& vertex : f.vertex)
            for (float v : vertex) PutFloat(bytes, v);
        bytes.append(2, '\0');
    }
    return bytes;
}

// The same facet as in one-facet.stl, with which it is compared exactly: change both together. The
// normal is the cross product of the edges (10, 0, 0) and (0, 20, 5), that is (0, -50, 200),
// divided by its length of about 206.16.
StlFacet SpecFacet()
{
    StlFacet f;
    f.normal = {0, -0.2425356f, 0.9701425f};
    f.vertex = {{{0, 0, 0}, {10, 0, 0}, {0, 20, 5}}};
    return f;
}

// The corners are values taken over from the file and must match exactly; the size is a difference
// and may be rounded. The text names the case, because a failure is reported at the lines in here.
void ExpectBounds(const StlBounds& b, std::array<float, 3> min, std::array<float, 3> max, const char* what)
{
    EXPECT_EQ(b.min, min) << what;
    EXPECT_EQ(b.max, max) << what;
    for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b.size[k], max[k] - min[k]) << what;
}

} // namespace

TEST(StlReader, OneFacetGivesTheSameBoundsInBothLayouts)
{
    StlModel text;
    ASSERT_EQ(ReadStlText(Fixture("one-facet.stl"), 0, text), StlStatus::Ok);
    ASSERT_EQ(text.facets.size(), 1u);
    ExpectBounds(text.bounds, {0, 0, 0}, {10, 20, 5}, "text");
    // The sizes are 10, 20 and 5, so Y is the longest; the axis counts from 0.
    EXPECT_EQ(text.bounds.longAxis, 1);
    EXPECT_FLOAT_EQ(text.facets[0].normal[2], 0.9701425f);

    TempDir dir;
    const auto path = dir.Write("one.stl", RecordFile({SpecFacet()}, 1));
    StlModel records;
    ASSERT_EQ(ReadStlRecords(path.string(), records), StlStatus::Ok);
    ASSERT_EQ(records.facets.size(), 1u);
    ExpectBounds(records.bounds, {0, 0, 0}, {10, 20, 5}, "records");
    // Exact equality: the decimals of the text form must round to the very floats that the record
    // form stores.
    EXPECT_EQ(records.facets[0].vertex, text.facets[0].vertex);
    EXPECT_EQ(records.facets[0].normal, text.facets[0].normal);
}

TEST(StlReader, TextNumbersAreReadByWordsInAnyNotation)
{
    // Numbers of one digit, written close together: a layout of fixed columns misreads
    // them; the words are what counts.
    StlModel model;
    ASSERT_EQ(ReadStlText(Fixture("short-numbers.stl"), 0, model), StlStatus::Ok);
    ASSERT_EQ(model.facets.size(), 1u);
    const auto& v = model.facets[0].vertex;
    EXPECT_EQ(v[0], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(v[1], (std::array<float, 3>{-4, 5, 0.5f}));
    EXPECT_EQ(v[2], (std::array<float, 3>{10, 0.25f, 0}));
    // X runs over 1, -4, 10, Y over 2, 5, 0.25 and Z over 3, 0.5, 0. The sizes are 14, 4.75 and 3,
    // hence the long axis 0.
    ExpectBounds(model.bounds, {-4, 0.25f, 0}, {10, 5, 3}, "short numbers");
    EXPECT_EQ(model.bounds.longAxis, 0);
}

TEST(StlReader, SkippingASolidReadsTheNextOnly)
{
    StlModel first;
    ASSERT_EQ(ReadStlText(Fixture("two-solids.stl"), 0, first), StlStatus::Ok);
    EXPECT_EQ(first.facets.size(), 1u);
    ExpectBounds(first.bounds, {0, 0, 0}, {1, 1, 0}, "first solid");
    StlModel second;
    // The second argument is the number of solids to skip. Skipping as many as the file holds is
    // an error of its own and not an empty model.
    ASSERT_EQ(ReadStlText(Fixture("two-solids.stl"), 1, second), StlStatus::Ok);
    EXPECT_EQ(second.facets.size(), 2u);
    ExpectBounds(second.bounds, {5, 5, 5}, {7, 9, 6}, "second solid");
    StlModel third;
    EXPECT_EQ(ReadStlText(Fixture("two-solids.stl"), 2, third), StlStatus::SolidMissing);
}

TEST(StlReader, BrokenTextFilesFail)
{
    struct Case {
        const char* name;
        const char* text;
        StlStatus status;
    };
    // Opens the solid, the facet and the loop, so that each text below goes on from the first
    // vertex and any fault lies in the text itself.
    const char* head = "solid x\nfacet normal 0 0 1\nouter loop\n";
    // A short vertex line must not borrow its third number from the next line, "1,5" must not pass
    // as 1 with the rest dropped, and "nan", which the C library's number parsing accepts, has to
    // be refused separately.
    const Case cases[] = {
        {"two numbers on a vertex", "vertex 1 2\nvertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\nendsolid\n",
         StlStatus::BadNumber},
        {"a word for a number", "vertex 1 2 3\nvertex 1 two 3\nvertex 1 2 3\nendloop\nendfacet\nendsolid\n",
         StlStatus::BadNumber},
        {"a decimal comma", "vertex 1,5 2 3\nvertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\nendsolid\n",
         StlStatus::BadNumber},
        {"not a finite number", "vertex nan 2 3\nvertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\nendsolid\n",
         StlStatus::BadNumber},
        {"two vertices", "vertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\nendsolid\n", StlStatus::BadStructure},
        {"four vertices", "vertex 1 2 3\nvertex 1 2 3\nvertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\nendsolid\n",
         StlStatus::BadStructure},
        {"cut off inside a facet", "vertex 1 2 3\nvertex 1 2 3\n", StlStatus::BadStructure},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir.Write("broken.stl", std::string(head) + c.text);
        StlModel model;
        EXPECT_EQ(ReadStlText(path.string(), 0, model), c.status) << c.name;
        EXPECT_TRUE(model.facets.empty()) << c.name;
    }
    StlModel model;
    EXPECT_EQ(ReadStlText(Fixture("missing.stl"), 0, model), StlStatus::CannotOpen);
    const auto records = dir.Write("records.stl", RecordFile({SpecFacet()}, 1));
    // This file begins with "solid" as well, so the first word alone cannot settle the layout. The
    // reader has to answer NotText, which tells a caller to try the record form.
    EXPECT_EQ(ReadStlText(records.string(), 0, model), StlStatus::NotText);
    // A last "endsolid" line missing after whole facets still closes the solid.
    const auto open = dir.Write("open.stl", std::string(head) + "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n");
    EXPECT_EQ(ReadStlText(open.string(), 0, model), StlStatus::Ok);
    EXPECT_EQ(model.facets.size(), 1u);
}

TEST(StlReader, RecordCountMustFitTheFileSize)
{
    TempDir dir;
    const std::vector<StlFacet> two{SpecFacet(), SpecFacet()};
    StlModel model;
    // More facets counted than the file holds: a truncated file, or no record file at all.
    EXPECT_EQ(ReadStlRecords(dir.Write("a.stl", RecordFile(two, 3)).string(), model), StlStatus::CountMismatch);
    // The size has to be worked out in more than 32 bits. 84 + 50 * 4294967295 wraps around to 34
    // in 32 bits, which would seem to fit in this file of 184 bytes.
    EXPECT_EQ(ReadStlRecords(dir.Write("b.stl", RecordFile(two, 0xFFFFFFFFu)).string(), model),
              StlStatus::CountMismatch);
    // 83 bytes are one less than header and count need, so the count cannot be read whole.
    EXPECT_EQ(ReadStlRecords(dir.Write("c.stl", RecordFile(two, 2).substr(0, 83)).string(), model),
              StlStatus::TooShort);
    // The text form read as records: its "count" is a piece of text.
    EXPECT_EQ(ReadStlRecords(Fixture("one-facet.stl"), model), StlStatus::CountMismatch);
    EXPECT_TRUE(model.facets.empty());
    // Bytes after the counted facets are left alone.
    ASSERT_EQ(ReadStlRecords(dir.Write("d.stl", RecordFile(two, 1) + "tail").string(), model), StlStatus::Ok);
    // The file has 188 bytes, and header, count and one facet take 134. The 54 left over, a whole
    // second facet and "tail", add nothing.
    EXPECT_EQ(model.facets.size(), 1u);
    // Count 0: no facets (the callers keep the bounds they had).
    StlModel empty;
    ASSERT_EQ(ReadStlRecords(dir.Write("e.stl", RecordFile({}, 0)).string(), empty), StlStatus::Ok);
    EXPECT_FALSE(empty.HasFacets());
    EXPECT_EQ(ReadStlRecords(dir.Path().string() + "/none.stl", empty), StlStatus::CannotOpen);
}

TEST(StlReader, RecordsThatAreNoFiniteNumbersFailAsInTheTextForm)
{
    struct Case {
        const char* name;
        float value;
        size_t at; // 0..2 the normal, 3..11 the vertices
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"NaN in a vertex", std::numeric_limits<float>::quiet_NaN(), 7},
        {"infinity in a vertex", inf, 3},
        {"minus infinity in the last vertex", -inf, 11},
        {"NaN in the normal", std::numeric_limits<float>::quiet_NaN(), 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Vertex values are numbered on from 3: 7 gives vertex 1, coordinate 1, and 11 gives
        // vertex 2, coordinate 2.
        StlFacet broken = SpecFacet();
        if (c.at < 3)
            broken.normal[c.at] = c.value;
        else
            broken.vertex[(c.at - 3) / 3][(c.at - 3) % 3] = c.value;
        StlModel model;
        // The whole facet comes first, so the reader already holds a good one when it meets the
        // broken one and must drop that too: a failed read leaves no facets.
        const auto path = dir.Write("broken.stl", RecordFile({SpecFacet(), broken}, 2));
        EXPECT_EQ(ReadStlRecords(path.string(), model), StlStatus::BadNumber) << c.name;
        EXPECT_TRUE(model.facets.empty()) << c.name;
    }
}

TEST(StlReader, DecimalPointIsReadInACommaLocale)
{
    TempDir locales;
    // The locale is built into a temporary directory, so the test does not depend on which locales
    // the computer has installed.
    const ProcessOutput made = RunProcess(
        {"localedef", "-i", "de_DE", "-f", "UTF-8", (locales.Path() / "de_DE.UTF-8").string()},
        // Some seconds of one processor, which a busy computer stretches many times over;
        // within the test's own limit.
        std::chrono::seconds(240));
    ASSERT_EQ(made.exitCode, 0) << "localedef and the locale sources (package locales) are needed";
    // glibc looks for locales in LOCPATH, so it must be set before setlocale is asked for the new
    // one.
    setenv("LOCPATH", locales.Path().c_str(), 1);
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Shows that the comma is really in force; otherwise the reads below would prove nothing.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the locale takes a comma";
    StlModel model;
    const StlStatus status = ReadStlText(Fixture("one-facet.stl"), 0, model);
    StlModel shortNumbers;
    const StlStatus shortStatus = ReadStlText(Fixture("short-numbers.stl"), 0, shortNumbers);
    // The locale goes back before the results are checked, because a failing ASSERT leaves the
    // test at once and the tests after it would run with the comma.
    std::setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
    ASSERT_EQ(status, StlStatus::Ok);
    ExpectBounds(model.bounds, {0, 0, 0}, {10, 20, 5}, "1.000000e+001 in a comma locale");
    ASSERT_EQ(shortStatus, StlStatus::Ok);
    // Number parsing that follows the locale would stop at the point and give 0 here, and 1
    // instead of 10 for the bounds above.
    EXPECT_EQ(shortNumbers.facets[0].vertex[1][2], 0.5f);
}

TEST(StlReader, PublicModelReadsTheSameInBothLayouts)
{
    if (!std::filesystem::is_directory(PublicModels))
        GTEST_SKIP() << PublicModels << " is missing (package assimp-testmodels, scripts/install-deps.sh)";
    StlModel text;
    StlModel records;
    ASSERT_EQ(ReadStlText(PublicModels + "Spider_ascii.stl", 0, text), StlStatus::Ok);
    // The refused read gets the same model that the record reader fills next, so the count of 1368
    // also shows that nothing was left in it.
    ASSERT_EQ(ReadStlText(PublicModels + "Spider_binary.stl", 0, records), StlStatus::NotText);
    ASSERT_EQ(ReadStlRecords(PublicModels + "Spider_binary.stl", records), StlStatus::Ok);
    EXPECT_EQ(text.facets.size(), 1368u);
    EXPECT_EQ(records.facets.size(), 1368u);
    for (size_t k = 0; k < 3; ++k) {
        // The text form holds decimals, which may differ from the stored floats in the last
        // digits, hence a tolerance here where the small fixture is compared exactly.
        EXPECT_NEAR(text.bounds.min[k], records.bounds.min[k], 1e-5);
        EXPECT_NEAR(text.bounds.max[k], records.bounds.max[k], 1e-5);
    }
    EXPECT_NEAR(text.bounds.max[1], 4.0, 1e-6);
    EXPECT_EQ(text.bounds.longAxis, 1);
    // A header of a record file that begins "solid" (some exporters write it).
    StlModel twoSolids;
    ASSERT_EQ(ReadStlText(PublicModels + "triangle_with_two_solids.stl", 1, twoSolids), StlStatus::Ok);
    ExpectBounds(twoSolids.bounds, {0, 2, 0}, {3, 3, 0}, "the second solid of the public file");
}
