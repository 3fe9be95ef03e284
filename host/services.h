/* Host services shared by Modeler and Layout plug-ins: messages, file requester, display info. */
#ifndef KEMPT_HOST_SERVICES_H
#define KEMPT_HOST_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_MESSAGES_NAME "Info Messages"
#define HOST_FILE_REQUEST_NAME "File Request"
#define HOST_DISPLAY_INFO_NAME "Host Display Info"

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

#ifdef __cplusplus
}
#endif

#endif
