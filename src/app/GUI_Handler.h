#pragma once

// GUI_Handler: the one object through which the main window's code switches the state of
// the pages' picture buttons and small displays by number. The main window creates it,
// registers every picture button under its function number (element 1 to 51) with its
// optional lamp, and every value display under its display number (10001 to 10009), and
// keeps it for its whole life. Several windows may share a number (the same function on
// more than one page); every call acts on all of them, in registration order. The handler
// also holds the status pictures (one per machine state, with a tooltip), writes the
// jog-speed text, keeps the special GUI mode and carries out the clicks that the frame
// forwards to it (ForwardToGuiHandler).
//
// Enabling honours the logged-in user's rights through a check that the user management
// installs (SetRightCheck); until one is installed every right is granted.
//
// GUI thread only: pendant and worker threads reach it through the frame's events and its
// poll.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

#include <array>
#include <functional>
#include <vector>

class Corvanto2Frame;
class wxBitmapButton;
class wxCommandEvent;
class wxEvent;
class wxLed;
class wxWindow;

class GUI_Handler {
public:
    // Element kinds (AddElement): a plain control with a label, a toggle control (a check
    // box for element 42, a toggle button otherwise), a picture button.
    enum ElementKind { KindLabel = 0, KindToggle = 1, KindBitmapButton = 2 };
    // Display kinds (AddDisplayElement): a text field, a lamp, a slider, a picture.
    enum DisplayKind { DisplayText = 0, DisplayLamp = 1, DisplaySlider = 2, DisplayPicture = 3 };

    // Display numbers.
    static constexpr int StatusPicture = 10001;
    static constexpr int FeedOverrideDisplay = 10002;
    static constexpr int SpindleOverrideDisplay = 10003;
    static constexpr int JogSpeedDisplay = 10004;
    static constexpr int SoftLimitPicture = 10005;
    static constexpr int ThcAdjustDisplay = 10006;
    static constexpr int AlarmLamp1 = 10007;
    static constexpr int AlarmLamp2 = 10008;
    static constexpr int ToolDisplay = 10009;
    // The special GUI modes.
    static constexpr int GuiModeNormal = 0;
    static constexpr int GuiModeHorseShoe = 2;
    // The handwheel kind whose jog mode ends by a rotary switch (USB handwheel).
    static constexpr int UsbHandwheelKind = 3;

    // A silent rights check: true when the logged-in user holds the right.
    using RightCheck = std::function<bool(int right)>;

    explicit GUI_Handler(Corvanto2Frame* frame);
    virtual ~GUI_Handler() = default;
    GUI_Handler(const GUI_Handler&) = delete;
    GUI_Handler& operator=(const GUI_Handler&) = delete;

    // --- Registration (the frame's constructor) ---
    // Registers a control under an element number, with its lamp (or null). For a picture
    // button its normal and pressed pictures are kept, so the on state can show the
    // pressed one. The flag is kept for the caller and not evaluated. Always true.
    bool AddElement(int kind, int id, wxWindow* window, int flag, wxLed* lamp);
    // Registers a display; false, and nothing registered, when the window is not of the
    // kind's class (text field, lamp, slider, static picture).
    bool AddDisplayElement(int kind, int id, wxWindow* window);
    // Loads the status pictures from "images/" of the working folder (the resources).
    void LoadStatusIcons();

    // --- Elements (an id without elements changes nothing) ---
    // Enables or disables every control of the id; enabling needs the id's right.
    void SetEnabled(int id, bool enable);
    // Records the state, switches the lamps and gives picture buttons their pressed
    // picture while on and their normal picture while off.
    void SetChecked(int id, bool on);
    bool IsChecked(int id) const;
    bool IsEnabled(int id) const;
    // Flips the state of the id's first element (all take it) and returns the new state.
    bool ToggleChecked(int id);
    // Shows or hides the controls of the id and their lamps; a non-empty text becomes the
    // label of a plain control or the tooltip of a picture button.
    void SetElementText(int id, bool show, const wxString& text);
    // The tooltip of every element and every text or picture display of the id.
    void SetToolTip(int id, const wxString& text);
    // Sets the offset buttons (elements 23 to 29) off and the one of offset n (0 G53 .. 6
    // G59) on; another n only clears them.
    void SelectOffsetButton(int n);
    // The element number of the event's window: elements only, or elements then displays.
    // 0 when none.
    int FindElementOfWindow(const wxEvent& event) const;
    int FindAnyElementOfWindow(const wxEvent& event) const;
    // Writes the window id of the id's first element into the event (a simulated click).
    void CopyElementWindowId(wxCommandEvent& event, int id) const;

