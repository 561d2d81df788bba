// Animation playback: decoding, playback state, per-tick advance, root motion and frame fetch.
#include "game/model/modelanim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/system.h"
#include "cart/romdata.h"
#include "core/romcopy.h"
#include "game/chr/chr_collision.h"
#include "game/model/modelmgr.h"
#include "game/player/tolvhead.h"
#include "game/stage/lv.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"

// Plays skeletal animation on a Model: modelSetAnimation and its variants start a track,
// modelTickAnim advances frames, speeds and cross-fades, and subcalcpos turns the result into a
// world position and heading. A track is kept as two neighbouring frames and a fraction between
// them. For models whose root node is a header, the walk in modelSetAnimFrame2WithChrStuff keeps
// matching root keys in the read/write slot, and sub_GAME_7F06D490 interpolates these. A fade
// moves the old track into the anim2 fields and lets its weight unk84 fall from 1 to 0.
// modelFetchFramesForDraw loads joint data into one shared scratch buffer, from which the angle
// readers decode. Bad records are logged once by refuse and read as zero or null.
ModelAnimScratch D_80029D60 = {0, nullptr, nullptr};
// Loading goes through this pointer rather than the object itself, so redirecting it changes which
// scratch buffer is filled.
ModelAnimScratch* D_80036414 = &D_80029D60;
// In this file the flag gates just the pull of the fading track on root steps; the weights and the
// height blend run regardless.
s32 g_ModelAnimMergingEnabled = 1;

namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kFrameLimit = 1000000.0f;

// Corrects by a single turn each way, so the input must lie within one turn of [0, 2π). Sums of
// two wrapped angles meet that.
f32 wrap(f32 a) {
    if (a >= kTwoPi) {
        a -= kTwoPi;
    }
    if (a < 0) {
        a += kTwoPi;
    }
    return a;
}

// A full turn is 65536 units, so 16384 gives a quarter turn, about 1.5708.
f32 toRadians(u16 v) {
    return static_cast<f32>(v) * kTwoPi / 65536.0f;
}

// Mirrors a 16-bit angle or offset modulo 65536: 16384 becomes 49152, which is also -16384 when
// read as signed.
u16 negate16(u32 v) {
    return static_cast<u16>(v == 0 ? 0 : 65536 - (v & 0xFFFF));
}

// One line per kind of refusal and animation per run: a bad record is read every tick. The
// first kRefusalsKept pairs are remembered; past them one more line says the rest go unlogged.
constexpr int kRefusalsKept = 256;
struct Refusal {
    const ModelAnimation* anim;
    // Compared by address, not by text, so callers pass string literals that live for the whole
    // run.
    const char* what;
};
// Guards the list, its count and the full flag together; refuse also logs while holding it.
std::mutex s_refusalLock;
Refusal s_refusals[kRefusalsKept];
int s_refusalCount = 0;
bool s_refusalsFull = false;

// The animation pointer is compared and printed but not dereferenced, so callers may pass null, as
// loadAnimationFrame does.
void refuse(ModelAnimation* anim, const char* what) {
    std::lock_guard<std::mutex> lock(s_refusalLock);
    for (int i = 0; i < s_refusalCount; i++) {
        if (s_refusals[i].anim == anim && s_refusals[i].what == what) {
            return;
        }
    }
    if (s_refusalCount == kRefusalsKept) {
        if (!s_refusalsFull) {
            s_refusalsFull = true;
            sysLogPrintf(LOG_ERROR, "anim: more than %d refusals; later ones are not logged", kRefusalsKept);
        }
        return;
    }
    s_refusals[s_refusalCount++] = {anim, what};
    sysLogPrintf(LOG_ERROR, "anim %p: %s; read as zero", static_cast<void*>(anim), what);
}

// A read of `len` bytes at console address `addr` stays in one region: console memory, the
// cartridge or the executable's window.
bool rangeOk(u32 addr, u32 len) {
    if (len == 0) {
        return true;
    }
    const u64 end = static_cast<u64>(addr) + len;
    if ((addr >= DRAM_V1_BASE && end <= DRAM_V1_BASE + DRAM_SIZE) ||
        (addr >= DRAM_V2_BASE && end <= static_cast<u64>(DRAM_V2_BASE) + DRAM_SIZE)) {
        return true;
    }
    if (addr >= 0x10000000u && addr < 0x40000000u) {
        return romdataCartAddrValid(addr, len) != 0;
    }
    return g_portUseImageRel && addr >= PORT_ADDR_IMAGE_WINDOW && end <= PORT_ADDR_IMAGE_WINDOW_END &&
           end - PORT_ADDR_IMAGE_WINDOW <= PORT_ADDR_IMAGE_SPAN;
}

// Bits [bit, bit + count) for a count of 1 to 48, first bit highest: read a byte at a time,
// touching only the bytes that hold them (at most seven).
u64 readBits48(const u8* data, u32 bit, s32 count) {
    // For bit 5 and count 6 the bits are 5 to 10, in bytes 0 and 1. The 16 gathered bits are
    // shifted right by 7 - 10 % 8 = 5 and masked to six.
    const u32 first = bit / 8, last = (bit + static_cast<u32>(count) - 1) / 8;
    u64 acc = 0;
    for (u32 i = first; i <= last; i++) {
        acc = (acc << 8) | data[i];
    }
    // Drops the bits after the wanted range; the mask on the next line drops those before it. A
    // count of 0 would shift by 64 there, hence the lower limit of 1.
    acc >>= 7 - (bit + static_cast<u32>(count) - 1) % 8;
    return acc & (~0ull >> (64 - count));
}

// Bits [bit, bit + count) of the stream, first bit highest; past 32 bits only the last 32.
u32 readBits(const u8* data, u32 bit, s32 count) {
    if (count <= 0) {
        return 0;
    }
    if (count <= 32) {
        return static_cast<u32>(readBits48(data, bit, count));
    }
    u32 v = 0;
    for (s32 i = 0; i < count; i++) {
        const u32 b = bit + static_cast<u32>(i);
        v = (v << 1) | ((data[b / 8] >> (7 - b % 8)) & 1);
    }
    return v;
}

// Where joint j's values sit, or -1 (refused) for a joint outside the skeleton.
s32 jointSlot(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim) {
    if (!skel || !skel->Joints || joint < 0 || joint >= skel->numjoints) {
        refuse(anim, "a joint outside the skeleton");
        return -1;
    }
    return mirrored ? skel->Joints[joint].mtxB : skel->Joints[joint].mtxA;
}

// Angles are widened to 16 bits by shifting left 16 - width, and three are read at once in at most
// 48 bits; both need a width of 1 to 16.
bool widthOk(ModelAnimation* anim) {
    if (anim->unk06 < 1 || anim->unk06 > 16) {
        refuse(anim, "an angle width outside 1-16");
        return false;
    }
    return true;
}

