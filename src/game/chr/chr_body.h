#pragma once
// Character bodies and heads: the body and head model table, the random bodies and heads of a
// stage, and the building of a character model from a body and a head. Game thread only.
#include "game/chr/chr_tables.h"
#include "types.h"

struct Model;
struct ModelFileHeader;

constexpr s32 HEAD_START = 42; // the first head record
constexpr s32 BODIES_MAX = 80; // the built-in table's end record

// The model file descriptors the table's files load into, with each file's switch, matrix and
// texture counts: data of the region's library (assets/), which may carry none.
extern ModelFileHeader chr_model_headers[BODIES_MAX];
// The built-in table: 80 records and the end record (null header).
extern ChrModelFileRecord c_item_entries_rom[BODIES_MAX + 1];

// The stage's random choices (indices into the lists) and the lists' lengths.
extern s32 current_random_body;
extern s32 current_random_male_head;
extern s32 current_random_female_head;
extern s32 num_bodies;
extern s32 num_male_heads;
extern s32 num_female_heads;

// The length of a list ended by -1 (0 for none).
s32 bodyListLength(const s32* list);

// The stage's random body.
s32 get_current_random_body(void);
// A head for a guard of the body: one of four male heads from the stage's index, or the
// stage's female head.
s32 bodyChooseHead(s32 body);
// Any head of the body's sex.
s32 get_random_head(s32 body);
// A new character model, or null: bit 0x1 of bitflags asks for sunglasses, bit 0x2 for them
// by chance; the head is used only for a body without its own.
Model* retrieve_header_for_body_and_head(s32 body, s32 head, s32 bitflags);
Model* setup_chr_instance(s32 body, s32 head, ModelFileHeader* bodyheader, ModelFileHeader* headheader,
                          s32 sunglasses);
// Builds (or, with `model`, re-dresses) a character model; null when the pool has no room.
Model* makeonebody(s32 body, s32 head, ModelFileHeader* bodyheader, ModelFileHeader* headheader,
                   s32 sunglasses, Model* model);
// Loads a record's model file unless loaded; 1 when it loaded it now.
s32 load_body_head_if_not_loaded(s32 num);
// Whether the big-head cheat may change this body and head.
s32 chrCanUseMoggModeScaling(s32 body, s32 head);
