// Character bodies and heads: the model table, the stage's random choices, model building.
#include "game/chr/chr_body.h"

#include "base/random.h"
#include "game/lang/language.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/player/cheat.h"

namespace {

// The number makeonebody passes to cheatIsActive; while that cheat is on, permitted characters are
// built at 0.8 of their usual scale.
constexpr s32 kCheatBigHead = 12;
constexpr s32 kHeadSwitch = 4; // the body's fifth switch node holds the head

// File names, writable: a mod may rename a record's file in place.
char s_name0[] = "CcamguardZ";
char s_name1[] = "CgreyguardZ";
char s_name2[] = "ColiveguardZ";
char s_name3[] = "CrusguardZ";
char s_name4[] = "CfazoguardZ";
char s_name5[] = "CdjtolvZ";
char s_name6[] = "CustrabZ";
char s_name7[] = "CembraskZ";
char s_name8[] = "CfazoulayZ";
char s_name9[] = "CboilerfazoZ";
char s_name10[] = "CpesdoranZ";
char s_name11[] = "CvaddiraZ";
char s_name12[] = "CmavrisklwambeZ";
char s_name13[] = "CbrogwinZ";
char s_name14[] = "CquelviraZ";
char s_name15[] = "CtokumbaZ";
char s_name16[] = "CilmarraZ";
char s_name17[] = "CarmourguardZ";
char s_name18[] = "CcommguardZ";
char s_name19[] = "CgreatguardZ";
char s_name20[] = "CnavyguardZ";
char s_name21[] = "CsnowguardZ";
char s_name22[] = "CboilertolvZ";
char s_name23[] = "CsuittolvZ";
char s_name24[] = "CtimbertolvZ";
char s_name25[] = "CsnowtolvZ";
char s_name26[] = "CbluewomanZ";
char s_name27[] = "CfattechwomanZ";
char s_name28[] = "CtechwomanZ";
char s_name29[] = "CjeanwomanZ";
char s_name30[] = "CgreymanZ";
char s_name31[] = "CbluemanZ";
char s_name32[] = "CredmanZ";
char s_name33[] = "CcardimanZ";
char s_name34[] = "CcheckmanZ";
char s_name35[] = "CtechmanZ";
char s_name36[] = "CpilotZ";
char s_name37[] = "Cgreatguard2Z";
char s_name38[] = "CbluecamguardZ";
char s_name39[] = "CsarnguardZ";
char s_name40[] = "CsarnfemaleZ";
char s_name41[] = "Csuit_lf_handZ";
char s_name42[] = "CheadpelnoZ";
char s_name43[] = "CheadurdellZ";
char s_name44[] = "CheadfoskoZ";
char s_name45[] = "CheadtavrelZ";
char s_name46[] = "CheadyebboZ";
char s_name47[] = "CheadjurrowZ";
char s_name48[] = "CheaddrussoZ";
char s_name49[] = "CheadcaspelZ";
char s_name50[] = "CheadumbryZ";
char s_name51[] = "CheadlorricZ";
char s_name52[] = "CheadpaskerZ";
char s_name53[] = "CheadulrowZ";
char s_name54[] = "CheadyoskelZ";
char s_name55[] = "CheadgowryZ";
char s_name56[] = "CheadtuvaldZ";
char s_name57[] = "CheadtibbokZ";
char s_name58[] = "CheadfelgarZ";
char s_name59[] = "CheadpirrowhZ";
char s_name60[] = "CheadbalaclavaZ";
char s_name61[] = "CheadbikeZ";
char s_name62[] = "CheadbruvalZ";
char s_name63[] = "CheadpirrowlZ";
char s_name64[] = "CheadnabbotZ";
char s_name65[] = "CheadluskerZ";
char s_name66[] = "CheadbiddoZ";
char s_name67[] = "CheadwessopZ";
char s_name68[] = "Cheadbiddo2Z";
char s_name69[] = "CheadbruzhevZ";
char s_name70[] = "CheadesvelleZ";
char s_name71[] = "CheadormeldeZ";
char s_name72[] = "CheadbascelleZ";
char s_name73[] = "CheadbevinneZ";
char s_name74[] = "CheadferrishboilerZ";
char s_name75[] = "CheadferrishsuitZ";
char s_name76[] = "CheadferrishtimberZ";
char s_name77[] = "CheadferrishsnowZ";
char s_name78[] = "CheadferrishZ";
char s_name79[] = "CspicetolvZ";

// Record numbers, ended by -1, with 42 entries before the end. Position and number part ways after
// the first nine: position 9 holds record 10, since 9 is left out, as is 25. Record 5 stands in
// four places, so a position drawn evenly would land on it four times as often as on another body.
s32 s_bodies[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                  23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 5,  5,  5,  36, 37, 38, 39, 40, -1};
// 25 record numbers in no sorted order. The order matters, because bodyChooseHead picks among
// neighbours in this list. Head records 60, 61, 69 and 74 to 78 are not in it and can only be
// asked for by number.
s32 s_maleHeads[] = {57, 54, 55, 62, 59, 56, 58, 53, 52, 51, 42, 43, 44,
                     45, 46, 47, 48, 49, 50, 63, 64, 65, 66, 67, 68, -1};
s32 s_femaleHeads[] = {70, 71, 72, 73, -1};

// The record of a number, or null past the table's own end (a mod's table may be shorter).
ChrModelFileRecord* record(s32 num) {
    // Rejects the negative "none" values that the choosing functions return, so callers may pass
    // those straight in.
    if (num < 0 || c_item_entries == nullptr) {
        return nullptr;
    }
    // Walks from the start instead of testing num against a constant, because the end is marked
    // only by a null header. For num 80 in the built-in table the walk reaches the closing row and
    // gives null. The test includes num itself, so the closing row is never handed out.
    for (s32 i = 0; i <= num; i++) {
        if (c_item_entries[i].header == nullptr) {
            return nullptr;
        }
    }
    return &c_item_entries[num];
}

// A null RootNode is the sign that the file has not been loaded, so a second call does not load it
// again. The data length is worked out on each call, loaded or not, which also covers headers that
// load_body_head_if_not_loaded filled without that step.
void loadIfNeeded(ModelFileHeader* header, ChrModelFileRecord* rec) {
    if (header->RootNode == nullptr && rec != nullptr && rec->filename != nullptr) {
        fileLoad(header, rec->filename);
    }
    modelCalculateRwDataLen(header);
}

// A stage count bounded by the list's own end: a mod's list may be shorter than the count.
s32 usable(const s32* list, s32 count) {
    // The smaller of the two wins: a count of 42 with a list of 10 gives 10, and a null list gives
    // 0. A longer list is cut at the count, so its extra entries are not used until the count is
    // raised too. A negative count comes back unchanged, and the callers treat it as empty.
    const s32 n = bodyListLength(list);
    return count < n ? count : n;
}

// Needs at least five switches in the header. The header must be loaded before this is called, and
// the entry returned may itself be null, so the caller tests the result.
ModelNode* headSwitch(ModelFileHeader* body) {
    if (body->Switches == nullptr || body->numSwitches <= kHeadSwitch) {
        return nullptr;
    }
    return body->Switches[kHeadSwitch];
}

} // namespace