// Null means the model has no header root to carry root motion; callers then set frames without
// touching keys. rootJoint and rootValues rely on this check having passed.
ModelRwData_HeaderRecord* rootSlot(Model* inst) {
    if (!inst->obj || !inst->obj->RootNode || modelNodeKind(inst->obj->RootNode) != MODELNODE_OPCODE_HEADER) {
        return nullptr;
    }
    return static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(inst, inst->obj->RootNode));
}

// The root joint of the skeleton: the header's AnimPart.
s32 rootJoint(Model* inst) {
    return inst->obj->RootNode->Data->Header.AnimPart;
}

// Both comparisons are false for NaN, so NaN counts as invalid along with infinities and runaway
// values.
bool validFrame(f32 f) {
    return f > -kFrameLimit && f < kFrameLimit;
}

f32 transScale(Model* inst) {
    return inst->scale * inst->anim_translation_scale;
}

// Root values of `frame`: translation scaled by the instance, turn in radians.
f32 rootValues(Model* inst, ModelAnimation* anim, s32 mirrored, s32 frame, coord3d* t) {
    const f32 turn = sub_GAME_7F06D3F4(rootJoint(inst), mirrored, inst->obj->Skeleton, anim, frame, t);
    const f32 k = transScale(inst);
    if (k != 1.0f) {
        t->x *= k;
        t->y *= k;
        t->z *= k;
    }
    return turn;
}

// A set variable counts as on unless its first character is '0', so an empty value is on too.
bool envOn(const char* name, bool unsetMeans) {
    const char* v = getenv(name);
    if (!v) {
        return unsetMeans;
    }
    return v[0] != '0';
}

} // namespace

// The value is left-justified so that the top bit is half a turn at every width: an 8-bit 0x40
// becomes 0x4000, a quarter turn. Bad arguments give 0 without a log line.
u16 modelAnimReadBitsAsU16Angle(u8* data, s32 width, s32 bitoffset) {
    if (width < 1 || width > 16 || bitoffset < 0) {
        return 0;
    }
    return static_cast<u16>(readBits(data, static_cast<u32>(bitoffset), width) << (16 - width));
}

void sub_GAME_7F06DEC0(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, u8* data,
                       coord3d* angles) {
    // Zeroed first, so each early return leaves a defined pose for the joint.
    angles->x = angles->y = angles->z = 0;
    const s32 k = jointSlot(joint, mirrored, skel, anim);
    if (k < 0 || !data || !widthOk(anim)) {
        return;
    }
    const s32 w = anim->unk06;
    // The slot counts angles, not joints, and three from k on must fit in the frame. With width 12
    // and slot 5 they take bits 60 to 95, so unk0E must be at least 96.
    if (w * (k + 3) > anim->unk0E) {
        refuse(anim, "joint angles past the frame's bits");
        return;
    }
    // The three angles sit side by side: one read of their bits (at most 48), split in three.
    const u64 all = readBits48(data, static_cast<u32>(w * k), 3 * w);
    const u64 mask = (1ull << w) - 1;
    u16 v[3];
    for (s32 i = 0; i < 3; i++) {
        // The first angle is in the highest bits: with width 12 the shifts are 24, 12 and 0, and
        // each value then moves up by 4 bits to fill 16.
        v[i] = static_cast<u16>(((all >> (w * (2 - i))) & mask) << (16 - w));
    }
    // Reflecting across the plane x = 0 keeps the rotation about x and reverses those about y and
    // z.
    if (mirrored) {
        v[1] = negate16(v[1]);
        v[2] = negate16(v[2]);
    }
    angles->x = toRadians(v[0]);
    angles->y = toRadians(v[1]);
    angles->z = toRadians(v[2]);
}

// Single-angle form for joints that store one value: it needs one slot where sub_GAME_7F06DEC0
// needs three, and mirroring negates that value.
f32 sub_GAME_7F06E540(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, u8* data) {
    const s32 k = jointSlot(joint, mirrored, skel, anim);
    if (k < 0 || !data || !widthOk(anim)) {
        return 0;
    }
    const s32 w = anim->unk06;
    if (w * (k + 1) > anim->unk0E) {
        refuse(anim, "a joint angle past the frame's bits");
        return 0;
    }
    u16 v = modelAnimReadBitsAsU16Angle(data, w, w * k);
    if (mirrored) {
        v = negate16(v);
    }
    return toRadians(v);
}

u16 modelAnimReadRootMotionValue(ModelAnimation* anim, ModelAnimBitField* field, s32 extra) {
    // A field without bits is constant over the animation; its value is the offset itself and the
    // stream is not touched.
    if (field->bitCount == 0) {
        return field->valueOffset;
    }
    if (field->bitCount > 16 || field->bitOffset + field->bitCount > anim->unk0C || extra < 0) {
        refuse(anim, "root-motion bits past the frame's stream");
        return 0;
    }
    // `extra` is the bit position of the frame's row. For first = 13 and 6 bits, (13 + 6 + 7) / 8
    // - 1 = 2 bytes are checked from byte 1 on.
    const u32 first = static_cast<u32>(extra) + field->bitOffset;
    const u32 bytes = (first + field->bitCount + 7) / 8 - first / 8;
    const u32 addr = anim->bitStream + first / 8;
    if (!rangeOk(addr, bytes)) {
        refuse(anim, "a root-motion stream outside its region");
        return 0;
    }
    const u8* data = static_cast<const u8*>(portConToHost(addr));
    u32 v = readBits(data, first % 8, field->bitCount);
    // Sign-extends the narrow field before the offset is added. Six bits of 0x3F mean -1, so with
    // an offset of 100 the result is 99; 16-bit fields need no extension because the sum is cut to
    // 16 bits.
    if (field->bitCount < 16 && (v >> (field->bitCount - 1)) & 1) {
        v |= 0xFFFFu << field->bitCount;
    }
    return static_cast<u16>(v + field->valueOffset);
}

