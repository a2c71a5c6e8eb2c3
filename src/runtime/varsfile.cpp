#include "runtime/varsfile.h"

#include <sys/stat.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/ownfiles.h"
#include "runtime/vars.h"
#include "runtime/varsintern.h"

namespace keb {

using namespace varsintern;

namespace {

constexpr bool NATIVE_BIG = std::endian::native == std::endian::big;
constexpr int HEADWORDS = 2;
constexpr int FIRSTREAD = 10;

inline uint32_t swap32(uint32_t x) { return NATIVE_BIG ? x : __builtin_bswap32(x); }

// The value words of one entry between the machine's order and big-endian,
// by type: texts and bytes as they are, shorts by halves, doubles by pairs,
// everything else by words.
void convertvalue(uint32_t* w, long count, int type) {
    if (NATIVE_BIG) return;
    switch (type) {
        case VALUESTRING:
        case VALUECHAR:
        case VALUEBYTE:
        case VALUEUBYTE:
            return;
        case VALUESHORT:
        case VALUEUSHORT:
            for (long i = 0; i < count; ++i)
                w[i] = ((w[i] >> 8) & 0x00FF00FFu) | ((w[i] << 8) & 0xFF00FF00u);
            return;
        case VALUEDOUBLE:
        case VALUEDCOMPLEX: {
            long pairs = count / 2;
            for (long i = 0; i < pairs; ++i) {
                uint64_t x;
                std::memcpy(&x, w + 2 * i, 8);
                x = __builtin_bswap64(x);
                std::memcpy(w + 2 * i, &x, 8);
            }
            if (count % 2) w[count - 1] = __builtin_bswap32(w[count - 1]);
            return;
        }
        default:
            for (long i = 0; i < count; ++i) w[i] = __builtin_bswap32(w[i]);
            return;
    }
}

// Converts the descriptor at w (one or two words) and decodes it. tonative:
// the words come from a file. False when its second word lies past `room`.
bool convertdesc(uint32_t* w, long room, bool tonative, t_vdesc* d) {
    if (room < 1) return false;
    uint32_t first = tonative ? swap32(w[0]) : w[0];
    bool two = (first >> 16) & 1u;
    if (two && room < 2) return false;
    if (tonative) {
        w[0] = first;
        if (two) w[1] = swap32(w[1]);
        decodevdesc(w, d);
    } else {
        decodevdesc(w, d);
        w[0] = swap32(w[0]);
        if (two) w[1] = swap32(w[1]);
    }
    return true;
}

// Converts the entries of a list of `length` words between the machine's
// order and big-endian. The own entry contributes its descriptor only; the
// end entry's free words are left as they are. Returns the end entry's
// position, or -1 when the entries cannot be walked within the list.
long convertlist(uint32_t* w, long length, bool tonative) {
    t_vdesc d;
    if (!convertdesc(w, length, tonative, &d) || d.valuetype != VALUELIST) return -1;
    long pos = d.desclength + d.namelength;
    while (pos < length) {
        if (!convertdesc(w + pos, length - pos, tonative, &d)) return -1;
        if (d.valuetype == VALUENIL) return pos + d.desclength + 1 <= length ? pos : -1;
        long end = pos + entrywords(d);
        if (end > length) return -1;
        convertvalue(w + pos + d.desclength + d.namelength, d.valuelength, d.valuetype);
        pos = end;
    }
    return -1;
}

void fileerror(int nerr, const std::string& fname) {
    setmsg("ERROR", nerr);
    apcmsg(fname);
}

void refuse(const std::string& fname, const char* reason, int* nerr) {
    *nerr = 1208;
    setmsg("ERROR", *nerr);
    apcmsg(fname);
    aplmsg(reason);
}

}  // namespace

void writevfile(const char* list, int listsize, const char* filename, int* nerr) {
    *nerr = 0;
    std::string lname = fieldstr(list, listsize);
    int node = lookup(barename(lname), false, false);
    if (node == 0) {
        *nerr = 1203;
        setmsg("ERROR", *nerr);
        apcmsg(lname);
        return;
    }
    std::string fname = filename[0] == ' '
                            ? nodename(node)
                            : std::string(filename, strnlen(filename, MAXCVNAME));
    long length = cmvars.varslength[node];
    std::vector<uint32_t> words(static_cast<size_t>(HEADWORDS + length));
    std::memcpy(words.data(), kmvars.varsidcode, 4);
    words[1] = swap32(1);
    std::memcpy(words.data() + HEADWORDS, vlistwords(node), static_cast<size_t>(length) * 4);
    if (convertlist(words.data() + HEADWORDS, length, false) < 0) {
        // Only a list whose words were overwritten past a value gets here;
        // no file is better than a file that cannot be read back.
        refuse(nodename(node), "VARS entries run past the end of the list.", nerr);
        return;
    }

    int handle = 1;
    znfile(&handle, fname.c_str(), static_cast<int>(fname.size()) + 1, "DATA", 5, nerr);
    if (*nerr != 0) return;
    zwabs(handle, words.data(), static_cast<int>(words.size()), 0, nerr);
    if (*nerr == 0) {
        zcommit(handle, nerr);
        if (*nerr == 0) noteownfile(fname, "vars");
    } else {
        int ignore = 0;
        zclose(handle, &ignore);
    }
}

void readvfile(const char* list, int listsize, int* node, int* nerr) {
    *nerr = 0;
    *node = 0;
    std::string bare = barename(fieldstr(list, listsize));
    if (bare.size() > MAXCVNAME) {
        *nerr = 1206;
        setmsg("ERROR", *nerr);
        apcmsg(bare);
        return;
    }
    // Read only: reading a list never needs to write its file.
    int handle = 1;
    zopen(&handle, bare.c_str(), static_cast<int>(bare.size()) + 1, "RODATA", 7, nerr);
    if (*nerr != 0) return;

    uint32_t head[FIRSTREAD];
    int slot = 0;
    auto fail = [&]() {
        int ignore = 0;
        if (slot > 0) relamb(&cmmem, slot, &ignore);
        zclose(handle, &ignore);
    };
    zrabs(handle, head, FIRSTREAD, 0, nerr);
    if (*nerr != 0) {
        setmsg("ERROR", *nerr);
        fail();
        return;
    }
    if (std::memcmp(head, kmvars.varsidcode, 4) != 0) {
        refuse(bare, "VARS id is incorrect.", nerr);
        fail();
        return;
    }
    if (swap32(head[1]) != 1) {
        refuse(bare, "VARS version number is incorrect.", nerr);
        fail();
        return;
    }
    t_vdesc own;
    uint32_t desc[2] = {swap32(head[2]), swap32(head[3])};
    decodevdesc(desc, &own);
    if (own.valuetype != VALUELIST) {
        refuse(bare, "First VARS entry or data list is missing.", nerr);
        fail();
        return;
    }
    // The list's length, as the file states it, against what the file holds.
    long length = entrywords(own);
    if (length < own.desclength + own.namelength + 2 || length > INT_MAX - HEADWORDS) {
        refuse(bare, "VARS entries run past the end of the list.", nerr);
        fail();
        return;
    }
    struct stat st;
    if (::fstat(-handle, &st) != 0 || st.st_size / 4 < HEADWORDS + length) {
        *nerr = 114;
        fileerror(*nerr, bare);
        fail();
        return;
    }
    std::uint32_t* w = allvarsblock(static_cast<int>(length), &slot, nerr);
    if (*nerr != 0) {
        fail();
        return;
    }
    zrabs(handle, w, static_cast<int>(length), HEADWORDS, nerr);
    if (*nerr != 0) {
        fileerror(*nerr, bare);
        fail();
        return;
    }
    long nil = convertlist(w, length, true);
    if (nil < 0) {
        refuse(bare, "VARS entries run past the end of the list.", nerr);
        fail();
        return;
    }

    // The file is sound: the list (with its sub-lists) replaces any list of
    // that name in memory.
    if (findnode(bare) != 0) {
        int ignore = 0;
        std::string absname = std::string(1, kmvars.vabsflag) + bare;
        deletevlist(absname.c_str(), static_cast<int>(absname.size()) + 1, "MEMORY", &ignore);
    }
    int n = 0;
    allocatevnode(&n, nerr);
    if (*nerr != 0) {
        fail();
        return;
    }
    std::memset(kmvars.varsname[n], ' ', MAXCVNAME);
    std::memcpy(kmvars.varsname[n], bare.data(), bare.size());
    cmvars.ncvarsname[n] = static_cast<int>(bare.size());
    cmvars.varsindex[n] = slot;
    cmvars.varslength[n] = static_cast<int>(length);
    cmvars.varsnilindex[n] = static_cast<int>(nil);
    cmvars.currentnode = n;
    *node = n;
    int ignore = 0;
    zclose(handle, &ignore);
}

}  // namespace keb
