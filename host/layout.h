/* Layout: the scene services, load and save states, and the handler tables and access records
 * of displacement, shader and pixel-filter servers. */
#ifndef KEMPT_HOST_LAYOUT_H
#define KEMPT_HOST_LAYOUT_H

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_ITEM_INFO_NAME "LW Item Info"
#define HOST_OBJECT_INFO_NAME "LW Object Info"
#define HOST_SCENE_INFO_NAME "LW Scene Info"
#define HOST_CAMERA_INFO_NAME "LW Camera Info"
#define HOST_LIGHT_INFO_NAME "LW Light Info"
#define HOST_IMAGE_LIST_NAME "LW Image List"

/* Items of the scene and images of the image list; 0 is "none". */
typedef struct HostItemTag *HostItemID;
typedef struct HostImageTag *HostImageID;

enum HostItemType {
    HOST_ITEM_OBJECT = 0,
    HOST_ITEM_LIGHT = 1,
    HOST_ITEM_CAMERA = 2,
    HOST_ITEM_BONE = 3
};

/* Parameter vectors of an item at a time. Rotation is heading, pitch, bank in radians. RIGHT,
 * UP and FORWARD are the item's world X, Y and Z axes (unit vectors). */
enum HostItemParam {
    HOST_PARAM_POSITION = 1,
    HOST_PARAM_RIGHT = 2,
    HOST_PARAM_UP = 3,
    HOST_PARAM_FORWARD = 4,
    HOST_PARAM_ROTATION = 5,
    HOST_PARAM_SCALING = 6,
    HOST_PARAM_PIVOT = 7
};

/* "LW Item Info". */
typedef struct HostItemInfo {
    HostItemID (*first)(int type, HostItemID parent); /* parent 0: all items of the type */
    HostItemID (*next)(HostItemID item);              /* next item of the same type, 0 at the end */
    const char *(*name)(HostItemID item);
    int (*type)(HostItemID item);
    HostItemID (*parent)(HostItemID item);
    void (*param)(HostItemID item, int param, double time, double vector[3]);
} HostItemInfo;

/* "LW Object Info". */
typedef struct HostObjectInfo {
    const char *(*fileName)(HostItemID object);
    int (*pointCount)(HostItemID object);
    int (*polygonCount)(HostItemID object);
} HostObjectInfo;

/* "LW Scene Info": the host keeps these values current. */
typedef struct HostSceneInfo {
    const char *name;
    const char *fileName;
    int frameStart;
    int frameEnd;
    int frameStep;
    double framesPerSecond;
    int frameWidth;
    int frameHeight;
    double pixelAspect;
} HostSceneInfo;

/* "LW Camera Info". */
typedef struct HostCameraInfo {
    double (*focalDistance)(HostItemID camera, double time);
    /* Full horizontal and vertical field-of-view angles in radians. */
    void (*fovAngles)(HostItemID camera, double time, double *horizontal, double *vertical);
} HostCameraInfo;

/* Light flag bits. A light with any of bits 0..27 set adds neither diffuse light nor
 * highlights; bits 28 and 29 take away its diffuse light only. */
#define HOST_LIGHT_OFF 0x00000001u
#define HOST_LIGHT_NO_DIFFUSE 0x10000000u

enum HostLightType { HOST_LIGHT_DISTANT = 0, HOST_LIGHT_POINT = 1, HOST_LIGHT_SPOT = 2 };

/* "LW Light Info". Colours are RGB 0..1, already multiplied by the light's intensity. */
typedef struct HostLightInfo {
    void (*ambient)(double time, double color[3]);
    int (*type)(HostItemID light);
    void (*color)(HostItemID light, double time, double color[3]);
    unsigned int (*flags)(HostItemID light);
} HostLightInfo;

/* "LW Image List". */
typedef struct HostImageList {
    HostImageID (*first)(void);
    HostImageID (*next)(HostImageID image);
    HostImageID (*load)(const char *fileName); /* 0 when the file cannot be loaded */
    const char *(*name)(HostImageID image);
    const char *(*fileName)(HostImageID image, int frame);
    void (*size)(HostImageID image, int *width, int *height);
    /* RGB bytes of pixel (x, y), row 0 at the top; black outside the image. */
    void (*rgb)(HostImageID image, int x, int y, unsigned char rgb[3]);
} HostImageList;

/* Load and save states. In text mode every call transfers one line; in binary mode exactly the
 * given number of bytes. */
enum HostIoMode { HOST_IO_BINARY = 0, HOST_IO_TEXT = 1 };

typedef struct HostLoadState {
    int ioMode;
    void *readData;
    /* Text: copies the next line (without its end) into buffer, cut to length - 1 characters,
     * zero-terminated, and returns its length; -1 when no line is left. Binary: reads up to
     * length bytes and returns how many were read; -1 at the end. */
    int (*read)(void *readData, char *buffer, int length);
} HostLoadState;

typedef struct HostSaveState {
    int ioMode;
    void *writeData;
    /* Text: writes buffer as one line (length < 0: up to its terminator). Binary: length bytes. */
    void (*write)(void *writeData, const char *buffer, int length);
} HostSaveState;