// Returns the turn and fills the translation; a refusal gives zero for both, which reads as
// standing still at height 0.
u16 sub_GAME_7F06D2E4(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, s32 frame,
                      coord16* out) {
    out->x = out->y = out->z = 0;
    const s32 d = jointSlot(joint, mirrored, skel, anim);
    if (d < 0 || frame < 0 || frame >= anim->unk04) {
        // A joint refused by jointSlot has been logged there, so only the frame case is reported
        // here.
        if (d >= 0) {
            refuse(anim, "a root-motion frame outside the animation");
        }
        return 0;
    }
    // The slot indexes 6-byte descriptors, and four in a row are used: x, y, z and turn, 24 bytes
    // together. They are copied to a local array, so the source needs no alignment.
    const u32 at = anim->bitDescriptors + static_cast<u32>(d) * 6;
    if (!rangeOk(at, 24)) {
        refuse(anim, "root-motion descriptors outside their region");
        return 0;
    }
    ModelAnimBitField f[4];
    memcpy(f, portConToHost(at), sizeof f);
    const s32 extra = frame * anim->unk0C;
    u16 v[4];
    for (s32 i = 0; i < 4; i++) {
        v[i] = modelAnimReadRootMotionValue(anim, &f[i], extra);
    }
    // Mirroring reverses the sideways step and the turn; height and forward movement stay.
    if (mirrored) {
        v[0] = negate16(v[0]);
        v[3] = negate16(v[3]);
    }
    out->x = static_cast<s16>(v[0]);
    out->y = static_cast<s16>(v[1]);
    out->z = static_cast<s16>(v[2]);
    return v[3];
}

f32 sub_GAME_7F06D3F4(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, s32 frame,
                      coord3d* out) {
    coord16 raw;
    const u16 turn = sub_GAME_7F06D2E4(joint, mirrored, skel, anim, frame, &raw);
    // The environment is read on the first call and kept; with tracing on, one call in 97 prints.
    static const bool trace = getenv("QF_D193B") != nullptr;
    static u32 calls = 0;
    if (trace && ++calls % 97 == 0) {
        // The joint is checked again because the decoder may have refused it, and the trace must
        // not index the skeleton with it.
        const s32 d = skel && joint >= 0 && joint < skel->numjoints
                          ? (mirrored ? skel->Joints[joint].mtxB : skel->Joints[joint].mtxA)
                          : -1;
        fprintf(stderr,
                "[D193B] joint=%d flip=%d base=%d frame=%d tmp=(%d,%d,%d) angle=%u anim=%p bd=%08x bs=%08x "
                "njoints=%d\n",
                joint, mirrored, d, frame, raw.x, raw.y, raw.z, turn, static_cast<void*>(anim),
                anim->bitDescriptors, anim->bitStream, skel ? skel->numjoints : 0);
    }
    out->x = raw.x;
    out->y = raw.y;
    out->z = raw.z;
    return toRadians(turn);
}

// Forgets earlier copies without erasing them: pointers handed out before stay readable until a
// later load writes over them. The buffer address is resolved on first use.
void modelResetAnimationsScratchBuffer(void) {
    ModelAnimScratch* s = D_80036414;
    if (!s) {
        return;
    }
    if (!s->start) {
        s->start = static_cast<u8*>(portConToHost(MODEL_ANIM_SCRATCH));
    }
    s->count = 0;
    s->pos = s->start;
}

u8* loadAnimationFrame(ModelAnimation* anim, s32 frame) {
    if (!anim || frame < 0 || frame >= anim->unk04) {
        refuse(anim, "a frame outside the animation");
        return nullptr;
    }
    // Frames lie a whole number of bytes apart, so a frame starts on a byte boundary and joint bit
    // offsets count from there.
    const u32 n = anim->unk0E / 8u;
    const u32 src = static_cast<u32>(anim->address) + static_cast<u32>(frame) * n;
    // A negative address has the top bit set and means console memory: the data is used in place,
    // without scratch space. The caller must not treat the result as its own copy.
    if (anim->address < 0) {
        if (!rangeOk(src, n)) {
            refuse(anim, "frame data outside console memory");
            return nullptr;
        }
        return static_cast<u8*>(portConToHost(src));
    }
    ModelAnimScratch* s = D_80036414;
    if (!s) {
        return nullptr;
    }
    if (!s->start) {
        modelResetAnimationsScratchBuffer();
    }
    // The copy starts at an even source address, goes to a 16-byte aligned target and has a length
    // rounded up to 16. For n = 30 at an odd address, odd is 1 and len is (30 + 1 + 15) & ~15 =
    // 32.
    u8* target = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(s->pos) + 15) & ~uintptr_t{15});
    const u32 odd = src & 1;
    const u32 len = (n + odd + 15) & ~15u;
    if (target + len > s->start + MODEL_ANIM_SCRATCH_SIZE) {
        refuse(anim, "frames larger than the 720-byte scratch");
        return nullptr;
    }
    if (!rangeOk(src - odd, len)) {
        refuse(anim, "frame data outside the cartridge");
        return nullptr;
    }
    romCopy(target, reinterpret_cast<void*>(static_cast<uintptr_t>(src - odd)), len);
    s->count++;
    s->pos = target + len;
    // Skips the extra leading byte copied for an odd source, so the pointer is at the frame's
    // first bit.
    return target + odd;
}

// Loads up to four frames, two per track, in one pass so that they share the scratch buffer. A
// second frame is loaded only when its fraction is non-zero; otherwise its pointer is null and
// must not be read.
void modelFetchFramesForDraw(Model* inst) {
    if (!inst->anim) {
        return;
    }
    modelResetAnimationsScratchBuffer();
    inst->unk34 = loadAnimationFrame(inst->anim, inst->framea);
    inst->unk38 = inst->unk2c != 0 ? loadAnimationFrame(inst->anim, inst->frameb) : nullptr;
    if (inst->anim2) {
        inst->unk64 = loadAnimationFrame(inst->anim2, inst->frame2a);
        inst->unk68 = inst->unk5c != 0 ? loadAnimationFrame(inst->anim2, inst->frame2b) : nullptr;
    } else if (inst->unk84 != 0 && !kRegion.pal) {
        osSyncPrintf("subcalcmatrices: no anim2!\n");
    }
    // The copies stay where they are until the next fetch; the count starts over.
    D_80036414->count = 0;
    // The next loadAnimationFrame for cartridge data writes from the start again, so a load
    // between this fetch and the use of its frames would overwrite them.
    D_80036414->pos = D_80036414->start;
}

void interpolate3dVectors(coord3d* v, coord3d* w, f32 frac) {
    v->x += (w->x - v->x) * frac;
    v->y += (w->y - v->y) * frac;
    v->z += (w->z - v->z) * frac;
}

// Turns along the shorter arc; both angles must be in [0, 2π). From 6.0 to 0.2 at 0.5, d is -5.8 +
// 6.2832 = 0.4832 and the result is 6.2416, the same as from 0.2 to 6.0. An exact half turn goes
// backwards.
f32 sub_GAME_7F06D0CC(f32 angle, f32 target, f32 frac) {
    f32 d = target - angle;
    if (angle > target) {
        d += kTwoPi;
    }
    if (d < 3.1415927f) {
        angle += d * frac;
        if (angle >= kTwoPi) {
            angle -= kTwoPi;
        }
    } else {
        angle -= (kTwoPi - d) * frac;
        if (angle < 0) {
            angle += kTwoPi;
        }
    }
    return angle;
}

