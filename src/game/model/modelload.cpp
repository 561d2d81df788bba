// Model file loading: checks, relocation, display-list expansion, trim and numbering.
#include "game/model/modelload.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "cart/pccg.h"
#include "cart/pcmodels.h"
#include "core/memp.h"
#include "game/file/ob.h"
#include "game/model/modelwalk.h"
#include "game/tex/texgdl.h"
#include "game/tex/texpool.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"

namespace {

// A null slot, as the check reports it (offset 0 is a place: the root when there are no tables).
constexpr u32 kNone = 0xFFFFFFFF;

// The furthest end of the last checked file's nodes and records: display lists start after it.
u32 s_structEnd = 0;

// Log formats below print names through %s, which must not receive a null pointer.
const char* nameOr(const char* name) {
    return name ? name : "(unnamed model)";
}

// Rounds up to a multiple of 16: 33 becomes 48 and 32 stays 32.
u32 round16(u32 v) {
    return (v + 15) & ~15u;
}

// What the check learns of a file before anything is written into it.
class FileCheck {
  public:
    // Both marker arrays hold one cell per 4-byte word, plus one so that a file whose size is not
    // a multiple of 4 has a cell for its last bytes. The name and the file's bytes are not copied
    // and must stay in place while the check runs.
    FileCheck(const char* name, const u8* base, u32 size, s32 numMatrices)
        : name_(name), base_(base), size_(size), numMatrices_(numMatrices), relocated_(size / 4 + 1, 0),
          seen_(size / 4 + 1, 0) {}

    bool failed() const { return failed_; }
    u32 structEnd() const { return structEnd_; }

    // Walks the tree from the node at `rootOff` in the relocation's order.
    bool checkTree(u32 rootOff);
    // One switch slot (at file offset `at`): 0 or a node inside the file.
    bool checkSwitch(u32 at) {
        // Going through node also stores the target for checkRefs, so a switch that names a place
        // inside the file which is not a tree node is still refused.
        u32 off;
        return node(at, "switch", &off);
    }
    // After the walk: every node a slot names is one the walk met.
    bool checkRefs() {
        // Only meaningful once checkTree has finished, since that is what fills seen_. Node
        // offsets were checked to be multiples of 4, so dividing by 4 gives each its own cell.
        for (u32 off : refs_) {
            if (!seen_[off / 4]) {
                return fail("a link names 0x%X, which is not a node of the tree", off);
            }
        }
        return true;
    }

    // Returns false so that a check can report and leave in one statement. Only the first failure
    // is logged; later ones usually follow from it, but the file stays marked as failed.
    __attribute__((format(printf, 2, 3))) bool fail(const char* fmt, ...) {
        if (!failed_) {
            char text[256];
            va_list ap;
            va_start(ap, fmt);
            vsnprintf(text, sizeof text, fmt, ap);
            va_end(ap);
            sysLogPrintf(LOG_ERROR, "model %s: %s; not loaded", nameOr(name_), text);
        }
        failed_ = true;
        return false;
    }

  private:
    // Copies by bytes because nodes and records are only required to be 4-byte aligned, while a
    // slot is 8 bytes wide.
    u64 slot(u32 at) const {
        u64 v;
        memcpy(&v, base_ + at, 8);
        return v;
    }
    u32 word(u32 at) const {
        u32 v;
        memcpy(&v, base_ + at, 4);
        return v;
    }
    template <class T> T field(u32 at) const {
        T v;
        memcpy(&v, base_ + at, sizeof v);
        return v;
    }

