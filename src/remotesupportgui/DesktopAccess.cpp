/*
 * Reads pixels from the X server and feeds mouse and key events back into it. Both directions
 * start with XDisplay, which hands out the toolkit's own connection. Outgoing, GrabProgramWindows
 * clips each shown window to the screen and GrabArea turns that area into packed RGB. Incoming,
 * InjectInput places the pointer or works out a key symbol, and KeycodeFor turns that symbol into
 * a keycode, remapping an unused one if needed.
 */
#include "remotesupportgui/DesktopAccess.h"

#include <algorithm>
#include <map>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <wx/toplevel.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
Display* XDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    // The toolkit may run on another backend, such as Wayland, which has no X display to give. The
    // connection stays the toolkit's, so callers must not close it.
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

int ChannelShift(unsigned long mask)
{
    // Counts the zero bits below the mask: 0xFF0000 gives 16. Testing mask itself ends the loop
    // for an empty mask, which gives 0.
    int shift = 0;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool GrabArea(Display* display, int x, int y, int width, int height, RawImage& out)
{
    // Reads from the root window, so the picture holds what the screen shows there, other windows
    // on top included. The area has to lie within the screen, or the server answers with an error;
    // GrabProgramWindows clips it beforehand.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    out.X = x;
    out.Y = y;
    out.Width = width;
    out.Height = height;
    out.Rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const int rs = ChannelShift(image->red_mask), gs = ChannelShift(image->green_mask), bs = ChannelShift(image->blue_mask);
    // In this layout the bytes lie in memory as blue, green, red and padding, so they can be
    // copied without an XGetPixel call for each pixel.
    const bool fast = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00
        && image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    uint8_t* dst = out.Rgb.data();
    for (int row = 0; row < height; ++row)
    {
        if (fast)
        {
            // Rows are found by bytes_per_line, as the image may pad them; the output has no
            // padding.
            const auto* src = reinterpret_cast<const uint8_t*>(image->data + static_cast<ptrdiff_t>(row) * image->bytes_per_line);
            for (int col = 0; col < width; ++col, src += 4, dst += 3)
            {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            continue;
        }
        for (int col = 0; col < width; ++col, dst += 3)
        {
            const unsigned long pixel = XGetPixel(image, col, row);
            dst[0] = static_cast<uint8_t>((pixel & image->red_mask) >> rs);
            dst[1] = static_cast<uint8_t>((pixel & image->green_mask) >> gs);
            dst[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> bs);
        }
    }
    XDestroyImage(image);
    return true;
}

// A keycode that types `keysym`: its own when the keyboard has one at the first level,
// else a spare keycode given that symbol for the time being.
KeyCode KeycodeFor(Display* display, KeySym keysym)
{
    const KeyCode own = XKeysymToKeycode(display, keysym);
    // A symbol that needs Shift, such as a capital A on the a key, fails the second test: that key
    // pressed alone would type something else.
    if (own != 0 && XkbKeycodeToKeysym(display, own, 0, 0) == keysym)
        return own;
    // Kept for the life of the process, so the release of a key finds the same keycode as its
    // press and a symbol uses up one spare only.
    static std::map<KeySym, KeyCode> borrowed;
    if (auto found = borrowed.find(keysym); found != borrowed.end())
        return found->second;
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    KeyCode spare = 0;
    for (int code = high; code >= low && spare == 0; --code)
    {
        const KeySym* syms = map + (code - low) * perCode;
        const bool empty = std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; });
        const bool taken = std::any_of(borrowed.begin(), borrowed.end(), [code](const auto& b) { return b.second == code; });
        if (empty && !taken)
            spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (spare == 0)
        return 0;
    // The symbol fills the plain and the shifted level, so a held Shift does not alter it.
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display, spare, 2, both, 1);
    // Waits until the server has taken the new mapping, before the key event that relies on it.
    XSync(display, False);
    borrowed[keysym] = spare;
    return spare;
}
} // namespace

bool HasXDisplay(std::string& error)
{
    if (XDisplay())
        return true;
    error = "Remote support needs an X display";
    return false;
}

bool GrabProgramWindows(std::vector<RawImage>& items, std::string& error)
{
    Display* display = XDisplay();
    if (!display)
    {
        error = "Remote support needs an X display";
        return false;
    }
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    items.clear();
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (!top || !top->IsShown() || top->IsIconized() || top->IsBeingDeleted())
            continue;
        const wxRect r = top->GetScreenRect().Intersect(wxRect(0, 0, screenWidth, screenHeight));
        if (r.width <= 0 || r.height <= 0)
            continue;
        RawImage item;
        // A window that cannot be read is left out. The list may therefore be empty although the
        // result is true, so callers check both.
        if (GrabArea(display, r.x, r.y, r.width, r.height, item))
            items.push_back(std::move(item));
    }
    return true;
}

