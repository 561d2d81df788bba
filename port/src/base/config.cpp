// The configuration registry and the INI file "$S/tamro.ini".
//
// Modules register their keys from static initialisers, in any order and before main, so
// every table here is plain zero-initialised storage: nothing is constructed before a
// registration can reach it and nothing is destroyed before the exit hook saves.
#include "base/config.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/logtext.h"
#include "base/system.h"

namespace {

constexpr int kMaxOptions = 256;
constexpr int kKeySize = 64;
constexpr int kSectionSize = 64;
constexpr int kFullKeySize = 128;
constexpr int kUnknownKeySize = 48;
constexpr int kLineSize = 512; // 511 bytes a read; the rest of a longer line comes next
constexpr int kPathSize = 4096;

// A number key's line that did not hold a number: the user's text, written back as it was
// while the key still holds the value it had when the line was refused.
template <typename T> struct Refusal {
    char* text; // malloc'd; null when the last load refused nothing
    T heldValue;
    bool active;
};

struct IntOption {
    char key[kKeySize];
    int* value;
    int min;
    int max;
    int seen;
    Refusal<int> refused;
};

struct UIntOption {
    char key[kKeySize];
    unsigned* value;
    unsigned min;
    unsigned max;
    int seen;
    Refusal<unsigned> refused;
};

struct FloatOption {
    char key[kKeySize];
    float* value;
    float min;
    float max;
    int seen;
    Refusal<float> refused;
};

struct StrOption {
    char key[kKeySize];
    char* value;
    int bufSize;
    int seen;
};

struct OptionMeta {
    char key[kKeySize];
    const char* label;
    double step;
    const char** enumNames;
};

IntOption s_intOptions[kMaxOptions];
int s_numIntOptions;
UIntOption s_uintOptions[kMaxOptions];
int s_numUIntOptions;
FloatOption s_floatOptions[kMaxOptions];
int s_numFloatOptions;
StrOption s_strOptions[kMaxOptions];
int s_numStrOptions;
OptionMeta s_optionMeta[kMaxOptions];
int s_numOptionMeta;

int s_unknownKeyCount;
char s_unknownKeyFirst[kUnknownKeySize];

const char* const kIniPath = "$S/tamro.ini";

// Keys the input module once had; old files still carry them.
const char* const kRetiredKeys[] = {"Input.MenuPointerMode", "Input.MenuPointerSpeed"};

char s_frameDump[128];
int s_inputLog;

// Copies with truncation; always terminated.
void copyCut(char* dst, int dstSize, const char* src) {
    if (dstSize <= 0)
        return;
    size_t n = strlen(src);
    if (n > (size_t)(dstSize - 1))
        n = (size_t)(dstSize - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Case-insensitive in ASCII only, whatever the locale.
bool asciiEqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b))
            return false;
    }
    return *a == *b;
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Trims in place and returns the first kept character.
char* trim(char* s) {
    while (isTrimmed(*s))
        ++s;
    size_t n = strlen(s);
    while (n > 0 && isTrimmed(s[n - 1]))
        s[--n] = '\0';
    return s;
}

// The key's section: the text before its last dot, cut to 63 characters.
void sectionOf(const char* key, char* out) {
    const char* dot = strrchr(key, '.');
    size_t n = dot ? (size_t)(dot - key) : 0;
    if (n > (size_t)(kSectionSize - 1))
        n = kSectionSize - 1;
    memcpy(out, key, n);
    out[n] = '\0';
}

const char* nameOf(const char* key) {
    const char* dot = strrchr(key, '.');
    return dot ? dot + 1 : key;
}

template <typename T> T* findOption(T* table, int count, const char* key) {
    for (int i = 0; i < count; ++i) {
        if (asciiEqualNoCase(table[i].key, key))
            return &table[i];
    }
    return nullptr;
}

