/* The render probes: a shader (RENDER_PROBE_SHADER) and a pixel filter (RENDER_PROBE_FILTER)
 * that record what the host hands them, call by call, and hand the record out through the
 * global service RENDER_PROBE_LOG. */
#ifndef KEMPT_TESTS_RENDER_PROBE_H
#define KEMPT_TESTS_RENDER_PROBE_H

#include "host/layout.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RENDER_PROBE_SHADER "TEST_ProbeShader"
#define RENDER_PROBE_FILTER "TEST_ProbeFilter"
#define RENDER_PROBE_LOG "TEST_RenderProbeLog"
#define RENDER_PROBE_LIGHTS 4

enum RenderProbeKind {
    PROBE_CREATE = 0, /* item; text: "shader" or "filter" */
    PROBE_LOAD,       /* text: the data block (shader) or the first line (filter) */
    PROBE_INIT,
    PROBE_NEW_TIME, /* frame, time */
    PROBE_SHADE,    /* the shader access as received, lit[] from illuminate at wPos */
    PROBE_PIXEL,    /* sample position, depth and RGBA as the filter read them */
    PROBE_CLEANUP,
    PROBE_DESTROY
};

typedef struct RenderProbeCall {
    int kind;
    int instance; /* serial number, from 1 in creation order over both servers */
    int isFilter;
    HostItemID item;
    int frame;
    double time;
    /* PROBE_SHADE */
    int sx, sy;
    double oPos[3], wPos[3], gNorm[3], wNorm[3], raySource[3];
    double rayLength;
    HostItemID objID;
    int polNum;
    double color[3];
    double luminous, diffuse, specular, roughness;
    int lit[RENDER_PROBE_LIGHTS]; /* illuminate's answer per light, in item order; -1: no light */
    double lightDirection[RENDER_PROBE_LIGHTS][3];
    /* PROBE_PIXEL */
    double px, py;
    float depth;
    unsigned char rgba[4];
    char text[64];
} RenderProbeCall;

typedef struct RenderProbeLog {
    int (*callCount)(void);
    const RenderProbeCall *(*call)(int index);
    void (*clear)(void);
} RenderProbeLog;

/* Behaviour chosen by the saved state:
 * - shader data block "flat R G B" (decimal fractions): sets the colour to (R, G, B), luminosity
 *   1 and diffuse, specular 0, so the host shows that colour as it is; any other block changes
 *   nothing;
 * - filter line "invert": writes 255 - R, 255 - G, 255 - B and keeps alpha; "depth": flags ask
 *   for the depth buffer; "fail": init returns the error "probe asked to fail".
 * Every shader evaluation calls illuminate at wPos for each light of the scene (item order). */

#ifdef __cplusplus
}
#endif

#endif