    // A slot value: 0 (null, *off = 0) or the segment-5 address of `need` bytes inside the file
    // at a multiple of `align`.
    bool addr(u64 v, u32 need, u32 align, const char* what, u32* off) {
        *off = kNone;
        if (v == 0) {
            return true;
        }
        // The first comparison keeps the subtraction from wrapping below zero, and the second
        // keeps the offset under the file's size, so the narrowing to 32 bits that follows loses
        // nothing.
        if (v < MODEL_SEGMENT_BASE || v - MODEL_SEGMENT_BASE >= size_) {
            return fail("%s address 0x%llX lies outside the file (%u bytes)", what,
                        static_cast<unsigned long long>(v), size_);
        }
        const u32 o = static_cast<u32>(v - MODEL_SEGMENT_BASE);
        // The sum is made in 64 bits so that a large need cannot wrap round to a small end.
        if (static_cast<u64>(o) + need > size_) {
            return fail("%s at 0x%X (%u bytes) passes the file's end (%u bytes)", what, o, need, size_);
        }
        if (o % align != 0) {
            return fail("%s at 0x%X is not aligned to %u", what, o, align);
        }
        *off = o;
        // Everything a checked slot points at raises this end, vertex and image arrays included.
        // prepare later insists that the first display list starts at or beyond it, because
        // expanding the lists overwrites all that follows.
        if (o + need > structEnd_) {
            structEnd_ = o + need;
        }
        return true;
    }
    // A slot that relocation writes: written once only, so no slot is moved twice.
    bool mark4(u32 at) {
        // Adding the load offset twice would give a wild pointer, so two records that overlap in a
        // word relocation writes are refused. Overlap in words that are only read is allowed.
        if (relocated_[at / 4]) {
            return fail("two records share the word at 0x%X", at);
        }
        relocated_[at / 4] = 1;
        return true;
    }
    bool mark8(u32 at) { return mark4(at) && mark4(at + 4); }
    // A record link that becomes the node's child at run time (a switch's controlled node, a
    // BSP side) must not name the node itself or an ancestor: every walk would go round.
    bool notAbove(u32 nodeOff, u32 target, const char* what) {
        // Climbs the parent slots, still as file offsets, and compares each node with the target.
        // The step limit ends the climb even if the parent links themselves form a loop. A null
        // target never matches and passes.
        u32 n = nodeOff;
        for (s32 steps = 0; n != kNone && steps < kModelWalkCap; steps++) {
            if (n == target) {
                return fail("%s at 0x%X names 0x%X, %s (a loop)", what, nodeOff, target,
                            n == nodeOff ? "itself" : "an ancestor");
            }
            const u64 parent = slot(n + 16);
            if (parent < MODEL_SEGMENT_BASE || parent - MODEL_SEGMENT_BASE + 48 > size_) {
                break; // the top, or a parent link the walk checks on its own
            }
            n = static_cast<u32>(parent - MODEL_SEGMENT_BASE);
        }
        return true;
    }
    // A pointer slot of a record: checked, then marked as written by relocation.
    bool ptr(u32 at, u32 need, u32 align, const char* what, u32* off) {
        // Null slots are marked too, so no other record can claim those words as slots of its own.
        return addr(slot(at), need, align, what, off) && mark8(at);
    }
    // A node slot: the node must be one the walk meets, so relocation has moved its links.
    bool node(u32 at, const char* what, u32* off) {
        // A node takes 48 bytes: the opcode area and five 8-byte slots at offsets 8, 16, 24, 32
        // and 40.
        if (!ptr(at, 48, 4, what, off)) {
            return false;
        }
        // The target may not have been walked yet, so it is only noted here and compared with the
        // walk's result at the end.
        if (*off != kNone) {
            refs_.push_back(*off);
        }
        return true;
    }
    bool matrix(s32 index, const char* what) {
        // A negative index is refused along with one past the end; with 10 matrices, 0 to 9 pass.
        if (index < 0 || index >= numMatrices_) {
            return fail("%s matrix index %d outside the model's %d matrices", what, index, numMatrices_);
        }
        return true;
    }
    bool vertices(u32 at, s64 count, const char* what) {
        // The limit keeps count * 16 at no more than 0x100000, well inside 32 bits, and a negative
        // count is stopped before it is cast to unsigned.
        if (count < 0 || count > 0x10000) {
            return fail("%s count %lld is out of range", what, static_cast<long long>(count));
        }
        u32 off;
        return ptr(at, static_cast<u32>(count * 16), 4, what, &off);
    }
    // `strips`: a vertex entry names its count of vertices (at least the pinned pair of a tube).
    bool childTables(u32 rec, u32 childrenAt, u32 verticesAt, u32 imagesAt, bool strips);
    // The words the load writes later (the numbering's index, the display-list references):
    // no relocated slot may share them.
    bool written(u32 kind, u32 d) {
        static constexpr s32 kRwIndexAt[MODELNODE_OPCODE_MAX] = {-1, 20, -1, -1, -1, -1, -1, 450, 16,
                                                                 42, -1, 68, 36, -1, -1, -1, -1,  -1,
                                                                 8,  -1, -1, -1, -1, 0,  50};
        // The table gives each kind's byte offset of its index within the record, -1 for none. The
        // index is a 16-bit value, so the offset is rounded down to the word that holds it: 450
        // marks the word at 448, and 42 the one at 40.
        if (kRwIndexAt[kind] >= 0 && !mark4((d + static_cast<u32>(kRwIndexAt[kind])) & ~3u)) {
            return false;
        }
        // These kinds also get new display-list addresses from setGdl after expansion: two
        // references at offsets 0 and 8, or a single one at 16.
        switch (kind) {
        case MODELNODE_OPCODE_DL:
        case MODELNODE_OPCODE_DLCOLLISION:
            return mark8(d) && mark8(d + 8);
        case MODELNODE_OPCODE_DLPRIMARY:
            return mark8(d + 16);
        default:
            return true;
        }
    }
    bool record(u32 kind, u32 d, u32 nodeOff);

