// The projectile and embedment pools and the operations that hand their records to objects.
#include "game/prop/projectiles.h"

#include "audio/sfx.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/stan.h"

Projectile g_Projectiles[kProjectileCount] = {};
Embedment g_Embedments[kEmbedmentCount] = {};

void projectileReset(Projectile* proj) {
    // Clearing the flags also drops PROJECTILEFLAG_FREE, so a reset entry counts as taken.
    proj->flags = 0;
    proj->speed = {{0.0f, 0.0f, 0.0f}};
    proj->unk10 = {{0.0f, 0.0f, 0.0f}};
    proj->unk1C = 0.0f;
    proj->ownerprop = nullptr;
    proj->unk8C = 0.05f;
    proj->unk90 = 0;
    proj->unk94 = 0.0f;
    proj->lastSfxTimer = 0xFFFFFFFFu;
    proj->soundSlot = 0;
    proj->unkA8 = 0;
    proj->unkAC = 0xFFFFFFFFu;
    proj->droptype = DROPTYPE_DEFAULT;
    proj->refreshrate = 0;
    proj->unkC0 = proj->unkC4 = proj->unkC8 = 1.0f;
    proj->unk60 = 1.0f;
    proj->age = 0;
    // Until an object is entered here, the entry cannot be chosen for reuse when the pool is full.
    proj->obj = nullptr;
    proj->unkE8 = 0;
}

Projectile* projectileAllocate(void) {
    Projectile* found = nullptr;
    for (Projectile& p : g_Projectiles) {
        if (p.flags & PROJECTILEFLAG_FREE) {
            found = &p;
            break;
        }
    }
    if (found == nullptr) {
        // Strictly smaller launch frame: on a tie the earlier entry stays chosen.
        for (Projectile& p : g_Projectiles) {
            // Entries without an object are passed over, since there is no owner to take them
            // from. With unkE8 values 12, 7 and 9 the second entry is taken.
            if (p.obj != nullptr && (found == nullptr || p.unkE8 < found->unkE8)) {
                found = &p;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        ObjectRecord* victim = found->obj;
        if (victim->prop != nullptr) {
            // Must come before the reset: it clears the old owner's slot, so two objects never
            // share the entry, and projectileFree still needs the LAUNCHING flag and sound handles
            // to stop the sounds. It also marks the entry free, which the reset below undoes.
            objFreeEmbedmentOrProjectile(victim->prop);
        }
        // An object without a prop cannot be released through it; the entry is taken anyway.
        victim->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
    }
    projectileReset(found);
    return found;
}

void projectileFree(Projectile* proj) {
    if (proj == nullptr) {
        return;
    }
    // projectileReset leaves the sound handles as they were, so they are looked at only while
    // LAUNCHING is set.
    if (proj->flags & PROJECTILEFLAG_LAUNCHING) {
        for (ALSoundState*& s : proj->sounds) {
            if (s != nullptr && sndGetPlayingState(s)) {
                sndDeactivate(s);
            }
        }
    }
    // Only the flag changes. The obj pointer stays behind, which does no harm in
    // projectileAllocate because its search by owner runs only when no entry is free.
    proj->flags |= PROJECTILEFLAG_FREE;
}

// Unlike projectileAllocate, takes nothing from another object when the pool is full. The matrix
// keeps its old contents, so the caller has to fill it.
Embedment* embedmentAllocate(void) {
    for (Embedment& e : g_Embedments) {
        if (e.flags & EMBEDMENT_FREE) {
            e.flags = 0;
            e.projectile = nullptr;
            return &e;
        }
    }
    return nullptr;
}

void embedmentFree(Embedment* embedment) {
    if (embedment) {
        embedment->flags |= EMBEDMENT_FREE;
    }
}

// The object has one slot for both record kinds, and the runtime flags tell which type it holds;
// the casts are right only while flag and slot change together. An embedded object may still give
// null, as a new embedment has no projectile.
Projectile* objGetProjectile(ObjectRecord* obj) {
    if (obj == nullptr || obj->projectile == nullptr) {
        return nullptr;
    }
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_EMBEDDED) {
        return static_cast<Embedment*>(obj->projectile)->projectile;
    }
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) {
        return static_cast<Projectile*>(obj->projectile);
    }
    return nullptr;
}

void objFreeEmbedmentOrProjectile(PropRecord* prop) {
    ObjectRecord* obj = prop ? prop->obj : nullptr;
    if (obj == nullptr) {
        return;
    }
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_EMBEDDED) {
        auto* e = static_cast<Embedment*>(obj->projectile);
        if (e != nullptr) {
            // The projectile goes first, while the embedment still leads to it; projectileFree
            // accepts null for an embedment that has none.
            projectileFree(e->projectile);
            embedmentFree(e);
        }
        obj->projectile = nullptr;
        obj->runtime_bitflags &= ~RUNTIMEBITFLAG_EMBEDDED;
    } else if (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) {
        projectileFree(static_cast<Projectile*>(obj->projectile));
        obj->runtime_bitflags &= ~RUNTIMEBITFLAG_HASPROJECTILE;
        obj->projectile = nullptr;
    }
}

void projectileSetSticky(PropRecord* prop) {
    Projectile* proj = objGetProjectile(prop ? prop->obj : nullptr);
    if (proj == nullptr) {
        return;
    }
    proj->flags |= PROJECTILEFLAG_STICKY;
    // Writes a list of one room and its 255 end mark, or an empty list when the prop has no tile.
    if (prop->stan != nullptr) {
        proj->unkCC[0] = static_cast<u8>(getTileRoom(prop->stan));
        proj->unkCC[1] = 0xFF;
    } else {
        proj->unkCC[0] = 0xFF;
    }
}

void sub_GAME_7F03FDA8(PropRecord* prop) {
    ObjectRecord* obj = prop ? prop->obj : nullptr;
    if (obj == nullptr) {
        return;
    }
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_EMBEDDED) {
        if (auto* e = static_cast<Embedment*>(obj->projectile)) {
            e->projectile = projectileAllocate();
        }
    } else if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        // The flag is set only together with a record, so when the pool gives none the object
        // still counts as having no projectile.
        if (Projectile* p = projectileAllocate()) {
            obj->projectile = p;
            obj->runtime_bitflags |= RUNTIMEBITFLAG_HASPROJECTILE;
        }
    }
}

void propobjSetDropped(PropRecord* prop, s32 droptype) {
    if (prop == nullptr || prop->parent == nullptr) {
        return;
    }
    // Has to run before droptype is written, because a newly allocated record starts with
    // DROPTYPE_DEFAULT. An object that already flies keeps its record and only has droptype
    // overwritten.
    sub_GAME_7F03FDA8(prop);
    if (Projectile* p = objGetProjectile(prop->obj)) {
        p->droptype = droptype;
    }
}