// A record's position is its number. The body and head lists, the name arrays and the ranges in
// chrCanUseMoggModeScaling all use these numbers, so inserting or moving a row means changing them
// as well. The last row must keep its null header, because record() stops on it.
ChrModelFileRecord c_item_entries_rom[BODIES_MAX + 1] = {
    {&chr_model_headers[0], s_name0, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[1], s_name1, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[2], s_name2, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[3], s_name3, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[4], s_name4, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[5], s_name5, 1.0f, 1.0446f, 1, 0, {0, 0}},
    {&chr_model_headers[6], s_name6, 1.0f, 0.9702f, 1, 1, {0, 0}},
    {&chr_model_headers[7], s_name7, 1.0f, 1.0778f, 1, 1, {0, 0}},
    {&chr_model_headers[8], s_name8, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[9], s_name9, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[10], s_name10, 1.0f, 0.9324f, 1, 1, {0, 0}},
    {&chr_model_headers[11], s_name11, 1.0f, 1.0f, 0, 1, {0, 0}},
    {&chr_model_headers[12], s_name12, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[13], s_name13, 1.0f, 1.199f, 1, 1, {0, 0}},
    {&chr_model_headers[14], s_name14, 1.0f, 1.0f, 0, 1, {0, 0}},
    {&chr_model_headers[15], s_name15, 1.0f, 0.7878f, 1, 1, {0, 0}},
    {&chr_model_headers[16], s_name16, 1.0f, 0.9661f, 0, 1, {0, 0}},
    {&chr_model_headers[17], s_name17, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[18], s_name18, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[19], s_name19, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[20], s_name20, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[21], s_name21, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[22], s_name22, 1.0f, 1.0403f, 1, 0, {0, 0}},
    {&chr_model_headers[23], s_name23, 1.0f, 1.058f, 1, 0, {0, 0}},
    {&chr_model_headers[24], s_name24, 1.0f, 1.0438f, 1, 0, {0, 0}},
    {&chr_model_headers[25], s_name25, 1.0f, 1.0438f, 1, 0, {0, 0}},
    {&chr_model_headers[26], s_name26, 1.0f, 0.8853f, 0, 0, {0, 0}},
    {&chr_model_headers[27], s_name27, 1.0f, 0.8853f, 0, 0, {0, 0}},
    {&chr_model_headers[28], s_name28, 1.0f, 0.916f, 0, 0, {0, 0}},
    {&chr_model_headers[29], s_name29, 1.0f, 0.8853f, 0, 0, {0, 0}},
    {&chr_model_headers[30], s_name30, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[31], s_name31, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[32], s_name32, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[33], s_name33, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[34], s_name34, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[35], s_name35, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[36], s_name36, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[37], s_name37, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[38], s_name38, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[39], s_name39, 1.0f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[40], s_name40, 1.0f, 0.8853f, 0, 0, {0, 0}},
    {&chr_model_headers[41], s_name41, 0.1f, 1.0f, 1, 0, {0, 0}},
    {&chr_model_headers[42], s_name42, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[43], s_name43, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[44], s_name44, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[45], s_name45, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[46], s_name46, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[47], s_name47, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[48], s_name48, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[49], s_name49, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[50], s_name50, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[51], s_name51, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[52], s_name52, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[53], s_name53, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[54], s_name54, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[55], s_name55, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[56], s_name56, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[57], s_name57, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[58], s_name58, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[59], s_name59, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[60], s_name60, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[61], s_name61, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[62], s_name62, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[63], s_name63, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[64], s_name64, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[65], s_name65, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[66], s_name66, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[67], s_name67, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[68], s_name68, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[69], s_name69, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[70], s_name70, 1.0f, 1.0f, 0, 1, {0, 0}},
    {&chr_model_headers[71], s_name71, 1.0f, 1.0f, 0, 1, {0, 0}},
    {&chr_model_headers[72], s_name72, 1.0f, 1.0f, 0, 1, {0, 0}},
    {&chr_model_headers[73], s_name73, 1.0f, 1.0f, 0, 1, {0, 0}},
    {&chr_model_headers[74], s_name74, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[75], s_name75, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[76], s_name76, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[77], s_name77, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[78], s_name78, 1.0f, 1.0f, 1, 1, {0, 0}},
    {&chr_model_headers[79], s_name79, 0.95f, 0.9661f, 0, 1, {0, 0}},
    {nullptr, nullptr, 1.0f, 1.0f, 0, 0, {0, 0}},
};

