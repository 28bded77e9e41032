#pragma once

// The pictures of the tool types for the list controls of the tool dialogs.

class wxImageList;

// A new image list of 16 x 16 pictures with a mask, holding the NumToolTypePictures
// pictures in index order (ToolTypeImageIndex maps a tool type to its picture): line
// drawings in black on white, the cutting end at the bottom; picture 0 is blank and
// picture 20, a question mark, stands for the custom type 0. The caller owns the list
// (a list control takes it over with AssignImageList).
wxImageList* CreateToolTypeImageList();
