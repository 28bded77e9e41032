#pragma once

// The parts the main window's pages are built of, made the same way on every page: the
// three colours, picture buttons with their pictures from "images_cr/", section captions,
// value displays, lamps and the dark divider lines. Used by the page builders of
// Corvanto2Frame while it is constructed; GUI thread.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

class wxBitmapButton;
class wxBoxSizer;
class wxLed;
class wxPanel;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace PageParts {

// The background of panels and picture buttons; lists and value displays; dividers.
wxColour MenuColour();
inline const wxColour ListGrey(224, 224, 224);
inline const wxColour DividerGrey(64, 64, 64);
// Lamp colours: disabled, and the on colours of the switch lamps and of the alarm lamps.
inline const wxColour LampDisabled(128, 128, 128);
inline const wxColour LampSwitchOn(0, 218, 0);
inline const wxColour LampAlarmOn(255, 20, 0);

// The picture "images_cr/<face>/<name>.png" (face "normal", "pressed" or "disabled"), or
// an empty bitmap when the file is missing or unreadable.
wxBitmap LoadButtonPicture(const char* face, const char* name);
// A picture from "images/<file>", optionally scaled to size x size; empty when missing.
wxBitmap LoadStatusPicture(const char* file, int size = 0);

// Which pictures a picture button takes besides its normal one.
enum ButtonFaces { NormalPressed, NormalPressedDisabled };

// A picture button with the transparent-window style: the normal picture of `name`, then
// the disabled one (where asked) and the pressed one. The pressed picture may have another
// name (the G49/G43 button). Menu colour unless keepBackground.
wxBitmapButton* PictureButton(wxWindow* parent, int id, const char* idName, const char* name, const wxString& tooltip,
                              ButtonFaces faces = NormalPressed, const char* pressedName = nullptr,
                              bool keepBackground = false);
// A section caption, hidden until the window is high enough.
wxStaticText* Caption(wxWindow* parent, int id, const char* idName, const wxString& text);
// A read-only value display: light grey, 14-point bold, at least `minWidthDu` dialog units
// wide; the tool display centres its text and names no face.
wxTextCtrl* ValueDisplay(wxWindow* parent, int id, const char* idName, const wxString& text, int minWidthDu,
                         bool centred);
// A lamp, switched off.
wxLed* Lamp(wxWindow* parent, const wxColour& on);
// A dark divider line, alone in a vertical box that stretches it to the full height; the
// box is returned.
wxBoxSizer* Divider(wxWindow* parent, int id, const char* idName);

} // namespace PageParts
