#pragma once
// Stand-in for the action tick handlers of the standing, animation, movement and grenade
// actions (the attacks' are chr_attack.h): each notes its call in the stand-in trace and changes nothing.
// The simple states' ticks are chrlv_states.h.
struct ChrRecord;

void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);
