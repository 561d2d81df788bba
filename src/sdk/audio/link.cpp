// Doubly linked list links shared by the audio library's pools.
#include "sdk/audio/link.h"

void alLink(ALLink* node, ALLink* after) {
    node->next = after->next;
    node->prev = after;
    if (after->next != nullptr) {
        after->next->prev = node;
    }
    after->next = node;
}

void alUnlink(ALLink* node) {
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    }
}
