/* A plug-in that exercises the host's panel services for the host's own tests: its
 * "MeshDataEdit" server "PanelProbe" builds a panel of many control kinds, opens it, and
 * reports what it sees as "Info Messages", one line each. */
#ifndef KEMPT_TESTS_PANEL_PROBE_H
#define KEMPT_TESTS_PANEL_PROBE_H

#include "host/module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PROBE_SERVER_NAME "PanelProbe"
#define PROBE_PANEL_TITLE "Probe"
#define PROBE_COLOR_TITLE "Probe Color"
#define PROBE_SIDE_TITLE "Probe Side"

void *probeStartup(void);
void probeShutdown(void *moduleHandle);
extern const HostServerRecord probeServers[];

#ifdef __cplusplus
}
#endif

#endif
