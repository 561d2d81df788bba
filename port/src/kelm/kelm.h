#pragma once
// The remastered edition's assets: loader entry points other subsystems call.

void kelmInit(void);
int kelmHdOn(void);
int kelmLevelRouteWanted(int stage);
