// Gameplay visibility in the 50 Hz program (139 rooms).
#include "diagnostics_test.cpp"
