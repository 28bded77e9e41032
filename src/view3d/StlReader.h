#pragma once

// Reads the two layouts of STL files into a list of facets with the bounds of their
// vertices; the 3D view compiles the facets into a display list (the logo, the arrow of
// the coordinate system, the tool shapes and a workpiece model).
//
// Text form: "solid name", per facet "facet normal nx ny nz", "outer loop", three
// "vertex x y z", "endloop", "endfacet", and "endsolid name"; a file may hold several
// solids. The reader takes the file apart by whitespace and reads the numbers with a
// parser that does not depend on the locale, so any spacing and any number notation
// ("1", "-2.5", "1.000000e+000") is read. One call reads one solid: the first after
// the given number of solids to skip.
//
// Record form: an 80-byte header, the little-endian 32-bit facet count, then 50 bytes
// per facet (normal and three vertices as little-endian IEEE 754 floats and a 2-byte
// attribute word that is ignored). The count must fit the file's size, and every number
// must be finite, as in the text form.
//
// No state; any thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct StlFacet {
    std::array<float, 3> normal{};
    std::array<std::array<float, 3>, 3> vertex{};
};

// Bounds of the vertices of a model in its own coordinates.
struct StlBounds {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    std::array<float, 3> size{};
    // The axis of the largest absolute size, the first on ties; 0 when all are 0.
    int longAxis = 0;
};

enum class StlStatus {
    Ok,
    CannotOpen,   // the file cannot be opened or read
    NotText,      // the second line has no "facet": not the text form
    BadNumber,    // a "facet normal" or "vertex" line without three finite numbers, or a
                  // record whose normal or vertices hold a NaN or an infinity
    BadStructure, // a facet without exactly three vertices, or one left open
    SolidMissing, // fewer solids than the ones to skip and the one to read
    TooShort,     // the record form is shorter than its header and count
    CountMismatch // the facet count needs more bytes than the file has
};

struct StlModel {
    std::vector<StlFacet> facets;
    StlBounds bounds;
    // Bounds are meaningful only when there is at least one facet.
    bool HasFacets() const { return !facets.empty(); }
};

// Reads the solid after `solidsToSkip` solids of a text STL file. Ok also for a solid
// without facets (then the bounds are zero and HasFacets false).
StlStatus ReadStlText(const std::string& path, int solidsToSkip, StlModel& model);
// Reads a record STL file.
StlStatus ReadStlRecords(const std::string& path, StlModel& model);

// Widens bounds with the facets' vertices (the first vertex sets both corners) and sets
// size and longAxis.
StlBounds ComputeStlBounds(const std::vector<StlFacet>& facets);

// A short English description of a status, for log lines.
const char* DescribeStlStatus(StlStatus status);
