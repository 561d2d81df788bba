#pragma once
// Mods: the configured choice, requests, and the mod area of the cartridge window.
#include "types.h"

const char* rommodConfiguredName(void);
void rommodSetConfiguredName(const char* name);
int rommodRequest(const char* name);
const char* rommodActiveName(void);
u32 rommodCartExtent(void);
int rommodImportPending(void);
