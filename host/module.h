/* The module binding between the host and a plug-in file.
 *
 * A plug-in file exports one symbol, _mod_descrip, a HostModuleDescriptor. The host checks its
 * sync word and system version, runs its start-up function, and activates the servers of its
 * server table by class and name. Everything here is plain C, shared by the host and the
 * plug-ins. */
#ifndef KEMPT_HOST_MODULE_H
#define KEMPT_HOST_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_MODULE_SYNC 0x04121994UL
#define HOST_SYSTEM_VERSION 2UL
#define HOST_MACHINE_TYPE 0x300UL

/* Status codes of every activation and host entry point. */
enum HostStatus {
    HOST_DONE = 0,        /* done */
    HOST_BAD_VERSION = 1, /* unsupported interface version */
    HOST_BAD_GLOBAL = 2,  /* a required host service or panel is missing */
    HOST_BAD_LOCAL = 3    /* the local data is unusable */
};

/* Use modes of the global look-up. An acquire must be matched by a release. */
enum HostGlobalUse { HOST_GLOBAL_TRANSIENT = 0, HOST_GLOBAL_ACQUIRE = 1, HOST_GLOBAL_RELEASE = 2 };

/* Looks a service table up by name; null when the host (or a loaded plug-in) does not serve it. */
typedef void *(*HostGlobalFunc)(const char *serviceName, int useMode);

/* Activation of one server.
 * local is, by server class: for a handler, its callback table to fill; for an interface, the
 * instance to edit; for "MeshDataEdit", the host's HostMeshEditBegin function; for "Global",
 * a HostGlobalRequest. serverData is the server table entry's own data (unused by the suite).
 * Returns a HostStatus. */
typedef int (*HostActivateFunc)(int version, HostGlobalFunc global, void *local, void *serverData);

typedef struct HostServerRecord {
    const char *className; /* null ends the table */
    const char *name;
    HostActivateFunc activate;
} HostServerRecord;

typedef struct HostModuleDescriptor {
    unsigned long sync;       /* HOST_MODULE_SYNC */
    unsigned long sysVersion; /* HOST_SYSTEM_VERSION */
    unsigned long machine;    /* HOST_MACHINE_TYPE */
    void *(*startup)(void);   /* non-null module handle on success */
    void (*shutdown)(void *moduleHandle);
    const HostServerRecord *servers;
} HostModuleDescriptor;

/* Defines _mod_descrip, the one symbol a plug-in file exports, with this system's sync word,
 * version and machine type. Use it once, at file scope of one source file of the plug-in. */
#ifdef __cplusplus
#define HOST_MODULE_DESCRIPTOR(startupFunction, shutdownFunction, serverTable)                     \
    extern "C" {                                                                                   \
    __attribute__((visibility("default")))                                                         \
    HostModuleDescriptor _mod_descrip = {HOST_MODULE_SYNC, HOST_SYSTEM_VERSION, HOST_MACHINE_TYPE, \
                                         startupFunction,  shutdownFunction,    serverTable};      \
    }
#else
#define HOST_MODULE_DESCRIPTOR(startupFunction, shutdownFunction, serverTable)                     \
    __attribute__((visibility("default")))                                                         \
    HostModuleDescriptor _mod_descrip = {HOST_MODULE_SYNC, HOST_SYSTEM_VERSION, HOST_MACHINE_TYPE, \
                                         startupFunction,  shutdownFunction,    serverTable};
#endif

/* The local data of a "Global" server: the requested service name and the slot the server
 * fills with its service table. */
typedef struct HostGlobalRequest {
    const char *serviceName;
    void *data;
} HostGlobalRequest;

/* Server class names the suite uses. */
#define HOST_CLASS_MESH_DATA_EDIT "MeshDataEdit"
#define HOST_CLASS_DISPLACEMENT_HANDLER "DisplacementHandler"
#define HOST_CLASS_DISPLACEMENT_INTERFACE "DisplacementInterface"
#define HOST_CLASS_SHADER_HANDLER "ShaderHandler"
#define HOST_CLASS_SHADER_INTERFACE "ShaderInterface"
#define HOST_CLASS_PIXEL_FILTER_HANDLER "PixelFilterHandler"
#define HOST_CLASS_PIXEL_FILTER_INTERFACE "PixelFilterInterface"
#define HOST_CLASS_GLOBAL "Global"

#ifdef __cplusplus
}
#endif

#endif
