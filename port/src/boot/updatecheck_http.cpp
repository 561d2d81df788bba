// libcurl through dlopen: no build dependency, and no network code in the process unless
// the check is switched on. The library stays loaded once loaded: unloading a TLS library
// that registered exit handlers can break the process's exit.
#include "boot/updatecheck_http.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

// The few libcurl values used (stable parts of its ABI).
constexpr int kOptWriteData = 10001;
// In libcurl's numbering the range gives the argument type: below 10000 a long, from 10000 a
// pointer, from 20000 a function. The variadic call cannot check this, so each value passed must
// have exactly that type.
constexpr int kOptUrl = 10002;
constexpr int kOptWriteFunction = 20011;
constexpr int kOptUserAgent = 10018;
constexpr int kOptLowSpeedLimit = 19;
constexpr int kOptLowSpeedTime = 20;
constexpr int kOptHttpHeader = 10023;
constexpr int kOptFollowLocation = 52;
constexpr int kOptSslVerifyPeer = 64;
constexpr int kOptCaInfo = 10065;
constexpr int kOptMaxRedirs = 68;
constexpr int kOptSslVerifyHost = 81;
constexpr int kOptNoSignal = 99;
constexpr int kOptTimeoutMs = 155;
constexpr int kOptConnectTimeoutMs = 156;
// A libcurl that does not know these string options refuses them, and then no request is sent.
constexpr int kOptProtocolsStr = 10318;
constexpr int kOptRedirProtocolsStr = 10319;
constexpr int kInfoResponseCode = 0x200002;
constexpr int kCurlOk = 0;
constexpr int kCurlWriteError = 23;

// The step limit covers connecting and stalling; the whole limit caps the transfer even when data
// keeps trickling in.
constexpr long kStepTimeoutMs = 5000;
constexpr long kWholeTimeoutMs = 20000;

struct Curl {
    void* (*easyInit)();
    int (*easySetopt)(void*, int, ...);
    int (*easyPerform)(void*);
    int (*easyGetinfo)(void*, int, ...);
    void (*easyCleanup)(void*);
    void* (*slistAppend)(void*, const char*);
    void (*slistFreeAll)(void*);
};

Curl s_curl;
bool s_loaded = false;
std::once_flag s_loadOnce;

// Runs once through s_loadOnce. RTLD_NOW makes unresolved dependencies fail here and not in the
// middle of a request, and RTLD_LOCAL keeps the library's symbols out of the global scope.
void load() {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        return;
    }
    bool ok = true;
    // One missing symbol turns ok false for good, so s_loaded is set only when the whole table can
    // be called.
    auto sym = [&](auto& fn, const char* name) {
        void* p = dlsym(lib, name);
        ok = ok && p != nullptr;
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
    };
    sym(s_curl.easyInit, "curl_easy_init");
    sym(s_curl.easySetopt, "curl_easy_setopt");
    sym(s_curl.easyPerform, "curl_easy_perform");
    sym(s_curl.easyGetinfo, "curl_easy_getinfo");
    sym(s_curl.easyCleanup, "curl_easy_cleanup");
    sym(s_curl.slistAppend, "curl_slist_append");
    sym(s_curl.slistFreeAll, "curl_slist_free_all");
    s_loaded = ok;
}

// len never exceeds cap, which keeps the subtraction in onData from wrapping.
struct Sink {
    char* body;
    size_t cap;
    size_t len;
};

// libcurl takes a return value other than the byte count as a write error and stops. With cap 10,
// len 8 and 5 new bytes, 2 are copied, len becomes 10 and 0 is returned. A chunk that fits exactly
// returns normally.
size_t onData(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    const size_t room = sink->cap - sink->len;
    if (n > room) {
        memcpy(sink->body + sink->len, data, room);
        sink->len = sink->cap;
        return 0; // full: stop reading
    }
    memcpy(sink->body + sink->len, data, n);
    sink->len += n;
    return n;
}

} // namespace

int updateCheckHttpGet(const char* url, const char* accept, const char* caFile, char* body, size_t cap,
                       size_t* len, long* status) {
    // Concurrent first callers wait for the one load. A failed load is not tried again in this
    // run.
    std::call_once(s_loadOnce, load);
    if (!s_loaded) {
        return -1;
    }
    void* h = s_curl.easyInit();
    if (!h) {
        return -1;
    }
    char acceptHeader[256];
    snprintf(acceptHeader, sizeof acceptHeader, "Accept: %s", accept);
    void* headers = s_curl.slistAppend(nullptr, acceptHeader);
    Sink sink{body, cap, 0};
    // The chain stops at the first refused option, and then nothing is sent, so a request cannot
    // go out without its protocol and certificate settings. The L suffixes matter because libcurl
    // reads a long from the argument list. The low-speed pair ends a transfer that stays below 1
    // byte per second for 5 seconds, and kOptNoSignal keeps time-outs from using signals, which
    // suits a worker thread.
    const bool set = s_curl.easySetopt(h, kOptUrl, url) == kCurlOk &&
                     s_curl.easySetopt(h, kOptProtocolsStr, "https") == kCurlOk &&
                     s_curl.easySetopt(h, kOptRedirProtocolsStr, "https") == kCurlOk &&
                     s_curl.easySetopt(h, kOptFollowLocation, 1L) == kCurlOk &&
                     s_curl.easySetopt(h, kOptMaxRedirs, 5L) == kCurlOk &&
                     s_curl.easySetopt(h, kOptSslVerifyPeer, 1L) == kCurlOk &&
                     s_curl.easySetopt(h, kOptSslVerifyHost, 2L) == kCurlOk &&
                     (!caFile || s_curl.easySetopt(h, kOptCaInfo, caFile) == kCurlOk) &&
                     s_curl.easySetopt(h, kOptUserAgent, "tamro-pc-port") == kCurlOk &&
                     s_curl.easySetopt(h, kOptHttpHeader, headers) == kCurlOk &&
                     s_curl.easySetopt(h, kOptConnectTimeoutMs, kStepTimeoutMs) == kCurlOk &&
                     s_curl.easySetopt(h, kOptTimeoutMs, kWholeTimeoutMs) == kCurlOk &&
                     s_curl.easySetopt(h, kOptLowSpeedLimit, 1L) == kCurlOk &&
                     s_curl.easySetopt(h, kOptLowSpeedTime, kStepTimeoutMs / 1000) == kCurlOk &&
                     s_curl.easySetopt(h, kOptNoSignal, 1L) == kCurlOk &&
                     s_curl.easySetopt(h, kOptWriteFunction, &onData) == kCurlOk &&
                     s_curl.easySetopt(h, kOptWriteData, &sink) == kCurlOk;
    int result = -1;
    if (set) {
        const int rc = s_curl.easyPerform(h);
        long code = 0;
        // A write error with a full sink is the cut made by onData, so it counts as a reply. The
        // HTTP status is not judged here: a 404 also returns 0, and status and len are left
        // untouched on failure.
        if ((rc == kCurlOk || (rc == kCurlWriteError && sink.len == cap)) &&
            s_curl.easyGetinfo(h, kInfoResponseCode, &code) == kCurlOk) {
            *status = code;
            *len = sink.len;
            result = 0;
        }
    }
    // The handle goes first because it still refers to the header list, which libcurl does not
    // copy.
    s_curl.easyCleanup(h);
    s_curl.slistFreeAll(headers);
    return result;
}