    const char* name_;
    const u8* base_;
    u32 size_;
    s32 numMatrices_;
    std::vector<u8> relocated_; // per 4-byte word
    std::vector<u8> seen_;      // per 4 bytes: a node the walk met
    std::vector<u32> refs_;     // nodes named by slots
    u32 structEnd_ = 0;         // end of the furthest node or record
    bool failed_ = false;
};

// Checks a table of child groups together with the vertices and images its entries index.
// Relocation follows num and the children pointer without further tests, and drawing indexes by
// the entries, so counts, pointers and indexes are all bounded here.
bool FileCheck::childTables(u32 rec, u32 childrenAt, u32 verticesAt, u32 imagesAt, bool strips) {
    const s32 num = field<s32>(rec);
    if (num < 0 || num > 0x10000) {
        return fail("child table count %d is out of range", num);
    }
    u32 children, verts, images;
    if (!ptr(childrenAt, static_cast<u32>(num) * 16, 4, "child table", &children) ||
        !ptr(verticesAt, 16, 4, "child vertices", &verts) || !ptr(imagesAt, 12, 4, "child images", &images)) {
        return false;
    }
    // A null table is accepted only with a count of 0.
    if (num > 0 && children == kNone) {
        return fail("%d child tables at a null address", num);
    }
    for (s32 i = 0; i < num; i++) {
        // A table is 16 bytes: its first byte is the number of entries and the pointer at offset 8
        // leads to them, four bytes each.
        const u32 c = children + static_cast<u32>(i) * 16;
        const u32 n = base_[c];
        u32 entries;
        if (!ptr(c + 8, n * 4, 2, "child entries", &entries)) {
            return false;
        }
        // A null entry pointer passes without its entries being looked at, whatever the count byte
        // says.
        for (u32 e = 0; e < n && entries != kNone; e++) {
            const u8* ent = base_ + entries + e * 4;
            // The ends are byte counts from the start of the vertex or image array, and -1 means
            // the entry names none. Index 3 in the image array needs (3 + 1) * 12 = 48 bytes.
            s64 vtxEnd = -1;
            s64 imgEnd = -1;
            switch (ent[0]) {
            case MODELNODE_CHILD_VTX:
                // The 16-bit value at byte 2 is the first vertex. For first vertex 10, a strip of
                // 5 needs (10 + 5) * 16 = 240 bytes, while without strips one vertex is enough and
                // the end is 176.
                vtxEnd = (static_cast<s64>(field<u16>(entries + e * 4 + 2)) +
                          (strips ? std::max<s64>(ent[1], 2) : 1)) *
                         16;
                break;
            case MODELNODE_CHILD_IMAGE:
                if (ent[1] != 255) { // 255: no image
                    imgEnd = (static_cast<s64>(ent[1]) + 1) * 12;
                }
                break;
            case MODELNODE_CHILD_TRI:
                // Only the largest of the three corner indexes matters: corners 2, 7 and 4 need (7
                // + 1) * 16 = 128 bytes.
                vtxEnd = (static_cast<s64>(std::max({ent[1], ent[2], ent[3]})) + 1) * 16;
                break;
            default:
                break;
            }
            // The array pointer itself was checked for one element only, because the record does
            // not give the array's length. The length is proved here, entry by entry.
            if (vtxEnd >= 0 && (verts == kNone || verts + vtxEnd > size_)) {
                return fail("child entry %u of table %d names a vertex past the file", e, i);
            }
            if (imgEnd >= 0 && (images == kNone || images + imgEnd > size_)) {
                return fail("child entry %u of table %d names an image past the file", e, i);
            }
        }
    }
    return true;
}

// Checks the pointer slots and matrix indexes of one record, and marks the words relocation will
// write. Its cases have to keep in step with modelPromoteNodeOffsetsToPointers: a slot moved there
// but not checked here would turn file data into an unchecked pointer.
bool FileCheck::record(u32 kind, u32 d, u32 nodeOff) {
    const u16 opcode = field<u16>(nodeOff);
    u32 off;
    switch (kind) {
    case MODELNODE_OPCODE_HEADER:
        return matrix(field<s16>(d + 2), "header") && node(d + 8, "header group", &off);
    case MODELNODE_OPCODE_OP20:
        // Only the address is required to lie in the file, since the size of what it points to is
        // not known here.
        return ptr(d + 8, 1, 1, "record pointer", &off);
    case MODELNODE_OPCODE_GROUP:
    case MODELNODE_OPCODE_OP03: {
        // The second and third matrix indexes count only when the opcode's option bits say they
        // are present, so unused values there do not refuse the file.
        if (!matrix(field<s16>(d + 14), "group") ||
            ((opcode & MODELGROUP_MTX_HAS_MATRIX1) && !matrix(field<s16>(d + 16), "group half")) ||
            ((opcode & MODELGROUP_MTX_HAS_MATRIX2) && !matrix(field<s16>(d + 18), "group bend"))) {
            return false;
        }
        return node(d + 24, "group child", &off);
    }
    case MODELNODE_OPCODE_OP17:
        return node(d + 24, "hit sphere node", &off);
    case MODELNODE_OPCODE_DL:
        // The extra mark8 covers the slot where relocation stores the load address; the value the
        // file has there is ignored.
        return vertices(d + 24, field<u16>(d + 32), "display-list vertices") && mark8(d + 16);
    case MODELNODE_OPCODE_OP05:
        return childTables(d, d + 8, d + 16, d + 24, false) && mark8(d + 440);
    case MODELNODE_OPCODE_OP07:
        return node(d + 0, "tube node", &off) && node(d + 8, "tube node", &off) &&
               childTables(d + 16, d + 24, d + 32, d + 40, true) && mark8(d + 456);
    case MODELNODE_OPCODE_OP06:
        return mark8(d + 24);
    case MODELNODE_OPCODE_DLPRIMARY:
        // The count is of quads: four vertices each.
        return vertices(d + 8, static_cast<s64>(field<s32>(d)) * 4, "display-list vertices") && mark8(d + 24);
    case MODELNODE_OPCODE_LOD:
        return node(d + 8, "level of detail", &off);
    case MODELNODE_OPCODE_BSP:
        return node(d + 24, "BSP left", &off) && notAbove(nodeOff, off, "BSP side") &&
               node(d + 32, "BSP right", &off) && notAbove(nodeOff, off, "BSP side");
    case MODELNODE_OPCODE_OP11: {
        // This record holds a 32-bit address rather than an 8-byte slot, so it takes a 4-byte mark
        // and is moved later by moved32.
        const u32 w = word(d + 60);
        return addr(w, 1, 1, "record word", &off) && mark4(d + 60) && mark8(d + 72);
    }
    case MODELNODE_OPCODE_GUNFIRE:
        // The base address of this kind is a 32-bit console address, hence a 4-byte mark where
        // other kinds have 8.
        return ptr(d + 24, 12, 4, "gunfire image", &off) && mark4(d + 40);
    case MODELNODE_OPCODE_SHADOW:
        return ptr(d + 16, 12, 4, "shadow image", &off) && node(d + 24, "shadow header", &off) &&
               mark8(d + 40);
    case MODELNODE_OPCODE_SWITCH:
        // The controlled node becomes this node's child later, during numbering, so a link back to
        // itself or an ancestor is refused now.
        return node(d + 0, "switch", &off) && notAbove(nodeOff, off, "switch");
    case MODELNODE_OPCODE_GROUPSIMPLE:
        return matrix(field<s16>(d + 12), "simple group");
    case MODELNODE_OPCODE_DLCOLLISION: {
        const s16 nv = field<s16>(d + 24);
        const s16 nc = field<s16>(d + 26);
        u32 coll;
        if (!vertices(d + 16, nv, "collision-list vertices") || nc < 0 ||
            !ptr(d + 32, static_cast<u32>(nc) * 16, 4, "collision vertices", &coll) ||
            !ptr(d + 40, static_cast<u32>(nv < 0 ? 0 : nv) * 2, 2, "point usage", &off) || !mark8(d + 56)) {
            // The condition above stops at the first failed test. A negative count is the one case
            // that has not logged anything yet; if the vertices failed first, fail keeps their
            // message and ignores this one.
            return nc < 0 ? fail("collision vertex count %d is negative", nc) : false;
        }
        for (s32 i = 0; i < nc; i++) {
            // Each 16-byte collision vertex has a 32-bit link at offset 8. Relocation adds the
            // load offset to each of them, so each needs its own check and mark.
            const u32 at = coll + static_cast<u32>(i) * 16 + 8;
            if (!addr(word(at), 1, 1, "collision vertex link", &off) || !mark4(at)) {
                return false;
            }
        }
        return true;
    }
    default:
        return true;
    }
}

// Goes depth first: down to the child, else to the next sibling, else up through the parents until
// one has a sibling. This is the path relocation takes, so a node is fully checked before its
// links are followed, and the walk ends when a parent slot is null.
bool FileCheck::checkTree(u32 rootOff) {
    u32 cur = rootOff;
    // The same steps the bounded walks count: every later walk of this tree must end in them.
    s32 steps = 0;
    while (cur != kNone) {
        // Climbing steps count too, further down, so a tree that passes here also ends within the
        // limit of the later walks instead of being cut short by it.
        if (++steps >= kModelWalkCap - 1) {
            return fail("more than %d nodes", kModelWalkCap - 2);
        }
        if (seen_[cur / 4]) {
            return fail("node at 0x%X is reached twice (a loop in the node links)", cur);
        }
        seen_[cur / 4] = 1;
        // The kind is the opcode's low byte; the bits above it are options.
        const u32 kind = field<u16>(cur) & 0xFF;
        if (kind >= MODELNODE_OPCODE_MAX) {
            return fail("node at 0x%X has unknown kind %u", cur, kind);
        }
        u32 data, parent, next, prev, child;
        const u32 recSize = kModelRecordSize[kind];
        const u32 recAlign = 4; // records are reached as the 4-byte aligned union
        // Kinds with no known record size still get their data pointer checked, as one byte at any
        // alignment, because relocation moves it whatever the kind.
        if (!ptr(cur + 8, recSize ? recSize : 1, recSize ? recAlign : 1, "record", &data) ||
            !node(cur + 16, "parent", &parent) || !node(cur + 24, "next", &next) ||
            !node(cur + 32, "prev", &prev) || !ptr(cur + 40, 48, 4, "child", &child)) {
            return false;
        }
        // The child slot is read by ptr, which does not note a reference, so it is added here. A
        // level of detail is left out because its Child slot is replaced by the record's node.
        if (child != kNone && kind != MODELNODE_OPCODE_LOD) {
            refs_.push_back(child);
        }
        // The two kinds named here may come without a record even though a size is set for them.
        // For the others a null record would be read through by later code.
        if (recSize != 0 && data == kNone && kind != MODELNODE_OPCODE_NULL && kind != MODELNODE_OPCODE_OP19) {
            return fail("node at 0x%X of kind %u has no record", cur, kind);
        }
        if (data != kNone && recSize != 0 && (!record(kind, data, cur) || !written(kind, data))) {
            return false;
        }
        if (kind == MODELNODE_OPCODE_LOD) {
            // Relocation makes the node's child its level (its own Child slot is dropped).
            const u64 v = slot(data + 8);
            // The slot was already checked by record, so the subtraction cannot wrap.
            child = v ? static_cast<u32>(v - MODEL_SEGMENT_BASE) : kNone;
        }
        if (child != kNone) {
            cur = child;
            continue;
        }
        u32 n = cur;
        cur = kNone;
        while (n != kNone) {
            u32 sib;
            // The offsets are read from the file again on the way up, because the walk keeps no
            // stack of the nodes above it.
            if (!addr(slot(n + 24), 48, 4, "next", &sib)) {
                return false;
            }
            if (sib != kNone) {
                cur = sib;
                break;
            }
            if (++steps >= kModelWalkCap - 1) {
                return fail("the parent links do not end (a loop)");
            }
            if (!addr(slot(n + 16), 48, 4, "parent", &n)) {
                return false;
            }
            // Coming up to a node that was never entered would mean that the parent link does not
            // match the path down, and relocation would then read links that it has not moved yet.
            if (n != kNone && !seen_[n / 4]) {
                return fail("a parent link names 0x%X, which the walk has not met before", n);
            }
        }
    }
    return true;
}

// Tests the first and last byte, so a buffer that starts inside and runs out at the end is
// refused, as is a size of 0 or less.
bool inConsoleMemory(const u8* p, s64 size) {
    return size > 0 && dramIsConsolePtr(p) && dramIsConsolePtr(p + size - 1);
}

// Callers can tell a failed load by the null RootNode. The counts are left alone since they
// describe the file, not the load.
void clearLoad(ModelFileHeader* desc) {
    desc->RootNode = nullptr;
    desc->Switches = nullptr;
    desc->Textures = nullptr;
}

// The load's refusal after the file was read: nothing points into it, and a stage-bank load
// gives its whole buffer back.
void refuse(ModelFileHeader* desc, s32 index, u8* start, bool bank) {
    clearLoad(desc);
    // Index 0 means the name was not found, so there is no file entry whose size could be set.
    if (index != 0) {
        fileSetSize(index, start, 0, bank ? 1 : 0);
    }
}

// One display list met by the iteration: where its reference sits and its file offset.
struct GdlRef {
    // The lists are collected first and rewritten afterwards, because modelIterateDisplayLists
    // finds its place by comparing the references that setGdl changes.
    ModelNode* node;
    bool secondary;
    u32 off;
};

// Takes a segment address, not a host pointer. The default case is the single-reference kind, the
// only other one that the iteration hands out.
void setGdl(const GdlRef& r, ModelGdlAddr addr) {
    ModelRoData* d = r.node->Data;
    switch (modelNodeKind(r.node)) {
    case MODELNODE_OPCODE_DL:
        (r.secondary ? d->DisplayList.Secondary : d->DisplayList.Primary) = addr;
        break;
    case MODELNODE_OPCODE_DLCOLLISION:
        (r.secondary ? d->DisplayListCollision.Secondary : d->DisplayListCollision.Primary) = addr;
        break;
    default:
        d->DisplayListPrimary.Primary = addr;
        break;
    }
}

// The preparation proper; false when the file is refused.
bool prepare(ModelFileHeader* desc, char* name, u8* dest, texpool* pool) {
    // Expects a relocated header whose Switches points at the start of the file, which holds even
    // for a file with no switches. On false the buffer may be half rewritten, so callers must drop
    // it.
    const s32 index = fileGetIndex(name);
    const u32 bufSize = static_cast<u32>(get_rom_remaining_buffer_for_index(index));
    const u32 fileSize = static_cast<u32>(get_pc_remaining_buffer_for_index(index));
    u8* const start = reinterpret_cast<u8*>(desc->Switches);
    const bool bank = dest == nullptr;

    // Kept in the order of the iteration, which later has to match the order of the lists in the
    // file.
    std::vector<GdlRef> lists;
    ModelNode* node = nullptr;
    ModelGdlAddr gdl = 0;
    for (;;) {
        modelIterateDisplayLists(desc, &node, &gdl);
        if (!node) {
            break;
        }
        const u32 kind = modelNodeKind(node);
        // Which reference the list came from: a node may hold one list in both.
        bool secondary = false;
        if (kind == MODELNODE_OPCODE_DL) {
            secondary = node->Data->DisplayList.Primary != gdl;
        } else if (kind == MODELNODE_OPCODE_DLCOLLISION) {
            secondary = node->Data->DisplayListCollision.Primary != gdl;
        }
        // The references are still segment addresses here, because relocation does not touch them.
        if (gdl < MODEL_SEGMENT_BASE || gdl - MODEL_SEGMENT_BASE >= fileSize) {
            sysLogPrintf(LOG_ERROR, "model %s: display list 0x%llX lies outside the file; not loaded",
                         nameOr(name), static_cast<unsigned long long>(gdl));
            return false;
        }
        lists.push_back({node, secondary, static_cast<u32>(gdl - MODEL_SEGMENT_BASE)});
        // A list takes at least 16 bytes, so a 4096-byte file can have 256 at most. This also ends
        // the loop if the iteration keeps handing out lists.
        if (lists.size() > fileSize / 16) {
            sysLogPrintf(LOG_ERROR, "model %s: more display lists than the file can hold; not loaded",
                         nameOr(name));
            return false;
        }
    }
    if (lists.empty()) {
        // Without lists the bank load would keep the whole free rest of bank 4: keep the file.
        fileSetSize(index, start, round16(fileSize), bank ? 1 : 0);
        return true;
    }
    const u32 first = lists[0].off;
    // A list has no stored length: it runs to the start of the next one, and the last runs to the
    // end of the file. That works only if the offsets strictly rise, which also makes the first
    // entry the lowest.
    for (size_t i = 0; i < lists.size(); i++) {
        const u32 end = i + 1 < lists.size() ? lists[i + 1].off : fileSize;
        if (end <= lists[i].off || (end - lists[i].off) % 16 != 0 || lists[i].off % 8 != 0) {
            sysLogPrintf(LOG_ERROR,
                         "model %s: display lists are out of order or not whole commands at 0x%X; not loaded",
                         nameOr(name), lists[i].off);
            return false;
        }
    }
    // The root node must end before the first list, and so must everything the check saw a slot
    // point at, as the expansion writes from first onwards.
    if (first < static_cast<u32>(reinterpret_cast<u8*>(desc->RootNode) - start) + 48 || first < s_structEnd) {
        sysLogPrintf(LOG_ERROR,
                     "model %s: nodes or records lie among the display lists (from 0x%X); not loaded",
                     nameOr(name), first);
        return false;
    }

    // The tail goes to the buffer's end; each list is then expanded back from `first`.
    const u32 tail = fileSize - first;
    // Rounded down to 16 so the moved copy keeps the alignment the lists had. A file of 0x1804
    // bytes in a buffer of 0x2000 leaves 0x7FC, so the tail moves up by 0x7F0.
    const u32 shift = (bufSize - fileSize) & ~15u;
    texCopyGdls(reinterpret_cast<Gfx_le*>(start + first), reinterpret_cast<Gfx_le*>(start + first + shift),
                static_cast<s32>(tail));
    texLoadFromModelFileHeader(desc, pool);
    // Output is packed from here while input is read from the moved copy. With first 0x400 and
    // shift 0x200, the list at 0x400 is read at 0x600 and written at 0x400; if it expands to 0x180
    // bytes, the next is written at 0x580.
    u32 write = first;
    for (size_t i = 0; i < lists.size(); i++) {
        const u32 off = lists[i].off;
        const u32 end = i + 1 < lists.size() ? lists[i + 1].off : fileSize;
        // The node gets the new position of the list before it is expanded, again as a segment
        // address.
        setGdl(lists[i], MODEL_SEGMENT_BASE + write);
        // No output may reach the next list's unread copy, nor the buffer's end.
        texSetGdlRoom(reinterpret_cast<Gfx_le*>(start + end + shift));
        const s32 written =
            texLoadFromGdl(reinterpret_cast<Gfx_le*>(start + off + shift), static_cast<s32>(end - off),
                           reinterpret_cast<Gfx_le*>(start + write), pool);
        // The output would have run into commands not read yet. The lists before this one are
        // already rewritten in place, so the whole file is given up.
        if (texGdlRanOutOfRoom()) {
            sysLogPrintf(LOG_ERROR,
                         "model %s: display list %zu does not fit its buffer once expanded; not loaded",
                         nameOr(name), i);
            return false;
        }
        write += static_cast<u32>(written);
    }
    // Cuts the file's size down to the last expanded command; the leftover moved copy beyond it is
    // no longer needed.
    fileSetSize(index, start, round16(write), bank ? 1 : 0);
    return true;
}

} // namespace

