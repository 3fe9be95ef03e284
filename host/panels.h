/* Panel services ("LWPanelServices"): panels, controls, panel drawing and mouse and key events.
 * Every panel of the suite is built with these calls. */
#ifndef KEMPT_HOST_PANELS_H
#define KEMPT_HOST_PANELS_H

#include "host/module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_PANEL_SERVICES_NAME "LWPanelServices"
#define HOST_PANEL_SERVICES_VERSION 1

typedef struct HostPanelTag *HostPanelID;
typedef struct HostControlTag HostControl;

/* Control kinds, by the names addControl takes, with the type of the value each holds:
 * integer for BoolButton (0, 1), Bool (0, 1), Button (unused), Choice, PopDown and Popup (the
 * 0-based item index), DragButton (pixels dragged since the last event, left negative),
 * MiniSlider, Slider and Num; double for Float; text for Edit, Info and FileButton (a path,
 * HOST_PATH_SIZE bytes at most with its terminator); three doubles for FVec; three integers
 * for RGB (0..255 as shown; values set by the plug-in are kept as given); an item id
 * (pointer, null for none) for LWListControl; none for Area, Canvas and OpenGL. */
#define HOST_CONTROL_AREA "AreaControl"
#define HOST_CONTROL_BOOL_BUTTON "BoolButtonControl"
#define HOST_CONTROL_BOOL "BoolControl"
#define HOST_CONTROL_BUTTON "ButtonControl"
#define HOST_CONTROL_CANVAS "CanvasControl"
#define HOST_CONTROL_CHOICE "ChoiceControl"
#define HOST_CONTROL_DRAG_BUTTON "DragButtonControl"
#define HOST_CONTROL_EDIT "EditControl"
#define HOST_CONTROL_FILE_BUTTON "FileButtonControl"
#define HOST_CONTROL_FLOAT "FloatControl"
#define HOST_CONTROL_FVEC "FVecControl"
#define HOST_CONTROL_INFO "InfoControl"
#define HOST_CONTROL_ITEM_LIST "LWListControl"
#define HOST_CONTROL_MINI_SLIDER "MiniSliderControl"
#define HOST_CONTROL_NUM "NumControl"
#define HOST_CONTROL_OPENGL "OpenGLControl"
#define HOST_CONTROL_POPDOWN "PopDownControl"
#define HOST_CONTROL_POPUP "PopupControl"
#define HOST_CONTROL_RGB "RGBControl"
#define HOST_CONTROL_SLIDER "SliderControl"

/* Values exchanged with panels and controls: a type code and the value of that type. */
enum HostValueType {
    HOST_VALUE_NONE = 0,
    HOST_VALUE_INT = 1,     /* intValue */
    HOST_VALUE_FLOAT = 2,   /* floatValue */
    HOST_VALUE_TEXT = 3,    /* text: buffer and its length (get fills it, set reads it) */
    HOST_VALUE_INT3 = 4,    /* int3 (RGBControl) */
    HOST_VALUE_FLOAT3 = 5,  /* float3 (FVecControl) */
    HOST_VALUE_POINTER = 6, /* pointer: user data, item ids */
    HOST_VALUE_FUNCTION = 7 /* function: a callback, cast to its own type by the receiver */
};

/* The longest path a file button holds, in bytes with its terminator. */
#define HOST_PATH_SIZE 256

typedef void (*HostPanelFunction)(void);

typedef struct HostPanelValue {
    int type;
    union {
        int intValue;
        double floatValue;
        struct {
            char *buffer;
            int length;
        } text;
        int int3[3];
        double float3[3];
        void *pointer;
        HostPanelFunction function;
    } v;
} HostPanelValue;

/* get and set by tag. set converts between integer, double and text, and between the two
 * three-number types, where the value allows it. For get, set value->type first to the type
 * wanted (for text also the buffer and its length) and the control's value is converted to it;
 * HOST_VALUE_NONE or an unknown type gets the control's own type (text then cannot be handed
 * out, and the type comes back as HOST_VALUE_NONE). */

