#pragma once
// Stand-in for the action tick handlers of the standing, animation, deferred hit, attack,
// movement and grenade actions: each notes its call in the stand-in trace and changes nothing.
// The simple states' ticks are chrlv_states.h.
struct ChrRecord;

void chrlvTickStand(ChrRecord* chr);
void chrlvTickAnim(ChrRecord* chr);
void chrlvTickPreArgh(ChrRecord* chr);
void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);

// The facing the joints turn about: the model's root yaw plus the aim to the side (plus the
// firing animation's angle offset in the attack states, which comes with the attacks).
float chrlvGetSubrotySideback(ChrRecord* chr);
// Lets the hands fire after the action tick; here nothing fires.
void chrlvTriggerFireWeapon(ChrRecord* chr);