const OptionMeta* findMeta(const char* key) {
    for (int i = 0; i < s_numOptionMeta; ++i) {
        if (strcmp(s_optionMeta[i].key, key) == 0)
            return &s_optionMeta[i];
    }
    return nullptr;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What may follow a number: blanks, then the end of the line or a comment.
bool onlyCommentAfter(const char* s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    return *s == '\0' || *s == ';' || *s == '#';
}

// A whole number: an optional sign and decimal digits (the value comes trimmed). Anything
// else ("abc", "12x", "1.5", "0x10", "true") is no number and false. On purpose, runs of
// digits beyond any 32-bit value saturate instead of wrapping, so a large number never loads
// as one of the other sign.
bool parseInteger(const char* s, long long* out) {
    constexpr long long kCap = 1LL << 40;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (!isDigit(*s))
        return false;
    long long v = 0;
    for (; isDigit(*s); ++s) {
        if (v < kCap)
            v = v * 10 + (*s - '0');
    }
    if (!onlyCommentAfter(s))
        return false;
    *out = negative ? -v : v;
    return true;
}

int saturateInt(long long v) {
    if (v < INT_MIN)
        return INT_MIN;
    if (v > INT_MAX)
        return INT_MAX;
    return (int)v;
}

unsigned saturateUInt(long long v) {
    if (v < 0)
        return 0;
    if (v > (long long)UINT_MAX)
        return UINT_MAX;
    return (unsigned)v;
}

// A decimal number: an optional sign, digits with an optional point, an optional exponent.
// "nan", "inf" and hexadecimal forms, which the C library would also take, are no setting's.
bool parseFloat(const char* s, float* out) {
    const char* p = s;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    for (; isDigit(*p); ++p)
        digits = true;
    if (*p == '.') {
        for (++p; isDigit(*p); ++p)
            digits = true;
    }
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (!isDigit(*q))
            return false;
        while (isDigit(*q))
            ++q;
        p = q;
    }
    if (!onlyCommentAfter(p))
        return false;
    *out = strtof(std::string(s, p).c_str(), nullptr);
    return true;
}

template <typename T> T clampTo(T v, T min, T max) {
    if (min == max)
        return v;
    if (v < min)
        return min;
    if (v > max)
        return max;
    return v;
}

void setInt(IntOption& o, int v) {
    *o.value = clampTo(v, o.min, o.max);
}
void setUInt(UIntOption& o, unsigned v) {
    *o.value = clampTo(v, o.min, o.max);
}
void setFloat(FloatOption& o, float v) {
    *o.value = clampTo(v, o.min, o.max);
}

bool isRetiredKey(const char* key) {
    for (const char* retired : kRetiredKeys) {
        if (asciiEqualNoCase(retired, key))
            return true;
    }
    return false;
}

template <typename T> void forgetRefusal(Refusal<T>& r) {
    free(r.text);
    r.text = nullptr;
    r.active = false;
}

std::string formatNumber(int v) {
    return std::to_string(v);
}
std::string formatNumber(unsigned v) {
    return std::to_string(v);
}
std::string formatNumber(float v) {
    char text[32];
    snprintf(text, sizeof text, "%g", (double)v);
    return text;
}

// A line whose value is no number of the key's kind leaves the key as it is, says so once,
// and keeps the user's text for the file.
template <class Option> void refuseValue(Option& o, const char* value, const char* kind) {
    forgetRefusal(o.refused);
    o.refused.text = strdup(value);
    o.refused.heldValue = *o.value;
    o.refused.active = o.refused.text != nullptr;
    std::string range;
    if (o.min != o.max)
        range = " (" + formatNumber(o.min) + " to " + formatNumber(o.max) + ")";
    sysLogPrintf(LOG_WARNING,
                 "config: %s = '%s' is not %s%s: refused, %s is used and the line is kept as written", o.key,
                 logEscapeAscii(value).c_str(), kind, range.c_str(), formatNumber(*o.value).c_str());
}

// The line the writer gives a refused key: the user's text while the key still holds what it
// held then; null once the key has been given a value since.
template <class Option> const char* refusedText(const Option& o) {
    return o.refused.active && *o.value == o.refused.heldValue ? o.refused.text : nullptr;
}

