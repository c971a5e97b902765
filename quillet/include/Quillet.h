/*
 * Quillet: a small logging library with a C interface.
 *
 * A host calls ZrLInit once per user of the library (each matched by one ZrLClose),
 * registers its modules, chooses the outputs and the global level mask, and hands
 * messages to ZrLTraceA from any thread. A writer thread of the library writes the
 * lines to the system log (on by default) and, when asked, to a log file: each
 * line to the outputs that were on when it was logged; lines logged while no
 * output is on wait for the next one switched on. The last ZrLClose returns once
 * every line queued before it has been written.
 */
#ifndef QUILLET_H
#define QUILLET_H

#include <stdarg.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define QUILLET_EXPORT __attribute__((visibility("default")))
#define QUILLET_PRINTF_VA(fmt) __attribute__((format(printf, fmt, 0)))
#else
#define QUILLET_EXPORT
#define QUILLET_PRINTF_VA(fmt)
#endif

/* Level bits. A message passes when its level shares a bit with the global mask
 * and, for a registered module, with that module's mask. Only these exact values
 * get a level word in the line. In the system log CRITICAL, ERROR, WARNING and
 * INFO have the priorities of those names, the others debug; a line of several
 * levels has the priority of its most severe one. */
#define ZRLOG_LEVEL_CRITICAL 0x1u
#define ZRLOG_LEVEL_ERROR 0x2u
#define ZRLOG_LEVEL_WARNING 0x4u
#define ZRLOG_LEVEL_INFO 0x8u
#define ZRLOG_LEVEL_CAMERA 0x10u
#define ZRLOG_LEVEL_DEBUG 0x20u
#define ZRLOG_LEVEL_RESERVED 0x10000000u

#ifdef __cplusplus
class ZrLog;
extern "C" {
#else
typedef struct ZrLog ZrLog;
#endif

/* The one logger of the process; null while none exists. */
QUILLET_EXPORT extern ZrLog *g_pLogger;

/* Creates the logger or adds a reference to it. Always true. */
QUILLET_EXPORT bool ZrLInit(void);

/* Removes one reference; the last one writes every queued line to the outputs
 * that are on, then destroys the logger. Extra calls do nothing. Other threads
 * may go on calling the functions below meanwhile: a call that the last close
 * meets inside is finished first (its line is written), a later one finds no
 * logger. */
QUILLET_EXPORT void ZrLClose(void);

/* Writes every line queued before the call to the outputs that are on, and
 * returns true; false without a logger. The logger and its outputs stay as they
 * are. */
QUILLET_EXPORT bool ZrLFlush(void);

/* False when the name is null or already registered (its mask stays). */
QUILLET_EXPORT bool ZrLRegisterModule(const char *name, unsigned int levelMask);

/* Enable: opens path ("zrlog.txt" in the working folder when null or empty) in
 * mode "w+" and writes every line there; false when it cannot be opened, and file
 * output is then off. Disable: closes the file. Either way the lines logged
 * before the call are written to the previous file, and it is closed, first: the
 * path of the file in use, given again, starts it anew. False without a
 * logger. */
QUILLET_EXPORT bool ZrLEnableFileLogging(bool enable, const char *path);

/* Switches the system-log output; the lines logged before the call go to the
 * system log as it was. False without a logger. */
QUILLET_EXPORT bool ZrLEnableWindbg(bool enable);

/* Sets the global level mask to the low 32 bits of levelMask (3 at start). */
QUILLET_EXPORT void ZrLSetGlobalDebugLevel(unsigned long levelMask);

/* Filters, formats and queues one line: "[module] time [LEVEL] message", or
 * "\t time [LEVEL] message" for a null module, at most 8191 characters. A line
 * that the global mask drops costs one load and takes no lock. */
QUILLET_EXPORT void ZrLTraceA(const char *module, unsigned long level, const char *format,
                              va_list args) QUILLET_PRINTF_VA(3);

#ifdef __cplusplus
} /* extern "C" */

#include <pthread.h>

#include <memory>

namespace ZrSync_ZRLOG {

/* Runs function(argument) on a thread of its own, started by the constructor. An
 * exception that leaves the function ends the process. The destructor detaches a
 * thread that was not joined; the thread never touches the object. */
class QUILLET_EXPORT thread
{
public:
    thread(void (*function)(void *), void *argument);
    ~thread();
    thread(const thread &) = delete;
    thread &operator=(const thread &) = delete;

    /* Waits for the function to return, unless it has already finished. */
    void join();

private:
    struct State;
    static void *wrapper_function(void *state);

    pthread_t m_handle;
    bool m_hasHandle;
    std::shared_ptr<State> m_state; /* finished flag, function and argument */
};

} /* namespace ZrSync_ZRLOG */
#endif /* __cplusplus */

#endif /* QUILLET_H */
