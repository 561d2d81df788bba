#pragma once
// The two checksums that guard every record of the save image.
#include "types.h"

struct save_data;

// Computes the forward and backward checksums of the bytes from `first` up to (not
// including) `end` and stores them as the record's first two u32 words, in host order;
// nothing else of `out` is touched. An empty range gives 0 and 0. Callers pass a record's
// byte 8, its end, and the record itself (any record of the image: header or slot).
void fileGenerateCRC(const u8* first, const u8* end, save_data* out);

// The same checksums returned instead of stored.
void fileComputeCRC(const u8* first, const u8* end, u32* chksum1, u32* chksum2);