// One key = value line with its full key already built.
void applyValue(const char* fullKey, const char* value) {
    if (IntOption* o = findOption(s_intOptions, s_numIntOptions, fullKey)) {
        long long v = 0;
        if (parseInteger(value, &v)) {
            setInt(*o, saturateInt(v));
            forgetRefusal(o->refused);
        } else {
            refuseValue(*o, value, "a whole number");
        }
        o->seen = 1;
    } else if (UIntOption* o = findOption(s_uintOptions, s_numUIntOptions, fullKey)) {
        long long v = 0;
        if (parseInteger(value, &v)) {
            setUInt(*o, saturateUInt(v));
            forgetRefusal(o->refused);
        } else {
            refuseValue(*o, value, "a whole number");
        }
        o->seen = 1;
    } else if (FloatOption* o = findOption(s_floatOptions, s_numFloatOptions, fullKey)) {
        float v = 0;
        if (parseFloat(value, &v)) {
            setFloat(*o, v);
            forgetRefusal(o->refused);
        } else {
            refuseValue(*o, value, "a number");
        }
        o->seen = 1;
    } else if (StrOption* o = findOption(s_strOptions, s_numStrOptions, fullKey)) {
        copyCut(o->value, o->bufSize, value);
        o->seen = 1;
    } else if (!isRetiredKey(fullKey)) {
        // The key comes from the file as it is: a damaged one must not reach the log raw.
        sysLogPrintf(LOG_NOTE, "config: unknown key '%s' (ignored)", logEscapeAscii(fullKey).c_str());
        if (s_unknownKeyCount++ == 0)
            copyCut(s_unknownKeyFirst, kUnknownKeySize, fullKey);
    }
}

void parseLine(char* raw, char* section) {
    char* line = trim(raw);
    if (line[0] == '\0' || line[0] == '#' || line[0] == ';')
        return;
    if (line[0] == '[') {
        char* close = strchr(line, ']');
        if (close) {
            *close = '\0';
            copyCut(section, kSectionSize, trim(line + 1));
        }
        return;
    }
    char* eq = strchr(line, '=');
    if (!eq)
        return;
    *eq = '\0';
    const char* key = trim(line);
    const char* value = trim(eq + 1);
    char fullKey[kFullKeySize];
    if (!strchr(key, '.') && section[0] != '\0')
        snprintf(fullKey, sizeof fullKey, "%s.%s", section, key);
    else
        copyCut(fullKey, kFullKeySize, key);
    applyValue(fullKey, value);
}

void resetLoadRecord() {
    s_unknownKeyCount = 0;
    s_unknownKeyFirst[0] = '\0';
    for (int i = 0; i < s_numIntOptions; ++i) {
        s_intOptions[i].seen = 0;
        forgetRefusal(s_intOptions[i].refused);
    }
    for (int i = 0; i < s_numUIntOptions; ++i) {
        s_uintOptions[i].seen = 0;
        forgetRefusal(s_uintOptions[i].refused);
    }
    for (int i = 0; i < s_numFloatOptions; ++i) {
        s_floatOptions[i].seen = 0;
        forgetRefusal(s_floatOptions[i].refused);
    }
    for (int i = 0; i < s_numStrOptions; ++i)
        s_strOptions[i].seen = 0;
}

bool anyKeyUnseen() {
    for (int i = 0; i < s_numIntOptions; ++i) {
        if (!s_intOptions[i].seen)
            return true;
    }
    for (int i = 0; i < s_numUIntOptions; ++i) {
        if (!s_uintOptions[i].seen)
            return true;
    }
    for (int i = 0; i < s_numFloatOptions; ++i) {
        if (!s_floatOptions[i].seen)
            return true;
    }
    for (int i = 0; i < s_numStrOptions; ++i) {
        if (!s_strOptions[i].seen)
            return true;
    }
    return false;
}

bool resolveIniPath(char* out) {
    const char* path = sysResolvePath(kIniPath);
    if (!path || !*path)
        return false;
    copyCut(out, kPathSize, path);
    return true;
}

// One registered key in walk order, as the writer lists it.
struct WalkEntry {
    const char* key;
    int type;
    int index;
};