// Loads the file, checks it as offsets, turns offsets into pointers, numbers the slots and expands
// the display lists, in that order. The caller must have set the counts of switches, textures and
// matrices in desc. With a null dest the file goes to the stage bank, otherwise into dest. On
// failure desc ends with a null RootNode.
void load_object_fill_header(ModelFileHeader* desc, char* name, u8* dest, s32 size, texpool* pool) {
    if (!desc) {
        return;
    }
    pcmodelsPatchTable();
    pccgPatchTable();
    rommodPatchTable();
    // Done before the first early return, so that a load that fails at any later step does not
    // leave pointers from an earlier load.
    clearLoad(desc);

    const s32 index = fileGetIndex(name);
    u8* start;
    if (dest) {
        if (!inConsoleMemory(dest, size)) {
            sysLogPrintf(LOG_ERROR,
                         "model %s: load buffer %p (%d bytes) is not in console memory; not loaded",
                         nameOr(name), static_cast<void*>(dest), size);
            return;
        }
        start = static_cast<u8*>(_fileNameLoadToAddr(name, FILELOADMETHOD_EXTRAMEM, dest, size));
    } else {
        if (index != 0) {
            resource_lookup_data_array[index].poolRemaining = 0;
            // The file's lists are read as 8-byte commands in place: start it on an 8-byte
            // boundary whatever size the bank's last file had.
            const u8* pos = g_mempPools[MEMPOOL_STAGE].pos;
            // The bytes up to the next multiple of 8: an address ending in 3 gives 5, and one
            // already aligned gives 0.
            const u32 pad = pos ? static_cast<u32>(-reinterpret_cast<uintptr_t>(pos) & 7) : 0;
            if (pad != 0) {
                mempAllocBytesInBank(pad, MEMPOOL_STAGE);
            }
        }
        start = static_cast<u8*>(_fileNameLoadToBank(name, FILELOADMETHOD_EXTRAMEM, 256, MEMPOOL_STAGE));
    }
    if (index == 0) {
        return; // the file loader has logged the name
    }
    const bool bank = dest == nullptr;
    const u32 fileSize = static_cast<u32>(get_pc_remaining_buffer_for_index(index));
    const u32 bufSize = static_cast<u32>(get_rom_remaining_buffer_for_index(index));
    if (fileSize == 0) {
        sysLogPrintf(LOG_ERROR, "model %s: the file could not be placed in its buffer; not loaded",
                     nameOr(name));
        refuse(desc, index, start, bank);
        return;
    }
    if (reinterpret_cast<uintptr_t>(start) % 8 != 0) {
        // Nodes and lists are read in place: a buffer off an 8-byte boundary (a caller's, or
        // another pool's once the stage bank is full) cannot hold them.
        sysLogPrintf(LOG_ERROR, "model %s: load buffer %p is not on an 8-byte boundary; not loaded",
                     nameOr(name), static_cast<void*>(start));
        refuse(desc, index, start, bank);
        return;
    }
    // The size reported for the buffer must cover the file, and the whole buffer has to be console
    // memory, since relocation also stores 32-bit console addresses of it.
    if (fileSize > bufSize || !inConsoleMemory(start, bufSize)) {
        sysLogPrintf(LOG_ERROR, "model %s: file of %u bytes does not lie in its %u-byte buffer; not loaded",
                     nameOr(name), fileSize, bufSize);
        refuse(desc, index, start, bank);
        return;
    }
    // The file begins with 8 bytes per switch and 12 per texture, and the root node follows at
    // once. Three switches and five textures put it at 24 + 60 = 84. The 64-bit sum cannot
    // overflow for large counts.
    const s64 tables = 8 * static_cast<s64>(desc->numSwitches) + 12 * static_cast<s64>(desc->numtextures);
    if (desc->numSwitches < 0 || desc->numtextures < 0 || tables + 48 > fileSize) {
        sysLogPrintf(LOG_ERROR,
                     "model %s: %d switches and %d textures leave no root node in %u bytes; not loaded",
                     nameOr(name), desc->numSwitches, desc->numtextures, fileSize);
        refuse(desc, index, start, bank);
        return;
    }
    // The check only reads the buffer. Nothing is relocated until it has passed, as a half-moved
    // file could no longer be checked.
    FileCheck check(name, start, fileSize, desc->numMatrices);
    for (s32 i = 0; i < desc->numSwitches && !check.failed(); i++) {
        check.checkSwitch(static_cast<u32>(i) * 8);
    }
    const u32 rootOff = static_cast<u32>(tables);
    if (!check.failed()) {
        // The order matters: checkRefs compares with the nodes that checkTree has marked.
        check.checkTree(rootOff) && check.checkRefs();
    }
    if (check.failed()) {
        refuse(desc, index, start, bank);
        return;
    }
    // The root is reached by its position and not through a slot, so its own 48 bytes are added
    // here. prepare reads this value, so it must be set before that call.
    s_structEnd = std::max(check.structEnd(), rootOff + 48);

    desc->Switches = reinterpret_cast<ModelNode**>(start);
    desc->Textures = reinterpret_cast<ModelFileTextures*>(start + 8 * desc->numSwitches);
    desc->RootNode = reinterpret_cast<ModelNode*>(start + rootOff);
    // Needs the header's Switches and RootNode in place, because it starts from both.
    sub_GAME_7F075A90(desc, MODEL_SEGMENT_BASE, start);
    // numRecords is stored as a signed 16-bit count, so a larger total would turn negative there.
    // This call also links the children of switches and BSP nodes.
    if (modelCalculateRwDataIndexes(desc->RootNode) > 0x7FFF) {
        sysLogPrintf(LOG_ERROR, "model %s: more than 32767 read/write words; not loaded", nameOr(name));
        refuse(desc, index, start, bank);
        return;
    }
    if (!prepare(desc, name, dest, pool)) {
        refuse(desc, index, start, bank);
    }
}

