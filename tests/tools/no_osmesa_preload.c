/* Preloaded into kempt by a test: dlopen refuses every libOSMesa, as on a machine without Mesa's
 * off-screen OpenGL, and passes everything else on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

void *dlopen(const char *file, int mode)
{
    static void *(*next)(const char *, int);
    if (!next)
        next = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    if (file && strstr(file, "libOSMesa"))
        return NULL;
    return next(file, mode);
}
