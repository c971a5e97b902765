#pragma once
// The time text of a log line: local time as "%Y-%m-%d.%X".

#include <ctime>

// The text of the current second. Each thread keeps the text of the last second
// it formatted, so that a burst of lines converts the time once per second.
inline const char *zrLogTimeText()
{
    thread_local time_t cachedSecond = -1;
    thread_local char text[80];
    const time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        struct tm local;
        text[0] = '\0';
        if (localtime_r(&now, &local))
            std::strftime(text, sizeof text, "%Y-%m-%d.%X", &local);
        cachedSecond = now;
    }
    return text;
}
