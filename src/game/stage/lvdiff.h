#pragma once
// Stand-in for the difficulty multipliers and the multiplayer match rules: no multiplier
// changes and no match ends.
void lvlSetMultipliersForDifficulty(void);
// The match rules the logic tick runs with two or more players on a game stage.
void lvlMpMatchRules(void);