// Loads into the stage bank and passes a null texture pool on.
void fileLoad(ModelFileHeader* desc, char* name) {
    load_object_fill_header(desc, name, nullptr, 0, nullptr);
}

void load_object_into_memory_unused_maybe(ModelFileHeader* desc, char* name, u8* dest, s32 size) {
    load_object_fill_header(desc, name, dest, size, nullptr);
}

// Moves the switch table and then the whole tree from segment addresses to host pointers. It must
// run once per load, because a second pass would add the offset again.
void sub_GAME_7F075A90(ModelFileHeader* desc, u32 base, u8* load) {
    // The difference is unsigned and may wrap, but adding it still gives the right result: base +
    // 0x40 becomes load + 0x40.
    const u64 delta = reinterpret_cast<u64>(load) - base;
    for (s32 i = 0; i < desc->numSwitches; i++) {
        u64 v;
        memcpy(&v, &desc->Switches[i], 8);
        // An empty switch must stay null; adding the offset would make it look like a valid node.
        if (v != 0) {
            v += delta;
            memcpy(&desc->Switches[i], &v, 8);
        }
    }
    modelPromoteNodeOffsetsToPointers(desc->RootNode, base, load);
}

namespace {

template <class T> T* moved(T* slot, u64 delta) {
    return slot ? reinterpret_cast<T*>(reinterpret_cast<u64>(slot) + delta) : nullptr;
}

u32 moved32(u32 word, u32 delta) {
    return word ? word + delta : 0;
}

ModelRoData_Child* movedChildren(s32 num, ModelRoData_Child* children, u64 delta) {
    // The table pointer is moved first because the entries are then read and written through it.
    children = moved(children, delta);
    for (s32 i = 0; i < num && children; i++) {
        children[i].Entries = moved(children[i].Entries, delta);
    }
    return children;
}

} // namespace

