// The per-frame update in the 50 Hz program (its viewport heights and tops differ).
#include "tolvupdate_test.cpp"