int buildWalk(WalkEntry* walk) {
    int n = 0;
    for (int i = 0; i < s_numIntOptions; ++i)
        walk[n++] = {s_intOptions[i].key, CONFIG_INT, i};
    for (int i = 0; i < s_numUIntOptions; ++i)
        walk[n++] = {s_uintOptions[i].key, CONFIG_UINT, i};
    for (int i = 0; i < s_numFloatOptions; ++i)
        walk[n++] = {s_floatOptions[i].key, CONFIG_FLOAT, i};
    for (int i = 0; i < s_numStrOptions; ++i)
        walk[n++] = {s_strOptions[i].key, CONFIG_STRING, i};
    return n;
}

void writeKeyLine(FILE* f, const WalkEntry& e) {
    const char* name = nameOf(e.key);
    const char* kept = e.type == CONFIG_INT     ? refusedText(s_intOptions[e.index])
                       : e.type == CONFIG_UINT  ? refusedText(s_uintOptions[e.index])
                       : e.type == CONFIG_FLOAT ? refusedText(s_floatOptions[e.index])
                                                : nullptr;
    if (kept) {
        fprintf(f, "%s = %s\n", name, kept);
        return;
    }
    switch (e.type) {
    case CONFIG_INT:
        fprintf(f, "%s = %d\n", name, *s_intOptions[e.index].value);
        break;
    case CONFIG_UINT:
        fprintf(f, "%s = %u\n", name, *s_uintOptions[e.index].value);
        break;
    case CONFIG_FLOAT:
        fprintf(f, "%s = %g\n", name, (double)*s_floatOptions[e.index].value);
        break;
    default:
        fprintf(f, "%s = %s\n", name, s_strOptions[e.index].value);
        break;
    }
}

// Sections in the order their first key appears in the walk; each section's keys in walk order.
void writeContents(FILE* f) {
    fputs("# Quillfern Vex PC port config. Edit while the game is closed;\n", f);
    fputs("# rewritten (comments dropped) on a clean exit.\n", f);
    static WalkEntry walk[4 * kMaxOptions];
    static bool written[4 * kMaxOptions];
    int n = buildWalk(walk);
    memset(written, 0, sizeof written);
    for (int i = 0; i < n; ++i) {
        if (written[i])
            continue;
        char section[kSectionSize];
        sectionOf(walk[i].key, section);
        fprintf(f, "\n[%s]\n", section[0] ? section : "General");
        for (int j = i; j < n; ++j) {
            if (written[j])
                continue;
            char other[kSectionSize];
            sectionOf(walk[j].key, other);
            if (!asciiEqualNoCase(section, other))
                continue;
            writeKeyLine(f, walk[j]);
            written[j] = true;
        }
    }
}

// Writes the whole file under a temporary name beside the target and renames it over the
// target, so a crash or a full disk part-way never leaves the user's settings truncated.
bool writeIniFile(const char* path) {
    // A symbolic link keeps pointing at the user's file: replace what it points to.
    char target[kPathSize];
    char* real = realpath(path, nullptr);
    copyCut(target, sizeof target, real ? real : path);
    free(real);

    struct stat st;
    bool exists = stat(target, &st) == 0;
    // A file the user made read-only stays as it is; what is no regular file (a named pipe
    // would hold the writer until something read it) is neither opened nor replaced.
    if (exists && (!S_ISREG(st.st_mode) || access(target, W_OK) != 0))
        return false;

    char temp[kPathSize + 32];
    snprintf(temp, sizeof temp, "%s.tmp.%d", target, (int)getpid());
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        unlink(temp); // left by an earlier process of the same id that died mid-write
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        // A folder we may not create files in can still hold a writable file: write it in place.
        FILE* f = fopen(target, "w");
        if (!f)
            return false;
        writeContents(f);
        bool ok = fflush(f) == 0 && !ferror(f);
        return fclose(f) == 0 && ok;
    }
    if (exists)
        fchmod(fd, st.st_mode & 07777);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(temp);
        return false;
    }
    writeContents(f);
    bool ok = fflush(f) == 0 && !ferror(f) && fsync(fd) == 0;
    ok = fclose(f) == 0 && ok;
    if (ok)
        ok = rename(temp, target) == 0;
    if (!ok)
        unlink(temp);
    return ok;
}

