// Courses in the 50 Hz program.
#include "chrlv_course_test.cpp"
