#pragma once
// Model instances: what differs between two copies of one model file (scale, this frame's
// matrices, animation state, the per-node read/write words), the read/write slot layouts,
// the animation record and the render data the matrix pass reads. Region-independent: the
// descriptor is only pointed to here.
#include <cstddef>

#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct ModelFileHeader;
struct ModelNode;

// One matrix of an instance's frame matrices.
union RenderPosView {
    Mtxf mtx;
    u32 words[16];
};
static_assert(sizeof(RenderPosView) == 64);

// The parameters of one draw (matrix pass and drawing). Callers copy a template with
// zbufferenabled 1 and flags 3 and set the rest.
struct ModelRenderData {
    Mtxf* basemtx;          // for nodes without a parent
    s32 zbufferenabled;     // render modes compare and update depth
    u32 flags;              // bit 0: opaque pass, bit 1: translucent pass
    Gfx_le* gdl;            // display-list write cursor
    RenderPosView* mtxlist; // next free matrix of the frame's matrix memory
    u32 unk14;
    u32 unk18; // non-zero: display lists and rotating textures emit nothing
    u32 unk1c;
    u32 unk20;
    u32 unk24;
    u32 unk28;
    u32 unk2c;
    s32 PropType;  // drawing style
    u32 envcolour; // bits 0-7 fade level (e0), 8-15 tint level (e1)
    u32 fogcolour;
    u32 cullmode; // 0 leave, 1 clear both, 2 cull front, 3 cull back
};

// One animation of the animation table (host order, console addresses already fixed).
struct ModelAnimation {
    s32 address;        // cartridge address of frame 0's joint data; negative: console memory
    u16 unk04;          // frames
    u8 unk06;           // bits per angle
    u8 unk07;           // bit 0: loops
    u32 bitDescriptors; // console address of the root-motion field descriptors
    u16 unk0C;          // bits per frame of the root-motion stream
    u16 unk0E;          // bits per frame of the joint data
    u32 bitStream;      // console address of the root-motion stream
    u32 unk14[11];      // not read
};
static_assert(sizeof(ModelAnimation) == 64 && offsetof(ModelAnimation, bitDescriptors) == 8 &&
              offsetof(ModelAnimation, unk0C) == 12 && offsetof(ModelAnimation, bitStream) == 16);

struct ModelAnimBitField {
    u16 bitOffset;
    u8 bitCount;
    u8 padding;
    u16 valueOffset;
};
static_assert(sizeof(ModelAnimBitField) == 6);

struct Model {
    s16 unk00;     // owner tag
    s16 rwdatalen; // words of datas, -1 when there is none
    ChrRecord* chr;
    ModelFileHeader* obj; // null: a free pool slot
    RenderPosView* render_pos;
    u32* datas;
    f32 scale;
    Model* attachedto;
    ModelNode* attachedto_objinst;
    // Animation state (from here to the end).
    ModelAnimation* anim;
    u8 gunhand; // mirrored
    u8 unk25;   // second track mirrored
    u8 animlooping;
    u8 unk27;
    f32 animframe1;
    f32 unk2c; // fraction between framea and frameb
    s32 framea;
    s32 frameb;
    u8* unk34; // framea's data
    u8* unk38; // frameb's data
    f32 endframe;
    f32 speed;
    f32 newspeed;
    f32 oldspeed;
    f32 timespeed;
    f32 elapsespeed;
    ModelAnimation* anim2;
    f32 animframe2;
    f32 unk5c;
    s32 frame2a;
    s32 frame2b;
    u8* unk64;
    u8* unk68;
    f32 unk6c; // second track's end frame
    f32 speed2;
    f32 unk74;
    f32 unk78;
    f32 unk7c;
    f32 unk80;
    f32 unk84; // second-track weight
    f32 unk88; // fade length
    f32 unk8c; // fade elapsed
    f32 animloopframe;
    f32 animloopmerge;
    s32 animflipfunc;
    s32 unk9c;
    s32 unka0;
    f32 playspeed;
    f32 animrate;
    f32 unkac;
    f32 unkb0;
    f32 unkb4;
    f32 anim_translation_scale;
};

// Read/write slots; each lies at word RwDataIndex of its block, so only 4-byte alignment.
#pragma pack(push, 4)
struct ModelRwData_HeaderRecord {
    s8 unk00; // root motion not applied
    s8 unk01; // second key valid
    s8 unk02; // second-track keys valid
    u8 pad03;
    f32 ground;
    coord3d pos;
    f32 unk14; // heading
    f32 unk18; // turn blend
    f32 unk1c; // turn target
    f32 unk20; // second key angle
    coord3d unk24;
    f32 unk30; // first key angle
    coord3d unk34;
    coord3d unk40;
    coord3d unk4c;
    f32 unk58;
    f32 unk5c;
};
static_assert(sizeof(ModelRwData_HeaderRecord) == 96 && offsetof(ModelRwData_HeaderRecord, pos) == 8 &&
              offsetof(ModelRwData_HeaderRecord, unk24) == 0x24 &&
              offsetof(ModelRwData_HeaderRecord, unk58) == 0x58);
struct ModelRwData_Op07Record {
    s32 index;
};
struct ModelRwData_LODRecord {
    s32 visible;
};
struct ModelRwData_BSPRecord {
    s32 visible;
};
struct ModelRwData_Op11Record {
    s16 unk00;
    s16 unk02;
};
struct ModelRwData_GunfireRecord {
    s16 visible;
    u16 unk02;
};
struct ModelRwData_SwitchRecord {
    s32 visible;
};
struct ModelRwData_HeadPlaceholderRecord {
    ::ModelFileHeader* ModelFileHeader; // the attached head file, or null
    u32* RwDatas;
};
static_assert(sizeof(ModelRwData_HeadPlaceholderRecord) == 16);
struct ModelRwData_DisplayList_CollisionRecord {
    Vertex* Vertices;
    u64 gdl; // segment-5 address of the list
};
static_assert(sizeof(ModelRwData_DisplayList_CollisionRecord) == 16);
union ModelRwData {
    ModelRwData_HeaderRecord Header;
    ModelRwData_Op07Record Op07;
    ModelRwData_LODRecord LOD;
    ModelRwData_BSPRecord BSP;
    ModelRwData_Op11Record Op11;
    ModelRwData_GunfireRecord Gunfire;
    ModelRwData_SwitchRecord Switch;
    ModelRwData_HeadPlaceholderRecord HeadPlaceholder;
    ModelRwData_DisplayList_CollisionRecord DisplayListCollision;
};
#pragma pack(pop)
