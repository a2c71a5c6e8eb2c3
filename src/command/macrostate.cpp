/*
 * Keeps the state that macros, substitution and control flow share, with the rules for reading and
 * changing it. The macro level links the parts: setting it also renames the current vars list and
 * selects which slot of argument marks is read, replaced or cleared. A new level must therefore be
 * set before its marks are kept or forgotten. Branch starts are indexed by IF level instead.
 */
#include "command/macrostate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/fixedtext.h"

namespace keb {

KmCpf kmcpf;
CmCpf cmcpf;
Cnd cnd;
Kcnd kcnd;

void setmacrolevel(int level) {
    cmcpf.nmacrolevel = level < 0 ? 0 : level;
    char name[32];
    // Level 2 gives "macro002", 8 characters that fill the 9-byte field up to its NUL.
    std::snprintf(name, sizeof name, "macro%3.3d", cmcpf.nmacrolevel);
    setfield(kmcpf.kvarsname, 9, name);
}

void setmacrostatus(const char* word, int len) {
    // Only the first 8 characters count, in either case: "error" sets 0, while "ERR" is too short
    // to match and sets 1.
    std::string w = uppertext(std::string(word, strnlen(word, static_cast<size_t>(len < 8 ? len : 8))));
    cmcpf.lmacrostatus = w.compare(0, 5, "ERROR") == 0 ? 0 : 1;
}

int macrostatus() { return cmcpf.lmacrostatus; }

void getmacroinfo(int* level, char* name, int size) {
    *level = cmcpf.nmacrolevel;
    setfield(name, size, fieldtext(kmcpf.kvarsname, 9));
}

bool loopvariable(const char* list, const char* name, int nname) {
    const int nlist = indexb(list, 9);
    for (int level = 1; level <= cnd.ndo && level <= MCNDLEVELS; ++level) {
        const char* var = Kdovar(level);
        const char* owner = Kdomacro(level);
        // The length test keeps var[nname] inside its cell, and the blank or NUL required there
        // stops "I" from matching a loop variable "IJ".
        if (nname < MCNDNAME && std::memcmp(var, name, static_cast<size_t>(nname)) == 0 &&
            (var[nname] == ' ' || var[nname] == '\0') && std::memcmp(owner, list, static_cast<size_t>(nlist)) == 0 &&
            (owner[nlist] == ' ' || owner[nlist] == '\0'))
            return true;
    }
    return false;
}

namespace {

// Where the running branch of each IF level began (see branchline).
struct BranchLine {
    std::size_t number = 0;  // 0: not from a macro file
    std::string text;
};
BranchLine branchlines[MCNDLEVELS];

// An argument's marks: the variable, the value they belong to and one mark
// a character.
struct Marked {
    std::string name, value;
    std::vector<unsigned char> marks;
};
std::vector<std::vector<Marked>> argmarks(1);  // by macro level

std::vector<Marked>& runningmarks() {
    const size_t level = static_cast<size_t>(cmcpf.nmacrolevel);
    if (argmarks.size() <= level) argmarks.resize(level + 1);
    return argmarks[level];
}

}  // namespace

bool branchline(int level, std::size_t* number, std::string* text) {
    if (level < 1 || level > MCNDLEVELS || branchlines[level - 1].number == 0) return false;
    *number = branchlines[level - 1].number;
    *text = branchlines[level - 1].text;
    return true;
}

void setbranchline(int level, std::size_t number, std::string_view text) {
    if (level < 1 || level > MCNDLEVELS) return;
    BranchLine& b = branchlines[level - 1];
    b.number = number;
    // With number 0 the old text stays, but branchline refuses the level, so it is never handed
    // out.
    if (number != 0) b.text.assign(text);
}

bool macroargumentmarks(std::string_view name, std::string_view value, const unsigned char** marks) {
    const size_t level = static_cast<size_t>(cmcpf.nmacrolevel);
    if (argmarks.size() <= level) return false;
    for (const Marked& m : argmarks[level]) {
        if (m.name == name) {
            // A value changed since the marks were kept no longer lines up with them character by
            // character, so they are withheld.
            if (m.value != value) return false;
            *marks = m.marks.data();
            return true;
        }
    }
    return false;
}

void keepargumentmarks(std::string_view name, std::string_view value, const unsigned char* marks) {
    std::vector<Marked>& kept = runningmarks();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Marked& m) { return m.name == name; });
    if (it == kept.end()) it = kept.insert(kept.end(), Marked{});
    it->name = name;
    it->value = value;
    it->marks.assign(marks, marks + value.size());
}

// Outer levels keep their marks for when their macros resume.
void forgetargumentmarks() { runningmarks().clear(); }

}  // namespace keb