void sub_GAME_7F06D160(coord3d* angles, coord3d* targets, f32 frac) {
    for (s32 i = 0; i < 3; i++) {
        angles->f[i] = sub_GAME_7F06D0CC(angles->f[i], targets->f[i], frac);
    }
}

f32 modelConstrainOrWrapAnimFrame(f32 frame, ModelAnimation* anim, f32 endframe) {
    if (!anim || anim->unk04 == 0) {
        return 0; // no frames: nothing to divide by
    }
    const f32 n = anim->unk04;
    const bool looping = anim->unk07 & 1;
    if (frame < 0) {
        if (!looping) {
            return 0;
        }
        // With 30 frames, -1 becomes 29. Adding 0.0f turns a negative zero into a plain one, and
        // the check below catches a tiny negative value that rounds up to n itself.
        frame = fmodf(frame, n);
        frame = frame < 0 ? frame + n : 0.0f + frame;
        if (frame >= n) {
            frame = 0;
        }
    }
    // Tested after the backward wrap, so wrapped frames are held too; a negative endframe means no
    // end. With 10.5, frame 10 passes while 11 and 12 both give 11, which keeps the frame after
    // the fraction reachable.
    if (endframe >= 0 && floorf(endframe) < frame) {
        return ceilf(endframe);
    }
    if (frame < n) {
        return frame;
    }
    // Past the end a looping animation wraps and others hold the last frame: frame 31 of 30 gives
    // 1 or 29.
    return looping ? fmodf(frame, n) : n - 1;
}

namespace {

// One track's frames from frame f: {framea, frameb, fraction, current frame}.
void setTrackFrame(ModelAnimation* anim, f32 endframe, f32 speed, f32 f, s32* fa, s32* fb, f32* frac,
                   f32* cur) {
    const f32 fl = floorf(f);
    *fa = static_cast<s32>(modelConstrainOrWrapAnimFrame(fl, anim, endframe));
    // The sign of the speed picks the neighbour to blend with: the frame after when moving
    // forward, the one before when moving backward. For 4.3 forward the pair is 4 and 5 with
    // fraction 0.3.
    if (speed >= 0) {
        *fb = static_cast<s32>(modelConstrainOrWrapAnimFrame(fl + 1, anim, endframe));
    } else {
        *fb = static_cast<s32>(modelConstrainOrWrapAnimFrame(fl - 1, anim, endframe));
    }
    // Both frames were held at one limit, so there is nothing to blend and the current frame
    // becomes that whole number.
    if (*fa == *fb) {
        *cur = static_cast<f32>(*fa);
        *frac = 0;
    } else if (speed >= 0) {
        *frac = f - fl;
        *cur = static_cast<f32>(*fa) + *frac;
    } else {
        *frac = fl - f;
        *cur = static_cast<f32>(*fb) + 1 - *frac;
    }
}

} // namespace

void modelSetAnimFrame(Model* inst, f32 frame) {
    if (!inst->anim) {
        return;
    }
    setTrackFrame(inst->anim, inst->endframe, inst->speed, frame, &inst->framea, &inst->frameb, &inst->unk2c,
                  &inst->animframe1);
}

void modelSetAnimFrame2(Model* inst, f32 frame, f32 frame2) {
    modelSetAnimFrame(inst, frame);
    if (inst->anim2) {
        setTrackFrame(inst->anim2, inst->unk6c, inst->speed2, frame2, &inst->frame2a, &inst->frame2b,
                      &inst->unk5c, &inst->animframe2);
    }
}

// Must run before the new animation is set, because it saves the track about to be replaced. Just
// one old track fits: a fade still in progress is overwritten.
void modelCopyAnimForMerge(Model* inst, f32 fade) {
    if (fade > 0 && inst->anim) {
        inst->anim2 = inst->anim;
        inst->unk6c = inst->endframe;
        inst->speed2 = inst->speed;
        inst->unk74 = inst->newspeed;
        inst->unk78 = inst->oldspeed;
        inst->animframe2 = inst->animframe1;
        inst->unk5c = inst->unk2c;
        inst->unk25 = inst->gunhand;
        inst->frame2a = inst->framea;
        inst->frame2b = inst->frameb;
        inst->unk7c = inst->timespeed;
        inst->unk80 = inst->elapsespeed;
        // The root keys move along with the track, so the walk and the height blend can still
        // refer to where the old animation was heading.
        if (ModelRwData_HeaderRecord* rw = rootSlot(inst)) {
            rw->unk40 = rw->unk24;
            rw->unk4c = rw->unk34;
            rw->unk02 = 1;
        }
    } else {
        // Without a fade the second track is dropped at once, and modelSetAnimation2 then gives it
        // weight 0.
        inst->anim2 = nullptr;
    }
}

namespace {

bool isAnomalous(f32 v) {
    return !std::isfinite(v) || fabsf(v) > 10000.0f;
}

} // namespace

