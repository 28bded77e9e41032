#include "machine/SurfaceMapping.h"
#include "machine/Transformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The program's thread changes the map (new grids, heights, switching) while another
// thread converts positions through a mapped transformation: every correction it gets is
// one of a whole map, never one of a half-built or freed spline.
TEST(SurfaceMappingConcurrency, PositionsConvertWhileTheMapChanges)
{
    SurfaceMapping map;
    SetSurfaceCorrection(&map);
    ASSERT_TRUE(map.SetBoundaries(0, 0, 40, 20, 5, 3));
    Transformation node;
    node.SetMapping(true);
    ASSERT_TRUE(node.IsMapped());

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread converter([&] {
        AxisVector p;
        while (!done.load()) {
            for (double x = -50; x <= 90; x += 3.5) {
                p[0] = x;
                p[1] = 10.0 - x / 10.0;
                const double z = node.ToMachine(p)[2];
                // The heights lie within 0..1, so after subtracting the edge average every
                // correction stays well inside +-2.
                if (!std::isfinite(z) || std::fabs(z) > 2.0) ++bad;
            }
        }
    });

    for (int round = 0; round < 300; ++round) {
        const int dimX = 2 + round % 6;
        map.SetBoundaries(0, 0, 40 + round % 7, 20, dimX, 3);
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < dimX; ++ix) map.SetValue(ix, iy, ((ix * 7 + iy * 3 + round) % 10) / 10.0);
        map.Enable(true);
        map.Enable(round % 3 != 0);
        if (round % 50 == 49) map.Reset();
    }
    done = true;
    converter.join();
    SetSurfaceCorrection(&TheSurfaceMapping);
    EXPECT_EQ(bad.load(), 0);
}