/* Panel tags of get and set. The width and height follow the controls (see the placement
 * rule in docs/panel-scripts.md) until the plug-in first reads or sets them; from then on they
 * stay as read or set. */
enum HostPanelValueTag {
    HOST_PANEL_X = 0,
    HOST_PANEL_Y = 1,
    HOST_PANEL_WIDTH = 2,
    HOST_PANEL_HEIGHT = 3,
    HOST_PANEL_MOUSE_X = 4, /* last mouse position, panel coordinates (get) */
    HOST_PANEL_MOUSE_Y = 5,
    HOST_PANEL_QUALIFIERS = 6,        /* qualifier word of the last mouse event (get) */
    HOST_PANEL_CLOSE_FUNC = 7,        /* HostPanelCloseFunc */
    HOST_PANEL_DRAW_FUNC = 8,         /* HostPanelDrawFunc */
    HOST_PANEL_MOUSE_BUTTON_FUNC = 9, /* HostPanelMouseFunc */
    HOST_PANEL_MOUSE_MOVE_FUNC = 10,  /* HostPanelMouseFunc */
    HOST_PANEL_KEY_FUNC = 11,         /* HostPanelKeyFunc */
    HOST_PANEL_USER_DATA = 12,        /* pointer handed to the panel callbacks */
    HOST_PANEL_TITLE = 13,            /* text (get) */
    HOST_PANEL_MAIN_CONTROL = 14      /* pointer: the panel's special control; when it is an
                                       * OpenGL control its context is current during the panel's
                                       * mouse, key, close and draw callbacks and the event
                                       * callbacks of controls that are not OpenGL controls (by
                                       * default the panel's first OpenGL control) */
};

/* Control tags of get and set. */
enum HostControlValueTag {
    HOST_CONTROL_X = 0, /* the whole control, label included */
    HOST_CONTROL_Y = 1,
    HOST_CONTROL_WIDTH = 2, /* set: resizes the active area (an OpenGL control's buffer) */
    HOST_CONTROL_HEIGHT = 3,
    HOST_CONTROL_VALUE = 4,
    HOST_CONTROL_HOT_X = 5, /* the hot rectangle: the active area without the label (get) */
    HOST_CONTROL_HOT_Y = 6,
    HOST_CONTROL_HOT_WIDTH = 7,
    HOST_CONTROL_HOT_HEIGHT = 8,
    HOST_CONTROL_LABEL_WIDTH = 9, /* get */
    HOST_CONTROL_MOUSE_X = 10,    /* last mouse position relative to the control (get) */
    HOST_CONTROL_MOUSE_Y = 11,
    HOST_CONTROL_DRAW_FUNC = 13,  /* HostControlDrawFunc */
    HOST_CONTROL_EVENT_FUNC = 14, /* HostControlEventFunc */
    HOST_CONTROL_PANEL = 15,      /* pointer: the panel (get) */
    HOST_CONTROL_USER_DATA = 16   /* pointer handed to the control callbacks */
};

/* Draw modes of panel and control drawing. GHOST draws a control ghosted and keeps it so (the
 * user cannot change it) until it is drawn NORMAL; REFRESH redraws it as it is; ERASE paints
 * the background over it. A control's draw callback runs after its own drawing for every mode
 * but ERASE, with the mode of the draw (REFRESH handed on as GHOST or NORMAL, as the control
 * stands). A panel draw draws every control, then runs the panel's draw callback. */
enum HostDrawMode {
    HOST_DRAW_ERASE = 0,
    HOST_DRAW_NORMAL = 1,
    HOST_DRAW_GHOST = 2,
    HOST_DRAW_REFRESH = 3
};

/* Open flags: BLOCKING waits until the panel closes (with an OK button); CANCEL adds a Cancel
 * button; INPUT hands the panel's mouse and key events to its callbacks. The headless host has
 * no event loop and treats every open as blocking. */
