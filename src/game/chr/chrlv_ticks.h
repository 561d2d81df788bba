#pragma once
// Stand-in for the action tick handlers of the standing, animation, hit, attack, movement and
// alarm actions: each notes its call in the stand-in trace and changes nothing.
struct ChrRecord;

void chrlvTickStand(ChrRecord* chr);
void chrlvTickKneel(ChrRecord* chr);
void chrlvTickAnim(ChrRecord* chr);
void chrlvTickDie(ChrRecord* chr);
void chrlvTickDead(ChrRecord* chr);
void chrlvTickArgh(ChrRecord* chr);
void chrlvTickPreArgh(ChrRecord* chr);
void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickSidestep(ChrRecord* chr);
void chrlvTickJumpout(ChrRecord* chr);
void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);
void chrlvTickSurrender(ChrRecord* chr);
void chrlvTickSurprised(ChrRecord* chr);
void chrlvTickStartAlarm(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);
void chrlvTickTest(ChrRecord* chr);
void chrlvTickTolvIntro(ChrRecord* chr);