// Each slot moved here must have passed FileCheck and is moved once, as each node is visited once.
// Both a host offset and a 32-bit console offset are used, since some records keep addresses in a
// 32-bit word.
void modelPromoteNodeOffsetsToPointers(ModelNode* start, u32 base, u8* load) {
    const u64 delta = reinterpret_cast<u64>(load) - base;
    const u32 conLoad = osVirtualToPhysical(load);
    const u32 delta32 = conLoad - base;
    u8* const loadAddr = static_cast<u8*>(portConToHost(conLoad));
    ModelWalk walk{"relocation"};
    for (ModelNode* n = start; n;) {
        // The node's own links go first: the record is read through Data just below, and the walk
        // follows Child, Next and Parent to find the next node.
        n->Data = moved(n->Data, delta);
        n->Parent = moved(n->Parent, delta);
        n->Next = moved(n->Next, delta);
        n->Prev = moved(n->Prev, delta);
        n->Child = moved(n->Child, delta);
        ModelRoData* d = n->Data;
        if (d) {
            switch (modelNodeKind(n)) {
            case MODELNODE_OPCODE_HEADER:
                d->Header.FirstGroup = moved(d->Header.FirstGroup, delta);
                break;
            case MODELNODE_OPCODE_OP20:
                d->Op20.Pointer = moved(d->Op20.Pointer, delta);
                break;
            case MODELNODE_OPCODE_GROUP:
            case MODELNODE_OPCODE_OP03:
                d->Group.ChildGroup = moved(d->Group.ChildGroup, delta);
                break;
            case MODELNODE_OPCODE_OP17:
                d->Op17.othernode = moved(d->Op17.othernode, delta);
                break;
            case MODELNODE_OPCODE_DL:
                d->DisplayList.Vertices = moved(d->DisplayList.Vertices, delta);
                d->DisplayList.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_OP05:
                d->Op05.Children = movedChildren(d->Op05.NumChildren, d->Op05.Children, delta);
                d->Op05.Vertices = moved(d->Op05.Vertices, delta);
                d->Op05.Images = moved(d->Op05.Images, delta);
                d->Op05.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_OP07:
                d->Op07.unk00 = moved(d->Op07.unk00, delta);
                d->Op07.unk04 = moved(d->Op07.unk04, delta);
                d->Op07.Children = movedChildren(d->Op07.NumChildren, d->Op07.Children, delta);
                d->Op07.Vertices = moved(d->Op07.Vertices, delta);
                d->Op07.Images = moved(d->Op07.Images, delta);
                d->Op07.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_OP06:
                d->Op06.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_DLPRIMARY:
                d->DisplayListPrimary.Vertices = moved(d->DisplayListPrimary.Vertices, delta);
                d->DisplayListPrimary.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_LOD:
                d->LOD.Affects = moved(d->LOD.Affects, delta);
                // Replaces the Child moved above, and it must happen before the walk moves on so
                // that the nodes of the level are relocated as well.
                n->Child = d->LOD.Affects;
                break;
            case MODELNODE_OPCODE_BSP:
                d->BSP.leftChild = moved(d->BSP.leftChild, delta);
                d->BSP.rightChild = moved(d->BSP.rightChild, delta);
                break;
            case MODELNODE_OPCODE_OP11:
                // Word 15 is the 32-bit address at byte 60 of the record. It gets the console
                // offset because a host pointer would not fit.
                d->Op11.words[15] = moved32(d->Op11.words[15], delta32);
                d->Op11.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_GUNFIRE:
                d->Gunfire.Image = moved(d->Gunfire.Image, delta);
                d->Gunfire.BaseAddr = conLoad;
                break;
            case MODELNODE_OPCODE_SHADOW:
                d->Shadow.image = moved(d->Shadow.image, delta);
                d->Shadow.Header = moved(d->Shadow.Header, delta);
                d->Shadow.BaseAddr = loadAddr;
                break;
            case MODELNODE_OPCODE_SWITCH:
                // Child is left as the file has it, so a controlled node must also be reachable by
                // the ordinary links. checkRefs makes sure of that, since otherwise its own slots
                // would stay unmoved.
                d->Switch.Controls = moved(d->Switch.Controls, delta);
                break;
            case MODELNODE_OPCODE_DLCOLLISION: {
                ModelRoData_DisplayList_CollisionRecord& r = d->DisplayListCollision;
                r.Vertices = moved(r.Vertices, delta);
                r.CollisionVertices = moved(r.CollisionVertices, delta);
                r.PointUsage = moved(r.PointUsage, delta);
                for (s32 i = 0; i < r.numCollisionVertices && r.CollisionVertices; i++) {
                    // moved32 leaves a link of 0 alone, so a vertex linked to nothing stays that
                    // way.
                    r.CollisionVertices[i].LinkedTo = moved32(r.CollisionVertices[i].LinkedTo, delta32);
                }
                r.BaseAddr = loadAddr;
                break;
            }
            default:
                break;
            }
        }
        n = walk.next(n, nullptr);
    }
}

