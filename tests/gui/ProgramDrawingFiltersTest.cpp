// The program's drawing filters in the order the import tries them: a picture goes to the
// image filter before anything else, a plot to the HPGL filter, a marked drawing to the
// SmartWOP filter, any other drawing to the DXF filter (which reads it under the busy
// cursor), a horseshoe job last.
#include "app/FrameDrawingImportHost.h"

#include "camgui/ImageParser.h"
#include "import/DXF_Parser.h"
#include "import/HPGL_ImportFilter.h"
#include "import/Horseshoe_Import.h"
#include "import/SmartWOP_Parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(ProgramDrawingFilters, TheFiveInTheirOrder)
{
    const std::vector<DrawingFilterEntry>& filters = ProgramDrawingFilters();
    ASSERT_EQ(filters.size(), 5u);
    std::vector<std::unique_ptr<ImportFilter>> made;
    for (const DrawingFilterEntry& entry : filters) made.push_back(entry.create("/nowhere/x"));
    EXPECT_NE(dynamic_cast<ImageParser*>(made[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<importhpgl*>(made[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<SmartWOP_Parser*>(made[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<DXF_Parser*>(made[3].get()), nullptr);
    EXPECT_EQ(dynamic_cast<SmartWOP_Parser*>(made[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<Horseshoe_Import*>(made[4].get()), nullptr);
    EXPECT_EQ(filters[0].kind, DrawingFilterKind::Plain);
    EXPECT_EQ(filters[1].kind, DrawingFilterKind::Plain);
    EXPECT_EQ(filters[2].kind, DrawingFilterKind::SmartWop);
    EXPECT_EQ(filters[3].kind, DrawingFilterKind::Dxf);
    EXPECT_EQ(filters[4].kind, DrawingFilterKind::Horseshoe);
    for (const auto& filter : made) EXPECT_EQ(filter->GetInputFile(), "/nowhere/x");
}
