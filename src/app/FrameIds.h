#pragma once

// The window ids of the main window's unit: one for every window of the main screen that
// has an identifier (panels, controls, the notebook, menu items, toolbar tools, the bars and
// the two timers). All are drawn from the toolkit's id allocator while the program loads,
// before any window exists, so each is unique in the process; no code depends on their
// values. The controls carry their id's name as window name ("ID_BITMAPBUTTON4"). The
// pages, menus and bindings of Corvanto2Frame use them; read-only after program load.

#include <wx/defs.h>

namespace FrameIds {

// Panels, the notebook and the controls of the pages.
extern const wxWindowID ID_PANEL1;
extern const wxWindowID ID_PANEL2;
extern const wxWindowID ID_PANEL3;
extern const wxWindowID ID_PANEL4;
extern const wxWindowID ID_PANEL5;
extern const wxWindowID ID_NOTEBOOK1;
extern const wxWindowID ID_GLCANVAS1;
extern const wxWindowID ID_IMAGEPANEL1;
extern const wxWindowID ID_LISTCTRL1;
extern const wxWindowID ID_LISTCTRL2;
extern const wxWindowID ID_LISTCTRL3;
extern const wxWindowID ID_LISTCTRL4;
extern const wxWindowID ID_LISTCTRL5;
extern const wxWindowID ID_LISTCTRL6;
extern const wxWindowID ID_LISTBOX1;
extern const wxWindowID ID_LISTBOX2;
extern const wxWindowID ID_CHECKLISTBOX1;
extern const wxWindowID ID_CHECKBOX1;
extern const wxWindowID ID_CHECKBOX2;
extern const wxWindowID ID_CHECKBOX4;
extern const wxWindowID ID_CHOICE2;
extern const wxWindowID ID_CHOICE3;
extern const wxWindowID ID_CHOICE4;
extern const wxWindowID ID_TEXTCTRL5;
extern const wxWindowID ID_SPINBUTTON1;
extern const wxWindowID ID_BUTTON1;
extern const wxWindowID ID_TOGGLEBUTTON4;
extern const wxWindowID ID_TOGGLEBUTTON5;
extern const wxWindowID ID_BITMAPBUTTON1;
extern const wxWindowID ID_BITMAPBUTTON2;
extern const wxWindowID ID_BITMAPBUTTON3;
extern const wxWindowID ID_BITMAPBUTTON4;
extern const wxWindowID ID_BITMAPBUTTON5;
extern const wxWindowID ID_BITMAPBUTTON6;
extern const wxWindowID ID_BITMAPBUTTON7;
extern const wxWindowID ID_BITMAPBUTTON8;
extern const wxWindowID ID_BITMAPBUTTON9;
extern const wxWindowID ID_BITMAPBUTTON10;
extern const wxWindowID ID_BITMAPBUTTON11;
extern const wxWindowID ID_BITMAPBUTTON12;
extern const wxWindowID ID_BITMAPBUTTON13;
extern const wxWindowID ID_BITMAPBUTTON14;
extern const wxWindowID ID_BITMAPBUTTON15;
extern const wxWindowID ID_BITMAPBUTTON16;
extern const wxWindowID ID_BITMAPBUTTON17;
extern const wxWindowID ID_BITMAPBUTTON18;
extern const wxWindowID ID_BITMAPBUTTON19;
extern const wxWindowID ID_BITMAPBUTTON20;
extern const wxWindowID ID_BITMAPBUTTON21;
extern const wxWindowID ID_BITMAPBUTTON22;
extern const wxWindowID ID_BITMAPBUTTON23;
extern const wxWindowID ID_BITMAPBUTTON24;
extern const wxWindowID ID_BITMAPBUTTON25;
extern const wxWindowID ID_BITMAPBUTTON26;
extern const wxWindowID ID_BITMAPBUTTON27;
extern const wxWindowID ID_BITMAPBUTTON28;
extern const wxWindowID ID_BITMAPBUTTON29;
extern const wxWindowID ID_BITMAPBUTTON30;
extern const wxWindowID ID_BITMAPBUTTON31;
extern const wxWindowID ID_BITMAPBUTTON32;
extern const wxWindowID ID_BITMAPBUTTON34;
extern const wxWindowID ID_BITMAPBUTTON35;
extern const wxWindowID ID_BITMAPBUTTON36;
extern const wxWindowID ID_BITMAPBUTTON37;
extern const wxWindowID ID_BITMAPBUTTON38;
extern const wxWindowID ID_BITMAPBUTTON39;
extern const wxWindowID ID_BITMAPBUTTON40;
extern const wxWindowID ID_BITMAPBUTTON41;
extern const wxWindowID ID_BITMAPBUTTON42;
extern const wxWindowID ID_BITMAPBUTTON43;
extern const wxWindowID ID_BITMAPBUTTON44;
extern const wxWindowID ID_BITMAPBUTTON45;
extern const wxWindowID ID_BITMAPBUTTON46;
extern const wxWindowID ID_BITMAPBUTTON47;
extern const wxWindowID ID_BITMAPBUTTON48;
extern const wxWindowID ID_BITMAPBUTTON49;
extern const wxWindowID ID_BITMAPBUTTON50;
extern const wxWindowID ID_BITMAPBUTTON51;
extern const wxWindowID ID_BITMAPBUTTON52;
extern const wxWindowID ID_BITMAPBUTTON53;
extern const wxWindowID ID_BITMAPBUTTON54;
extern const wxWindowID ID_BITMAPBUTTON55;
extern const wxWindowID ID_BITMAPBUTTON56;
extern const wxWindowID ID_BITMAPBUTTON57;
extern const wxWindowID ID_BITMAPBUTTON58;
extern const wxWindowID ID_BITMAPBUTTON59;
extern const wxWindowID ID_BITMAPBUTTON60;
extern const wxWindowID ID_BITMAPBUTTON61;
extern const wxWindowID ID_BITMAPBUTTON62;

// Menu items (the Calibration sub-menu entry and the message lists' pop-up item among them).
extern const wxWindowID ID_MENU_OPEN_NC;
extern const wxWindowID ID_MENU_RECENT_FILES;
extern const wxWindowID ID_MENU_CREATE_NC;
extern const wxWindowID ID_MENU_IMPORT_DRAWING;
extern const wxWindowID ID_MENU_OPEN_JOB;
extern const wxWindowID ID_MENU_SAVE_JOB;
extern const wxWindowID ID_MENU_IMPORT_SETTINGS;
extern const wxWindowID ID_MENU_EXPORT_SETTINGS;
extern const wxWindowID ID_MENU_QUIT;
extern const wxWindowID ID_MENU_MACHINE;
extern const wxWindowID ID_MENU_OFFSETS;
extern const wxWindowID ID_MENU_TOOLS;
extern const wxWindowID ID_MENU_HARDWARE;
extern const wxWindowID ID_MENU_CAMERAS;
extern const wxWindowID ID_MENU_HOTKEYS;
extern const wxWindowID ID_MENU_MACROS;
extern const wxWindowID ID_MENU_USERS;
extern const wxWindowID ID_MENU_LANGUAGE;
extern const wxWindowID ID_MENU_CALIBRATION;
extern const wxWindowID ID_MENU_CALIB_PWM;
extern const wxWindowID ID_MENU_AXIS_SCALE;
extern const wxWindowID ID_MENU_SPINDLE_MAPPING;
extern const wxWindowID ID_MENU_GUI_SETTINGS;
extern const wxWindowID ID_MENU_LOGIN;
extern const wxWindowID ID_MENU_LOGOUT;
extern const wxWindowID ID_MENU_REMOTE_SUPPORT;
extern const wxWindowID ID_MENU_UPDATE;
extern const wxWindowID ID_MENU_SUPPORT_REQUEST;
extern const wxWindowID ID_MENU_LOGFILE_OPTIONS;
extern const wxWindowID ID_MENU_USER_MANUAL;
extern const wxWindowID ID_MENU_REFERENCE_MANUAL;
extern const wxWindowID ID_MENU_ABOUT;
extern const wxWindowID ID_MENU_SHOW_TOOLBAR;
extern const wxWindowID ID_MENU_CLEAR_MESSAGES;

// The toolbar and its tools, the status bar and the two timers.
extern const wxWindowID ID_TOOLBAR1;
extern const wxWindowID ID_TOOL_HOME;
extern const wxWindowID ID_TOOL_JOG;
extern const wxWindowID ID_TOOL_CUSTOM;
extern const wxWindowID ID_TOOL_DIAG;
extern const wxWindowID ID_TOOL_GCODE;
extern const wxWindowID ID_TOOL_CAM;
extern const wxWindowID ID_TOOL_GRAFIC;
extern const wxWindowID ID_TOOL_IMPORT;
extern const wxWindowID ID_TOOL_KEYB;
extern const wxWindowID ID_TOOL_SHOWMENU;
extern const wxWindowID ID_STATUSBAR1;
extern const wxWindowID ID_TIMER1;
extern const wxWindowID ID_TIMER2;

} // namespace FrameIds