void configDebugInit() {
    configRegisterString("Debug.FrameDump", s_frameDump, sizeof s_frameDump);
    configRegisterInt("Debug.InputLog", &s_inputLog, 0, 1);
}

struct ConfigDebugInit {
    ConfigDebugInit() { configDebugInit(); }
} s_configDebugInit;

// One numeric option in its table; refused quietly when the table is full.
template <class Option, class T>
void registerNumber(Option* table, int& count, const char* key, T* value, T min, T max) {
    if (!key || !value || count >= kMaxOptions)
        return;
    Option& o = table[count++];
    copyCut(o.key, kKeySize, key);
    o.value = value;
    o.min = min;
    o.max = max;
    o.seen = 0;
    o.refused = {};
}

} // namespace

void configRegisterInt(const char* key, int* value, int min, int max) {
    registerNumber(s_intOptions, s_numIntOptions, key, value, min, max);
}

void configRegisterUInt(const char* key, unsigned* value, unsigned min, unsigned max) {
    registerNumber(s_uintOptions, s_numUIntOptions, key, value, min, max);
}

void configRegisterFloat(const char* key, float* value, float min, float max) {
    registerNumber(s_floatOptions, s_numFloatOptions, key, value, min, max);
}

void configRegisterString(const char* key, char* value, int bufSize) {
    if (!key || !value || bufSize < 1 || s_numStrOptions >= kMaxOptions)
        return;
    StrOption& o = s_strOptions[s_numStrOptions++];
    copyCut(o.key, kKeySize, key);
    o.value = value;
    o.bufSize = bufSize;
    o.seen = 0;
}

void configSetOptionMeta(const char* key, const char* label, double step, const char** enumNames) {
    if (!key)
        return;
    OptionMeta* m = const_cast<OptionMeta*>(findMeta(key));
    if (!m) {
        if (s_numOptionMeta >= kMaxOptions)
            return;
        m = &s_optionMeta[s_numOptionMeta++];
        copyCut(m->key, kKeySize, key);
    }
    m->label = label;
    m->step = step;
    m->enumNames = enumNames;
}

void configForEachOption(ConfigOptionCb cb, void* ctx) {
    if (!cb)
        return;
    auto call = [&](const char* key, int type, void* value, double min, double max) {
        const OptionMeta* m = findMeta(key);
        cb(key, type, value, min, max, m ? m->step : 0.0, m ? m->label : nullptr, m ? m->enumNames : nullptr,
           ctx);
    };
    for (int i = 0; i < s_numIntOptions; ++i) {
        IntOption& o = s_intOptions[i];
        call(o.key, CONFIG_INT, o.value, o.min, o.max);
    }
    for (int i = 0; i < s_numUIntOptions; ++i) {
        UIntOption& o = s_uintOptions[i];
        call(o.key, CONFIG_UINT, o.value, o.min, o.max);
    }
    for (int i = 0; i < s_numFloatOptions; ++i) {
        FloatOption& o = s_floatOptions[i];
        call(o.key, CONFIG_FLOAT, o.value, o.min, o.max);
    }
    for (int i = 0; i < s_numStrOptions; ++i) {
        StrOption& o = s_strOptions[i];
        call(o.key, CONFIG_STRING, o.value, 0.0, 0.0);
    }
}

int configSetValue(const char* key, double v) {
    if (!key)
        return 0;
    if (IntOption* o = findOption(s_intOptions, s_numIntOptions, key)) {
        // Half away from zero; out-of-range doubles saturate rather than overflow.
        double r = std::isnan(v) ? 0.0 : std::round(v);
        setInt(*o, r <= (double)INT_MIN ? INT_MIN : r >= (double)INT_MAX ? INT_MAX : (int)r);
        o->refused.active = false; // a value given now replaces a refused line in the file
        return 1;
    }
    if (UIntOption* o = findOption(s_uintOptions, s_numUIntOptions, key)) {
        double r = (std::isnan(v) || v <= 0.0) ? 0.0 : std::trunc(v + 0.5);
        setUInt(*o, r >= (double)UINT_MAX ? UINT_MAX : (unsigned)r);
        o->refused.active = false;
        return 1;
    }
    if (FloatOption* o = findOption(s_floatOptions, s_numFloatOptions, key)) {
        float f = v > FLT_MAX ? HUGE_VALF : v < -FLT_MAX ? -HUGE_VALF : (float)v;
        setFloat(*o, f);
        o->refused.active = false;
        return 1;
    }
    return 0;
}

