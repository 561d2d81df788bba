/*
 * Lays out a model file's node tree so that its records can be read in place. The low byte of a
 * node's opcode is its kind, which tells the valid member of ModelRoData behind the Data pointer
 * and also indexes the two size tables. Records are shared by the instances of a model; kinds with
 * per-instance state carry an RwDataIndex for it. A descriptor outside the file leads to the root
 * node, the skeleton and the textures. The size and offset assertions pin the layouts, so a field
 * cannot move without the build failing.
 */
#pragma once
// Model files in the PC layout the converter writes: the node tree, the records of the 25 node
// kinds, the per-model descriptor built into the program's data, and the skeleton that maps
// animation data to joints. Region code: the descriptor is 8 bytes shorter in the PAL build.
#include <cstddef>
#include <type_traits>

#include "game/math/matrix_types.h"
#include "game/tex/tex.h"
#include "region.h"
#include "types.h"

#ifndef TAMRO_REGION_PAL
#error "game/model/modelfile.h is region code: list its users with tamro_region_sources"
#endif

// Records are used where they lie, so a pointer slot in the file has to be as wide as the
// program's own pointer.
static_assert(sizeof(void*) == 8, "model files hold 8-byte pointer slots");

// Addresses inside a file: segment 5 plus the byte offset from the file's start; 0 is null.
constexpr u32 MODEL_SEGMENT_BASE = 0x05000000;

// The values are stored in files and index kModelRecordSize and kModelRwWords, so they cannot be
// renumbered. MODELNODE_OPCODE_MAX is the table length, one above the last kind, 24.
enum MODELNODE_OPCODE : u16 {
    MODELNODE_OPCODE_NULL = 0,
    MODELNODE_OPCODE_HEADER = 1,
    MODELNODE_OPCODE_GROUP = 2,
    MODELNODE_OPCODE_OP03 = 3,
    MODELNODE_OPCODE_DL = 4,
    MODELNODE_OPCODE_OP05 = 5,
    MODELNODE_OPCODE_OP06 = 6,
    MODELNODE_OPCODE_OP07 = 7,
    MODELNODE_OPCODE_LOD = 8,
    MODELNODE_OPCODE_BSP = 9,
    MODELNODE_OPCODE_BBOX = 10,
    MODELNODE_OPCODE_OP11 = 11,
    MODELNODE_OPCODE_GUNFIRE = 12,
    MODELNODE_OPCODE_SHADOW = 13,
    MODELNODE_OPCODE_OP14 = 14,
    MODELNODE_OPCODE_INTERLINK = 15,
    MODELNODE_OPCODE_OP16 = 16,
    MODELNODE_OPCODE_OP17 = 17,
    MODELNODE_OPCODE_SWITCH = 18,
    MODELNODE_OPCODE_OP19 = 19,
    MODELNODE_OPCODE_OP20 = 20,
    MODELNODE_OPCODE_GROUPSIMPLE = 21,
    MODELNODE_OPCODE_DLPRIMARY = 22,
    MODELNODE_OPCODE_HEAD = 23,
    MODELNODE_OPCODE_DLCOLLISION = 24,
    MODELNODE_OPCODE_MAX = 25,
};

// Opcode bits 8 and 9: a group node's half-rotation and bend matrices.
constexpr u16 MODELGROUP_MTX_HAS_MATRIX1 = 0x100;
// Both flags lie above the kind byte: opcode 0x0302 is kind 2 with both matrices, and
// modelNodeKind masks the flags off.
constexpr u16 MODELGROUP_MTX_HAS_MATRIX2 = 0x200;

// File records sit wherever the file puts them: the root follows the 12-byte texture rows, so
// only 4-byte alignment is promised, and the layouts are packed to that.
#pragma pack(push, 4)

union ModelRoData;

