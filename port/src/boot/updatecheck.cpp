// The update check's worker. Where to ask is a setting of the build; while any part of it
// is empty nothing is contacted. The reply's body stays in a static buffer for the parse
// only; the tag is the one thing kept.
#include "boot/updatecheck.h"

#include <SDL_error.h>
#include <SDL_misc.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/system.h"
#include "boot/updatecheck_http.h"
#include "boot/updatecheck_reply.h"
#include "boot/updatecheck_testhooks.h"

#ifndef TAMRO_UPDATE_HOST
#define TAMRO_UPDATE_HOST ""
#endif
#ifndef TAMRO_UPDATE_PATH
#define TAMRO_UPDATE_PATH ""
#endif
#ifndef TAMRO_UPDATE_ACCEPT
#define TAMRO_UPDATE_ACCEPT ""
#endif
#ifndef TAMRO_RELEASE_PAGE
#define TAMRO_RELEASE_PAGE ""
#endif

namespace {

// Written without the "v", which the log lines add themselves. Only its numbers take part in the
// comparison.
constexpr char kRunningVersion[] = "0.7.0";
// This is 262,143 bytes; with the terminator added in s_body the buffer comes to exactly 256 KiB.
constexpr size_t kBodyCap = 0x3FFFF;

int s_checkUpdates = 0;

void updateCheckConfigInit() {
    configRegisterInt("Game.CheckUpdates", &s_checkUpdates, 0, 1);
}

// The constructor of this static object registers the key before main runs, so configLoad already
// knows it when SDL_main gets there.
struct UpdateCheckConfigRegistration {
    UpdateCheckConfigRegistration() { updateCheckConfigInit(); }
} s_updateCheckConfigRegistration;

// These are pointers so that the test hook can redirect them. Only the pointer is kept, so strings
// passed to the hook must outlive the check.
const char* s_host = TAMRO_UPDATE_HOST;
const char* s_path = TAMRO_UPDATE_PATH;
const char* s_accept = TAMRO_UPDATE_ACCEPT;
const char* s_page = TAMRO_RELEASE_PAGE;
const char* s_caFile = nullptr;
UpdateTransport s_transport = nullptr;

// The buffers are shared and have no lock, so only one check may run at a time.
char s_body[kBodyCap + 1];
char s_tag[kUpdateTagMax + 1];
// Publishes s_tag: the tag is written first, then this is stored with release order, and a reader
// that sees true with acquire order also sees the whole tag.
std::atomic<bool> s_available{false};

// Adapts the libcurl request to the transport signature by adding the certificate file.
int viaLibcurl(const char* url, const char* accept, char* body, size_t cap, size_t* len, long* status) {
    return updateCheckHttpGet(url, accept, s_caFile, body, cap, len, status);
}

void noResult() {
    sysLogPrintf(LOG_INFO, "update check: no result (offline or unavailable)");
}

void check() {
    if (!*s_host || !*s_path || !*s_accept || !*s_page) {
        noResult();
        return;
    }
    char url[512];
    // snprintf returns the length it wanted to write, so 512 or more means the address was cut,
    // and a cut address is not requested.
    if (snprintf(url, sizeof url, "https://%s%s", s_host, s_path) >= static_cast<int>(sizeof url)) {
        noResult();
        return;
    }
    size_t len = 0;
    long status = 0;
    UpdateTransport get = s_transport ? s_transport : viaLibcurl;
    // The length test also covers a substituted transport, since s_body[len] is written next. A
    // reply cut at the cap still passes, and the parser decides whether the tag was in the part
    // received.
    if (get(url, s_accept, s_body, kBodyCap, &len, &status) != 0 || status != 200 || len > kBodyCap) {
        noResult();
        return;
    }
    s_body[len] = '\0';
    char tag[kUpdateTagMax + 1];
    if (!updateCheckParseTag(s_body, len, tag)) {
        noResult();
        return;
    }
    // The tag is checked in a local copy first, so s_tag holds only a tag that parsed and is
    // newer, such as v0.8.0 against 0.7.0.
    if (updateCheckIsNewer(tag, kRunningVersion)) {
        memcpy(s_tag, tag, sizeof tag);
        s_available.store(true, std::memory_order_release);
        sysLogPrintf(LOG_INFO, "update check: %s is available (running v%s); %s", tag, kRunningVersion,
                     s_page);
    } else {
        sysLogPrintf(LOG_INFO, "update check: up to date (latest %s, running v%s)", tag, kRunningVersion);
    }
}

void* worker(void*) {
    pthread_setname_np(pthread_self(), "tamro-updateche"); // the kernel keeps 15 characters
    check();
    return nullptr;
}

} // namespace

void updateCheckStart(void) {
    if (!s_checkUpdates) {
        return;
    }
    pthread_t t;
    if (pthread_create(&t, nullptr, worker, nullptr) != 0) {
        sysLogPrintf(LOG_INFO, "update check: could not start thread");
        return;
    }
    // Nothing joins the worker, so start-up never waits for the network and the thread's resources
    // are released when it ends.
    pthread_detach(t);
}

// The pointer refers to static storage, so it stays valid for the rest of the run.
const char* updateCheckAvailable(void) {
    return s_available.load(std::memory_order_acquire) ? s_tag : nullptr;
}

void updateCheckOpenReleases(void) {
    if (!*s_page) {
        sysLogPrintf(LOG_INFO, "update check: could not open browser: %s", "no release page in this build");
        return;
    }
    if (SDL_OpenURL(s_page) != 0) {
        sysLogPrintf(LOG_INFO, "update check: could not open browser: %s", SDL_GetError());
    }
}

// Null brings back the libcurl request.
void updateCheckTestSetTransport(UpdateTransport transport) {
    s_transport = transport;
}

void updateCheckTestSetEndpoint(const char* host, const char* path, const char* accept, const char* page,
                                const char* caFile) {
    s_host = host;
    s_path = path;
    s_accept = accept;
    s_page = page;
    s_caFile = caFile;
}

// Runs on the calling thread and ignores the Game.CheckUpdates switch, so the result is there on
// return.
void updateCheckTestRunNow(void) {
    check();
}

void updateCheckTestSetEnabled(int on) {
    s_checkUpdates = on;
}
