#pragma once
// The mod manifest's JSON reader: objects, arrays, strings kept exactly as written (escapes
// not decoded) and numbers as the C library's strtod reads them in the C locale. There is no
// true, false or null. Nesting deeper than 64 is an error.
#include <cstddef>

struct jval {
    int type; // 0 number, 1 string, 2 object, 3 array
    double num;
    char* str;
    jval** child; // objects: key, value, key, value, ...; arrays: the values
    int nchild;   // members of an object, values of an array
};

enum { JV_NUM = 0, JV_STR = 1, JV_OBJ = 2, JV_ARR = 3 };

// Reader state: the text being read (it must be followed by a zero byte at text[len]), the
// read position, and whether an error or the depth limit was met.
extern const char* jpPos;
extern int jpErr;
extern int jpDepth;
extern int jpTooDeep;

// Starts reading `text` of `len` bytes; text[len] must be 0.
void jpBegin(const char* text, size_t len);
// Parses the value at jpPos; null (and jpErr set) on any error.
jval* jpValue(void);
// Parses a whole text: one value followed only by whitespace to its end. Null on failure;
// `stopAt` gets the byte offset where reading stopped.
jval* jpParseText(const char* text, size_t len, long* stopAt);
// Reads a string at jpPos into a new buffer; 1 when done.
int jpString(char** out);
// The value of the first member named `key`; null when obj is not an object or has none.
jval* jpGet(const jval* obj, const char* key);
// A copy of a string member (free with free()); null when missing or not a string.
char* jpDupField(const jval* obj, const char* key);
void jpFree(jval* v);
