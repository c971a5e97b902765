/*
 * Writes formatted text to standard output, makes camera text printable, and reads lines from
 * standard input.
 */
#include "console/consoleio.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <vector>

void consolePrint(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The sizing pass uses up its argument list, so it gets a copy and the original stays for the
    // real write; a zero or negative count prints nothing.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0) {
        std::vector<char> text(size_t(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        std::cout.write(text.data(), needed);
        std::cout.flush();
    }
    va_end(args);
}

std::string printableText(const std::string &text)
{
    std::string shown = text;
    for (char &c : shown)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return shown;
}

bool consoleReadLine(std::string &line) { return bool(std::getline(std::cin, line)); }
