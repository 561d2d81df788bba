#pragma once
// Text measures of the options overlay, shared by its drawing and its pointer hit tests.

struct font;
struct fontchar;

// The font of body text: the bold one, the small one while the bold is not loaded; false
// while neither is.
bool overlayBodyFont(font** f, fontchar** chars);
// Width of 78% body text in overlay units (5 a character while no font is loaded).
int bodyWidth(const char* text);
// An all-capital text in title case ("KEY BINDINGS" -> "Key Bindings"); others unchanged.
void titleCase(const char* in, char* out, int n);
// A label cut one character at a time and ended in ".." until it fits `room` units.
void fitLabel(const char* in, int room, char* out, int n);
// A tip in at most two lines of `room` units: broken at the last space that lets the first
// line fit, the second cut with ".." when still too wide; without such a space one line cut
// with "..". Returns the number of lines; `cut` tells whether two lines were not enough.
int tipWrap(const char* tip, int room, char* line1, char* line2, int n, bool* cut = nullptr);