#define HOST_PANEL_BLOCKING 0x1
#define HOST_PANEL_CANCEL 0x2
#define HOST_PANEL_INPUT 0x4

/* Qualifier word of mouse events. A button press carries BUTTON_EVENT and the bit of the
 * button that went down; a release carries BUTTON_EVENT alone; a move carries the bits of the
 * buttons held, without BUTTON_EVENT. Every event carries the modifier keys held. */
#define HOST_QUALIFIER_SHIFT 0x01
#define HOST_QUALIFIER_CONTROL 0x02
#define HOST_QUALIFIER_ALT 0x04
#define HOST_QUALIFIER_BUTTON_EVENT 0x20 /* a button went down or up */
#define HOST_QUALIFIER_RIGHT_DOWN 0x40
#define HOST_QUALIFIER_LEFT_DOWN 0x80

/* Key codes of the key callback: a printable character is its ASCII code; other keys: */
#define HOST_KEY_BACKSPACE 0x08
#define HOST_KEY_TAB 0x09
#define HOST_KEY_ENTER 0x0D
#define HOST_KEY_ESCAPE 0x1B
#define HOST_KEY_DELETE 0x7F
#define HOST_KEY_LEFT 0x1010
#define HOST_KEY_RIGHT 0x1011
#define HOST_KEY_UP 0x1012
#define HOST_KEY_DOWN 0x1013
#define HOST_KEY_HOME 0x1014
#define HOST_KEY_END 0x1015
#define HOST_KEY_PAGE_UP 0x1016
#define HOST_KEY_PAGE_DOWN 0x1017
#define HOST_KEY_F1 0x1031 /* F1 ... F12 are 0x1031 ... 0x103C */

/* Panel colour numbers of the drawing functions; other numbers draw in a middle grey. */
#define HOST_COLOR_BLACK 0
#define HOST_COLOR_BACKGROUND 4098
#define HOST_COLOR_TEXT 4099
#define HOST_COLOR_HIGHLIGHT 4100
#define HOST_COLOR_SHADOW 4104

typedef void (*HostPanelCloseFunc)(HostPanelID panel, void *userData);
typedef void (*HostPanelDrawFunc)(HostPanelID panel, void *userData, int drawMode);
typedef void (*HostPanelMouseFunc)(HostPanelID panel, void *userData, int qualifiers, int x, int y);
typedef void (*HostPanelKeyFunc)(HostPanelID panel, void *userData, int keyCode);
typedef void (*HostControlEventFunc)(HostControl *control, void *userData);
typedef void (*HostControlDrawFunc)(HostControl *control, void *userData, int drawMode);

/* Item lists of choices, popups and pop-downs: either a null-terminated array or two
 * callbacks. Both are read whenever the items are needed (drawing, a script choosing an item),
 * so the array and the callbacks' data must live as long as the control; a plug-in may change
 * the items at any time. */
typedef int (*HostItemCountFunc)(void *data);
typedef const char *(*HostItemNameFunc)(void *data, int index);

/* Descriptor of addControl; the member used depends on the kind. */
typedef struct HostControlDesc {
    union {
        struct {
            int minimum, maximum; /* values are kept within, as a slider keeps them */
            int width;            /* SliderControl: slider length in pixels; MiniSlider-
                                   * Control: up to 40 the value field's width in
                                   * characters, above 40 the control's width in pixels;
                                   * 0 for the kind's default */
        } range;                  /* SliderControl, MiniSliderControl */
        struct {
            int width; /* characters (of each field for FVecControl), 0 for the
                        * kind's default */
        } text;        /* EditControl, InfoControl, NumControl, FloatControl, FVecControl */
        struct {
            const char **items; /* null-terminated */
            int vertical;
        } choice; /* ChoiceControl */
        struct {
            const char **items; /* null-terminated, or null with count and name */
            HostItemCountFunc count;
            HostItemNameFunc name;
            void *data;
            int width; /* pixels, 0 for the kind's default */
        } popup;       /* PopupControl, PopDownControl */
        struct {
            int width, height; /* pixels, 0 for the kind's default */
        } area;                /* AreaControl, CanvasControl, OpenGLControl, DragButtonControl */
        struct {
            int width; /* pixels, 0 for the kind's default */
            int save;  /* 0 load, 1 save */
        } file;        /* FileButtonControl */
        struct {
            int itemType;     /* HOST_LIST_OBJECTS or HOST_LIST_IMAGES; addControl
                               * refuses other types */
            int width;        /* pixels, 0 for the kind's default */
            int visibleItems; /* unused: the list shows as a pop-up */
        } list;               /* LWListControl */
    } u;
} HostControlDesc;

