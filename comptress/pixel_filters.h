// The C faces of the two pixel filters: ZANTO_Vcomp, the compositor, and ZANTO_Vcomp_pre, which
// keeps the rendered background plate. Their callbacks find the module and hand over to the
// functions below; nothing here throws, so no exception can cross into the host.
#pragma once

#include "comptress/compositor_module.h"
#include "host/layout.h"
#include "host/module.h"

namespace kempt::comptress {

int activateCompositorFilter(int version, HostGlobalFunc global, void *local, void *serverData);
int activatePreFilter(int version, HostGlobalFunc global, void *local, void *serverData);

/// Render start: services, planes and sort entries. Returns an error text or null.
const char *startRender(CompositorModule &module);
/// Render end: releases what startRender made (only after a start).
void endRender(CompositorModule &module);

/// The per-pixel merge of the compositor's planes into the image.
void compositePixel(CompositorModule &module, const HostPixelAccess &access);
/// The pre-filter's copy of a rendered pixel into the planes.
void capturePixel(CompositorModule &module, const HostPixelAccess &access);

/// The reduction of the background plate into the plate copies.
void reducePlate(CompositorModule &module);

} // namespace kempt::comptress
