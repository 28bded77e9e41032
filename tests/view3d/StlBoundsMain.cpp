// Prints, for each STL file named on the command line, how the view's readers take it:
// "<path> <layout> <facets> minX minY minZ maxX maxY maxZ", layout "text" or "records";
// "<path> unreadable <reason>" when neither reader takes it.
#include "view3d/StlReader.h"

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        StlModel model;
        const char* layout = "text";
        StlStatus status = ReadStlText(argv[i], 0, model);
        if (status != StlStatus::Ok) {
            layout = "records";
            status = ReadStlRecords(argv[i], model);
        }
        if (status != StlStatus::Ok) {
            std::printf("%s unreadable %s\n", argv[i], DescribeStlStatus(status));
            continue;
        }
        const StlBounds& b = model.bounds;
        std::printf("%s %s %zu %.9g %.9g %.9g %.9g %.9g %.9g\n", argv[i], layout, model.facets.size(), b.min[0],
                    b.min[1], b.min[2], b.max[0], b.max[1], b.max[2]);
    }
    return 0;
}
