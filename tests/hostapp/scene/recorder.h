/* The recorder: a displacement plug-in for the host's tests. It records every call the host
 * makes into it, moves every point up by the pass time, and hands its record out through the
 * global service RECORDER_LOG_NAME. */
#ifndef KEMPT_TESTS_RECORDER_H
#define KEMPT_TESTS_RECORDER_H

#include "host/layout.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORDER_SERVER_NAME "TEST_Recorder"
#define RECORDER_LOG_NAME "TEST_RecorderLog"
#define RECORDER_TEXT_SIZE 256

enum RecorderCallKind {
    RECORDER_ACTIVATE = 0, /* frame: the interface version; text: the fps of "LW Scene Info" */
    RECORDER_CREATE,       /* item; text: the item's name */
    RECORDER_READ,         /* readLength given, readResult returned, text: the buffer after */
    RECORDER_NEW_TIME,     /* item, frame, time */
    RECORDER_EVALUATE,     /* orig, source as received */
    RECORDER_SAVE,
    RECORDER_DESTROY
};

typedef struct RecorderCall {
    int kind;
    int instance; /* serial number of the instance, from 1 in creation order; 0 for activation */
    HostItemID item;
    int frame;
    double time;
    double orig[3];
    double source[3];
    int readLength;
    int readResult;
    char text[RECORDER_TEXT_SIZE];
} RecorderCall;

typedef struct RecorderLog {
    int (*callCount)(void);
    const RecorderCall *(*call)(int index);
    /* Forgets the calls (instances keep their serial numbers). */
    void (*clear)(void);
    /* The buffer lengths of the reads of each load, in order; after the last, the last length
     * again. Default: 64 for every read. At most 16 lengths. */
    void (*setReadLengths)(const int *lengths, int count);
} RecorderLog;

/* Behaviour the saved lines select:
 * - a line "fail" makes every newTime of that instance return the error "asked to fail";
 * - an object named "refuse" gets no instance: create fails with "refused".
 * Save writes back every line the load read, the first with length -1 and the others with
 * their explicit lengths. */

#ifdef __cplusplus
}
#endif

#endif
