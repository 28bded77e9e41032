#pragma once

// What the interpreter's tool selection needs of the 3D tool-path view: the direction of
// the selected tool, for the tool picture, and the change of tool, on which the view
// starts a new display list for the new tool's path. The 3D view implements it; the main
// window installs its view while it lives. While none is installed the calls do nothing.
// This is the one way the interpreter reaches the view outside its FrontEnd calls.
//
// The calls come from the interpreter's thread: the GUI thread for a preview, the
// machine's worker thread for a run. An implementation keeps what it is told in a
// thread-safe way and touches the toolkit on the GUI thread only.

#include "core/Coordinates.h"

class ToolPathView {
public:
    virtual ~ToolPathView() = default;

    // The unit vector of the selected tool's axis, from the tip towards the holder.
    virtual void SetToolGeometry(const Point3D& direction) = 0;
    // The tool changes to `tool`: the path that follows is the new tool's.
    virtual void ToolChange(int tool) = 0;
};

// The main 3D view, or null. Installed and removed on the GUI thread while no program
// runs.
void SetToolPathView(ToolPathView* view);
ToolPathView* GetToolPathView();

// The installed view's SetToolGeometry and ToolChange; nothing while none is installed.
void ShowToolGeometry(const Point3D& direction);
void ShowToolChange(int tool);
