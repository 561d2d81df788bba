// Stand-in for the action tick handlers: each notes its call and changes nothing.
#include "game/chr/chrlv_ticks.h"

#include "game/chr/chrrecord.h"
#include "game/model/modelmgr.h"
#include "game/stage/standin_trace.h"

void chrlvTickStand(ChrRecord* /*chr*/) {
    standinNote("chrlvTickStand");
}
void chrlvTickAnim(ChrRecord* /*chr*/) {
    standinNote("chrlvTickAnim");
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
void chrlvTickThrowGrenade(ChrRecord* /*chr*/) {
    standinNote("chrlvTickThrowGrenade");
}

void chrlvTriggerFireWeapon(ChrRecord* /*chr*/) {}