    // --- Displays ---
    // Shows a number on a display (the override displays, the soft-limit marker, the
    // alarm lamps); see the .cpp for each number.
    void UpdateFeedSpindleDisplay(int id, double value);
    // An override as the displays show it: a whole percent ("115 %"); with half steps
    // (the torch voltage) a half shows as such ("100.5 %").
    static wxString PercentText(double percent, bool halfSteps = false);
    void SetDisplayText(int id, const wxString& text);
    void ShowDisplay(int id, bool show);
    // The status picture and its tooltip for a machine state (-1 demo mode, 0 OK, 1
    // emergency stop, 2 disconnected, 3 alarm, 4 safety circuit, 5 door, 6 maintenance, 7
    // handwheel jogging).
    void ShowEStopState(int state);
    // The jog speed (units per second) in both jog-speed fields; rapid shows "Rapid move".
    void ShowJogSpeed(double speedPerSecond, bool rapid);
    // The run buttons: start, run-from and stop off, then the one of the state on (1 or 4
    // start, 2 stop, 3 run from), enabled only while no emergency stop is active.
    void SetProgramState(int state, bool enable);
    // Plasma cutter (machine type 5): the torch-voltage controls instead of the spindle's.
    void ApplyMachineTypeLayout();

    // --- Mode, rights and clicks ---
    void SetGuiMode(int mode) { guiMode_ = mode; }
    int GetGuiMode() const { return guiMode_; }
    void SetRightCheck(RightCheck check) { rightCheck_ = std::move(check); }
    // The silent check of a right (true while no check is installed).
    bool HasRight(int right) const { return !rightCheck_ || rightCheck_(right); }
    // The handwheel kind for the handwheel status tooltip.
    void SetHandwheelKind(int kind) { handwheelKind_ = kind; }
    // The second jog-speed field (the Jog/Setup page's), written with display 10004.
    void SetSecondJogSpeedField(wxWindow* field) { secondJogSpeed_ = field; }
    // A click forwarded by the frame: runs the function of the clicked element.
    void OnButton(wxCommandEvent& event);

    // The right an element number needs to be enabled (0: none).
    static int RightOf(int id);
    // How many controls and displays carry the number (for checks of the registration).
    int CountElements(int id) const;
    int CountDisplays(int id) const;
    // The kind of the id's first element or display; -1 when none.
    int KindOfElement(int id) const;
    int KindOfDisplay(int id) const;
    // The lamps registered with the id's elements, in order.
    std::vector<wxLed*> LampsOf(int id) const;
    // The windows registered under an element or display number, in order.
    std::vector<wxWindow*> WindowsOf(int id) const;

private:
    struct GuiElement {
        int kind = KindBitmapButton;
        int id = 0;
        int windowId = 0;
        wxBitmap onBitmap;
        wxBitmap offBitmap;
        bool on = false;
        bool enabled = true;
        bool hasLamp = false;
        wxWindow* window = nullptr;
        wxBitmapButton* button = nullptr;
        wxLed* lamp = nullptr;
    };
    struct GuiDisplay {
        int kind = DisplayText;
        int id = 0;
        int windowId = 0;
        wxWindow* window = nullptr;
        double lastValue = 0.0;
        wxColour savedBackground;
    };
    // The status pictures' slots.
    enum Icon {
        IconOk, IconReset, IconDisconnected, IconDemo, IconDoor, IconAlarm, IconSafety, IconMaintenance,
        IconHandwheel, IconEmpty, IconUnused, IconAttention, IconCount
    };

    void ColourFeedPanel(const wxColour& colour);
    void WriteText(wxWindow* window, const wxString& text);

    Corvanto2Frame* frame_;
    int guiMode_ = GuiModeNormal;
    int handwheelKind_ = 0;
    RightCheck rightCheck_;
    wxWindow* secondJogSpeed_ = nullptr;
    std::vector<GuiElement> elements_;
    std::vector<GuiDisplay> displays_;
    std::array<wxBitmap, IconCount> icons_;
};
