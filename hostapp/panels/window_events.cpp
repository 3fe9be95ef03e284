/*
 * Translates between FLTK's events, the panel's own codes and the words of a script line.
 * modifierBits and panelKeyCode turn FLTK state into panel codes, and keyWord turns such a code
 * into script text. exactNumber and itemWord do the same for values and list choices, while
 * pointIn and menuLabel serve hit tests and menu drawing. The functions keep no state, but
 * panelKeyCode reads FLTK's current event and so must be called while that event is being handled.
 */
#include "hostapp/panels/window_events.h"

#include "host/panels.h"
#include "hostapp/panels/panel_script.h"

#include <FL/Fl.H>
#undef Bool
#undef None

#include <charconv>
#include <cstdio>
#include <vector>

namespace kempt::host {

int modifierBits(int state)
{
    int bits = 0;
    if (state & FL_SHIFT)
        bits |= HOST_QUALIFIER_SHIFT;
    if (state & FL_CTRL)
        bits |= HOST_QUALIFIER_CONTROL;
    if (state & FL_ALT)
        bits |= HOST_QUALIFIER_ALT;
    return bits;
}

int panelKeyCode()
{
    int key = Fl::event_key();
    switch (key) {
    case FL_Left:
        return HOST_KEY_LEFT;
    case FL_Right:
        return HOST_KEY_RIGHT;
    case FL_Up:
        return HOST_KEY_UP;
    case FL_Down:
        return HOST_KEY_DOWN;
    case FL_Home:
        return HOST_KEY_HOME;
    case FL_End:
        return HOST_KEY_END;
    case FL_Page_Up:
        return HOST_KEY_PAGE_UP;
    case FL_Page_Down:
        return HOST_KEY_PAGE_DOWN;
    case FL_Enter:
    case FL_KP_Enter:
        return HOST_KEY_ENTER;
    case FL_Escape:
        return HOST_KEY_ESCAPE;
    case FL_Tab:
        return HOST_KEY_TAB;
    case FL_BackSpace:
        return HOST_KEY_BACKSPACE;
    case FL_Delete:
        return HOST_KEY_DELETE;
    default:
        break;
    }
    // FL_F + 1 is F1, hence the extra 1: FL_F + 3 gives HOST_KEY_F1 + 2.
    if (key > FL_F && key <= FL_F + 12)
        return HOST_KEY_F1 + (key - FL_F - 1);
    // Uses the typed text, not the key, so Shift+a gives 'A'. Control characters and characters of
    // several UTF-8 bytes fall through to 0.
    if (Fl::event_length() == 1) {
        unsigned char c = static_cast<unsigned char>(Fl::event_text()[0]);
        if (c >= 0x20 && c < 0x7F)
            return c;
    }
    return 0;
}

std::string keyWord(int code)
{
    struct Name {
        int code;
        const char *name;
    };
    static constexpr Name NAMES[] = {
        {HOST_KEY_LEFT, "left"},      {HOST_KEY_RIGHT, "right"},
        {HOST_KEY_UP, "up"},          {HOST_KEY_DOWN, "down"},
        {HOST_KEY_HOME, "home"},      {HOST_KEY_END, "end"},
        {HOST_KEY_PAGE_UP, "pageup"}, {HOST_KEY_PAGE_DOWN, "pagedown"},
        {HOST_KEY_ENTER, "enter"},    {HOST_KEY_ESCAPE, "escape"},
        {HOST_KEY_TAB, "tab"},        {HOST_KEY_BACKSPACE, "backspace"},
        {HOST_KEY_DELETE, "delete"},  {' ', "space"},
    };
    for (const Name &name : NAMES)
        if (name.code == code)
            return name.name;
    if (code >= HOST_KEY_F1 && code < HOST_KEY_F1 + 12)
        return "f" + std::to_string(code - HOST_KEY_F1 + 1);
    // Blank is left out as it has a name above; scriptWord quotes characters that need it.
    if (code > 0x20 && code < 0x7F)
        return scriptWord(std::string(1, char(code)));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", code);
    return hex;
}

// to_chars without a precision gives the shortest exact form, so 0.1 stays "0.1".
std::string exactNumber(double value)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// The right and bottom edges are outside: x 10 with width 20 covers 10 to 29, so adjoining
// rectangles never share a point.
bool pointIn(const Rect &r, int x, int y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

std::string itemWord(const Control &control, int index)
{
    // index must be valid for items, which has to stay alive while text views into it.
    std::vector<ControlItem> items = control.items();
    std::string_view text = trimBlanks(items[size_t(index)].text);
    int same = 0;
    for (const ControlItem &item : items)
        same += trimBlanks(item.text) == text;
    // The count includes the item itself, so 1 means unique. For "Red", "Blue", "Blue " index 0
    // gives Red, but index 1 gives "1".
    if (same == 1 && !text.empty())
        return scriptWord(text);
    return std::to_string(index);
}

// "R&D @ 5" becomes "R&&D @@ 5"; an empty text becomes one blank.
std::string menuLabel(const std::string &text)
{
    std::string label;
    for (char c : text) {
        if (c == '@' || c == '&')
            label += c;
        label += c;
    }
    return label.empty() ? std::string(" ") : label;
}

} // namespace kempt::host