void modelSetAnimation2(Model* inst, ModelAnimation* anim, s32 mirrored, f32 start, f32 speed, f32 fade) {
    if (isAnomalous(speed)) {
        osSyncPrintf("D311: setanimation2 ANOMALY in=%.6g resident=%.6g frame=%.6g model=%p\n", speed,
                     inst->speed, start, static_cast<void*>(inst));
    }
    // A second track present here starts its fade at full weight. That includes one left from an
    // earlier merge when modelSetAnimationWithMerge is called with merge 0: its fade restarts.
    if (inst->anim2) {
        inst->unk8c = 0;
        inst->unk84 = 1;
        inst->unk88 = fade;
    } else {
        inst->unk84 = 0;
        inst->unk88 = 0;
    }
    const bool hadAnim = inst->anim != nullptr;
    inst->anim = anim;
    inst->gunhand = static_cast<u8>(mirrored ? 1 : 0);
    inst->timespeed = 0;
    // End frame and speed are set before modelSetAnimFrame, which reads both. End frame, looping
    // and speed ramp are all reset here, so callers set them after starting the animation.
    inst->endframe = -1;
    inst->speed = speed;
    modelSetAnimFrame(inst, start);
    inst->animlooping = 0;

    ModelRwData_HeaderRecord* rw = rootSlot(inst);
    if (!rw || !anim) {
        return;
    }
    coord3d t;
    // The step leading to frameb, rotated below from the model's axes into the world by the
    // current heading.
    const f32 t0 = rootValues(inst, anim, mirrored, inst->frameb, &t);
    const f32 c = cosf(rw->unk14);
    const f32 s = sinf(rw->unk14);
    const f32 dx = c * t.x + s * t.z;
    const f32 dz = c * t.z - s * t.x;
    coord3d p = rw->pos;
    // sub_GAME_7F06D490 adds the ground height to the stored position, while keys are kept without
    // it.
    p.y -= rw->ground;
    if (inst->unk2c == 0) {
        rw->unk34 = p;
        rw->unk30 = rw->unk14;
        rw->unk24.x = p.x + dx;
        rw->unk24.y = t.y;
        rw->unk24.z = p.z + dz;
    } else {
        const f32 f = inst->unk2c;
        // Places the keys so that interpolating at f gives the current position and nothing jumps.
        // With p.x = 100, dx = 8 and f = 0.25 the keys are 98 and 106, and 98 + 0.25 * 8 = 100.
        rw->unk24.x = p.x + (1 - f) * dx;
        rw->unk24.z = p.z + (1 - f) * dz;
        rw->unk24.y = t.y;
        rw->unk34.x = rw->unk24.x - dx;
        rw->unk34.z = rw->unk24.z - dz;
        // Here the second height is fixed by the animation, so the first is solved from it:
        // interpolating from it to t.y at f gives p.y.
        rw->unk34.y = p.y - (t.y - p.y) * f / (1 - f);
        rw->unk30 = sub_GAME_7F06D0CC(rw->unk14, wrap(rw->unk14 - t0), f);
    }
    if (rw->unk18 == 0) {
        rw->unk20 = wrap(rw->unk30 + t0);
    }
    rw->unk01 = 1;
    // The first animation of a model has no earlier height to continue from, so both keys take the
    // animation's height instead of blending up from the old position.
    if (!hadAnim) {
        rw->unk34.y = rw->unk24.y;
    }
}

void modelSetAnimation(Model* inst, ModelAnimation* anim, s32 mirrored, f32 start, f32 speed, f32 fade) {
    modelCopyAnimForMerge(inst, fade);
    modelSetAnimation2(inst, anim, mirrored, start, speed, fade);
}

void modelSetAnimationWithMerge(Model* inst, ModelAnimation* anim, s32 mirrored, f32 start, f32 speed,
                                f32 fade, s32 merge) {
    if (merge) {
        modelCopyAnimForMerge(inst, fade);
    }
    modelSetAnimation2(inst, anim, mirrored, start, speed, fade);
}

// Call after modelSetAnimation, which turns looping off. `fade` is the cross-fade length used at
// each wrap; 0 restarts without one.
void modelSetAnimLooping(Model* inst, f32 frame, f32 fade) {
    inst->animlooping = 1;
    inst->animloopframe = frame;
    inst->animloopmerge = fade;
}

void modelSetAnimEndFrame(Model* inst, f32 frame) {
    // The last frame or later needs no limit and is stored as -1: with 30 frames, 28 is kept and
    // 29 is not.
    if (inst->anim && frame < static_cast<f32>(inst->anim->unk04) - 1) {
        inst->endframe = frame;
    } else {
        inst->endframe = -1;
    }
}

void modelSetAnimFlipFunction(Model* inst, void* callback) {
    // Only whether a callback was given is kept; on a wrap modelTickAnim calls bheadFlipAnimation,
    // not the pointer passed.
    inst->animflipfunc = callback != nullptr;
}

void modelSetAnimSpeed(Model* inst, f32 speed, f32 ramp) {
    if (isAnomalous(speed) || isAnomalous(inst->speed)) {
        osSyncPrintf(
            "D311: setanimspeed ANOMALY in=%.6g resident=%.6g startframe=%.6g oldspeed=%.6g newspeed=%.6g "
            "timespeed=%.6g model=%p\n",
            speed, inst->speed, inst->animframe1, inst->oldspeed, inst->newspeed, inst->timespeed,
            static_cast<void*>(inst));
    }
    // A ramp starts from the speed in force now, so a new one may interrupt another. Its time is
    // counted in ticks scaled by playspeed; without a ramp a pending one is cancelled.
    if (ramp > 0) {
        inst->newspeed = speed;
        inst->oldspeed = inst->speed;
        inst->elapsespeed = 0;
        inst->timespeed = ramp;
    } else {
        inst->speed = speed;
        inst->timespeed = 0;
    }
}

void sub_GAME_7F06FE90(Model* inst, f32 target, f32 ticks) {
    if (!inst->anim || ticks == 0) {
        return;
    }
    const f32 frames = inst->anim->unk04;
    // Distance forward to the target, going round the end if it lies behind: from frame 25 to 5 in
    // 30 frames it is 5 + (30 - 25) = 10.
    const f32 d =
        inst->animframe1 <= target ? target - inst->animframe1 : target + (frames - inst->animframe1);
    modelSetAnimSpeed(inst, 2 * d / ticks + inst->speed, ticks);
}

// This ramp is counted in plain ticks, unlike the one for speed, because playspeed is itself the
// scale being changed.
void modelSetAnimPlaySpeed(Model* inst, f32 rate, f32 ramp) {
    if (ramp > 0) {
        inst->animrate = rate;
        inst->unkac = inst->playspeed;
        inst->unkb0 = ramp;
        inst->unkb4 = 0;
    } else {
        inst->playspeed = rate;
        inst->unkb0 = 0;
    }
}

// When set, sub_GAME_7F06D490 passes each new position through sub_GAME_7F01FC10 before storing
// it.
void sub_GAME_7F06FF5C(Model* inst, s32 flag) {
    inst->unka0 = flag;
}

void sub_GAME_7F06FE44(Model* inst, s32 value) {
    inst->unk9c = value;
}

void modelSetAnimMergingEnabled(s32 flag) {
    g_ModelAnimMergingEnabled = flag;
}

s32 modelIsAnimMergingEnabled(void) {
    return g_ModelAnimMergingEnabled;
}

ModelAnimation* objecthandlerGetModelAnim(Model* inst) {
    return inst->anim;
}
s32 objecthandlerGetModelGunhand(Model* inst) {
    return inst->gunhand;
}
f32 modelGetAnimFrame(Model* inst) {
    return inst->animframe1;
}
// Falls back to the last frame when no end is set, and to 0 without an animation.
f32 modelGetAnimEndFrame(Model* inst) {
    if (inst->endframe >= 0) {
        return inst->endframe;
    }
    return inst->anim ? static_cast<f32>(inst->anim->unk04) - 1 : 0;
}
f32 modelGetAnimSpeed(Model* inst) {
    return inst->speed;
}
f32 modelGetAbsAnimSpeed(Model* inst) {
    return fabsf(inst->speed);
}
f32 modelGetEffectiveAnimSpeed(Model* inst) {
    return inst->playspeed * inst->speed;
}