// Runs only the display-list stage, on a header that is already relocated. If it is refused the
// pointers are cleared, because the buffer's lists may be partly overwritten.
void sub_GAME_7F0762E0(ModelFileHeader* desc, char* name, u8* dest, texpool* pool) {
    if (desc && desc->RootNode && !prepare(desc, name, dest, pool)) {
        clearLoad(desc);
    }
}

// Returns one list per call through node and gdl, which also serve as the bookmark: start with
// both empty, pass them back unchanged, and stop when node comes back null. A list changed between
// calls would upset the comparison with the last address.
void modelIterateDisplayLists(ModelFileHeader* desc, ModelNode** node, ModelGdlAddr* gdl) {
    ModelNode* const last = *node;
    const ModelGdlAddr lastGdl = *gdl;
    ModelNode* n = last ? last : desc->RootNode;
    ModelWalk walk{"display-list iteration"};
    while (n) {
        ModelRoData* d = n->Data;
        const u32 kind = modelNodeKind(n);
        if (d && (kind == MODELNODE_OPCODE_DL || kind == MODELNODE_OPCODE_DLCOLLISION)) {
            const ModelGdlAddr primary =
                kind == MODELNODE_OPCODE_DL ? d->DisplayList.Primary : d->DisplayListCollision.Primary;
            const ModelGdlAddr secondary =
                kind == MODELNODE_OPCODE_DL ? d->DisplayList.Secondary : d->DisplayListCollision.Secondary;
            ModelGdlAddr candidate = primary;
            // Coming back to the last node, its primary list has been handed out. The secondary is
            // next, unless it was the one just returned or is null, in which case the walk moves
            // on.
            if (n == last) {
                candidate = secondary == lastGdl ? 0 : secondary;
            }
            if (candidate) {
                *node = n;
                *gdl = candidate;
                return;
            }
        } else if (d && kind == MODELNODE_OPCODE_DLPRIMARY) {
            // This kind has one list, so meeting the last node again means it is finished.
            if (n != last && d->DisplayListPrimary.Primary) {
                *node = n;
                *gdl = d->DisplayListPrimary.Primary;
                return;
            }
        } else if (d && kind == MODELNODE_OPCODE_LOD) {
            // Switchable children are linked as the walk meets them, so hidden parts have their
            // lists found too. The links stay changed afterwards.
            n->Child = d->LOD.Affects;
        } else if (d && kind == MODELNODE_OPCODE_SWITCH) {
            n->Child = d->Switch.Controls;
        } else if (d && kind == MODELNODE_OPCODE_BSP) {
            // Argument 1 chains the left side before the right one, the reverse of numbering. This
            // decides the order of the lists, which prepare requires to rise through the file.
            modelApplyReorderRelationsByArg(n, 1);
        }
        n = walk.next(n, nullptr);
    }
    *node = nullptr;
    *gdl = 0;
}