/* What every instance handler begins with. An error result is a text, null for success. */
typedef void *HostInstance;
typedef const char *HostError;

/* The context item of create: the object for a displacement, and for a shader the object whose
 * surface it shades; 0 for pixel filters. */
typedef HostInstance (*HostCreateFunc)(HostError *error, HostItemID item);
typedef void (*HostDestroyFunc)(HostInstance instance);
typedef HostError (*HostCopyFunc)(HostInstance source, HostInstance destination, HostItemID item);
typedef HostError (*HostLoadFunc)(HostInstance instance, const HostLoadState *state);
typedef HostError (*HostSaveFunc)(HostInstance instance, const HostSaveState *state);
typedef int (*HostFlagsFunc)(HostInstance instance);
typedef const char *(*HostDescribeFunc)(HostInstance instance);
/* A list of item ids ending with 0, or null for none. */
typedef const HostItemID *(*HostUseItemsFunc)(HostInstance instance);
/* pairs: old, new, old, new, ..., ending with an old id of 0. */
typedef void (*HostChangeIdFunc)(HostInstance instance, const HostItemID *pairs);

/* Displacement: one evaluation per point, in point order. */
typedef struct HostDisplacementAccess {
    double orig[3];   /* undisplaced position, object space */
    double source[3]; /* current position; the handler may overwrite it */
} HostDisplacementAccess;

typedef struct HostDisplacementHandler {
    HostCreateFunc create;
    HostDestroyFunc destroy;
    HostCopyFunc copy;
    HostLoadFunc load;
    HostSaveFunc save;
    HostError (*newTime)(HostInstance instance, HostItemID object, int frame, double time);
    void (*evaluate)(HostInstance instance, HostDisplacementAccess *access);
    HostFlagsFunc flags;
    HostDescribeFunc describe; /* version 2 and above */
    HostUseItemsFunc useItems; /* version 3 and above */
    HostChangeIdFunc changeId; /* version 3 and above */
} HostDisplacementHandler;

/* Whether light reaches position; fills the direction in which it travels there (unit, from the
 * light toward the position) and its colour at the position. Returns non-zero when it does. */
typedef int (*HostIlluminateFunc)(void *hostData, HostItemID light, const double position[3],
                                  double direction[3], double color[3]);

/* One shading sample. The shader may change the colour and the surface values in place. */
typedef struct HostShaderAccess {
    int sx, sy;          /* pixel of the sample */
    double oPos[3];      /* spot in object space */
    double wPos[3];      /* spot in world space */
    double gNorm[3];     /* geometric normal, world space */
    double wNorm[3];     /* shading normal, world space */
    double raySource[3]; /* eye position */
    double rayLength;
    HostItemID objID;
    int polNum; /* polygon number within the object */
    double color[3];
    double luminous, diffuse, specular, mirror, transparency, eta, roughness;
    void *hostData;
    HostIlluminateFunc illuminate;
} HostShaderAccess;

typedef struct HostShaderHandler {
    HostCreateFunc create;
    HostDestroyFunc destroy;
    HostCopyFunc copy;
    HostLoadFunc load;
    HostSaveFunc save;
    HostError (*init)(HostInstance instance);
    void (*cleanup)(HostInstance instance);
    HostError (*newTime)(HostInstance instance, int frame, double time);
    void (*evaluate)(HostInstance instance, HostShaderAccess *access);
    HostFlagsFunc flags;       /* version 2 and above */
    HostDescribeFunc describe; /* version 2 and above */
    HostUseItemsFunc useItems; /* version 3 and above */
    HostChangeIdFunc changeId; /* version 3 and above */
} HostShaderHandler;

/* Pixel-filter buffers. */
#define HOST_BUFFER_DEPTH 12      /* floats, distance from the camera */
#define HOST_BUFFER_RGBA_BYTES 32 /* four bytes: red, green, blue, alpha */

/* Pixel-filter flag bit asking for the depth buffer. */
#define HOST_FILTER_NEEDS_DEPTH 0x1000

/* One pixel of a rendered frame, handed to each filter in turn. */
typedef struct HostPixelAccess {
    double sx, sy; /* sample position, pixel (0, 0) at the top left */
    void *hostData;
    void (*getFloats)(void *hostData, int buffer, int count, float *values);
    void (*getBytes)(void *hostData, int buffer, int count, unsigned char *values);
    void (*setRGBA)(void *hostData, const unsigned char rgba[4]);
    HostIlluminateFunc illuminate;
} HostPixelAccess;

typedef struct HostPixelFilterHandler {
    HostCreateFunc create;
    HostDestroyFunc destroy;
    HostCopyFunc copy;
    HostLoadFunc load;
    HostSaveFunc save;
    HostError (*init)(HostInstance instance);
    void (*cleanup)(HostInstance instance);
    HostError (*newTime)(HostInstance instance, int frame, double time);
    void (*evaluate)(HostInstance instance, const HostPixelAccess *access);
    HostFlagsFunc flags;
    HostDescribeFunc describe; /* version 2 and above */
    HostUseItemsFunc useItems; /* version 3 and above */
    HostChangeIdFunc changeId; /* version 3 and above */
} HostPixelFilterHandler;

#ifdef __cplusplus
}
#endif

#endif
