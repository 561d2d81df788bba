#pragma once
// List links of the audio library: every pooled record (voices, queue items, updates) starts
// with one, so the lists need no allocation of their own.
#include "types.h"

struct ALLink {
    ALLink* next;
    ALLink* prev;
};

// Inserts `node` right after `after` (which may be a list head).
void alLink(ALLink* node, ALLink* after);
// Takes `node` out of whatever list holds it; its own links are left as they were.
void alUnlink(ALLink* node);
