#pragma once
// The section-reset probe (QF_WSPROBE_RESET), run by the game thread: in the front end every
// section is made dirty, reset with two presses and checked, and another profile's save entry
// must come through untouched; in a mission the resets must queue work, and once the game
// thread has drained it every section and the saved volumes are checked.

// Front end: dirty, reset and verify every section, then the scope check.
void optionsResetProbePrepare(void);
// Mission: press every section reset twice and check that commands were queued.
void optionsResetProbeDispatchStage(void);
// Mission, later: every section and the played folder's saved volume bytes.
void optionsResetProbeVerifyStage(void);
// Checks the rows of the section of reset row `resetRow` (its `k`-th in the probe's list)
// against the factory values and the reset defaults; the number of failures. `stage` picks the
// mission form of the line.
int probeVerifySection(int k, int resetRow, int stage);
// The game thread's tick of the probe: the front-end step once 120 front-end ticks have passed
// and a profile is there to edit, the dispatch on the 120th mission tick with a player and the
// check 121 ticks later.
void optionsResetProbeTick(int inMission);