// Under 4-byte packing the compiler would put Data at byte 4, so the padding is written out to
// bring it to 8; five pointers then end at 48. The records below pad for the same reason, and a
// numbered pad is named by its byte offset in hex, such as pad24 at byte 36.
struct ModelNode {
    u16 Opcode; // bits 0-7 the kind
    u8 pad02[6];
    ModelRoData* Data;
    ModelNode* Parent;
    ModelNode* Next;
    ModelNode* Prev;
    ModelNode* Child;
};
static_assert(sizeof(ModelNode) == 48 && offsetof(ModelNode, Data) == 8 &&
              offsetof(ModelNode, Parent) == 16 && offsetof(ModelNode, Next) == 24 &&
              offsetof(ModelNode, Prev) == 32 && offsetof(ModelNode, Child) == 40);

inline u32 modelNodeKind(const ModelNode* n) {
    return n->Opcode & 0xFF;
}

// A display-list reference: stays a segment-5 address after relocation.
typedef u64 ModelGdlAddr;

// Child-table entries of kinds 5 and 7: 4 bytes each, typed by the first byte.
enum MODELNODE_CHILD : u8 { MODELNODE_CHILD_VTX = 1, MODELNODE_CHILD_IMAGE = 2, MODELNODE_CHILD_TRI = 3 };
struct ModelRoData_Child_Vtx {
    u8 Type;
    u8 unk01;
    u16 VtxIndex;
};
struct ModelRoData_Child_Image {
    u8 Type;
    u8 ImageIndex;
    u8 pad[2];
};
struct ModelRoData_Child_Tri {
    u8 Type;
    u8 Index[3];
};
// Read Type first: it is byte 0 of all three forms and tells which one holds. A triangle's three
// corners are single bytes, so they reach 255, while a vertex entry has a 16-bit index.
union ModelRoData_Child_Entry {
    u8 Type;
    ModelRoData_Child_Vtx vtx;
    ModelRoData_Child_Image image;
    ModelRoData_Child_Tri tri;
};
static_assert(sizeof(ModelRoData_Child_Entry) == 4);
// The count is one byte, so a child has at most 255 entries, 255 * 4 = 1020 bytes of table.
struct ModelRoData_Child {
    u8 NumEntries;
    u8 unk01;
    u16 unk02;
    u8 pad04[4];
    ModelRoData_Child_Entry* Entries;
};
static_assert(sizeof(ModelRoData_Child) == 16 && offsetof(ModelRoData_Child, Entries) == 8);

struct ModelRoData_HeaderRecord {
    u16 AnimPart;
    s16 MatrixIndex;
    u8 pad04[4];
    ModelNode* FirstGroup;
    // Two 16-bit values and one float share the same 4 bytes at offset 16; writing one form
    // overwrites the other.
    union {
        struct {
            u16 Group1;
            u16 Group2;
        };
        f32 GroupsAsF32;
    };
    u16 RwDataIndex;
    u16 reserved;
};
static_assert(sizeof(ModelRoData_HeaderRecord) == 24 && offsetof(ModelRoData_HeaderRecord, FirstGroup) == 8 &&
              offsetof(ModelRoData_HeaderRecord, GroupsAsF32) == 16 &&
              offsetof(ModelRoData_HeaderRecord, RwDataIndex) == 20);

// JointID and the three matrix indexes fill bytes 12 to 19, and 4 bytes of padding bring
// ChildGroup to 24. The trailing padding rounds the record up to 40, the size listed for kind 2.
struct ModelRoData_GroupRecord {
    coord3d Origin;
    u16 JointID;
    s16 MatrixIDs[3];
    u8 pad14[4];
    ModelNode* ChildGroup;
    f32 BoundingVolumeRadius;
    u8 pad24[4];
};
static_assert(sizeof(ModelRoData_GroupRecord) == 40 && offsetof(ModelRoData_GroupRecord, JointID) == 12 &&
              offsetof(ModelRoData_GroupRecord, MatrixIDs) == 14 &&
              offsetof(ModelRoData_GroupRecord, ChildGroup) == 24 &&
              offsetof(ModelRoData_GroupRecord, BoundingVolumeRadius) == 32);

