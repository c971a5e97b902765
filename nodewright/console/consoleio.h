#pragma once
// Text input and output of the console routines: standard output and standard input.

#include <string>

// printf-style output to standard output.
void consolePrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reads one line from standard input; false at the end of input.
bool consoleReadLine(std::string &line);
