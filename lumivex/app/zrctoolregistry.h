#pragma once
// Hands the camera windows the makers of the camera tool windows.

// Registers the maker of every tool kind; the program calls it at start, before any
// camera window exists.
void ZrCRegisterToolMakers();
