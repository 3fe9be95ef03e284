/* Panel services ("LWPanelServices"): panels, controls, panel drawing and mouse and key events.
 * Every panel of the suite is built with these calls. */
#ifndef KEMPT_HOST_PANELS_H
#define KEMPT_HOST_PANELS_H

#include "host/module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_PANEL_SERVICES_NAME "LWPanelServices"

typedef struct HostPanelTag *HostPanelID;
typedef struct HostControlTag HostControl;

/* Control kinds, by the names addControl takes. */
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
    HOST_VALUE_INT = 1,      /* intValue */
    HOST_VALUE_FLOAT = 2,    /* floatValue */
    HOST_VALUE_TEXT = 3,     /* text: buffer and its length (get fills it, set reads it) */
    HOST_VALUE_INT3 = 4,     /* int3 (RGBControl) */
    HOST_VALUE_FLOAT3 = 5,   /* float3 (FVecControl) */
    HOST_VALUE_POINTER = 6,  /* pointer: user data, item ids */
    HOST_VALUE_FUNCTION = 7  /* function: a callback, cast to its own type by the receiver */
};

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

/* Panel tags of get and set. */
enum HostPanelValueTag {
    HOST_PANEL_X = 0,
    HOST_PANEL_Y = 1,
    HOST_PANEL_WIDTH = 2,
    HOST_PANEL_HEIGHT = 3,
    HOST_PANEL_MOUSE_X = 4,          /* last mouse position, panel coordinates (get) */
    HOST_PANEL_MOUSE_Y = 5,
    HOST_PANEL_QUALIFIERS = 6,       /* qualifier word of the last mouse event (get) */
    HOST_PANEL_CLOSE_FUNC = 7,       /* HostPanelCloseFunc */
    HOST_PANEL_DRAW_FUNC = 8,        /* HostPanelDrawFunc */
    HOST_PANEL_MOUSE_BUTTON_FUNC = 9, /* HostPanelMouseFunc */
    HOST_PANEL_MOUSE_MOVE_FUNC = 10, /* HostPanelMouseFunc */
    HOST_PANEL_KEY_FUNC = 11,        /* HostPanelKeyFunc */
    HOST_PANEL_USER_DATA = 12,       /* pointer handed to the panel callbacks */
    HOST_PANEL_TITLE = 13,           /* text (get) */
    HOST_PANEL_MAIN_CONTROL = 14     /* pointer: the control the panel's mouse events belong to */
};

/* Control tags of get and set. */
enum HostControlValueTag {
    HOST_CONTROL_X = 0,
    HOST_CONTROL_Y = 1,
    HOST_CONTROL_WIDTH = 2,
    HOST_CONTROL_HEIGHT = 3,
    HOST_CONTROL_VALUE = 4,
    HOST_CONTROL_HOT_X = 5,          /* the hot rectangle: the active area without the label */
    HOST_CONTROL_HOT_Y = 6,
    HOST_CONTROL_HOT_WIDTH = 7,
    HOST_CONTROL_HOT_HEIGHT = 8,
    HOST_CONTROL_LABEL_WIDTH = 9,
    HOST_CONTROL_MOUSE_X = 10,       /* last mouse position relative to the control (get) */
    HOST_CONTROL_MOUSE_Y = 11,
    HOST_CONTROL_DRAW_FUNC = 13,     /* HostControlDrawFunc */
    HOST_CONTROL_EVENT_FUNC = 14,    /* HostControlEventFunc */
    HOST_CONTROL_PANEL = 15,         /* pointer: the panel (get) */
    HOST_CONTROL_USER_DATA = 16      /* pointer handed to the control callbacks */
};

/* Draw modes of panel and control drawing. */
enum HostDrawMode {
    HOST_DRAW_ERASE = 0,
    HOST_DRAW_NORMAL = 1,
    HOST_DRAW_GHOST = 2,
    HOST_DRAW_REFRESH = 3
};

/* Open flags: BLOCKING waits until the panel closes (with an OK button); CANCEL adds a Cancel
 * button; INPUT hands the panel's mouse and key events to its callbacks. */
#define HOST_PANEL_BLOCKING 0x1
#define HOST_PANEL_CANCEL 0x2
#define HOST_PANEL_INPUT 0x4

/* Qualifier word of mouse events. */
#define HOST_QUALIFIER_SHIFT 0x01
#define HOST_QUALIFIER_CONTROL 0x02
#define HOST_QUALIFIER_ALT 0x04
#define HOST_QUALIFIER_BUTTON_EVENT 0x20 /* a button went down or up */
#define HOST_QUALIFIER_RIGHT_DOWN 0x40
#define HOST_QUALIFIER_LEFT_DOWN 0x80

/* Panel colour numbers of the drawing functions. */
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

/* Item lists of popups and pop-downs: either a null-terminated array or two callbacks. */
typedef int (*HostItemCountFunc)(void *data);
typedef const char *(*HostItemNameFunc)(void *data, int index);

/* Descriptor of addControl; the member used depends on the kind. */
typedef struct HostControlDesc {
    union {
        struct {
            int minimum, maximum;
            int width;                 /* text width in characters, 0 for the kind's default */
        } range;                       /* SliderControl, MiniSliderControl */
        struct {
            int width;                 /* characters */
        } text;                        /* EditControl, InfoControl, NumControl, FloatControl, FVecControl */
        struct {
            const char **items;        /* null-terminated */
            int vertical;
        } choice;                      /* ChoiceControl */
        struct {
            const char **items;        /* null-terminated, or null with count and name */
            HostItemCountFunc count;
            HostItemNameFunc name;
            void *data;
            int width;                 /* pixels, 0 for the kind's default */
        } popup;                       /* PopupControl, PopDownControl */
        struct {
            int width, height;         /* pixels */
        } area;                        /* AreaControl, CanvasControl, OpenGLControl, DragButtonControl */
        struct {
            int width;                 /* pixels */
            int save;                  /* 0 load, 1 save */
        } file;                        /* FileButtonControl */
        struct {
            int itemType;              /* HOST_LIST_OBJECTS or HOST_LIST_IMAGES */
            int width;                 /* pixels */
            int visibleItems;
        } list;                        /* LWListControl */
    } u;
} HostControlDesc;

#define HOST_LIST_OBJECTS 0
#define HOST_LIST_IMAGES 1

/* Drawing inside a panel, in panel coordinates. RGB components are 0..255 (larger values are
 * taken as 255). */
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
} HostDrawFuncs;

typedef struct HostPanelServices {
    int version;
    /* Set by the plug-in before create, so that item lists can reach the scene. */
    HostGlobalFunc globalFun;
    HostPanelID (*create)(const char *title, struct HostPanelServices *services);
    void (*destroy)(HostPanelID panel);
    /* Shows the panel; with HOST_PANEL_BLOCKING returns when it closes, non-zero for OK. */
    int (*open)(HostPanelID panel, int flags);
    void (*close)(HostPanelID panel);
    void (*draw)(HostPanelID panel, int drawMode);
    void (*get)(HostPanelID panel, int tag, HostPanelValue *value);
    void (*set)(HostPanelID panel, int tag, const HostPanelValue *value);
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
