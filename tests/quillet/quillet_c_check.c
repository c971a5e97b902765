/*
 * A C host of Quillet, built as C: registers modules, sees the global and module
 * masks filter, reads the line format back from its log file, is told false for
 * a log file that cannot be opened, and finds every line it queued from four
 * threads once its only ZrLClose has returned. Exit status 0 when all holds.
 */
#define _POSIX_C_SOURCE 200809L

#include "quillettrace.h"

#include <ctype.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* 4 threads of 5000 lines each give 20000 worker lines, and each must appear exactly once in the
   log. */
#define THREADS 4
#define LINES_PER_THREAD 5000

/* Raised by every failed CHECK; main returns 1 when it is not zero. */
static int failures;

/* A failed check is printed with its place and counted, and the run goes on to report further
   failures. */
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);          \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* The thread index arrives as a pointer-sized integer, cast back through long. */
static void *worker(void *argument)
{
    const int thread = (int)(long)argument;
    for (int i = 0; i < LINES_PER_THREAD; ++i)
        quilletTrace("Worker", ZRLOG_LEVEL_ERROR, "thread %d line %d", thread, i);
    return NULL;
}

/* "YYYY-MM-DD.HH:MM:SS" at text; returns the characters after it or NULL. */
static const char *skipTime(const char *text)
{
    /* 'd' stands for any digit and every other character must match as written. A text that ends
       early fails at its terminator, which is neither a digit nor a literal. */
    static const char shape[] = "dddd-dd-dd.dd:dd:dd";
    for (size_t i = 0; i < sizeof shape - 1; ++i) {
        if (shape[i] == 'd' ? !isdigit((unsigned char)text[i]) : text[i] != shape[i])
            return NULL;
    }
    return text + sizeof shape - 1;
}

/* Whether line is before, a time, then after. */
static int matches(const char *line, const char *before, const char *after)
{
    /* Compares the exact prefix, then a time, then the exact remainder, up to the end of the line. */
    const size_t length = strlen(before);
    if (strncmp(line, before, length) != 0)
        return 0;
    const char *rest = skipTime(line + length);
    return rest && strcmp(rest, after) == 0;
}

int main(void)
{
    /* mkdtemp replaces the trailing XXXXXX to give a new folder for this run. */
    char folder[] = "/tmp/quillet-c-check-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    char logPath[256], missingPath[256];
    snprintf(logPath, sizeof logPath, "%s/check.log", folder);
    /* A path under folders that do not exist, so that opening the file fails. */
    snprintf(missingPath, sizeof missingPath, "%s/missing/folder/x.log", folder);

    CHECK(ZrLInit());
    CHECK(g_pLogger != NULL);
    /* No system-log daemon here: every record would go to the console. */
    CHECK(ZrLEnableWindbg(false));
    /* A failed enable returns false and leaves no file behind. */
    CHECK(!ZrLEnableFileLogging(true, missingPath));
    CHECK(access(missingPath, F_OK) != 0);
    CHECK(ZrLEnableFileLogging(true, logPath));

    CHECK(ZrLRegisterModule("Alpha", ZRLOG_LEVEL_ERROR));
    CHECK(ZrLRegisterModule("Beta", 0xFFu));
    CHECK(ZrLRegisterModule("Worker", ZRLOG_LEVEL_ERROR));
    /* A second registration of a name returns false. */
    CHECK(!ZrLRegisterModule("Alpha", ZRLOG_LEVEL_INFO));

    /* Logged before the global mask is widened, so the default mask drops INFO. */
    quilletTrace("Beta", ZRLOG_LEVEL_INFO, "dropped by the global mask");
    ZrLSetGlobalDebugLevel(0xF);
    /* The global mask now passes INFO, but Alpha was registered with ERROR only. */
    quilletTrace("Alpha", ZRLOG_LEVEL_INFO, "dropped by the module mask");
    quilletTrace("Beta", ZRLOG_LEVEL_INFO, "beta %s", "info");
    quilletTrace("Alpha", ZRLOG_LEVEL_ERROR, "alpha error %d", 7);
    /* Without a module the line starts with a tab and a blank instead of "[name] ". */
    quilletTrace(NULL, ZRLOG_LEVEL_WARNING, "no module");
    /* DEBUG is outside the global mask 0xF. */
    quilletTrace("Beta", ZRLOG_LEVEL_DEBUG, "dropped by the global mask again");

    pthread_t threads[THREADS];
    for (long t = 0; t < THREADS; ++t)
        CHECK(pthread_create(&threads[t], NULL, worker, (void *)t) == 0);
    for (int t = 0; t < THREADS; ++t)
        pthread_join(threads[t], NULL);
    /* Called after all joins, so every worker line is queued before the only close, which writes
       what is queued. */
    ZrLClose();
    CHECK(g_pLogger == NULL);

    FILE *log = fopen(logPath, "r");
    CHECK(log != NULL);
    if (!log)
        return 1;
    /* Static, so it starts zeroed; a flag set twice means a line was written twice. */
    static unsigned char seen[THREADS][LINES_PER_THREAD];
    int formatted = 0, workerLines = 0, others = 0;
    char line[512];
    while (fgets(line, sizeof line, log)) {
        /* Cuts the line end, so the later comparisons match the text up to its end. */
        line[strcspn(line, "\n")] = '\0';
        int thread, index;
        const char *rest;
        /* A worker line needs its prefix, a valid time, a level and two indices in range; anything
           else falls through to the exact-match checks below. */
        if (strncmp(line, "[Worker] ", 9) == 0 && (rest = skipTime(line + 9))
            && sscanf(rest, " [ERROR] thread %d line %d", &thread, &index) == 2 && thread >= 0
            && thread < THREADS && index >= 0 && index < LINES_PER_THREAD) {
            CHECK(!seen[thread][index]);
            seen[thread][index] = 1;
            ++workerLines;
        } else if (matches(line, "[Beta] ", " [INFO] beta info")
                   || matches(line, "[Alpha] ", " [ERROR] alpha error 7")
                   || matches(line, "\t ", " [WARNING] no module")) {
            ++formatted;
        } else {
            fprintf(stderr, "unexpected line: %s\n", line);
            ++others;
        }
    }
    fclose(log);
    /* Beta INFO, Alpha ERROR and the line without a module are the three lines the masks let
       through. */
    CHECK(formatted == 3);
    CHECK(workerLines == THREADS * LINES_PER_THREAD);
    CHECK(others == 0);

    unlink(logPath);
    rmdir(folder);
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