// The copy depends on the field order of Model: a field placed after anim is copied, one before it
// is not. Root keys sit in the read/write data and are not transferred, and frame data pointers
// end up shared.
void sub_GAME_7F06FCFC(Model* src, Model* dst) {
    // The animation state and everything after it; the target keeps its identity and buffers.
    memcpy(reinterpret_cast<u8*>(dst) + offsetof(Model, anim),
           reinterpret_cast<const u8*>(src) + offsetof(Model, anim), sizeof(Model) - offsetof(Model, anim));
}

namespace {

// Steps of root motion one call may walk (a frame jump past this is cut short, logged once).
constexpr s32 kRootStepCap = 100000;

// Caps the diagnostic at 2000 lines per run.
s32 s_d329Lines = 0;

void d329(Model* inst, s32 va, s32 next, f32 from, f32 to) {
    static const bool log = getenv("QF_D329LOG") != nullptr;
    if (log && s_d329Lines < 2000) {
        s_d329Lines++;
        osSyncPrintf(
            "D329: t=%d clk=%d model=%p va=%d next=%d framea=%.4f frameb=%.4f endframe=%.4f speed=%.4f "
            "playspeed=%.4f\n",
            g_GlobalTimer, g_ClockTimer, static_cast<void*>(inst), va, next, from, to, inst->endframe,
            inst->speed, inst->playspeed);
    }
}

s32 constrainMain(Model* inst, f32 f) {
    return static_cast<s32>(modelConstrainOrWrapAnimFrame(f, inst->anim, inst->endframe));
}

} // namespace

// Moves the main track from one frame to another, stepping through each whole frame between so
// that root steps and turns add up. At the end unk34 and unk30 hold the key at framea, unk24 and
// unk20 the one at frameb. Models without usable root motion just get their frames set.
void modelSetAnimFrame2WithChrStuff(Model* inst, f32 from, f32 to, f32 from2, f32 to2) {
    ModelRwData_HeaderRecord* rw = rootSlot(inst);
    if (!rw || rw->unk00 || !inst->anim) {
        modelSetAnimFrame2(inst, to, to2);
        return;
    }
    if (!validFrame(to) && validFrame(from)) {
        to = from;
    } else if (!validFrame(from) && validFrame(to)) {
        from = to;
    } else if (!validFrame(from) && !validFrame(to)) {
        from = to = 0;
    }
    const bool forward = from <= to;
    // Whole frames passed: 3.4 to 6.2 walks 4, 5, 6 and 6.2 back to 3.4 walks 6, 5, 4. From 3.4 to
    // 3.9 there is none, and the keys stay as they are.
    const s32 first = forward ? static_cast<s32>(floorf(from)) + 1 : static_cast<s32>(ceilf(from)) - 1;
    const s32 last = forward ? static_cast<s32>(floorf(to)) : static_cast<s32>(ceilf(to));
    coord3d key1 = rw->unk34;
    coord3d key2 = rw->unk24;
    f32 ang1 = rw->unk30;
    f32 ang2 = rw->unk20;
    bool valid2 = rw->unk01 != 0;
    // The heading for the steps is taken once, before the loop, so turns gathered during a long
    // walk do not bend its later steps.
    const f32 entryAngle = rw->unk30;
    const f32 ce = cosf(entryAngle);
    const f32 se = sinf(entryAngle);
    s32 steps = 0;
    for (s32 i = first; forward ? i <= last : i >= last; i += forward ? 1 : -1) {
        if (++steps > kRootStepCap) {
            refuse(inst->anim, "a root-motion jump of too many frames (cut short)");
            break;
        }
        inst->framea = constrainMain(inst, static_cast<f32>(i));
        if (valid2) {
            // The second key was worked out for the frame now reached, so it becomes the first.
            // This also carries over blended steps, which decoding the frame again would lose.
            key1 = key2;
            if (rw->unk18 == 0) {
                ang1 = ang2;
            }
        } else {
            coord3d t;
            f32 turn = rootValues(inst, inst->anim, inst->gunhand, inst->framea, &t);
            // Going backward undoes the step and the turn. Height is absolute and keeps its sign,
            // and a zero turn stays 0 rather than becoming a full one.
            if (!forward) {
                t.x = -t.x;
                t.z = -t.z;
                turn = turn != 0 ? kTwoPi - turn : 0;
            }
            const f32 c = cosf(rw->unk14);
            const f32 s = sinf(rw->unk14);
            key1.x += c * t.x + s * t.z;
            key1.z += c * t.z - s * t.x;
            key1.y = t.y;
            if (rw->unk18 == 0) {
                ang1 = wrap(ang1 + turn);
            }
        }
        inst->frameb = constrainMain(inst, static_cast<f32>(forward ? i + 1 : i - 1));
        // The frame is held at a limit, so there is no step towards another key.
        if (inst->frameb == inst->framea) {
            continue;
        }
        coord3d t;
        f32 turn = rootValues(inst, inst->anim, inst->gunhand, inst->frameb, &t);
        if (!forward) {
            t.x = -t.x;
            t.z = -t.z;
            turn = turn != 0 ? kTwoPi - turn : 0;
        }
        f32 dx = ce * t.x + se * t.z;
        f32 dz = ce * t.z - se * t.x;
        if (g_ModelAnimMergingEnabled && inst->anim2) {
            const f32 Dx = rw->unk40.x - key1.x;
            const f32 Dz = rw->unk40.z - key1.z;
            const f32 sp = fabsf(inst->speed);
            if (sp > 0) {
                const f32 fall = inst->unk88 > 0 ? inst->playspeed / (inst->unk88 * sp) : 0;
                // Uses the mean of the weight now and after this step. With unk84 0.6, unk88 10
                // and both speeds 1, fall is 0.1 and g is (0.5 + 0.6) * 0.5 = 0.55.
                const f32 g = (fmaxf(inst->unk84 - fall, 0) + inst->unk84) * 0.5f;
                // Scales the old track's remaining distance by the ratio of the two speeds before
                // blending it with the new step.
                const f32 r = fabsf(inst->speed2) / sp;
                dx += (Dx * r - dx) * g;
                dz += (Dz * r - dz) * g;
            } else {
                dx += Dx * inst->unk84;
                dz += Dz * inst->unk84;
            }
        }
        if (rw->unk5c > 0 && fabsf(inst->speed) > 0) {
            // Spreads an extra turn at rate unk58 over the time left in unk5c. At speed 0.5 a
            // frame takes 2 units, so 5 units are used as 2, 2 and 1, and the total turn does not
            // depend on the speed.
            const f32 m = fminf(1.0f / fabsf(inst->speed), rw->unk5c);
            turn = wrap(turn + m * rw->unk58);
            rw->unk5c = fmaxf(rw->unk5c - m, 0);
        }
        key2.x = key1.x + dx;
        key2.z = key1.z + dz;
        key2.y = t.y;
        if (rw->unk18 == 0) {
            ang2 = wrap(ang1 + turn);
        }
        valid2 = true;
    }
    rw->unk34 = key1;
    rw->unk24 = key2;
    rw->unk30 = ang1;
    rw->unk20 = ang2;
    rw->unk01 = valid2 ? 1 : 0;

    static const bool guard = envOn("QF_D329", true);
    // Both frames are equal after a hold, and a move too short to reach a whole frame does not
    // renew them. From 4.0 to 4.4 frameb becomes 5 here; otherwise the code below would put the
    // frame back to 4 each time and slow playback would never leave it.
    if (guard && inst->framea == inst->frameb) {
        if (forward && floorf(from) + 1 > floorf(to) && from < to) {
            const s32 next = constrainMain(inst, static_cast<f32>(inst->framea + 1));
            // If the limit still applies the neighbour comes back clamped or wrapped, the test
            // fails and the hold stays.
            if (next == inst->framea + 1) {
                inst->frameb = next;
                d329(inst, inst->framea, next, from, to);
            }
        } else if (!forward && ceilf(from) - 1 < ceilf(to) && from > to) {
            const s32 next = constrainMain(inst, static_cast<f32>(inst->framea - 1));
            if (next == inst->framea - 1) {
                inst->frameb = next;
                d329(inst, inst->framea, next, from, to);
            }
        }
    }
    if (inst->framea == inst->frameb) {
        inst->animframe1 = static_cast<f32>(inst->framea);
        inst->unk2c = 0;
    } else if (forward) {
        // The fraction runs from framea to frameb in the direction of travel. Backward to 3.4 the
        // frames are 4 and 3, the fraction 0.6, and the current frame 3 + 1 - 0.6 = 3.4.
        inst->unk2c = to - floorf(to);
        inst->animframe1 = static_cast<f32>(inst->framea) + inst->unk2c;
    } else {
        inst->unk2c = ceilf(to) - to;
        inst->animframe1 = static_cast<f32>(inst->frameb) + 1 - inst->unk2c;
    }

    if (!inst->anim2) {
        rw->unk02 = 0;
        return;
    }
    const f32 j = floorf(from2);
    const f32 e = floorf(to2);
    // The second track's keys are renewed only when its whole frame changes. Just their heights
    // are updated; x and z stay from the moment of the merge.
    if (forward ? e > j : e < j) {
        // On first use there is no earlier second-track height, so the main key's height stands
        // in.
        rw->unk4c.y = rw->unk02 ? rw->unk40.y : key1.y;
        inst->frame2a = static_cast<s32>(modelConstrainOrWrapAnimFrame(e, inst->anim2, inst->unk6c));
        inst->frame2b = static_cast<s32>(modelConstrainOrWrapAnimFrame(e + 1, inst->anim2, inst->unk6c));
        coord3d t;
        rootValues(inst, inst->anim2, inst->unk25, inst->frame2b, &t);
        rw->unk40.y = t.y;
        rw->unk02 = 1;
    }
    if (forward) {
        inst->unk5c = to2 - e;
        inst->animframe2 = static_cast<f32>(inst->frame2a) + inst->unk5c;
    } else {
        inst->unk5c = 1 - (to2 - e);
        inst->animframe2 = static_cast<f32>(inst->frame2b) + (to2 - e);
    }
}

