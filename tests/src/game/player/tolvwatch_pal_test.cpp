// The pause watch in the 50 Hz program (its open zoom and raise waits differ).
#include "tolvwatch_test.cpp"
