// The head bob in the 50 Hz program (its filter factors and thresholds differ).
#include "tolvhead_test.cpp"