unsigned long ViewerKeyToKeysym(uint32_t keyCode)
{
    const uint32_t code = keyCode >= 0x61 && keyCode <= 0x7A ? keyCode - 0x20 : keyCode;
    if (code >= 0x41 && code <= 0x5A)
        return XK_a + (code - 0x41);
    if (code >= 0x30 && code <= 0x39)
        return XK_0 + (code - 0x30);
    if (code >= 0x70 && code <= 0x7B)
        return XK_F1 + (code - 0x70);
    static const std::map<uint32_t, unsigned long> table = {
        {0x08, XK_BackSpace}, {0x09, XK_Tab},       {0x0D, XK_Return},     {0x10, XK_Shift_L},
        {0x11, XK_Control_L}, {0x12, XK_Alt_L},     {0x13, XK_Pause},      {0x14, XK_Caps_Lock},
        {0x1B, XK_Escape},    {0x20, XK_space},     {0x21, XK_Prior},      {0x22, XK_Next},
        {0x23, XK_End},       {0x24, XK_Home},      {0x25, XK_Left},       {0x26, XK_Up},
        {0x27, XK_Right},     {0x28, XK_Down},      {0x2D, XK_Insert},     {0x2E, XK_Delete},
        {0x5B, XK_Super_L},   {0x5C, XK_Super_R},   {0x60, XK_KP_0},       {0x6A, XK_KP_Multiply},
        {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},
        {0x90, XK_Num_Lock},  {0xA0, XK_Shift_L},   {0xA1, XK_Shift_R},    {0xA2, XK_Control_L},
        {0xA3, XK_Control_R}, {0xA4, XK_Alt_L},     {0xA5, XK_Alt_R},      {0xBA, XK_semicolon},
        {0xBB, XK_equal},     {0xBC, XK_comma},     {0xBD, XK_minus},      {0xBE, XK_period},
        {0xBF, XK_slash},     {0xC0, XK_grave},     {0xDB, XK_bracketleft}, {0xDC, XK_backslash},
        {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
    };
    const auto found = table.find(code);
    return found == table.end() ? 0 : found->second;
}

void InjectInput(const InputRecord& record, const RelayClient::Rect& origin)
{
    Display* display = XDisplay();
    if (!display)
        return;
    const int x = origin.X + record.X, y = origin.Y + record.Y;
    auto move = [&] { XTestFakeMotionEvent(display, -1, x, y, CurrentTime); };
    // The viewer's buttons 1 left, 2 right, 3 middle; X numbers middle 2 and right 3.
    auto button = [&](bool down) {
        static const unsigned xButton[] = {0, 1, 3, 2};
        if (record.Button >= 1 && record.Button <= 3)
            XTestFakeButtonEvent(display, xButton[record.Button], down, CurrentTime);
    };
    switch (static_cast<InputAction>(record.Action))
    {
    case InputAction::Move:
        move();
        break;
    case InputAction::ButtonDown:
    case InputAction::ButtonUp:
        // The pointer moves first, so the button event lands at the record's position even without
        // a Move record before it.
        move();
        button(record.Action == static_cast<uint8_t>(InputAction::ButtonDown));
        break;
    case InputAction::Wheel:
        move();
        if (record.WheelDelta != 0)
        {
            const unsigned wheelButton = record.WheelDelta > 0 ? 4 : 5;
            // One wheel notch is 120: a delta of 240 gives two clicks, and 60 still gives one
            // through the max. X knows the wheel as buttons 4 and 5, each click being a press and
            // a release.
            const int steps = std::max(1, std::abs(record.WheelDelta) / 120);
            for (int i = 0; i < steps; ++i)
            {
                XTestFakeButtonEvent(display, wheelButton, True, CurrentTime);
                XTestFakeButtonEvent(display, wheelButton, False, CurrentTime);
            }
        }
        break;
    case InputAction::KeyDown:
    case InputAction::KeyUp:
    {
        const uint32_t ch = record.Character & 0xFFFF;
        // Printable Latin-1 characters are their own key symbols; characters from 0x100 on take
        // the Unicode form, so 0x20AC becomes 0x010020AC.
        const KeySym keysym = ch != 0 ? (ch < 0x100 ? ch : 0x01000000u | ch) : ViewerKeyToKeysym(record.KeyCode);
        const KeyCode keycode = keysym ? KeycodeFor(display, keysym) : 0;
        if (keycode != 0)
            XTestFakeKeyEvent(display, keycode, record.Action == static_cast<uint8_t>(InputAction::KeyDown), CurrentTime);
        break;
    }
    default:
        break;
    }
    // The X library buffers requests; without the flush the events could wait there until some
    // later call.
    XFlush(display);
}
