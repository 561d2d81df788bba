#pragma once
// Seams for tests of the save folders. The program itself never calls these.

// Forgets that this run already kept a copy of a damaged save, so the next repair keeps one.
void saveTestForgetKeptCopy(void);
