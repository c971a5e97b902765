#pragma once
// Text input and output of the console routines: standard output and standard input.

#include <string>

// printf-style output to standard output.
void consolePrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A text a camera sent, fit for the terminal: every byte outside printable ASCII
// (control characters, escape sequences) becomes '?'.
std::string printableText(const std::string &text);
// Reads one line from standard input; false at the end of input.
bool consoleReadLine(std::string &line);
