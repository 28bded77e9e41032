#pragma once

// The 32 x 32 two-colour pictures of the camera windows' buttons (a dark grey arrow on
// white, with a plus or minus for the Z jog) and the cross-hair of the reset button.
// GUI thread only.

#include <wx/bitmap.h>

enum class CamArrow { Up, Down, Left, Right };

// `mark`: '+', '-' or 0 for none.
wxBitmap CamArrowPicture(CamArrow direction, char mark = 0);
// The reset picture: "images/resetcam.png" of the resources, else a drawn cross-hair.
wxBitmap CamResetPicture();