// Primary and Secondary are segment-5 addresses, not pointers: segment 5 must be set to BaseAddr
// before either is called, and 0 means there is no such list. ModelType 1 to 4 picks the render
// modes and whether Secondary belongs to the first pass (3) or the second (4).
struct ModelRoData_DisplayListRecord {
    ModelGdlAddr Primary;
    ModelGdlAddr Secondary;
    u8* BaseAddr;
    Vertex* Vertices;
    u16 numVertices;
    s8 ModelType;
    u8 pad23[5];
};
static_assert(sizeof(ModelRoData_DisplayListRecord) == 40 &&
              offsetof(ModelRoData_DisplayListRecord, BaseAddr) == 16 &&
              offsetof(ModelRoData_DisplayListRecord, Vertices) == 24 &&
              offsetof(ModelRoData_DisplayListRecord, numVertices) == 32 &&
              offsetof(ModelRoData_DisplayListRecord, ModelType) == 34);

// The pointers start at byte 8 and Data at 32, so Data ends at 32 + 400 = 432, where unk1A0 sits;
// padding then brings BaseAddr to 440.
struct ModelRoData_Op05Record {
    s32 NumChildren;
    u8 pad04[4];
    ModelRoData_Child* Children;
    Vertex* Vertices;
    sImageTableEntry* Images;
    u8 Data[400];
    u32 unk1A0;
    u8 pad1B4[4];
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_Op05Record) == 448 && offsetof(ModelRoData_Op05Record, Children) == 8 &&
              offsetof(ModelRoData_Op05Record, Images) == 24 &&
              offsetof(ModelRoData_Op05Record, Data) == 32 &&
              offsetof(ModelRoData_Op05Record, unk1A0) == 432 &&
              offsetof(ModelRoData_Op05Record, BaseAddr) == 440);

struct ModelRoData_Op06Record {
    u32 unk00, unk04, unk08, unk0C, unk10;
    u8 pad14[4];
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_Op06Record) == 32 && offsetof(ModelRoData_Op06Record, BaseAddr) == 24);

// Unlike kind 5 this starts with two node pointers and has an RwDataIndex, so the shared fields
// sit 16 bytes later: Children at 24 instead of 8, Data at 48 instead of 32.
struct ModelRoData_Op07Record {
    ModelNode* unk00;
    ModelNode* unk04;
    s32 NumChildren;
    u8 pad14[4];
    ModelRoData_Child* Children;
    Vertex* Vertices;
    sImageTableEntry* Images;
    u8 Data[400];
    u16 unk1A8; // the two bytes after Data: picture indexes reach 401
    u16 RwDataIndex;
    u8 pad1C4[4];
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_Op07Record) == 464 && offsetof(ModelRoData_Op07Record, NumChildren) == 16 &&
              offsetof(ModelRoData_Op07Record, Children) == 24 &&
              offsetof(ModelRoData_Op07Record, Images) == 40 &&
              offsetof(ModelRoData_Op07Record, Data) == 48 &&
              offsetof(ModelRoData_Op07Record, unk1A8) == 448 &&
              offsetof(ModelRoData_Op07Record, RwDataIndex) == 450 &&
              offsetof(ModelRoData_Op07Record, BaseAddr) == 456);

struct ModelRoData_LODRecord {
    f32 MinDistance;
    f32 MaxDistance;
    ModelNode* Affects;
    u16 RwDataIndex;
    u16 reserved;
    u8 pad14[4];
};
static_assert(sizeof(ModelRoData_LODRecord) == 24 && offsetof(ModelRoData_LODRecord, Affects) == 8 &&
              offsetof(ModelRoData_LODRecord, RwDataIndex) == 16);

// The two children hang off the record as well as the tree, so the drawing step can order them per
// instance before the walk goes down.
struct ModelRoData_BSPRecord {
    coord3d Point;
    coord3d Vector;
    ModelNode* leftChild;
    ModelNode* rightChild;
    s16 reserved; // the normal mode
    u16 RwDataIndex;
    u8 pad2C[4];
};
static_assert(sizeof(ModelRoData_BSPRecord) == 48 && offsetof(ModelRoData_BSPRecord, Vector) == 12 &&
              offsetof(ModelRoData_BSPRecord, leftChild) == 24 &&
              offsetof(ModelRoData_BSPRecord, rightChild) == 32 &&
              offsetof(ModelRoData_BSPRecord, reserved) == 40 &&
              offsetof(ModelRoData_BSPRecord, RwDataIndex) == 42);