/* Item types of LWListControl: the scene's objects ("LW Item Info") or images ("LW Image
 * List"), found through the services' globalFun (or the host's own look-up while it is null);
 * a service that is not served gives an empty list. The items are "(none)" followed by the
 * names in the scene's order. */
#define HOST_LIST_OBJECTS 0
#define HOST_LIST_IMAGES 4

/* The host's screen and the panel font. */
typedef struct HostDisplayMetrics {
    int width, height; /* screen size in pixels */
    int textHeight;    /* height of a line of panel text */
} HostDisplayMetrics;

/* Drawing inside a panel, in panel coordinates. RGB components are 0..255 (larger values are
 * taken as 255, negative ones as 0). */
typedef struct HostDrawFuncs {
    void (*clear)(HostPanelID panel);
    void (*drawPixel)(HostPanelID panel, int colorNumber, int x, int y);
    void (*drawRGBPixel)(HostPanelID panel, int r, int g, int b, int x, int y);
    void (*drawLine)(HostPanelID panel, int colorNumber, int x1, int y1, int x2, int y2);
    void (*drawBox)(HostPanelID panel, int colorNumber, int x, int y, int w, int h);
    void (*drawRGBBox)(HostPanelID panel, int r, int g, int b, int x, int y, int w, int h);
    /* A bevelled frame; indent 0 is raised, 1 sunken. */
    void (*drawBorder)(HostPanelID panel, int indent, int x, int y, int w, int h);
    void (*drawText)(HostPanelID panel, const char *text, int colorNumber, int x, int y);
    int (*textWidth)(HostPanelID panel, const char *text);
    int (*textHeight)(HostPanelID panel, const char *text);
    void (*displayMetrics)(HostPanelID panel, HostDisplayMetrics *metrics);
} HostDrawFuncs;

typedef struct HostPanelServices {
    int version; /* HOST_PANEL_SERVICES_VERSION */
    /* Set by the plug-in before create, so that item lists can reach the scene. */
    HostGlobalFunc globalFun;
    HostPanelID (*create)(const char *title, struct HostPanelServices *services);
    /* The panel and its controls are invalid afterwards, even when it is still open. */
    void (*destroy)(HostPanelID panel);
    /* Shows the panel; with HOST_PANEL_BLOCKING returns when it closes, non-zero for OK. A panel
     * may be opened from a callback of another open panel, and opened again after its own
     * close from inside one of its callbacks. */
    int (*open)(HostPanelID panel, int flags);
    /* Closes an open panel as its window's close box does: open returns 0. */
    void (*close)(HostPanelID panel);
    void (*draw)(HostPanelID panel, int drawMode);
    void (*get)(HostPanelID panel, int tag, HostPanelValue *value);
    void (*set)(HostPanelID panel, int tag, const HostPanelValue *value);
    /* Null for an unknown kind; desc may be null for the kind's defaults; label may be null
     * or empty for none. */
    HostControl *(*addControl)(HostPanelID panel, const char *kind, const HostControlDesc *desc,
                               const char *label);
    void (*controlDraw)(HostControl *control, int drawMode);
    void (*controlGet)(HostControl *control, int tag, HostPanelValue *value);
    void (*controlSet)(HostControl *control, int tag, const HostPanelValue *value);
    const HostDrawFuncs *drawFuncs;
} HostPanelServices;

#ifdef __cplusplus
}
#endif

#endif
