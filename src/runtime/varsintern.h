// Helpers shared by the units of the vars store (lists, files, iteration).
// Not for use outside them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/vars.h"

namespace keb::varsintern {

// The text of a field up to its last non-blank (or NUL).
std::string fieldstr(const char* field, int size);

// A list name without its leading "#".
std::string barename(const std::string& name);

// The stored name of a node.
std::string nodename(int node);

// The node of a list held in memory, 0 when none.
int findnode(const std::string& bare);

// Finds a list: in memory, then (when `both`) from its file. A list the
// program keeps for itself is read from a file only when `explicitread`
// says the caller asked for that file by name. Sets cmvars.currentnode.
int lookup(const std::string& bare, bool both, bool explicitread);

// The list is one that the program keeps in memory only.
bool memoryonly(const std::string& bare);

// Releases a list's block and node.
void droplist(int node);

// The name characters of the entry at `pos` of a block (desc decoded),
// trailing blanks removed.
std::string entryname(const uint32_t* words, int pos, const t_vdesc& d);

// The first n bytes of two texts are the same. Names are short: compared
// a word at a time, the last word (or, below eight bytes, the last four)
// read where it ends, over bytes already compared if need be; no library
// call.
inline bool samebytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        std::uint64_t x, y;
        for (std::size_t i = 0; i + 16 < n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        // The last sixteen (or fewer) bytes: the word before the last and
        // the last word, overlapping where they must.
        const std::size_t last = n - 8, before = n > 16 ? n - 16 : 0;
        std::uint64_t u, v;
        std::memcpy(&x, a + before, 8);
        std::memcpy(&y, b + before, 8);
        std::memcpy(&u, a + last, 8);
        std::memcpy(&v, b + last, 8);
        return ((x ^ y) | (u ^ v)) == 0;
    }
    if (n >= 4) {
        std::uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + n - 4, 4);
        std::memcpy(&v, b + n - 4, 4);
        return ((x ^ y) | (u ^ v)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Total words of an entry.
inline long entrywords(const t_vdesc& d) { return d.desclength + d.namelength + d.valuelength; }

// Decodes the entry at pos of a node and checks that it lies inside the
// list; false when it does not.
bool entryat(int node, long pos, t_vdesc* d);

}  // namespace keb::varsintern
