#pragma once
// Seams for tests of interpolated presentation. The program itself never calls these.
#include "types.h"

struct InterpTestView {
    int qHead, qLen;
    s64 times[8];
    double sim[8];
    int why[8];
    double lag, acc, gPeriod, gNext, minSlack;
    int gWin;
    double vbP, vbLast;
    int latInit, latValid, latGood, latVrr, latVrrEvid, latSkip, tickLocked;
    double latRef, latP, latRms;
    u32 latJumps, latMiss, latSamples;
    double passEma, drawPk, delayEma, presentEma;
    int passCap;      // the passes a tick the missed-image feedback allows
    u32 windowMissed; // images the feedback's current window counts as missed
    s64 prevS, curS;
    u32 dropped, reanchors, trims;
    int lastN, lastWant, lastFresh;
    float lastAlphas[8];
    int lastWhyCodes[8];
};
void interpTestView(InterpTestView* out);
// Everything back to the state at program start (queue, grid, estimates, lattice, counters,
// latched switches stay).
void interpTestReset(void);
// The program's own video table (what the worker uses unless a test replaced it).
struct InterpVideo;
const InterpVideo* interpTestProgramVideo(void);
// Appends a slot to the present queue with its due time, shown game time and why code.
void interpTestPush(s64 due, double sim, int why);