namespace {

// Keeps a broken frame number from reaching the integer casts: it falls back to the stored frame,
// or to 0 if that is bad too. The state is dumped just once per run.
void guardD156(Model* inst, f32* F) {
    static bool logged = false;
    if (validFrame(*F)) {
        return;
    }
    if (!logged) {
        logged = true;
        fprintf(stderr,
                "[D156] bad anim frame guarded: model=%p frame=%g animframe1=%g speed=%g playspeed=%g "
                "newspeed=%g "
                "oldspeed=%g timespeed=%g elapsespeed=%g unkb0=%g unk88=%g anim=%p\n",
                static_cast<void*>(inst), static_cast<double>(*F), static_cast<double>(inst->animframe1),
                static_cast<double>(inst->speed), static_cast<double>(inst->playspeed),
                static_cast<double>(inst->newspeed), static_cast<double>(inst->oldspeed),
                static_cast<double>(inst->timespeed), static_cast<double>(inst->elapsespeed),
                static_cast<double>(inst->unkb0), static_cast<double>(inst->unk88),
                static_cast<void*>(inst->anim));
        fprintf(stderr, "[D156] model=%p bytes:", static_cast<void*>(inst));
        const u8* b = reinterpret_cast<const u8*>(inst);
        for (s32 i = 0; i < 128; i++) {
            if (i % 16 == 0) {
                fprintf(stderr, "\n  +%02x: ", i);
            }
            fprintf(stderr, "%02x ", b[i]);
        }
        fprintf(stderr, "\n");
    }
    *F = inst->animframe1;
    if (!validFrame(*F)) {
        inst->animframe1 = 0;
        *F = 0;
    }
}

} // namespace

