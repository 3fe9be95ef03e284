// The probe's one export.
#include "host/module.h"
#include "tests/hostapp/panels/probe/panel_probe.h"

HOST_MODULE_DESCRIPTOR(probeStartup, probeShutdown, probeServers)
