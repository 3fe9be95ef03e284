/* The host interface headers compile as plain C99 and describe the same records C code sees. */
#include "host/layout.h"
#include "host/mesh_edit.h"
#include "host/module.h"
#include "host/panels.h"
#include "host/services.h"

#include <stddef.h>

static int activateNothing(int version, HostGlobalFunc global, void *local, void *serverData)
{
    (void)global;
    (void)local;
    (void)serverData;
    /* The C++ test passes version 0 to reach the refusal through the descriptor. */
    return version < 1 ? HOST_BAD_VERSION : HOST_DONE;
}

/* The row of nulls ends the table, which carries no count. */
static const HostServerRecord servers[] = {
    {HOST_CLASS_MESH_DATA_EDIT, "FromC", activateNothing},
    {NULL, NULL, NULL},
};

HOST_MODULE_DESCRIPTOR(NULL, NULL, servers)

const HostModuleDescriptor *descriptorFromC(void)
{
    return &_mod_descrip;
}

size_t displacementSourceOffsetFromC(void)
{
    return offsetof(HostDisplacementAccess, source);
}

/* Computed here, by the C compiler, and returned as a number so that the C++ test can compare it
   with its own result. */
size_t panelValueSizeFromC(void)
{
    return sizeof(HostPanelValue);
}

size_t shaderHandlerSizeFromC(void)
{
    return sizeof(HostShaderHandler);
}
