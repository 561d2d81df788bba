#pragma once
// Decodes one entry the way texLoad does (number header, record at the pool's top, the entry
// copied to a buffer of exactly its size) into a host pool with guard bytes.
#include <cstring>
#include <string>
#include <vector>

#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"

namespace texkit {

struct Decoded {
    s32 bytes = 0;
    tex rec{};
    std::string data; // the bytes from the record's data up to the record
};

inline Decoded decodeEntry(const std::string& entry, s32 texnum = 7, s32 poolBytes = 96 * 1024) {
    std::vector<u8> buffer(static_cast<size_t>(poolBytes) + 64, 0xEE);
    texpool pool;
    texInitPool(&pool, buffer.data(), poolBytes);
    std::vector<u8> src(entry.begin(), entry.end());
    g_TexNumToLoad = texnum;
    pool.leftpos += 8;
    pool.rightpos--;
    tex* t = pool.rightpos;
    t->numword = static_cast<u16>(texnum & 0xFFF);
    t->data = pool.leftpos;
    texSetSourceEnd(src.data() + src.size());
    const u8 header = src[0];
    Decoded d;
    d.bytes = (header & 0x40) ? texInflateZlib(src.data() + 1, t->data, header >> 7, header & 0x3F, &pool)
                              : texInflateNonZlib(src.data() + 1, t->data, header >> 7, header & 0x3F, &pool);
    d.rec = *t;
    d.data.assign(reinterpret_cast<char*>(t->data), reinterpret_cast<char*>(t));
    return d;
}

inline std::string pad8(std::string s) {
    s.resize((s.size() + 7) & ~size_t{7}, '\0');
    return s;
}

} // namespace texkit
