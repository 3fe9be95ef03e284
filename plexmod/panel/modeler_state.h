// The state of one run of the Modeler tool. One ModelerState is created zeroed when the
// server is activated and released, with everything it owns, before the activation returns;
// nothing survives between runs. It is layered as the code is: ModelerCore (host services,
// surface records), PreviewState (the views) and, here, the panel's own fields.
#pragma once

#include "host/panels.h"
#include "plexmod/panel/modeler_controls.h"
#include "plexmod/preview/preview_state.h"

namespace kempt::plexmod {

struct ModelerState : PreviewState {
    int currentTab = 0;                            // tab shown, 1 "fiber" .. 7 "options"
    int transformMode = 0;                         // "transform": 0 move, 1 rotate, 2 scale
    HostPanelServices *panelServices = nullptr;    // "LWPanelServices"
    HostPanelID panel = nullptr;                   // the Modeler panel while it exists
    HostControl *controls[CONTROL_COUNT] = {};     // by ControlId
    ControlEntry controlTable[CONTROL_COUNT] = {}; // in creation order, for tab switching
    int controlTableSize = 0;
    char pointCounterText[COUNTER_TEXT_SIZE] = {}; // "%dpnts, %dpols" of currentSurface
    char totalCounterText[COUNTER_TEXT_SIZE] = {}; // "%dpnts, %dpols tot" over "grow" surfaces
};

} // namespace kempt::plexmod
