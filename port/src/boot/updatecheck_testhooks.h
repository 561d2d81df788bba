#pragma once
// Seams for tests of the update check. The program itself never calls these.
#include <cstddef>

// A transport in place of libcurl: same contract as updateCheckHttpGet. Null: libcurl.
typedef int (*UpdateTransport)(const char* url, const char* accept, char* body, size_t cap, size_t* len,
                               long* status);
void updateCheckTestSetTransport(UpdateTransport transport);

// The release service's host (with an optional port), request path, Accept type and
// release page in place of the build's settings; `caFile` replaces the system's
// certificate authorities for libcurl.
void updateCheckTestSetEndpoint(const char* host, const char* path, const char* accept, const char* page,
                                const char* caFile);

// The worker's check, run on the calling thread.
void updateCheckTestRunNow(void);

// Sets "Game.CheckUpdates" as the configuration would.
void updateCheckTestSetEnabled(int on);
