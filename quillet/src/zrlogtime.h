#pragma once
// The time text of a log line: local time as "%Y-%m-%d.%X".

#include <ctime>

struct ZrLogTimeText {
    char text[80];

    ZrLogTimeText()
    {
        const time_t now = std::time(nullptr);
        struct tm local;
        text[0] = '\0';
        if (localtime_r(&now, &local))
            std::strftime(text, sizeof text, "%Y-%m-%d.%X", &local);
    }
};
