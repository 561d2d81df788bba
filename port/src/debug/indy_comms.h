#pragma once
// The development-host link: the game's command layer for a development host reached over
// the console's host byte pipe (file checks and loads, memory dumps, demo saves, host
// commands). The PC has no such host and its pipe calls do nothing, so every operation
// returns at once and answers as if the file or data were absent. Shell commands are never
// run: their entry points only log.
#include <cstddef>

#include "types.h"

constexpr u32 INDY_RESOURCE_ID = 0x9ABF1623;
constexpr u32 INDY_STRBUFFER = 256;     // a name or text, always terminated in its last byte
constexpr u32 INDY_HOSTCMD_TEXT = 1024; // a host command's text
constexpr u32 INDY_SEND_MAX = 1280;     // the aligned send buffer
constexpr u32 INDY_RECV_MAX = 1024;     // the aligned receive buffer
constexpr u32 INDY_LOAD_MAX = 0x400000;

enum INDYCMDTYPE : u32 {
    INDY_INIT = 0,
    INDY_STARTCMDSEQ = 1,
    INDY_ENDCMDSEQ = 2,
    INDY_RESCMD = 3,
    INDY_RESCMDDATARCVD = 4,
    INDY_SENDCHECKFILEEXISTS = 5,
    INDY_RECVCHECKFILEEXISTS = 6,
    INDY_SENDFILELOAD = 7,
    INDY_LOGRECVD = 8,
    INDY_SENDDUMP = 9,
    INDY_APPCMDRECVD = 10,
    INDY_SENDHOSTCMD = 11,
    INDY_PROFILE_SEND = 12,
    INDY_EXPORTFILE = 13,
    INDY_PROFILE_RECV = 14,
    INDY_RAMROMLOAD = 15,
    INDY_FAULTACKHOST = 16,
    INDY_TYPE_COUNT = 17,
};

struct indy_resource_entry_header {
    u32 resourceID; // always INDY_RESOURCE_ID
    u32 type;       // INDYCMDTYPE
    u32 size;       // the whole packet in bytes
    u32 readsize;
    u32 writesize;
};
static_assert(sizeof(indy_resource_entry_header) == 20);
static_assert(offsetof(indy_resource_entry_header, size) == 8);
static_assert(offsetof(indy_resource_entry_header, writesize) == 16);

// The packet size of a type (header, text and words; the data that some types send after
// it not counted), 0 for an unknown type.
u32 indycmdPacketSize(u32 type);

// Builds a packet of `type` into `buf` (`cap` bytes): the header, the text (types that carry
// one; cut to fit and terminated) and `nwords` words. Returns the packet's size, or 0 when
// the type is unknown or `cap` is too small.
u32 indycmdBuild(u8* buf, u32 cap, u32 type, const char* text, const u32* words, u32 nwords);

// 1 when the packet in `buf` is a reply of `type`: resource id, type and size as expected.
int indyrescmdCheck(const u8* buf, u32 type);

// Boot of the game thread: marks the link up and sends the three header-only packets.
void indycommInit(void);
int indycommLinkUp(void);

// Null (the file is not on the host); `size` is left as it is.
u8* indycommHostCheckFileExists(char* name, s32* size);
// Loads nothing; `targetloc` is left as it is.
void indycommHostLoadFile(char* filename, u8* targetloc);
void indycommHostSendDump(char* filename, u8* data, u32 size);
void indycommHostSaveFile(char* filename, s32 size, u8* data);
void indycommHostRamRomLoad(char* filename, u8* target, s32 size);

// Host commands: never sent, never run; log and give null.
u8* indycommHostSendCmd(u8* cmdstr);
void indycommHostinit(void);
void indycommHost7F0D0124(void);
void indycommHostCloseConnection(void);
