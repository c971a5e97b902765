/* A C host that logs through the SDK into a file and ends at once, as a program does:
 *   sdk_c_lastlines LOG_FILE return|exit|library|close
 * return: returns from main; exit: calls exit(0); library: ZrLibInit and ZrLibClose
 * around the lines, then returns; close: ZrLibInit, the lines, ZrLibClose, then _exit(0),
 * which runs no exit handler, so the lines are there only when ZrLibClose wrote them.
 * Logs 100 numbered lines and "last line" at error level. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int32_t ZrLibInit(const char *, const char *, const char *, const char *);
int32_t ZrLibClose(void);
void ZrLogTraceA(const char *, unsigned long, const char *, ...);
int32_t ZrLogEnableFileLogging(bool, const char *);
int32_t ZrLogEnableWindbg(bool);

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const char *mode = argv[2];
    const bool library = strcmp(mode, "library") == 0 || strcmp(mode, "close") == 0;
    if (library && ZrLibInit("", "", "", "") != 0)
        return 3;
    if (ZrLogEnableWindbg(false) != 0 || ZrLogEnableFileLogging(true, argv[1]) != 0)
        return 4;
    for (int i = 1; i <= 100; ++i)
        ZrLogTraceA("LastLines", 0x2, "line %d", i);
    ZrLogTraceA("LastLines", 0x2, "last line");
    if (library && ZrLibClose() != 0)
        return 5;
    if (strcmp(mode, "exit") == 0)
        exit(0);
    if (strcmp(mode, "close") == 0)
        _exit(0);
    return 0;
}