int configGetValue(const char* key, double* out) {
    if (!key)
        return 0;
    double v;
    if (IntOption* o = findOption(s_intOptions, s_numIntOptions, key))
        v = *o->value;
    else if (UIntOption* o = findOption(s_uintOptions, s_numUIntOptions, key))
        v = *o->value;
    else if (FloatOption* o = findOption(s_floatOptions, s_numFloatOptions, key))
        v = *o->value;
    else
        return 0;
    if (out)
        *out = v;
    return 1;
}

int configIntKeyWasLoaded(const char* key) {
    IntOption* o = key ? findOption(s_intOptions, s_numIntOptions, key) : nullptr;
    return o ? o->seen : 0;
}

int configUnknownKeyCount(void) {
    return s_unknownKeyCount;
}

const char* configUnknownKeyFirst(void) {
    return s_unknownKeyFirst;
}

namespace {
// Set when the settings file exists but could not be read: the run goes on with defaults
// and never writes over the user's file.
bool s_keepFile = false;

void keepUnreadableFile(const char* path, const char* why) {
    s_keepFile = true;
    sysLogPrintf(LOG_ERROR,
                 "config: cannot read %s (%s); using defaults for this run, the file is left as it is", path,
                 why);
}
} // namespace

void configLoad(void) {
    resetLoadRecord();
    s_keepFile = false;
    char path[kPathSize];
    if (!resolveIniPath(path))
        return;
    // Only a regular file is read: a named pipe in its place would hold the start until
    // something wrote to it.
    const char* why = nullptr;
    const int fd = fsOpenRegular(path, &why);
    if (fd == -2) {
        keepUnreadableFile(path, why);
        return;
    }
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f) {
        const int cause = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (cause != ENOENT) {
            keepUnreadableFile(path, strerror(cause));
            return;
        }
        sysLogPrintf(LOG_INFO, "config: no %s yet; writing defaults", path);
        configSave();
        return;
    }
    // The whole file is read before any of it is taken, so a read error part-way leaves
    // every value at its default.
    std::string text;
    char chunk[8192];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, got);
    const int readError = ferror(f) ? errno : 0;
    fclose(f);
    if (readError != 0) {
        keepUnreadableFile(path, strerror(readError));
        return;
    }
    if (!text.empty()) {
        FILE* mem = fmemopen(text.data(), text.size(), "r");
        if (mem) {
            char line[kLineSize];
            char section[kSectionSize] = "";
            while (fgets(line, sizeof line, mem))
                parseLine(line, section);
            fclose(mem);
        }
    }
    sysLogPrintf(LOG_INFO, "config: loaded %s", path);
    if (anyKeyUnseen()) {
        sysLogPrintf(LOG_INFO, "config: adding newly-registered keys to %s", path);
        configSave();
    }
}

void configSave(void) {
    char path[kPathSize];
    if (!resolveIniPath(path))
        return;
    if (s_keepFile) {
        sysLogPrintf(LOG_WARNING, "config: %s was not readable at start; not written over", path);
        return;
    }
    if (!writeIniFile(path)) {
        sysLogPrintf(LOG_WARNING, "config: cannot write %s", path);
        return;
    }
    sysLogPrintf(LOG_INFO, "config: wrote %s", path);
}

const char* configGetFrameDump(void) {
    static const char* const s_env = [] {
        const char* e = getenv("QF_PCDUMP");
        return (e && *e) ? strdup(e) : nullptr;
    }();
    if (s_env)
        return s_env;
    return s_frameDump[0] ? s_frameDump : nullptr;
}

int configGetInputLog(void) {
    static const bool s_env = [] {
        return getenv("QF_INPUTLOG") != nullptr; // any value, an empty one too
    }();
    return s_env ? 1 : s_inputLog;
}