// F and G gather the frame positions over the ticks and are applied once at the end; a loop wrap
// applies a part earlier. Within a tick the play rate is updated first, since both ramps, the fade
// and the frames advance by it.
void modelTickAnim(Model* inst, s32 ticks, s32 rootMotion) {
    if (ticks < 1 || !inst->anim) {
        return;
    }
    f32 F = inst->animframe1;
    f32 G = inst->animframe2;
    for (s32 tick = 0; tick < ticks; tick++) {
        if (inst->unkb0 > 0) {
            inst->unkb4 += 1;
            if (inst->unkb4 < inst->unkb0) {
                inst->playspeed = inst->unkac + (inst->animrate - inst->unkac) * inst->unkb4 / inst->unkb0;
            } else {
                inst->playspeed = inst->animrate;
                inst->unkb0 = 0;
            }
        }
        const f32 p = inst->playspeed;
        if (inst->unk88 > 0) {
            inst->unk8c += p;
            if (inst->unk8c == 0) {
                inst->unk84 = 1;
            } else if (inst->unk8c < inst->unk88) {
                // The weight falls linearly: with length 10 and 4 elapsed it is 0.6. At the end
                // the second track is dropped before the step below, so it is not advanced again.
                inst->unk84 = (inst->unk88 - inst->unk8c) / inst->unk88;
            } else {
                inst->unk84 = 0;
                inst->unk88 = 0;
                inst->anim2 = nullptr;
            }
        }
        if (inst->timespeed > 0) {
            inst->elapsespeed += p;
            if (inst->elapsespeed < inst->timespeed) {
                // From speed 1 to 3 over 4, an elapsed 1 gives 1.5. The new value already applies
                // to this tick's advance.
                inst->speed =
                    inst->oldspeed + (inst->newspeed - inst->oldspeed) * inst->elapsespeed / inst->timespeed;
            } else {
                inst->speed = inst->newspeed;
                inst->timespeed = 0;
            }
        }
        F += p * inst->speed;
        if (inst->anim2) {
            if (inst->unk7c > 0) {
                inst->unk80 += p;
                if (inst->unk80 < inst->unk7c) {
                    inst->speed2 = inst->unk78 + (inst->unk74 - inst->unk78) * inst->unk80 / inst->unk7c;
                } else {
                    inst->speed2 = inst->unk74;
                    inst->unk7c = 0;
                }
            }
            G += inst->speed2 * p;
        }
        if (inst->animlooping && inst->anim->unk04 > 0) {
            const f32 lastFrame = static_cast<f32>(inst->anim->unk04) - 1;
            // An end frame past the animation would never be reached, so the last frame caps the
            // loop point.
            const f32 limit = inst->endframe >= 0 ? fminf(inst->endframe, lastFrame) : lastFrame;
            bool wraps;
            f32 end, restart;
            if (inst->speed >= 0) {
                wraps = F >= limit;
                end = limit;
                restart = inst->animloopframe;
            } else {
                wraps = F <= inst->animloopframe;
                end = inst->animloopframe;
                restart = limit;
            }
            if (wraps) {
                // modelSetAnimation resets the end frame, the ramp time and looping; the saved
                // values are put back so that a wrap does not end a ramp or the loop.
                const f32 endframe = inst->endframe;
                const f32 speed = inst->speed, newspeed = inst->newspeed, oldspeed = inst->oldspeed;
                const f32 timespeed = inst->timespeed, elapsespeed = inst->elapsespeed;
                if (rootMotion) {
                    // Walks up to the loop end before restarting, otherwise the root motion of the
                    // last frames would be lost.
                    modelSetAnimFrame2WithChrStuff(inst, inst->animframe1, end, 0, 0);
                } else {
                    modelSetAnimFrame2(inst, end, 0);
                }
                modelSetAnimation(inst, inst->anim, inst->gunhand, restart, speed, inst->animloopmerge);
                inst->animlooping = 1;
                inst->endframe = endframe;
                inst->newspeed = newspeed;
                inst->oldspeed = oldspeed;
                inst->timespeed = timespeed;
                inst->elapsespeed = elapsespeed;
                if (inst->animflipfunc) {
                    bheadFlipAnimation();
                }
                // With a merge the old track continues from where it ran to. The overshoot is
                // kept: with end 29, restart 0 and F 29.4, G becomes 29.4 and F 0.4.
                G = F;
                F = restart + F - end;
            }
        }
    }
    guardD156(inst, &F);
    if (!validFrame(inst->animframe2)) {
        inst->animframe2 = 0;
    }
    if (!validFrame(G)) {
        G = inst->animframe2;
    }
    if (rootMotion) {
        if (inst->anim2) {
            // animframe1 is read again here: after a wrap it is the restart frame, so the walk
            // covers just the part since then.
            modelSetAnimFrame2WithChrStuff(inst, inst->animframe1, F, inst->animframe2, G);
        } else {
            modelSetAnimFrame2WithChrStuff(inst, inst->animframe1, F, 0, 0);
        }
    } else {
        modelSetAnimFrame2(inst, F, inst->anim2 ? G : 0);
    }
}

// Interpolates the root keys at the current fraction into the stored heading and position. It does
// not advance time, so modelTickAnim must have moved the keys first.
void sub_GAME_7F06D490(Model* inst) {
    ModelRwData_HeaderRecord* rw = rootSlot(inst);
    if (!rw || rw->unk00) {
        return;
    }
    rw->unk14 = rw->unk30;
    coord3d pos = rw->unk34;
    if (inst->unk2c != 0 && rw->unk01) {
        pos.x += (rw->unk24.x - rw->unk34.x) * inst->unk2c;
        pos.y += (rw->unk24.y - rw->unk34.y) * inst->unk2c;
        pos.z += (rw->unk24.z - rw->unk34.z) * inst->unk2c;
        rw->unk14 = sub_GAME_7F06D0CC(rw->unk30, rw->unk20, inst->unk2c);
    }
    // While fading, the height is also drawn towards the old track's by the weight unk84; x and z
    // were already blended during the walk.
    if ((inst->anim2 || inst->unk84 != 0) && rw->unk02) {
        f32 y2 = rw->unk4c.y;
        if (inst->unk5c != 0) {
            y2 += (rw->unk40.y - rw->unk4c.y) * inst->unk5c;
        }
        pos.y += (y2 - pos.y) * inst->unk84;
    }
    const coord3d unadjusted = pos;
    if (inst->unka0) {
        coord3d prev = rw->pos;
        // The previous position is passed as a copy; the call may change the new position and the
        // ground height.
        sub_GAME_7F01FC10(inst, &prev, &pos, &rw->ground);
    }
    rw->pos.x = pos.x;
    rw->pos.y = pos.y + rw->ground;
    rw->pos.z = pos.z;
    // A correction made by that call is added to the keys of both tracks. If x went from 100 to
    // 97, the valid keys move by -3; without this the next interpolation would return to the
    // uncorrected path.
    const f32 dx = pos.x - unadjusted.x;
    const f32 dz = pos.z - unadjusted.z;
    rw->unk34.x += dx;
    rw->unk34.z += dz;
    if (rw->unk01) {
        rw->unk24.x += dx;
        rw->unk24.z += dz;
    }
    if (rw->unk02) {
        rw->unk40.x += dx;
        rw->unk40.z += dz;
        rw->unk4c.x += dx;
        rw->unk4c.z += dz;
    }
}

// Refuses a missing model or model file before the root slot is looked up; the messages are
// compiled in for non-PAL regions only.
void subcalcpos(Model* inst) {
    if (!inst) {
        if constexpr (!kRegion.pal) {
            osSyncPrintf("subcalcpos: no objanim!\n");
        }
        return;
    }
    if (!inst->obj) {
        if constexpr (!kRegion.pal) {
            osSyncPrintf("subcalcpos: no objdesc!\n");
        }
        return;
    }
    sub_GAME_7F06D490(inst);
}

// Resetting the count is enough to empty the list, since entries beyond it are not read; the same
// refusals are then logged again.
void modelAnimTestForgetRefusals(void) {
    std::lock_guard<std::mutex> lock(s_refusalLock);
    s_refusalCount = 0;
    s_refusalsFull = false;
}
