#pragma once

// What the main window keeps for its coordinate displays and work offsets: the four
// coordinate blocks (one per page), the block of the page in view, the values the poll
// showed last (so that it writes only what changed), the offset shown last, and the
// work position published for the pendant threads. Owned by Corvanto2Frame; every field
// but the published position is the GUI thread's.

#include "core/Coordinates.h"
#include "core/SharedValue.h"
#include "runctlgui/CoordDisplay.h"

#include <array>
#include <memory>

struct FrameCoords {
    static constexpr int NumBlocks = 4;

    std::array<std::unique_ptr<CoordDisplay>, NumBlocks> blocks;
    // The block the poll refreshes (the page in view), or null.
    CoordDisplay* visible = nullptr;

    double shownFeed = 0.0;
    double shownSpeed = 0.0;
    double shownVoltage = 0.0;
    double shownLoad = 0.0;
    int shownTool = 0;
    bool showVoltage = false;
    bool showLoad = false;
    bool plasma = false;

    int shownOffset = 0;
    bool shownTransformation = false;

    // The work position of the last refresh, for threads other than the GUI thread.
    SharedValue<AxisVector> workPosition;
};
