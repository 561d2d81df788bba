#pragma once
// Checks of the files a mod replaces that the game reads by offsets stored inside them: text
// banks and stage setup files. A refusal leaves its reason in the caller's buffer.
#include "types.h"

// 1 when the last path part of `name` is one of the text-bank file names; the bank (1 to 44)
// goes to *bankIdOut when given.
int modvalidateIsTextBankName(const char* name, int* bankIdOut);
// 1 when the last path part of `name` is a setup-file name or its multiplayer form ("Ump_" and
// the name without its first letter); the slot (0 to 58) goes to *stageIdOut when given.
int modvalidateIsSetupName(const char* name, int* stageIdOut);
// The number of slots of a text bank: leading big-endian words that point inside the bank.
u32 modvalidateScanTable(const u8* blob, u32 blobSize);
// 1 when every non-empty slot's string ends inside the inflated bank.
int modvalidateTextBank(const char* name, const u8* decBuf, u32 decSize, char* why, unsigned long whyLen);
// 1 when every offset of the inflated setup file's 80-byte header lies inside the file.
int modvalidateSetupFile(const char* name, const u8* decBuf, u32 decSize, char* why, unsigned long whyLen);
// Runs both validators over the game's own text banks and setup files; the number of failures.
int modvalidateSelftest(void);
