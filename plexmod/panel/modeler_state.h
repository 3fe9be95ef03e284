// The state of one run of the Modeler tool. One ModelerState is created zeroed when the
// server is activated and released, with everything it owns, before the activation returns;
// nothing survives between runs.
#pragma once

#include <cstdint>

#include "host/mesh_edit.h"
#include "host/module.h"
#include "host/panels.h"
#include "host/services.h"
#include "math/mat4.h"
#include "plexmod/panel/modeler_controls.h"
#include "plexmod/preview/tool_state.h"
#include "plexmod/preview/preview_view.h"

namespace kempt::plexmod {

struct SurfaceSettings;
struct BspNode;

struct ModelerState {
    // --- Host services, looked up at activation --------------------------------------------
    HostMeshEditOp *meshEdit = nullptr;           // the open mesh edit; null until it begins
    HostMessageFuncs *messages = nullptr;         // "Info Messages"
    HostStateQueryFuncs *stateQuery = nullptr;    // "LWM: State Query"
    HostFileRequestFunc fileRequest = nullptr;    // "File Request"
    HostSurfaceListFuncs *surfaceFuncs = nullptr; // "LWM: Surface List"
    HostGlobalFunc global = nullptr;              // the global look-up, kept for later look-ups

    // --- Polygon measurement (measurePolygon) ------------------------------------------------
    int polygonTotal = 0;   // qualifying polygons of the layer
    double totalArea = 0.0; // their summed area

    // --- Surface settings list (collectSurface) ----------------------------------------------
    SurfaceSettings *surfaceList = nullptr;    // head; records in first-use order
    SurfaceSettings *currentSurface = nullptr; // shown in the panel, grown by a growth pass
    int surfaceCount = 0;                      // records created so far

    // Layer size estimate of the main preview view; 0 until the preview has measured the
    // layer. New records take it as their default fiber length when it is above 0.
    double extent = 0.0;

    // --- Fiber growth (growFibersOnPolygon) ----------------------------------------------------
    int previewMode = 0;     // 1: draw into the open display list, 0: add to the mesh edit
    double fiberCarry = 0.0; // fraction of a fiber passed on to the next polygon
    double fibersLeft = 0.0; // fibers still to grow on the current polygon
    Mat4 curlMatrix;         // running curl rotation of the current fiber
    int kinkSign = 1;        // sign of the next kinked segment; +1 at every polygon's start
    BspNode *selfCollisionTree = nullptr; // the layer's own geometry; null: self-collision off
    // Points and polygons a growth pass has produced so far (both modes); growSurface zeroes
    // them.
    std::int64_t grownPointCount = 0;
    std::int64_t grownPolygonCount = 0;

    // --- Panel, preview views, tools and handlers --------------------------------------------
    // Fields of the panel, the preview views, the picking and guide tools and the event
    // handlers (views, controls, backgroundColor, gridOn, currentTab, ...) follow here.
    PreviewView mainView;                          // the large view: layer, fibers, grid
    PreviewView gravityView;                       // its arrow's axis is gravityDir
    PreviewView directionView;                     // its arrow's axis is dirBias
    ToolState tools;                               // drag in progress, guide polygon pick
    float backgroundColor[3] = {0.0f, 0.0f, 0.0f}; // main view clear colour
    int gridOn = 0;                                // "grid": main view floor grid
    int currentTab = 0;                            // tab shown, 1 "fiber" .. 7 "options"
    int transformMode = 0;                         // "transform": 0 move, 1 rotate, 2 scale
    int previewInitialised = 0; // the main view's first draw has collected the surfaces
    HostPanelServices *panelServices = nullptr;    // "LWPanelServices"
    HostPanelID panel = nullptr;                   // the Modeler panel while it exists
    HostControl *controls[CONTROL_COUNT] = {};     // by ControlId
    ControlEntry controlTable[CONTROL_COUNT] = {}; // in creation order, for tab switching
    int controlTableSize = 0;
    char pointCounterText[COUNTER_TEXT_SIZE] = {}; // "%dpnts, %dpols" of currentSurface
    char totalCounterText[COUNTER_TEXT_SIZE] = {}; // "%dpnts, %dpols tot" over "grow" surfaces
};

} // namespace kempt::plexmod