// Minimum and maximum alternate per axis; it is not two corner points, so it cannot be read as a
// pair of coord3d.
struct bbox {
    f32 xmin, xmax, ymin, ymax, zmin, zmax;
};
struct ModelRoData_BoundingBoxRecord {
    u32 ModelNumber;
    bbox Bounds;
};
static_assert(sizeof(ModelRoData_BoundingBoxRecord) == 28);

// The union is 64 bytes long: pos covers words 0 to 2 and words[15] is at byte 60. The radius
// follows at 64.
struct ModelRoData_Op11Record {
    union {
        coord3d pos;
        u32 words[16]; // words[15]: a 32-bit address
    };
    f32 BoundingVolumeRadius;
    u16 RwDataIndex;
    u16 unk46;
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_Op11Record) == 80 &&
              offsetof(ModelRoData_Op11Record, BoundingVolumeRadius) == 64 &&
              offsetof(ModelRoData_Op11Record, RwDataIndex) == 68 &&
              offsetof(ModelRoData_Op11Record, BaseAddr) == 72);

// BaseAddr is 32 bits wide here, not a host pointer as in the other records, so it cannot be
// dereferenced as it stands.
struct ModelRoData_GunfireRecord {
    coord3d Offset;
    coord3d Size;
    sImageTableEntry* Image;
    f32 Scale;
    u16 RwDataIndex;
    u16 reserved;
    u32 BaseAddr; // the load address as a 32-bit console address
    u8 pad2C[4];
};
static_assert(sizeof(ModelRoData_GunfireRecord) == 48 && offsetof(ModelRoData_GunfireRecord, Image) == 24 &&
              offsetof(ModelRoData_GunfireRecord, Scale) == 32 &&
              offsetof(ModelRoData_GunfireRecord, RwDataIndex) == 36 &&
              offsetof(ModelRoData_GunfireRecord, BaseAddr) == 40);

struct ModelRoData_ShadowRecord {
    coord2d pos;
    coord2d size;
    sImageTableEntry* image;
    ModelNode* Header;
    f32 Scale;
    u8 pad24[4];
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_ShadowRecord) == 48 && offsetof(ModelRoData_ShadowRecord, image) == 16 &&
              offsetof(ModelRoData_ShadowRecord, Header) == 24 &&
              offsetof(ModelRoData_ShadowRecord, Scale) == 32 &&
              offsetof(ModelRoData_ShadowRecord, BaseAddr) == 40);

struct ModelRoData_Op14Record {
    coord3d pos;
    f32 Scale;
};
static_assert(sizeof(ModelRoData_Op14Record) == 16);
struct ModelRoData_InterlinkageRecord {
    coord3d pos;
    coord3d pos2;
    f32 Scale;
};
static_assert(sizeof(ModelRoData_InterlinkageRecord) == 28 &&
              offsetof(ModelRoData_InterlinkageRecord, Scale) == 24);
// Names other nodes by 16-bit index where most records use pointers, which keeps it to 24 bytes
// without padding.
struct ModelNode_Op16Record {
    coord3d pos;
    s16 nodeindex0c;
    s16 nodeindex0e;
    s16 nodeindex10;
    s16 unk12;
    f32 Scale;
};
static_assert(sizeof(ModelNode_Op16Record) == 24 && offsetof(ModelNode_Op16Record, Scale) == 20);

struct ModelRoData_Op17Record {
    s32 hitpart;
    f32 radiusSq;
    coord3d pos;
    u8 pad14[4];
    ModelNode* othernode;
    f32 scale1;
    f32 scale2;
};
static_assert(sizeof(ModelRoData_Op17Record) == 40 && offsetof(ModelRoData_Op17Record, pos) == 8 &&
              offsetof(ModelRoData_Op17Record, othernode) == 24 &&
              offsetof(ModelRoData_Op17Record, scale2) == 36);

