// Helpers shared by the units of the vars store (lists, files, iteration).
// Not for use outside them.
#pragma once
#include <cstdint>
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

// Total words of an entry.
inline long entrywords(const t_vdesc& d) { return d.desclength + d.namelength + d.valuelength; }

// Decodes the entry at pos of a node and checks that it lies inside the
// list; false when it does not.
bool entryat(int node, long pos, t_vdesc* d);

}  // namespace keb::varsintern
