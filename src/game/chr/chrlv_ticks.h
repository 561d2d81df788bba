#pragma once
// Stand-in for the action tick handlers of the standing, animation, attack
// and grenade actions (the movement ticks are chrlv_travel.h): each notes its call in the stand-in trace and
// changes nothing. The simple states' ticks are chrlv_states.h.
struct ChrRecord;

void chrlvTickStand(ChrRecord* chr);
void chrlvTickAnim(ChrRecord* chr);
void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);

// Lets the hands fire after the action tick; here nothing fires.
void chrlvTriggerFireWeapon(ChrRecord* chr);
