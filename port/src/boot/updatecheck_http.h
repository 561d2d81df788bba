#pragma once
// The update check's one HTTPS request, made with the system's libcurl ("libcurl.so.4")
// loaded at run time: HTTPS only (redirects too), certificates checked, 5 s time-outs.
#include <cstddef>

// GETs `url` with the user agent "tamro-pc-port" and `accept` as the Accept header into
// `body`, keeping at most `cap` bytes (a longer reply is cut there). Returns 0 with the HTTP
// status in `status` and the length in `len`, or -1 when no reply came (no libcurl, no
// network, refused, timed out, a certificate or protocol refused). `caFile`, when not null,
// replaces the system's certificate authorities (tests only).
int updateCheckHttpGet(const char* url, const char* accept, const char* caFile, char* body, size_t cap,
                       size_t* len, long* status);
