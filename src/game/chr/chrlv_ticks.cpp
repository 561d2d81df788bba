// Stand-in for the action tick handlers: each notes its call and changes nothing.
#include "game/chr/chrlv_ticks.h"

#include "game/stage/standin_trace.h"

void chrlvTickStand(ChrRecord* /*chr*/) {
    standinNote("chrlvTickStand");
}
void chrlvTickKneel(ChrRecord* /*chr*/) {
    standinNote("chrlvTickKneel");
}
void chrlvTickAnim(ChrRecord* /*chr*/) {
    standinNote("chrlvTickAnim");
}
void chrlvTickDie(ChrRecord* /*chr*/) {
    standinNote("chrlvTickDie");
}
void chrlvTickDead(ChrRecord* /*chr*/) {
    standinNote("chrlvTickDead");
}
void chrlvTickArgh(ChrRecord* /*chr*/) {
    standinNote("chrlvTickArgh");
}
void chrlvTickPreArgh(ChrRecord* /*chr*/) {
    standinNote("chrlvTickPreArgh");
}
void chrlvTickAttack(ChrRecord* /*chr*/) {
    standinNote("chrlvTickAttack");
}
void chrlvTickAttackWalk(ChrRecord* /*chr*/) {
    standinNote("chrlvTickAttackWalk");
}
void chrlvTickAttackRoll(ChrRecord* /*chr*/) {
    standinNote("chrlvTickAttackRoll");
}
void chrlvTickSidestep(ChrRecord* /*chr*/) {
    standinNote("chrlvTickSidestep");
}
void chrlvTickJumpout(ChrRecord* /*chr*/) {
    standinNote("chrlvTickJumpout");
}
void chrlvTickRunPos(ChrRecord* /*chr*/) {
    standinNote("chrlvTickRunPos");
}
void chrlvTickPatrol(ChrRecord* /*chr*/) {
    standinNote("chrlvTickPatrol");
}
void chrlvTickGoPos(ChrRecord* /*chr*/) {
    standinNote("chrlvTickGoPos");
}
void chrlvTickSurrender(ChrRecord* /*chr*/) {
    standinNote("chrlvTickSurrender");
}
void chrlvTickSurprised(ChrRecord* /*chr*/) {
    standinNote("chrlvTickSurprised");
}
void chrlvTickStartAlarm(ChrRecord* /*chr*/) {
    standinNote("chrlvTickStartAlarm");
}
void chrlvTickThrowGrenade(ChrRecord* /*chr*/) {
    standinNote("chrlvTickThrowGrenade");
}
void chrlvTickTest(ChrRecord* /*chr*/) {
    standinNote("chrlvTickTest");
}
void chrlvTickTolvIntro(ChrRecord* /*chr*/) {
    standinNote("chrlvTickTolvIntro");
}
