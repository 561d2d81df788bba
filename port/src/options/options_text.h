#pragma once
// Text measures of the options overlay, shared by its drawing and its pointer hit tests.

// Width of 78% body text in overlay units (5 a character while no font is loaded).
int bodyWidth(const char* text);
// An all-capital text in title case ("KEY BINDINGS" -> "Key Bindings"); others unchanged.
void titleCase(const char* in, char* out, int n);
// A label cut one character at a time and ended in ".." until it fits `room` units.
void fitLabel(const char* in, int room, char* out, int n);
