// The mod manifest's JSON reader.
#include "mods/rommod_json.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>

// Builds a tree of jval nodes from a text by recursive descent. jpParseText sets the shared cursor
// through jpBegin, jpValue picks a reader from the first byte, and readContainer calls back into
// jpValue for its members, so they all advance the same jpPos and only one text can be read at a
// time. A failure sets jpErr and returns null up the chain, each level freeing what it holds. The
// caller owns the finished tree and releases it with jpFree, while jpGet hands out pointers into
// that tree.
const char* jpPos = nullptr;
int jpErr = 0;
int jpDepth = 0;
int jpTooDeep = 0;

namespace {

const char* s_end = nullptr; // one past the text; *s_end is 0
constexpr int kMaxDepth = 64;

bool isWs(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

void skipWs() {
    while (jpPos < s_end && isWs(*jpPos)) {
        ++jpPos;
    }
}

// Numbers are read in the C locale whatever the process's locale is.
locale_t cLocale() {
    // Built on the first number read and reused for the rest of the run.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

jval* newVal(int type) {
    // The zeroed node has null str and child and nchild 0, so jpFree can release it however little
    // was filled in.
    jval* v = static_cast<jval*>(calloc(1, sizeof(jval)));
    if (!v) {
        jpErr = 1;
        return nullptr;
    }
    v->type = type;
    return v;
}

// Appends one child slot; false (and jpErr) when out of memory.
bool push(jval* parent, int& used, int& cap, jval* item) {
    if (used >= cap) {
        // Slots grow 8, 16, 32 and so on. The result of realloc goes to a separate variable
        // because the old array stays valid on failure and must remain attached to parent for
        // jpFree.
        const int newCap = cap ? cap * 2 : 8;
        jval** grown =
            static_cast<jval**>(realloc(parent->child, sizeof(jval*) * static_cast<size_t>(newCap)));
        if (!grown) {
            jpErr = 1;
            return false;
        }
        parent->child = grown;
        cap = newCap;
    }
    parent->child[used++] = item;
    return true;
}

jval* readContainer(bool object) {
    // Lowered again only where a container closes, so it counts open brackets: the 65th nested one
    // is refused.
    if (++jpDepth > kMaxDepth) {
        jpTooDeep = 1;
        jpErr = 1;
        return nullptr;
    }
    ++jpPos; // the opening bracket
    jval* v = newVal(object ? JV_OBJ : JV_ARR);
    if (!v) {
        return nullptr;
    }
    int used = 0;
    int cap = 0;
    // nchild follows the complete entries, so jpFree releases exactly what is held.
    const auto failWith = [&](jval* a, jval* b) {
        jpFree(a);
        jpFree(b);
        jpErr = 1;
        jpFree(v);
        return static_cast<jval*>(nullptr);
    };
    const char close = object ? '}' : ']';
    skipWs();
    if (jpPos < s_end && *jpPos == close) {
        ++jpPos;
        --jpDepth;
        return v;
    }
    for (;;) {
        jval* key = nullptr;
        if (object) {
            skipWs();
            key = newVal(JV_STR);
            if (!key || !jpString(&key->str)) {
                return failWith(key, nullptr);
            }
            skipWs();
            if (jpPos >= s_end || *jpPos != ':') {
                return failWith(key, nullptr);
            }
            ++jpPos;
        }
        jval* item = jpValue();
        if (!item) {
            return failWith(key, nullptr);
        }
        if (object) {
            if (!push(v, used, cap, key)) {
                return failWith(key, item);
            }
            if (!push(v, used, cap, item)) {
                // The key is already in the child array, but nchild does not count this pair, so
                // jpFree(v) skips it and failWith frees it just once.
                --used;
                return failWith(key, item);
            }
        } else if (!push(v, used, cap, item)) {
            return failWith(item, nullptr);
        }
        // Counts pairs for an object: three members use six slots but give nchild 3.
        v->nchild++;
        skipWs();
        if (jpPos < s_end && *jpPos == ',') {
            ++jpPos;
            continue; // another member must follow
        }
        if (jpPos < s_end && *jpPos == close) {
            ++jpPos;
            --jpDepth;
            return v;
        }
        return failWith(nullptr, nullptr);
    }
}

} // namespace

void jpBegin(const char* text, size_t len) {
    jpPos = text;
    s_end = text + len;
    jpErr = 0;
    jpDepth = 0;
    jpTooDeep = 0;
}

int jpString(char** out) {
    if (jpPos >= s_end || *jpPos != '"') {
        jpErr = 1;
        return 0;
    }
    const char* start = ++jpPos;
    while (jpPos < s_end && *jpPos != '"') {
        if (*jpPos == '\0') {
            break; // a terminating zero before the closing quote
        }
        if (*jpPos == '\\') {
            ++jpPos; // the next byte belongs to the string, whatever it is
            if (jpPos >= s_end || *jpPos == '\0') {
                break;
            }
        }
        ++jpPos;
    }
    if (jpPos >= s_end || *jpPos != '"') {
        jpErr = 1;
        return 0;
    }
    // The copy holds the raw bytes between the quotes: a\"b is stored as four characters,
    // backslash included.
    const size_t n = static_cast<size_t>(jpPos - start);
    char* s = static_cast<char*>(malloc(n + 1));
    if (!s) {
        jpErr = 1;
        return 0;
    }
    memcpy(s, start, n);
    s[n] = '\0';
    ++jpPos;
    *out = s;
    return 1;
}

jval* jpValue(void) {
    skipWs();
    if (jpPos >= s_end || *jpPos == '\0') {
        jpErr = 1;
        return nullptr;
    }
    if (*jpPos == '{') {
        return readContainer(true);
    }
    if (*jpPos == '[') {
        return readContainer(false);
    }
    if (*jpPos == '"') {
        jval* v = newVal(JV_STR);
        if (!v) {
            return nullptr;
        }
        if (!jpString(&v->str)) {
            jpFree(v);
            return nullptr;
        }
        return v;
    }
    // The text is followed by a zero byte, so strtod stops inside it.
    char* after = nullptr;
    const double d = strtod_l(jpPos, &after, cLocale());
    // A word such as true converts nothing and fails here. strtod does accept nan and inf, so
    // users of num must check its range.
    if (after == jpPos) {
        jpErr = 1;
        return nullptr;
    }
    jval* v = newVal(JV_NUM);
    if (!v) {
        return nullptr;
    }
    v->num = d;
    jpPos = after;
    return v;
}

jval* jpParseText(const char* text, size_t len, long* stopAt) {
    jpBegin(text, len);
    jval* v = jpValue();
    if (v) {
        skipWs();
        if (jpPos != s_end) {
            jpErr = 1; // text after the value, or a zero byte before the file's end
        }
    }
    if (stopAt) {
        *stopAt = static_cast<long>(jpPos - text);
    }
    // A value can be complete and still be refused for what follows it, so the tree is released
    // here; jpFree accepts null.
    if (jpErr) {
        jpFree(v);
        return nullptr;
    }
    return v;
}

jval* jpGet(const jval* obj, const char* key) {
    if (!obj || obj->type != JV_OBJ || !key) {
        return nullptr;
    }
    for (int i = 0; i < obj->nchild; i++) {
        // Member i has its key at 2 * i and its value right after. With duplicate keys the first
        // one wins.
        const jval* k = obj->child[2 * i];
        if (k && k->str && strcmp(k->str, key) == 0) {
            return obj->child[2 * i + 1];
        }
    }
    return nullptr;
}

char* jpDupField(const jval* obj, const char* key) {
    const jval* v = jpGet(obj, key);
    if (!v || v->type != JV_STR || !v->str) {
        return nullptr;
    }
    return strdup(v->str);
}

void jpFree(jval* v) {
    if (!v) {
        return;
    }
    const int n = v->type == JV_OBJ ? v->nchild * 2 : v->type == JV_ARR ? v->nchild : 0;
    for (int i = 0; i < n; i++) {
        jpFree(v->child[i]);
    }
    free(v->child);
    free(v->str);
    free(v);
}
