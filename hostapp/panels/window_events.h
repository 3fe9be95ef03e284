// The user's events in a panel window as the driver queues them, and the words a script writes
// for what they name: keys, numbers, items.
#pragma once

#include "hostapp/panels/control.h"

#include <string>

namespace kempt::host {

// What the window saw, kept until the driver's loop carries it out (never from inside FLTK's
// event handling, so that a plug-in call is never entered twice).
struct UserEvent {
    enum class Kind { Press, Drag, Release, Key, Close, Commit, CancelEdit } kind;
    int x = 0, y = 0;
    int button = 0;    // HOST_QUALIFIER_LEFT_DOWN or _RIGHT_DOWN
    int modifiers = 0; // HOST_QUALIFIER_SHIFT, _CONTROL, _ALT
    int key = 0;       // the panel's key code
};

int modifierBits(int state);

// The panel's code of the key of the current FLTK event, 0 for keys the panel does not know
// (modifiers alone, keys without text).
int panelKeyCode();

// A key code as a script writes it: its name, the character, or the code in hex.
std::string keyWord(int code);

// The shortest text that reads back as the same double.
std::string exactNumber(double value);

bool pointIn(const Rect &r, int x, int y);

// An item as `set` chooses it: its text when no other item has that text and it does not read
// as another item's index, else its index.
std::string itemWord(const Control &control, int index);

// Menu labels draw '@' as symbols and '&' as an underline unless doubled.
std::string menuLabel(const std::string &text);

} // namespace kempt::host
