/*
 * Parses STL data from disk into facets and the bounds of their vertices. The text reader runs a
 * small state machine over lines: each line is split into words, the first word picks the step,
 * and the numbers go through one strict float parser. The record reader takes the size from the
 * file itself, checks the facet count against it, then decodes fixed-size blocks byte by byte.
 * Neither reader calls the other, so the caller picks the layout. Both collect facets locally and
 * fill the caller's model only on success, so a failed read leaves it as it was.
 */
#include "view3d/StlReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

constexpr size_t RecordHeaderBytes = 80;
constexpr size_t RecordCountBytes = 4;
// Twelve 4-byte floats plus the 2-byte attribute word: 12 * 4 + 2 = 50.
constexpr size_t RecordFacetBytes = 50;

// '\r' counts as a space because the files are opened in binary mode, where CRLF line ends may
// keep it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Splits a line into its whitespace-separated words.
void SplitWords(std::string_view line, std::vector<std::string_view>& words)
{
    // The words are views into the caller's line, so they hold only until that string changes.
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        // Trailing blanks leave start equal to i, so no empty word is stored.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
}

// A finite number written in the C notation, with an optional leading '+'.
bool ParseFloat(std::string_view word, float& value)
{
    // std::from_chars does not accept a leading '+', so it is dropped first.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty()) return false;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The whole word must be used up, so "1.5mm" fails. The finite test is needed because
    // from_chars also parses "inf" and "nan".
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// The three numbers that follow `first` words of the line.
bool ParseTriple(const std::vector<std::string_view>& words, size_t first, std::array<float, 3>& out)
{
    // Words after the third number are ignored. On failure, out may already hold some of the new
    // numbers.
    if (words.size() < first + 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!ParseFloat(words[first + i], out[i])) return false;
    return true;
}

bool StartsWith(const std::vector<std::string_view>& words, std::string_view keyword)
{
    // The whole first word must match, case included, so "endsolid" does not count as "solid".
    return !words.empty() && words.front() == keyword;
}

float LittleEndianFloat(const unsigned char* p)
{
    // Shifting builds the value the same way on any host byte order: 00 00 80 3F gives 0x3F800000,
    // which is 1.0. The casts come before the shifts so that the top byte is not shifted into the
    // sign of an int.
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool IsFinite(const std::array<float, 3>& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

std::uint32_t LittleEndianCount(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

StlBounds ComputeStlBounds(const std::vector<StlFacet>& facets)
{
    StlBounds b;
    bool first = true;
    for (const StlFacet& facet : facets)
        for (const auto& v : facet.vertex)
            for (size_t axis = 0; axis < 3; ++axis) {
                // Starting from a real vertex rather than zero keeps the origin out of the bounds
                // of a model that lies away from it.
                if (first) {
                    b.min = v;
                    b.max = v;
                    first = false;
                }
                if (v[axis] > b.max[axis]) b.max[axis] = v[axis];
                if (v[axis] < b.min[axis]) b.min[axis] = v[axis];
            }
    for (size_t axis = 0; axis < 3; ++axis) b.size[axis] = b.max[axis] - b.min[axis];
    b.longAxis = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(b.size[static_cast<size_t>(axis)]) > std::fabs(b.size[static_cast<size_t>(b.longAxis)]))
            b.longAxis = axis;
    return b;
}

StlStatus ReadStlText(const std::string& path, int solidsToSkip, StlModel& model)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return StlStatus::CannotOpen;

    // The text form has "facet" on its second line; a record file's header rarely has a
    // line break followed by that word.
    std::string line;
    std::getline(in, line);
    std::string second;
    std::getline(in, second);
    if (second.find("facet") == std::string::npos) return StlStatus::NotText;
    // Reading the second line may have reached the end of the file, so the stream state is reset
    // before rewinding for the full pass.
    in.clear();
    in.seekg(0);

    std::vector<StlFacet> facets;
    std::vector<std::string_view> words;
    int skip = solidsToSkip;
    bool inSolid = false;
    bool inFacet = false;
    int vertices = 0;
    // One facet is reused throughout; nothing stale is stored, since "facet" rewrites the normal
    // and "endfacet" demands three new vertices.
    StlFacet facet;
    while (std::getline(in, line)) {
        SplitWords(line, words);
        if (words.empty()) continue;
        // Skipped solids are not checked; only their "endsolid" lines are counted, so bad numbers
        // in them do no harm.
        if (skip > 0) {
            if (StartsWith(words, "endsolid")) --skip;
            continue;
        }
        if (StartsWith(words, "solid")) {
            inSolid = true;
        } else if (StartsWith(words, "facet")) {
            if (inFacet || words.size() < 2 || words[1] != "normal") return StlStatus::BadStructure;
            if (!ParseTriple(words, 2, facet.normal)) return StlStatus::BadNumber;
            inFacet = true;
            vertices = 0;
        } else if (StartsWith(words, "vertex")) {
            if (!inFacet || vertices == 3) return StlStatus::BadStructure;
            if (!ParseTriple(words, 1, facet.vertex[static_cast<size_t>(vertices)])) return StlStatus::BadNumber;
            ++vertices;
        } else if (StartsWith(words, "endfacet")) {
            if (!inFacet || vertices != 3) return StlStatus::BadStructure;
            facets.push_back(facet);
            inFacet = false;
        } else if (StartsWith(words, "endsolid")) {
            if (inFacet) return StlStatus::BadStructure;
            // The bounds are taken from model.facets because the local list has been moved from.
            model.facets = std::move(facets);
            model.bounds = ComputeStlBounds(model.facets);
            return StlStatus::Ok;
        }
        // "outer loop", "endloop" and anything else carry nothing.
    }
    // The end of the file closes a solid whose "endsolid" line is missing.
    if (in.bad()) return StlStatus::CannotOpen;
    // With one solid in the file and one to skip, skip reaches 0 but no further "solid" line
    // follows, so this reports it missing.
    if (skip > 0 || !inSolid) return StlStatus::SolidMissing;
    if (inFacet) return StlStatus::BadStructure;
    model.facets = std::move(facets);
    model.bounds = ComputeStlBounds(model.facets);
    return StlStatus::Ok;
}

StlStatus ReadStlRecords(const std::string& path, StlModel& model)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return StlStatus::CannotOpen;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) return StlStatus::CannotOpen;
    const auto fileBytes = static_cast<std::uint64_t>(end);
    in.seekg(0);
    if (fileBytes < RecordHeaderBytes + RecordCountBytes) return StlStatus::TooShort;

    unsigned char head[RecordHeaderBytes + RecordCountBytes];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return StlStatus::CannotOpen;
    // Held in 64 bits so that the size product below cannot wrap, even for the largest 32-bit
    // count.
    const std::uint64_t count = LittleEndianCount(head + RecordHeaderBytes);
    // Two facets need 80 + 4 + 2 * 50 = 184 bytes. A longer file passes and its extra bytes are
    // not read.
    if (RecordHeaderBytes + RecordCountBytes + count * RecordFacetBytes > fileBytes) return StlStatus::CountMismatch;

    std::vector<StlFacet> facets;
    // Reserving only after the size check keeps the allocation in proportion to the file's real
    // length.
    facets.reserve(static_cast<size_t>(count));
    unsigned char record[RecordFacetBytes];
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!in.read(reinterpret_cast<char*>(record), sizeof record)) return StlStatus::CannotOpen;
        StlFacet facet;
        for (size_t k = 0; k < 3; ++k) facet.normal[k] = LittleEndianFloat(record + 4 * k);
        // Vertex v starts at byte 12 + 12 * v, after the normal; the last float starts at 12 + 24
        // + 8 = 44 and ends before the attribute word at 48.
        for (size_t v = 0; v < 3; ++v)
            for (size_t k = 0; k < 3; ++k) facet.vertex[v][k] = LittleEndianFloat(record + 12 + 12 * v + 4 * k);
        // As in the text form: a bit pattern of NaN or infinity is no coordinate.
        if (!IsFinite(facet.normal) || !std::all_of(facet.vertex.begin(), facet.vertex.end(), IsFinite))
            return StlStatus::BadNumber;
        facets.push_back(facet);
    }
    model.facets = std::move(facets);
    model.bounds = ComputeStlBounds(model.facets);
    return StlStatus::Ok;
}

const char* DescribeStlStatus(StlStatus status)
{
    switch (status) {
    case StlStatus::Ok: return "read";
    case StlStatus::CannotOpen: return "cannot be opened or read";
    case StlStatus::NotText: return "is not a text STL file";
    case StlStatus::BadNumber: return "has a facet normal or vertex without three finite numbers";
    case StlStatus::BadStructure: return "has a facet without three vertices";
    case StlStatus::SolidMissing: return "holds fewer solids than asked for";
    case StlStatus::TooShort: return "is shorter than an STL header";
    case StlStatus::CountMismatch: return "has a facet count larger than the file";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new status has no text.
    return "unknown STL status";
}