struct ModelRoData_SwitchRecord {
    ModelNode* Controls;
    u16 RwDataIndex;
    u16 reserved;
    u8 pad0C[4];
};
static_assert(sizeof(ModelRoData_SwitchRecord) == 16 && offsetof(ModelRoData_SwitchRecord, RwDataIndex) == 8);

struct ModelRoData_Op20Record {
    u8 unk00[8];
    void* Pointer;
};
static_assert(sizeof(ModelRoData_Op20Record) == 16);

// One matrix index where a full group has three. With no pointers it needs no padding and takes 20
// bytes, a multiple of 4 but not of 8.
struct ModelRoData_GroupSimpleRecord {
    coord3d Origin;
    s16 Group1; // the node's matrix index
    u16 Group2;
    f32 BoundingVolumeRadius;
};
static_assert(sizeof(ModelRoData_GroupSimpleRecord) == 20 &&
              offsetof(ModelRoData_GroupSimpleRecord, Group1) == 12 &&
              offsetof(ModelRoData_GroupSimpleRecord, BoundingVolumeRadius) == 16);

// Has a single list and no ModelType. The draw step handles this kind in the pass of flag bit 1
// alone.
struct ModelRoData_DisplayListPrimaryRecord {
    s32 numVertices;
    u8 pad04[4];
    Vertex* Vertices;
    ModelGdlAddr Primary;
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_DisplayListPrimaryRecord) == 32 &&
              offsetof(ModelRoData_DisplayListPrimaryRecord, Vertices) == 8 &&
              offsetof(ModelRoData_DisplayListPrimaryRecord, Primary) == 16 &&
              offsetof(ModelRoData_DisplayListPrimaryRecord, BaseAddr) == 24);

// Two bytes in all: reading any other union member through such a node would run into whatever
// follows it in the file.
struct ModelRoData_HeadPlaceholderRecord {
    u16 RwDataIndex;
};
static_assert(sizeof(ModelRoData_HeadPlaceholderRecord) == 2);

// Similar to ModelRoData_DisplayListRecord but not interchangeable: after the two list addresses
// come Vertices, not BaseAddr, and ModelType is 16 bits at byte 48 instead of 8 bits at byte 34.
// Drawing takes the vertices and the first list from the instance's slot.
struct ModelRoData_DisplayList_CollisionRecord {
    ModelGdlAddr Primary;
    ModelGdlAddr Secondary;
    Vertex* Vertices;
    s16 numVertices;
    s16 numCollisionVertices;
    u8 pad1C[4];
    Vertex* CollisionVertices;
    s16* PointUsage;
    s16 ModelType;
    u16 RwDataIndex;
    u8 pad34[4];
    u8* BaseAddr;
};
static_assert(sizeof(ModelRoData_DisplayList_CollisionRecord) == 64 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, Vertices) == 16 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, numVertices) == 24 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, numCollisionVertices) == 26 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, CollisionVertices) == 32 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, PointUsage) == 40 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, ModelType) == 48 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, RwDataIndex) == 50 &&
              offsetof(ModelRoData_DisplayList_CollisionRecord, BaseAddr) == 56);

