// Objects made during play and their damage in the 50 Hz program.
#include "obj_damage_test.cpp"
