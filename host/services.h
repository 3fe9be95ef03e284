/* Host services shared by Modeler and Layout plug-ins: messages, file requester, display info. */
#ifndef KEMPT_HOST_SERVICES_H
#define KEMPT_HOST_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_MESSAGES_NAME "Info Messages"
#define HOST_FILE_REQUEST_NAME "File Request"
#define HOST_DISPLAY_INFO_NAME "Host Display Info"
#define HOST_MULTITHREAD_NAME "Host MultiThread"

/* "Info Messages": one or two lines, the problem first and the advice second (line2 may be null).
 */
typedef struct HostMessageFuncs {
    void (*info)(const char *line1, const char *line2);
    void (*error)(const char *line1, const char *line2);
} HostMessageFuncs;

/* "File Request": shows a file requester.
 * fileName holds the initial name or pattern ("*.lwo"), path the initial folder; on
 * confirmation fullName receives the chosen file's full path (at most bufferLength bytes with
 * its terminator, and fileName and path its parts). Returns non-zero when confirmed. */
typedef int (*HostFileRequestFunc)(const char *title, char *fileName, char *path, char *fullName,
                                   int bufferLength);

/* "Host Display Info": the size of the host's screen in pixels. */
typedef struct HostDisplayInfo {
    int width;
    int height;
} HostDisplayInfo;

/* A share of a piece of work: threadIndex runs from 0 to threadCount - 1. */
typedef void (*HostThreadFunc)(void *data, int threadIndex, int threadCount);

/* "Host MultiThread": the host's own worker threads, as many as a render may use (in kempt,
 * render --threads). A plug-in runs its work on them instead of starting threads of its own.
 * threadCount() is the number of threads run uses (at least 1).
 * run(function, data, threads) calls function(data, i, n) once for every i from 0 to n - 1 and
 * returns when all calls have returned; n is threads, or threadCount() when threads is 0 or
 * more than that. Call i = 0 runs on the calling thread, every other on a thread of its own,
 * all at the same time, so the calls may wait for one another. A call of run from inside a
 * running function runs function(data, 0, 1) on that thread. Only the host services the host
 * names thread-safe may be called from the functions. */
typedef struct HostMultiThread {
    int (*threadCount)(void);
    void (*run)(HostThreadFunc function, void *data, int threads);
} HostMultiThread;

#ifdef __cplusplus
}
#endif

#endif