// Lookups go through this pointer on every call, so another table can take the built-in one's
// place. Such a table must also end with a null header.
ChrModelFileRecord* c_item_entries = c_item_entries_rom;
// These three lists can be swapped in the same way, but each must end with a negative number,
// because bodyListLength has no other bound.
s32* list_of_bodies = s_bodies;
s32* random_male_heads = s_maleHeads;
s32* random_female_heads = s_femaleHeads;

// A position in list_of_bodies, not a record number.
s32 current_random_body = 0;
// The first of four neighbouring positions from which bodyChooseHead draws a male head.
s32 current_random_male_head = 0;
// The exact position of the one female head that bodyChooseHead gives; no draw is made around it.
s32 current_random_female_head = 0;
// The three counts match the built-in lists without their closing -1. usable() lowers them for a
// shorter list, so they act as upper limits.
s32 num_bodies = 42;
s32 num_male_heads = 25;
s32 num_female_heads = 4;

// Any negative entry ends the list, not just -1, and a null list has length 0.
s32 bodyListLength(const s32* list) {
    s32 n = 0;
    while (list != nullptr && list[n] >= 0) {
        n++;
    }
    return n;
}

// Makes no draw: the same body comes back until current_random_body or the list changes. The
// result is a record number, or -1 when the position lies outside the usable part of the list.
s32 get_current_random_body(void) {
    if (current_random_body < 0 || current_random_body >= usable(list_of_bodies, num_bodies)) {
        return -1;
    }
    return list_of_bodies[current_random_body];
}

