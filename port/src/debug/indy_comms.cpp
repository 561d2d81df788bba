// The development-host link over the console's host pipe, which does nothing on the PC: each
// exchange goes out as start, command and end packets, and a reply that does not come back
// as a well-formed packet counts as absent.
#include "debug/indy_comms.h"

#include <cstring>

#include "PR/os_hw.h"
#include "base/system.h"

namespace {

struct PacketShape {
    u32 text;  // bytes of text after the header
    u32 words; // words after the text
};
// Per type: what follows the header.
constexpr PacketShape kShapes[INDY_TYPE_COUNT] = {
    {0, 0},                 // INDY_INIT
    {0, 0},                 // INDY_STARTCMDSEQ
    {0, 0},                 // INDY_ENDCMDSEQ
    {INDY_STRBUFFER, 0},    // INDY_RESCMD
    {0, 1},                 // INDY_RESCMDDATARCVD
    {INDY_STRBUFFER, 0},    // INDY_SENDCHECKFILEEXISTS
    {0, 2},                 // INDY_RECVCHECKFILEEXISTS: exists, size
    {INDY_STRBUFFER, 1},    // INDY_SENDFILELOAD: name, byte limit
    {0, 3},                 // INDY_LOGRECVD: two words and the data size
    {INDY_STRBUFFER, 0},    // INDY_SENDDUMP
    {0, 1},                 // INDY_APPCMDRECVD
    {INDY_HOSTCMD_TEXT, 0}, // INDY_SENDHOSTCMD
    {0, 1},                 // INDY_PROFILE_SEND
    {INDY_STRBUFFER, 3},    // INDY_EXPORTFILE: name, size, address, a spare word
    {0, 1},                 // INDY_PROFILE_RECV
    {INDY_STRBUFFER, 3},    // INDY_RAMROMLOAD: name, size, target address, a spare word
    {0, 3},                 // INDY_FAULTACKHOST
};

bool s_linkUp;
alignas(8) u8 s_send[INDY_SEND_MAX];
alignas(8) u8 s_recv[INDY_RECV_MAX];

u32 round4(u32 n) {
    return (n + 3u) & ~3u;
}

void post(u32 type, const char* text, const u32* words, u32 nwords) {
    const u32 n = indycmdBuild(s_send, sizeof s_send, type, text, words, nwords);
    if (n != 0) {
        osWriteHost(s_send, round4(n));
    }
}

// One command exchange: start, the command, end.
void postSequence(u32 type, const char* text, const u32* words, u32 nwords) {
    post(INDY_STARTCMDSEQ, nullptr, nullptr, 0);
    post(type, text, words, nwords);
    post(INDY_ENDCMDSEQ, nullptr, nullptr, 0);
}

// Reads one packet of `type` from the host; false when what arrives is not one.
bool response(u32 type) {
    const u32 n = indycmdPacketSize(type);
    memset(s_recv, 0, sizeof s_recv);
    osReadHost(s_recv, round4(n));
    return indyrescmdCheck(s_recv, type) == 1;
}

// A reply sequence: start, the reply packet (left in s_recv), end.
bool responseSequence(u32 type) {
    if (!response(INDY_STARTCMDSEQ)) {
        return false;
    }
    if (!response(type)) {
        return false;
    }
    alignas(8) u8 reply[INDY_RECV_MAX];
    memcpy(reply, s_recv, sizeof reply);
    const bool ended = response(INDY_ENDCMDSEQ);
    memcpy(s_recv, reply, sizeof reply);
    return ended;
}

u32 readWord(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

u32 indycmdPacketSize(u32 type) {
    if (type >= INDY_TYPE_COUNT) {
        return 0;
    }
    return sizeof(indy_resource_entry_header) + kShapes[type].text + 4 * kShapes[type].words;
}

u32 indycmdBuild(u8* buf, u32 cap, u32 type, const char* text, const u32* words, u32 nwords) {
    const u32 size = indycmdPacketSize(type);
    if (size == 0 || !buf || cap < size) {
        return 0;
    }
    memset(buf, 0, size);
    const indy_resource_entry_header h = {INDY_RESOURCE_ID, type, size, 0, round4(size)};
    memcpy(buf, &h, sizeof h);
    u8* p = buf + sizeof h;
    const PacketShape& s = kShapes[type];
    if (s.text != 0) {
        if (text) {
            strncpy(reinterpret_cast<char*>(p), text, s.text - 1);
        }
        p[s.text - 1] = '\0';
        p += s.text;
    }
    for (u32 i = 0; i < s.words && words && i < nwords; i++) {
        memcpy(p + 4 * i, &words[i], 4);
    }
    return size;
}

int indyrescmdCheck(const u8* buf, u32 type) {
    if (!buf || type >= INDY_TYPE_COUNT) {
        return 0;
    }
    indy_resource_entry_header h;
    memcpy(&h, buf, sizeof h);
    return h.resourceID == INDY_RESOURCE_ID && h.type == type && h.size == indycmdPacketSize(type) ? 1 : 0;
}

void indycommInit(void) {
    s_linkUp = true;
    post(INDY_INIT, nullptr, nullptr, 0);
    post(INDY_STARTCMDSEQ, nullptr, nullptr, 0);
    post(INDY_ENDCMDSEQ, nullptr, nullptr, 0);
}

int indycommLinkUp(void) {
    return s_linkUp ? 1 : 0;
}

u8* indycommHostCheckFileExists(char* name, s32* size) {
    if (!s_linkUp || !name) {
        return nullptr;
    }
    postSequence(INDY_SENDCHECKFILEEXISTS, name, nullptr, 0);
    if (!responseSequence(INDY_RECVCHECKFILEEXISTS)) {
        return nullptr;
    }
    const u8* words = s_recv + sizeof(indy_resource_entry_header);
    if (readWord(words) == 0) {
        return nullptr;
    }
    if (size) {
        *size = static_cast<s32>(readWord(words + 4));
    }
    // A host that says the file exists hands out no data here: the load is its own request.
    return s_recv;
}

void indycommHostLoadFile(char* filename, u8* /*targetloc*/) {
    if (!s_linkUp || !filename) {
        return;
    }
    const u32 limit = INDY_LOAD_MAX;
    postSequence(INDY_SENDFILELOAD, filename, &limit, 1);
    // No reply comes over the PC's pipe, so nothing is copied to the target.
    responseSequence(INDY_LOGRECVD);
}

void indycommHostSendDump(char* filename, u8* data, u32 size) {
    if (!s_linkUp || !filename) {
        return;
    }
    postSequence(INDY_SENDDUMP, filename, nullptr, 0);
    if (data && size != 0) {
        osWriteHost(data, round4(size));
    }
}

void indycommHostSaveFile(char* filename, s32 size, u8* data) {
    if (!s_linkUp || !filename || size < 0) {
        return;
    }
    const u32 words[2] = {static_cast<u32>(size), 0};
    postSequence(INDY_EXPORTFILE, filename, words, 2);
    if (data && size != 0) {
        osWriteHost(data, round4(static_cast<u32>(size)));
    }
}

void indycommHostRamRomLoad(char* filename, u8* /*target*/, s32 size) {
    if (!s_linkUp || !filename || size < 0) {
        return;
    }
    const u32 words[2] = {static_cast<u32>(size), 0};
    postSequence(INDY_RAMROMLOAD, filename, words, 2);
    responseSequence(INDY_RESCMDDATARCVD);
}

u8* indycommHostSendCmd(u8* cmdstr) {
    sysLogPrintf(LOG_NOTE, "indycomm: no development host; host command not run: %.64s",
                 cmdstr ? reinterpret_cast<const char*>(cmdstr) : "(null)");
    return nullptr;
}

void indycommHostinit(void) {}

void indycommHost7F0D0124(void) {}

void indycommHostCloseConnection(void) {
    sysLogPrintf(LOG_NOTE, "indycomm: no development host; nothing to close");
}
