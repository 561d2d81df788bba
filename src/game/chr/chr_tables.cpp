// The character model table and the setup names (rows not known: empty).
#include "game/chr/chr_tables.h"

namespace {
ChrModelFileRecord s_chrModels[1] = {{nullptr, nullptr, 1.0f, 0.0f, 0, 0, {0, 0}}};
} // namespace

ChrModelFileRecord* c_item_entries = s_chrModels;
char* setup_text_pointers[kSetupSlots] = {};

int chrModelRowsInUse(int cap) {
    int n = 0;
    while (n < cap && c_item_entries && c_item_entries[n].header != nullptr) {
        n++;
    }
    return n;
}

s32* list_of_bodies = nullptr;
s32* random_male_heads = nullptr;
s32* random_female_heads = nullptr;