s32 bodyChooseHead(s32 body) {
    ChrModelFileRecord* rec = record(body);
    // A body without a record is treated as male here and in get_random_head.
    if (rec == nullptr || rec->isMale) {
        const s32 count = usable(random_male_heads, num_male_heads);
        if (count <= 0) {
            return -1;
        }
        const u32 n = static_cast<u32>(count);
        // Up to four heads from the current position on, wrapping at the end: with position 23, a
        // draw of 3 and 25 heads, 26 % 25 gives position 1, which is head 54. The unsigned
        // arithmetic keeps the index in range even for a negative position.
        return random_male_heads[(static_cast<u32>(current_random_male_head) + randomGetNext() % 4) % n];
    }
    // There is no wrapping on this side, so a position outside the list gives -1 instead of
    // another head.
    if (current_random_female_head < 0 ||
        current_random_female_head >= usable(random_female_heads, num_female_heads)) {
        return -1;
    }
    return random_female_heads[current_random_female_head];
}

// Draws from the whole usable list and ignores the current head positions, unlike bodyChooseHead.
s32 get_random_head(s32 body) {
    ChrModelFileRecord* rec = record(body);
    const bool male = rec == nullptr || rec->isMale;
    const s32* list = male ? random_male_heads : random_female_heads;
    const s32 count = usable(list, male ? num_male_heads : num_female_heads);
    // The count is tested first because a modulo by zero is undefined; an empty list gives -1 and
    // uses up no random number.
    return count > 0 ? list[randomGetNext() % static_cast<u32>(count)] : -1;
}

Model* retrieve_header_for_body_and_head(s32 body, s32 head, s32 bitflags) {
    ChrModelFileRecord* rec = record(body);
    if (rec == nullptr) {
        return nullptr;
    }
    s32 sunglasses = 0;
    // Bit 0x1 always gives the glasses and takes precedence over 0x2, which gives them on half of
    // the draws. A random number is used up only when 0x2 is set without 0x1.
    if (bitflags & 0x1) {
        sunglasses = 1;
    } else if ((bitflags & 0x2) && (randomGetNext() & 1) == 0) {
        sunglasses = 1;
    }
    ModelFileHeader* headheader = nullptr;
    // The head header stays null for a body whose hasHead is set, a negative head or a number past
    // the table's end. The model is then still built, just with no head attached.
    if (head >= 0 && rec->hasHead == 0) {
        if (ChrModelFileRecord* hrec = record(head)) {
            headheader = hrec->header;
        }
    }
    return setup_chr_instance(body, head, rec->header, headheader, sunglasses);
}