// Swaps one matching reference and ignores an address the node does not hold. The primary is tried
// first, so if both hold the old address only the primary changes.
void modelNodeReplaceGdl(u32 /*unused*/, ModelNode* node, ModelGdlAddr oldaddr, ModelGdlAddr newaddr) {
    if (!node || !node->Data) {
        return;
    }
    ModelRoData* d = node->Data;
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_DL:
        if (d->DisplayList.Primary == oldaddr) {
            d->DisplayList.Primary = newaddr;
        } else if (d->DisplayList.Secondary == oldaddr) {
            d->DisplayList.Secondary = newaddr;
        }
        break;
    case MODELNODE_OPCODE_DLCOLLISION:
        if (d->DisplayListCollision.Primary == oldaddr) {
            d->DisplayListCollision.Primary = newaddr;
        } else if (d->DisplayListCollision.Secondary == oldaddr) {
            d->DisplayListCollision.Secondary = newaddr;
        }
        break;
    case MODELNODE_OPCODE_DLPRIMARY:
        if (d->DisplayListPrimary.Primary == oldaddr) {
            d->DisplayListPrimary.Primary = newaddr;
        }
        break;
    default:
        break;
    }
}

// Gives each node that keeps run-time state a word index, counted from 0 at start, and returns the
// total. A header, a switch and a collision list in that order get 0, 24 and 25, for a total of
// 29. The steps must agree with kModelRwWords, which modelGetNodeRwData uses for its range test,
// or slots would overlap or be refused.
s32 modelCalculateRwDataIndexes(ModelNode* start) {
    if (!start) {
        return 0;
    }
    s32 counter = 0;
    ModelWalk walk{"read/write numbering"};
    // For an attached head this is the placeholder, so numbering stays within the head.
    const ModelNode* stop = start->Parent;
    for (ModelNode* n = start; n;) {
        ModelRoData* d = n->Data;
        const u32 kind = modelNodeKind(n);
        if (d) {
            switch (kind) {
            case MODELNODE_OPCODE_HEADER:
                d->Header.RwDataIndex = static_cast<u16>(counter);
                counter += 24;
                break;
            case MODELNODE_OPCODE_OP07:
                d->Op07.RwDataIndex = static_cast<u16>(counter++);
                break;
            case MODELNODE_OPCODE_LOD:
                d->LOD.RwDataIndex = static_cast<u16>(counter++);
                n->Child = d->LOD.Affects;
                break;
            case MODELNODE_OPCODE_BSP:
                d->BSP.RwDataIndex = static_cast<u16>(counter++);
                // Links both sides, right first, so the nodes of each get an index whichever side
                // is shown later.
                modelApplyReorderRelationsByArg(n, 0);
                break;
            case MODELNODE_OPCODE_OP11:
                d->Op11.RwDataIndex = static_cast<u16>(counter++);
                break;
            case MODELNODE_OPCODE_GUNFIRE:
                d->Gunfire.RwDataIndex = static_cast<u16>(counter++);
                break;
            case MODELNODE_OPCODE_SWITCH:
                d->Switch.RwDataIndex = static_cast<u16>(counter++);
                n->Child = d->Switch.Controls;
                break;
            case MODELNODE_OPCODE_HEAD:
                d->HeadPlaceholder.RwDataIndex = static_cast<u16>(counter);
                counter += 4;
                // Drops any linked head so its nodes are not counted with the body.
                // modelAttachPart numbers a head on its own and adds its words, and
                // modelApplyHeadRelations can restore the link.
                n->Child = nullptr;
                break;
            case MODELNODE_OPCODE_DLCOLLISION:
                d->DisplayListCollision.RwDataIndex = static_cast<u16>(counter);
                counter += 4;
                break;
            default:
                break;
            }
        }
        n = walk.next(n, stop);
    }
    return counter;
}

void modelCalculateRwDataLen(ModelFileHeader* desc) {
    modelFileHeaderSetLoaded(desc);
    // Assigns the count afresh, so words added by an earlier modelAttachPart are no longer
    // included.
    desc->numRecords = static_cast<s16>(modelCalculateRwDataIndexes(desc->RootNode));
}

void REMOVED_sub_GAME_7F075B08(void* /*a*/, void* /*b*/, void* /*c*/, void* /*d*/) {}

void texLoadFromModelFileHeader(ModelFileHeader* desc, texpool* pool) {
    if (desc && desc->Textures) {
        texLoadModelTextureTable(desc->Textures, desc->numtextures, pool);
    }
}

// Rebuilds the child list of a BSP node from its two sides, left first when visible is non-zero
// and right first otherwise. The node must be a BSP node with a record.
void modelApplyReorderRelationsByArg(ModelNode* node, s32 visible) {
    ModelRoData_BSPRecord& r = node->Data->BSP;
    ModelNode* first = visible ? r.leftChild : r.rightChild;
    ModelNode* second = visible ? r.rightChild : r.leftChild;
    // With one side missing the other becomes the only child; with both missing the node has none.
    if (!first) {
        node->Child = second;
        if (second) {
            second->Prev = nullptr;
        }
        return;
    }
    node->Child = first;
    first->Prev = nullptr;
    if (!second) {
        return;
    }
    ModelNode* last = first;
    // Finds the end of the first side, stopping short of the second if an earlier call has already
    // joined them in this order.
    for (s32 i = 0; i < kModelChainCap && last->Next && last->Next != second; i++) {
        last = last->Next;
    }
    last->Next = second;
    second->Prev = last;
    ModelNode* end = second;
    // If the sides were last joined the other way round, the second side still leads on to the
    // first. Stopping there and cutting the link below prevents a loop: L, R asked for as R, L
    // becomes R to L with L ending the list.
    for (s32 i = 0; i < kModelChainCap && end->Next && end->Next != first; i++) {
        end = end->Next;
    }
    end->Next = nullptr;
}