// The union is as large as its largest member, 464 bytes, but a record in a file takes just the
// bytes of its own kind. Use it through pointers or references; copying a whole union from a
// 2-byte head record would read far past it.
union ModelRoData {
    ModelRoData_HeaderRecord Header;
    ModelRoData_GroupRecord Group;
    ModelRoData_DisplayListRecord DisplayList;
    ModelRoData_Op05Record Op05;
    ModelRoData_Op06Record Op06;
    ModelRoData_Op07Record Op07;
    ModelRoData_LODRecord LOD;
    ModelRoData_BSPRecord BSP;
    ModelRoData_BoundingBoxRecord BoundingBox;
    ModelRoData_Op11Record Op11;
    ModelRoData_GunfireRecord Gunfire;
    ModelRoData_ShadowRecord Shadow;
    ModelRoData_Op14Record Op14;
    ModelRoData_InterlinkageRecord Interlinkage;
    ModelNode_Op16Record Op16;
    ModelRoData_Op17Record Op17;
    ModelRoData_SwitchRecord Switch;
    ModelRoData_Op20Record Op20;
    ModelRoData_GroupSimpleRecord GroupSimple;
    ModelRoData_DisplayListPrimaryRecord DisplayListPrimary;
    ModelRoData_HeadPlaceholderRecord HeadPlaceholder;
    ModelRoData_DisplayList_CollisionRecord DisplayListCollision;
};

#pragma pack(pop)

// Bytes of each kind's record in a file (0: the kind has none) and its read/write words.
constexpr u32 kModelRecordSize[MODELNODE_OPCODE_MAX] = {0,  24, 40, 40, 40, 448, 32, 464, 24, 48, 28, 80, 48,
                                                        48, 16, 28, 24, 40, 16,  0,  16,  20, 32, 2,  64};
// The non-zero entries are kinds 1, 7, 8, 9, 11, 12, 18, 23 and 24, exactly those whose records
// have an RwDataIndex. A kind that gains or loses per-instance state must change in both places.
constexpr u32 kModelRwWords[MODELNODE_OPCODE_MAX] = {0, 24, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1,
                                                     0, 0,  0, 0, 0, 1, 0, 0, 0, 0, 4, 4};

// The low byte of NodeType is a node kind: 0x401 & 0xFF = 1 is the header kind, and 2 and 21 are
// the two group kinds.
struct ModelJoint {
    u16 NodeType; // 0x401 animated root, 2 group joint, 21 simple group
    u16 mtxA;     // where the joint's values sit, plain play
    u16 mtxB;     // and mirrored play
};
static_assert(sizeof(ModelJoint) == 6);

// Declared after the packing ends, so the compiler aligns Joints itself; this is program data, not
// a file layout.
struct ModelSkeleton {
    s16 numjoints;
    ModelJoint* Joints;
    s16 SkeletonSize;
};

// RootNode doubles as the loaded test for drawing: subdraw returns while it is null, whatever
// isLoaded says.
struct ModelFileHeaderCommon {
    ModelNode* RootNode; // null while the file is not loaded
    ModelSkeleton* Skeleton;
    ModelNode** Switches;
    s16 numSwitches;
    s16 numMatrices;
    f32 BoundingVolumeRadius;
    s16 numRecords;
    s16 numtextures;
    ModelFileTextures* Textures;
};
// A separate base so that the field can vanish altogether. The common part is 48 bytes; the flag
// adds 4 and alignment rounds the total to 56, while the empty PAL version takes no space and
// leaves 48.
template <bool Pal> struct ModelFileHeaderTail {
    s32 isLoaded; // set by modelCalculateRwDataLen; read only by debug messages
};
template <> struct ModelFileHeaderTail<true> {};

// The descriptor of one model, built into the program's data.
struct ModelFileHeader : ModelFileHeaderCommon, ModelFileHeaderTail<kRegion.pal> {};
static_assert(offsetof(ModelFileHeaderCommon, Switches) == 16 &&
              offsetof(ModelFileHeaderCommon, numSwitches) == 24 &&
              offsetof(ModelFileHeaderCommon, BoundingVolumeRadius) == 28 &&
              offsetof(ModelFileHeaderCommon, numRecords) == 32 &&
              offsetof(ModelFileHeaderCommon, Textures) == 40);
static_assert(sizeof(ModelFileHeader) == (kRegion.pal ? 48 : 56));

// The JP build's loaded flag; the PAL descriptor has none.
template <class H> inline void modelFileHeaderSetLoaded(H* h) {
    // The template makes the assignment depend on H, so the PAL build drops it uncompiled and the
    // call does nothing there.
    if constexpr (!kRegion.pal) {
        h->isLoaded = 1;
    }
}