Model* setup_chr_instance(s32 body, s32 head, ModelFileHeader* bodyheader, ModelFileHeader* headheader,
                          s32 sunglasses) {
    // The null model makes makeonebody create a new instance.
    return makeonebody(body, head, bodyheader, headheader, sunglasses, nullptr);
}

// Builds a new instance when `model` is null, otherwise sets up the one given. A model passed in
// gets no extra room here, so it must already have space for the head's records. Null is returned
// for an unknown body, a missing body header or a failed instantiation.
Model* makeonebody(s32 body, s32 head, ModelFileHeader* bodyheader, ModelFileHeader* headheader,
                   s32 sunglasses, Model* model) {
    ChrModelFileRecord* rec = record(body);
    if (rec == nullptr || bodyheader == nullptr) {
        return nullptr;
    }
    // A record scale of 1.0 gives 0.1, or 0.08 with the cheat.
    f32 scale = 0.1f * rec->scale;
    if (cheatIsActive(kCheatBigHead) && chrCanUseMoggModeScaling(body, head)) {
        scale *= 0.8f;
    }
    // Must come before headSwitch, since the switch list is read from the loaded header.
    loadIfNeeded(bodyheader, rec);
    ModelNode* sw = headSwitch(bodyheader);
    const bool withHead = rec->hasHead == 0 && head >= 0 && sw != nullptr && headheader != nullptr;
    s16 added = 0;
    if (withHead) {
        loadIfNeeded(headheader, record(head));
        // The instance must have room for the head's nodes too.
        added = headheader->numRecords;
        // The instance is sized from the body's header, so the count is raised just for the
        // instantiation: 20 body records and 5 head records make 25 for that call. The table's
        // header serves every character with this body, so the raise must not outlast it.
        bodyheader->numRecords = static_cast<s16>(bodyheader->numRecords + added);
    }
    if (model == nullptr) {
        model = modelmgrInstantiateModelWithAnim(bodyheader);
    }
    // Stands before the null test so that a failed instantiation also puts the count back;
    // otherwise each failure would leave the header larger. Without a head, `added` is 0 and
    // nothing changes.
    bodyheader->numRecords = static_cast<s16>(bodyheader->numRecords - added);
    if (model == nullptr) {
        return nullptr;
    }
    modelSetScale(model, scale);
    modelSetAnimTranslationScale(model, rec->pov);
    if (withHead) {
        modelAttachHead(model, sw, headheader);
        // The head's first switch shows the glasses. It is only ever cleared here; when glasses
        // are wanted its value is left as the instance has it. Heads without switches are passed
        // over.
        if (!sunglasses && headheader->numSwitches >= 1 && headheader->Switches != nullptr &&
            headheader->Switches[0] != nullptr) {
            if (auto* visible = static_cast<s32*>(modelGetNodeRwData(model, headheader->Switches[0]))) {
                *visible = 0;
            }
        }
    }
    return model;
}

// Returns 1 only when this call loaded the file. 0 covers both an unknown number and a model
// already loaded, so it does not by itself mean failure.
s32 load_body_head_if_not_loaded(s32 num) {
    ChrModelFileRecord* rec = record(num);
    if (rec == nullptr || rec->header->RootNode != nullptr) {
        return 0;
    }
    fileLoad(rec->header, rec->filename);
    return 1;
}

s32 chrCanUseMoggModeScaling(s32 body, s32 head) {
    if (!j_text_trigger) {
        return 1;
    }
    // These are record numbers. Either part is enough to refuse: body 5 with head 74 gives 0,
    // while body 5 with head 42 gives 1. With j_text_trigger at zero this test is not reached and
    // every pair is allowed.
    if ((body >= 6 && body <= 16) || body == 79 || head == 69 || (head >= 74 && head <= 78)) {
        return 0;
    }
    return 1;
}
