#include "runtime/vars.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/ownfiles.h"
#include "runtime/varsintern.h"

namespace keb {

t_cmvars cmvars;
t_kmvars kmvars = {{}, '#', '.', "VARS"};

namespace {
// The change count of each node (see vlistgeneration).
unsigned long listgeneration[MAXVARS + 1];
// The words each list's block holds. A list that grows entry by entry gets
// a block with room to spare, so that growing it again moves nothing; 0
// when the block holds the list's length exactly.
long roomof[MAXVARS + 1];
// The count of changes that may move entries of a node: all but writing a
// value over one of the same size.
unsigned long layoutgeneration[MAXVARS + 1];
// The same count over every node: advances whenever any list may have
// moved an entry, been made, freed or renamed.
unsigned long layoutstamp = 1;

void changed(int node) {
    ++layoutstamp;
    if (node >= 1 && node <= MAXVARS) {
        ++listgeneration[node];
        ++layoutgeneration[node];
    }
}

// A value of the node is written in place: its entries stay where they are.
void valuechanged(int node) {
    if (node >= 1 && node <= MAXVARS) ++listgeneration[node];
}
}  // namespace

namespace varsintern {

std::string fieldstr(const char* field, int size) {
    if (field == nullptr || size < 1) return std::string();
    int n = indexb(field, size);
    if (n < 0) n = 0;
    return std::string(field, static_cast<size_t>(n));
}

std::string barename(const std::string& name) {
    if (!name.empty() && name[0] == kmvars.vabsflag) return name.substr(1);
    return name;
}

std::string nodename(int node) {
    return std::string(kmvars.varsname[node], static_cast<size_t>(cmvars.ncvarsname[node]));
}

int findnode(const std::string& bare) {
    for (int n = 1; n <= cmvars.numvars; ++n) {
        if (cmvars.varsindex[n] < 1) continue;
        if (static_cast<size_t>(cmvars.ncvarsname[n]) == bare.size() &&
            std::memcmp(kmvars.varsname[n], bare.data(), bare.size()) == 0)
            return n;
    }
    return 0;
}

bool memoryonly(const std::string& bare) {
    // The part before the first sub-list delimiter names the family.
    std::string head = bare.substr(0, bare.find(kmvars.vlistdelim));
    if (head == "blackboard" || head == "terminal" || head == "fileunit") return true;
    if (head.size() == 8 && head.compare(0, 5, "macro") == 0) {
        for (int i = 5; i < 8; ++i)
            if (head[static_cast<size_t>(i)] < '0' || head[static_cast<size_t>(i)] > '9') return false;
        return true;
    }
    return false;
}

int lookup(const std::string& bare, bool both, bool explicitread) {
    int node = findnode(bare);
    if (node == 0 && both && !bare.empty() && (explicitread || !memoryonly(bare))) {
        std::string absname = std::string(1, kmvars.vabsflag) + bare;
        int nerr = 0;
        readvfile(absname.c_str(), static_cast<int>(absname.size()) + 1, &node, &nerr);
        if (nerr != 0) {
            // A list that cannot be read is simply not there; the reason
            // is not the caller's message.
            clrmsg();
            node = 0;
        }
    }
    if (node != 0) cmvars.currentnode = node;
    return node;
}

void droplist(int node) {
    int nerr = 0;
    if (cmvars.varsindex[node] >= 1 && cmvars.varsindex[node] < cmmem.nallocated)
        relamb(&cmmem, cmvars.varsindex[node], &nerr);
    releasevnode(node, &nerr);
}

std::string entryname(const uint32_t* words, int pos, const t_vdesc& d) {
    const char* p = reinterpret_cast<const char*>(words + pos + d.desclength);
    size_t n = static_cast<size_t>(d.namelength) * 4;
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
}

bool entryat(int node, long pos, t_vdesc* d) {
    if (node < 1 || node > MAXVARS || cmvars.varsindex[node] < 1) return false;
    long length = cmvars.varslength[node];
    if (pos < 0 || pos >= length) return false;
    const uint32_t* w = vlistwords(node);
    if (((w[pos] >> 16) & 1u) && pos + 1 >= length) return false;
    decodevdesc(w + pos, d);
    if (d->valuetype == VALUENIL) return pos + d->desclength + 1 <= length;
    return pos + entrywords(*d) <= length;
}

}  // namespace varsintern

using namespace varsintern;

namespace {

void writename(uint32_t* dst, const std::string& name, int namewords) {
    char* p = reinterpret_cast<char*>(dst);
    std::memset(p, ' ', static_cast<size_t>(namewords) * 4);
    std::memcpy(p, name.data(), name.size());
}

int namewords_of(size_t chars) { return chars == 0 ? 1 : static_cast<int>((chars - 1) / 4 + 1); }

bool bothmode(const char* mode) { return mode != nullptr && (mode[0] == 'B' || mode[0] == 'b'); }

// The last component of a bare list name.
std::string lastcomponent(const std::string& bare) {
    int parentend = 0, childstart = 1;
    splitvname(bare.c_str(), static_cast<int>(bare.size()) + 1, static_cast<int>(bare.size()),
               &parentend, &childstart);
    return bare.substr(static_cast<size_t>(childstart - 1));
}

// The position of the first variable of a list: after its own entry.
long firstentry(int node) {
    t_vdesc own;
    if (!entryat(node, 0, &own)) return -1;
    return own.desclength + own.namelength;
}

// The name of the entry at pos (trailing blanks aside) is `name`; compared
// in place, as entryname would give it, without building a string.
bool samename(const uint32_t* words, long pos, const t_vdesc& d, const std::string& name) {
    const char* p = reinterpret_cast<const char*>(words + pos + d.desclength);
    size_t n = static_cast<size_t>(d.namelength) * 4;
    if (name.size() > n || (!name.empty() && name.back() == ' ')) return false;
    for (size_t i = name.size(); i < n; ++i)
        if (p[i] != ' ') return false;
    return std::memcmp(p, name.data(), name.size()) == 0;
}

// Where entries were last found. A node's entries stay where they are until
// its layout generation changes, so an entry found under the current one
// is found again without walking the list: a running macro looks up the
// same few variables over and over.
struct FoundAt {
    int node = 0;
    unsigned long layout = 0;
    long pos = 0;
    std::string name;
};
FoundAt foundat[16];
unsigned nextfound = 0;

// The position of each entry of a long list by its name (the first entry
// of a name, as a walk finds it), so that finding one of many thousand
// variables does not walk all before it. It holds while the node's layout
// generation is the one it was made under; an entry added at the list's end
// is added to it (addedentry), anything else that moves entries makes it
// again on the next look-up. Short lists are walked: their walk costs less
// than the hash of a name.
constexpr int WALKLIMIT = 48;
struct NameIndex {
    unsigned long layout = 0;   // 0: none made
    std::unordered_map<std::string, long> pos;
};
NameIndex nameindex[MAXVARS + 1];

void makeindex(int node) {
    NameIndex& x = nameindex[node];
    x.pos.clear();
    t_vdesc d;
    long pos = firstentry(node);
    while (pos >= 0 && entryat(node, pos, &d) && d.valuetype != VALUENIL) {
        x.pos.emplace(entryname(vlistwords(node), static_cast<int>(pos), d), pos);
        pos += entrywords(d);
    }
    x.layout = layoutgeneration[node];
}

// Sets the record of the entry last found to the entry at pos.
void foundentry(int node, long pos, const t_vdesc& d) {
    cmvars.currentnode = node;
    cmvars.entryindex = static_cast<int>(pos);
    cmvars.entry = d;
}

// Finds an entry of a list in memory by name; records it as the last found.
bool findentry(int node, const std::string& name) {
    t_vdesc d;
    const bool known = node >= 1 && node <= MAXVARS;
    if (known) {
        for (const FoundAt& f : foundat) {
            if (f.node != node || f.layout != layoutgeneration[node] || f.name != name) continue;
            if (!entryat(node, f.pos, &d) || d.valuetype == VALUENIL) break;
            cmvars.currentnode = node;
            cmvars.entryindex = static_cast<int>(f.pos);
            cmvars.entry = d;
            return true;
        }
    }
    auto remember = [&](long pos) {
        if (!known) return;
        FoundAt& f = foundat[nextfound++ % (sizeof foundat / sizeof foundat[0])];
        f.node = node;
        f.layout = layoutgeneration[node];
        f.pos = pos;
        f.name = name;
    };
    if (known && nameindex[node].layout == layoutgeneration[node]) {
        // A name with a trailing blank matches no entry, as in the walk.
        const auto& index = nameindex[node].pos;
        const auto it = (!name.empty() && name.back() == ' ') ? index.end() : index.find(name);
        if (it == index.end() || !entryat(node, it->second, &d)) return false;
        foundentry(node, it->second, d);
        remember(it->second);
        return true;
    }
    long pos = firstentry(node);
    int walked = 0;
    while (pos >= 0 && entryat(node, pos, &d) && d.valuetype != VALUENIL) {
        if (samename(vlistwords(node), pos, d, name)) {
            foundentry(node, pos, d);
            remember(pos);
            return true;
        }
        pos += entrywords(d);
        ++walked;
    }
    if (known && walked > WALKLIMIT) makeindex(node);
    return false;
}

// A change that moved no entry of a list whose layout generation was
// `before`: an index made under it still holds.
void carryindex(int node, unsigned long before) {
    NameIndex& x = nameindex[node];
    if (x.layout != 0 && x.layout == before) x.layout = layoutgeneration[node];
}

// The entry of `name` at pos, `total` words, was just taken out of a list
// whose layout generation was `before`, the entries after it moved down: an
// index made under it is brought along rather than made again.
void removedentry(int node, unsigned long before, long pos, long total, const std::string& name) {
    NameIndex& x = nameindex[node];
    if (x.layout == 0 || x.layout != before) return;
    x.pos.erase(name);
    for (auto& [key, at] : x.pos)
        if (at > pos) at -= total;
    x.layout = layoutgeneration[node];
}

// An entry was just added at the end of a list whose layout generation was
// `before`: an index made under it holds the new entry too.
void addedentry(int node, unsigned long before, long pos, const std::string& name) {
    NameIndex& x = nameindex[node];
    if (x.layout == 0 || x.layout != before) return;
    x.pos.emplace(name, pos);
    x.layout = layoutgeneration[node];
}

// The text of a field up to its last non-blank (or NUL), in place.
std::string_view fieldview(const char* field, int size) {
    if (field == nullptr || size < 1) return std::string_view();
    int n = indexb(field, size);
    return std::string_view(field, static_cast<size_t>(n < 0 ? 0 : n));
}

// Entries found by the list and entry names the callers gave, kept while no
// list anywhere changed its layout (layoutstamp): a list found by that name
// is then the same node, and its entry lies where it was. A macro reads and
// writes the same few variables on every line.
struct NamedHit {
    unsigned long stamp = 0;
    std::string list;   // as given, with a leading "#" if it had one
    std::string entry;
    int node = 0;
    long pos = 0;
    t_vdesc desc{};     // its descriptor, which only a layout change alters
};
NamedHit namedhits[8];
unsigned nextnamed = 0;

bool sametext(const std::string& a, std::string_view b) {
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

// Sets what lookup and findentry would set for a remembered entry; false
// when the names were not found under the current layout.
[[gnu::hot]] bool namedhit(std::string_view list, std::string_view entry) {
    for (const NamedHit& h : namedhits) {
        if (h.stamp != layoutstamp || !sametext(h.entry, entry) || !sametext(h.list, list)) continue;
        cmvars.currentnode = h.node;
        cmvars.entryindex = static_cast<int>(h.pos);
        cmvars.entry = h.desc;
        return true;
    }
    return false;
}

// Remembers the entry that lookup and findentry just found.
void notehit(std::string_view list, std::string_view entry) {
    NamedHit& h = namedhits[nextnamed++ % (sizeof namedhits / sizeof namedhits[0])];
    h.stamp = layoutstamp;
    h.list.assign(list.data(), list.size());
    h.entry.assign(entry.data(), entry.size());
    h.node = cmvars.currentnode;
    h.pos = cmvars.entryindex;
    h.desc = cmvars.entry;
}

void appendnames(const std::string& list, const std::string& entry) {
    apcmsg(list);
    apcmsg(entry);
}

// The list (read in when needed) that holds the named entry, with the entry
// recorded as the last found; 0 with error 1201 when there is none.
int findlistentry(const std::string& lname, const std::string& ename, int* nerr) {
    int node = lookup(barename(lname), true, false);
    if (node == 0 || !findentry(node, ename)) {
        *nerr = 1201;
        setmsg("ERROR", *nerr);
        appendnames(lname, ename);
        return 0;
    }
    return node;
}

// Deletes one file of a list when it is a vars file this run wrote there
// and nobody changed since; any other file of the name stays.
void removefile(const std::string& path, int* nerr) {
    if (removeownfile(path, "vars") < 0 && errno != ENOENT && *nerr == 0) {
        *nerr = 1211;
        setmsg("ERROR", *nerr);
        apcmsg(path);
    }
}

// The files of a list and of its sub-lists: the list's own file, and in its
// directory every file named after the list followed by ".".
void removelistfiles(const std::string& bare, int* nerr) {
    removefile(bare, nerr);
    size_t slash = bare.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : bare.substr(0, slash);
    if (dir.empty()) dir.assign(1, '/');
    std::string stem = (slash == std::string::npos ? bare : bare.substr(slash + 1)) + kmvars.vlistdelim;
    std::string prefix = slash == std::string::npos ? std::string() : bare.substr(0, slash + 1);
    DIR* dp = ::opendir(dir.c_str());
    if (dp == nullptr) return;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dp)) {
        std::string n = e->d_name;
        if (n.size() > stem.size() && n.compare(0, stem.size(), stem) == 0) names.push_back(n);
    }
    ::closedir(dp);
    for (const std::string& n : names) removefile(prefix + n, nerr);
}

}  // namespace

uint32_t* vlistwords(int node) {
    return varswords(cmvars.varsindex[node]);
}

unsigned long vlistgeneration(int node) {
    return node >= 1 && node <= MAXVARS ? listgeneration[node] : 0;
}

unsigned long vlayoutstamp() { return layoutstamp; }

uint32_t* vvaluewords(int index) { return vlistwords(cmvars.currentnode) + index; }

void vvaluewritten(int node) { valuechanged(node); }

void inivars() {
    // The blocks of the lists that existed go back to the block memory.
    for (int n = 1; n <= MAXVARS; ++n) {
        changed(n);
        int slot = cmvars.varsindex[n];
        if (n <= cmvars.numvars && slot >= 1 && slot < cmmem.nallocated) {
            int nerr = 0;
            relamb(&cmmem, slot, &nerr);
        }
        std::memset(kmvars.varsname[n], ' ', MAXCVNAME);
        kmvars.varsname[n][MAXCVNAME] = '\0';
        cmvars.ncvarsname[n] = 0;
        cmvars.varsindex[n] = -1;
        cmvars.varslength[n] = 0;
        cmvars.varsnilindex[n] = 0;
        roomof[n] = 0;
    }
    kmvars.vabsflag = '#';
    kmvars.vlistdelim = '.';
    cmvars.numvars = 0;
    cmvars.currentnode = 0;
    cmvars.entryindex = 0;
    cmvars.entry = t_vdesc{};
    if (!inivfilelist()) {
        std::fputs("error initializing varsfile list--quitting\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
}

void decodevdesc(const uint32_t* words, t_vdesc* d) {
    uint32_t w = words[0];
    d->deleteflag = static_cast<int>((w >> 31) & 1u);
    d->readonlyflag = static_cast<int>((w >> 30) & 1u);
    d->indirectflag = static_cast<int>((w >> 29) & 1u);
    d->sharedflag = static_cast<int>((w >> 28) & 1u);
    d->reservedflag = static_cast<int>((w >> 27) & 1u);
    d->valuetype = static_cast<int>((w >> 22) & 31u);
    d->applflag1 = static_cast<int>((w >> 21) & 1u);
    d->applflag2 = static_cast<int>((w >> 20) & 1u);
    d->namelength = static_cast<int>((w >> 17) & 7u) + 1;
    if ((w >> 16) & 1u) {
        d->desclength = 2;
        d->valuelength = static_cast<long>(words[1]) + 1;
    } else {
        d->desclength = 1;
        d->valuelength = static_cast<long>(w & 0xFFFFu) + 1;
    }
}

void encodevdesc(uint32_t* words, t_vdesc* d) {
    uint32_t w = 0;
    w |= static_cast<uint32_t>(d->deleteflag != 0) << 31;
    w |= static_cast<uint32_t>(d->readonlyflag != 0) << 30;
    w |= static_cast<uint32_t>(d->indirectflag != 0) << 29;
    w |= static_cast<uint32_t>(d->sharedflag != 0) << 28;
    w |= static_cast<uint32_t>(d->reservedflag != 0) << 27;
    w |= (static_cast<uint32_t>(d->valuetype) & 31u) << 22;
    w |= static_cast<uint32_t>(d->applflag1 != 0) << 21;
    w |= static_cast<uint32_t>(d->applflag2 != 0) << 20;
    w |= (static_cast<uint32_t>(d->namelength - 1) & 7u) << 17;
    // A value count of 0 cannot be expressed (the field holds count less
    // one); such an entry (a full list's end entry) is written as 1.
    long count = d->valuelength > 0 ? d->valuelength - 1 : 0;
    if (d->desclength == 2 || d->valuelength > MAXONEWORD) {
        w |= 1u << 16;
        words[1] = static_cast<uint32_t>(count);
        d->desclength = 2;
    } else {
        w |= static_cast<uint32_t>(count) & 0xFFFFu;
        d->desclength = 1;
    }
    words[0] = w;
}

void encodevnil(int node, int index, int* nerr) {
    *nerr = 0;
    long length = cmvars.varslength[node];
    if (index < 0 || index + 2 > length) {
        *nerr = 1207;
        setmsg("ERROR", *nerr);
        apcmsg(nodename(node));
        return;
    }
    t_vdesc d{};
    d.valuetype = VALUENIL;
    d.namelength = 1;
    d.valuelength = length - index - 2;
    d.desclength = 1;
    if (d.valuelength > MAXONEWORD) {
        d.desclength = 2;
        d.valuelength -= 1;
    }
    changed(node);
    uint32_t* w = vlistwords(node);
    encodevdesc(w + index, &d);
    std::memcpy(w + index + d.desclength, "NIL ", 4);
    cmvars.varsnilindex[node] = index;
}

void allocatevnode(int* node, int* nerr) {
    *nerr = 0;
    *node = 0;
    for (int n = 1; n <= cmvars.numvars; ++n) {
        if (cmvars.varsindex[n] < 1) {
            *node = n;
            changed(n);
            return;
        }
    }
    if (cmvars.numvars < MAXVARS) {
        *node = ++cmvars.numvars;
        changed(*node);
        return;
    }
    *nerr = 1202;
    setmsg("ERROR", *nerr);
    apimsg(MAXVARS);
}

void releasevnode(int node, int* nerr) {
    *nerr = 0;
    if (node < 1 || node > MAXVARS) return;
    changed(node);
    cmvars.varsindex[node] = -1;
    std::memset(kmvars.varsname[node], ' ', MAXCVNAME);
    kmvars.varsname[node][MAXCVNAME] = '\0';
    cmvars.ncvarsname[node] = 0;
    cmvars.varslength[node] = 0;
    cmvars.varsnilindex[node] = 0;
    roomof[node] = 0;
    nameindex[node].pos.clear();
    nameindex[node].layout = 0;
    if (cmvars.currentnode == node) cmvars.currentnode = 0;
}

void convlistname(const char* name, int namesize, char* absname, int abssize, int* length,
                  int* nerr) {
    *nerr = 0;
    *length = 0;
    std::string text = fieldstr(name, namesize);
    if (text.empty()) {
        *nerr = 1209;
        setmsg("ERROR", *nerr);
        return;
    }
    if (text[0] != kmvars.vabsflag) text.insert(text.begin(), kmvars.vabsflag);
    if (abssize < 1) return;
    if (static_cast<int>(text.size()) > abssize - 1) text.resize(static_cast<size_t>(abssize - 1));
    setfield(absname, abssize, text);
    *length = static_cast<int>(text.size());
}

void splitvname(const char* name, int namesize, int length, int* parentend, int* childstart) {
    int n = length;
    if (n > namesize) n = namesize;
    if (n < 0) n = 0;
    int d = 0, s = 0;
    for (int i = 1; i <= n; ++i) {
        if (name[i - 1] == kmvars.vlistdelim) d = i;
        else if (name[i - 1] == '/') s = i;
    }
    if (d > 0 && s < d) {
        *parentend = d - 1;
        *childstart = d + 1;
    } else {
        *parentend = 0;
        *childstart = s + 1;
    }
}

void createvlist(const char* name, int namesize, int length, int* node, int* nerr) {
    *nerr = 0;
    *node = 0;
    std::string bare = barename(fieldstr(name, namesize));
    if (bare.empty()) {
        *nerr = 1209;
        setmsg("ERROR", *nerr);
        return;
    }
    std::string last = lastcomponent(bare);
    if (bare.size() > MAXCVNAME || last.size() > MAXVENAME) {
        *nerr = 1206;
        setmsg("ERROR", *nerr);
        apcmsg(bare);
        return;
    }
    int nw = namewords_of(last.size());
    t_vdesc own{};
    own.valuetype = VALUELIST;
    own.namelength = nw;
    own.desclength = 1;
    own.valuelength = static_cast<long>(length) - 1 - nw;
    if (own.valuelength > MAXONEWORD) {
        own.desclength = 2;
        own.valuelength -= 1;
    }
    // Room for the own entry and the two-word end entry after it.
    if (own.desclength + nw + 2 > length) {
        *nerr = 1207;
        setmsg("ERROR", *nerr);
        apcmsg(bare);
        apimsg(length);
        return;
    }
    int slot = 0;
    allvarsblock(length, &slot, nerr);
    if (*nerr != 0) return;
    int n = 0;
    allocatevnode(&n, nerr);
    if (*nerr != 0) {
        int ignore = 0;
        relamb(&cmmem, slot, &ignore);
        return;
    }
    std::memset(kmvars.varsname[n], ' ', MAXCVNAME);
    std::memcpy(kmvars.varsname[n], bare.data(), bare.size());
    kmvars.varsname[n][MAXCVNAME] = '\0';
    cmvars.ncvarsname[n] = static_cast<int>(bare.size());
    cmvars.varsindex[n] = slot;
    cmvars.varslength[n] = length;
    uint32_t* w = vlistwords(n);
    encodevdesc(w, &own);
    writename(w + own.desclength, last, nw);
    encodevnil(n, own.desclength + nw, nerr);
    cmvars.currentnode = n;
    *node = n;
}

int existsvlist(const char* name, int namesize, const char* mode, int* node) {
    std::string bare = barename(fieldstr(name, namesize));
    *node = lookup(bare, bothmode(mode), false);
    return *node != 0;
}

void deletevlist(const char* name, int namesize, const char* mode, int* nerr) {
    *nerr = 0;
    std::string bare = barename(fieldstr(name, namesize));
    bool both = bothmode(mode);
    int node = lookup(bare, both, false);
    if (node == 0) return;
    droplist(node);
    // Its own sub-lists, named list name + "." + ..., and no other list.
    std::string stem = bare + kmvars.vlistdelim;
    for (int n = 1; n <= cmvars.numvars; ++n) {
        if (cmvars.varsindex[n] < 1) continue;
        if (static_cast<size_t>(cmvars.ncvarsname[n]) > stem.size() &&
            std::memcmp(kmvars.varsname[n], stem.data(), stem.size()) == 0)
            droplist(n);
    }
    if (both && !memoryonly(bare)) removelistfiles(bare, nerr);
}

int existsv(const char* list, int listsize, const char* entry, int entrysize) {
    int node = lookup(barename(fieldstr(list, listsize)), true, false);
    if (node == 0) return 0;
    return findentry(node, fieldstr(entry, entrysize)) ? 1 : 0;
}

[[gnu::hot]] void getventry(const char* list, int listsize, const char* entry, int entrysize, int type,
               int* nvalues, int* index, int* nerr) {
    *nerr = 0;
    const std::string_view lview = fieldview(list, listsize);
    const std::string_view eview = fieldview(entry, entrysize);
    const t_vdesc& d = cmvars.entry;
    if (namedhit(lview, eview) && d.valuetype == type && !d.indirectflag) {
        *index = cmvars.entryindex + d.desclength + d.namelength;
        *nvalues = static_cast<int>(d.valuelength);
        return;
    }
    std::string lname(lview);
    std::string ename(eview);
    int node = findlistentry(lname, ename, nerr);
    if (node == 0) return;
    notehit(lview, eview);
    if (d.valuetype != type) {
        *nerr = 1204;
        setmsg("ERROR", *nerr);
        appendnames(lname, ename);
        return;
    }
    if (!d.indirectflag) {
        *index = cmvars.entryindex + d.desclength + d.namelength;
        *nvalues = static_cast<int>(d.valuelength);
        return;
    }
    std::string data = barename(lname) + kmvars.vlistdelim + ename;
    int dnode = lookup(data, true, false);
    if (dnode == 0) {
        *nerr = 1201;
        setmsg("ERROR", *nerr);
        appendnames(lname, ename);
        apcmsg("(Indirect data block missing.)");
        return;
    }
    *index = 0;
    *nvalues = cmvars.varslength[dnode];
}

[[gnu::hot]] void putventry(const char* list, int listsize, const char* entry, int entrysize, int type,
               int nvalues, int* index, int* nerr) {
    *nerr = 0;
    const std::string_view lview = fieldview(list, listsize);
    const std::string_view eview = fieldview(entry, entrysize);
    long count = nvalues < 1 ? 1 : nvalues;
    // A value of the same size written over the one remembered.
    if (eview.size() <= MAXVENAME && namedhit(lview, eview)) {
        const t_vdesc& d = cmvars.entry;
        if (d.valuetype == type && !d.indirectflag && d.valuelength == count) {
            valuechanged(cmvars.currentnode);
            *index = cmvars.entryindex + d.desclength + d.namelength;
            return;
        }
    }
    std::string lname(lview);
    std::string ename(eview);
    std::string bare = barename(lname);
    if (ename.size() > MAXVENAME) {
        *nerr = 1206;
        setmsg("ERROR", *nerr);
        appendnames(lname, ename);
        return;
    }
    for (;;) {
        int node = lookup(bare, true, false);
        valuechanged(node);  // a new entry or a deletion changes the layout itself
        if (node == 0) {
            *nerr = 1203;
            setmsg("ERROR", *nerr);
            apcmsg(lname);
            return;
        }
        if (findentry(node, ename)) {
            const t_vdesc d = cmvars.entry;
            if (d.valuetype != type) {
                *nerr = 1204;
                setmsg("ERROR", *nerr);
                appendnames(lname, ename);
                return;
            }
            if (d.indirectflag) {
                *nerr = 1210;
                setmsg("ERROR", *nerr);
                appendnames(lname, ename);
                return;
            }
            if (d.valuelength == count) {
                notehit(lname, ename);
                *index = cmvars.entryindex + d.desclength + d.namelength;
                return;
            }
            setvreadonly(list, listsize, entry, entrysize, 0, nerr);
            if (*nerr != 0) return;
            deletev(list, listsize, entry, entrysize, nerr);
            if (*nerr != 0) return;
            continue;
        }
        t_vdesc d{};
        d.valuetype = type;
        d.namelength = namewords_of(ename.size());
        d.valuelength = count;
        d.desclength = count > MAXONEWORD ? 2 : 1;
        long total = entrywords(d);
        long nil = cmvars.varsnilindex[node];
        long length = cmvars.varslength[node];
        if (nil + total + 2 <= length) {
            uint32_t* w = vlistwords(node);
            const unsigned long before = layoutgeneration[node];
            encodevdesc(w + nil, &d);
            writename(w + nil + d.desclength, ename, d.namelength);
            long value = nil + d.desclength + d.namelength;
            encodevnil(node, static_cast<int>(value + count), nerr);
            if (*nerr != 0) return;
            addedentry(node, before, nil, ename);
            cmvars.currentnode = node;
            *index = static_cast<int>(value);
            return;
        }
        // The list's length grows as it always has (its file holds the whole
        // list); its block, with room to spare.
        long grown = length + (total + 31) / 32 * 32;
        if (grown > INT_MAX) {
            *nerr = 301;
            setmsg("ERROR", *nerr);
            apimsg(nvalues);
            return;
        }
        increasenlist(node, static_cast<int>(grown), nerr);
        if (*nerr != 0) return;
    }
}

void increasenlist(int node, int newlength, int* nerr) {
    *nerr = 0;
    int oldlength = cmvars.varslength[node];
    if (newlength <= oldlength) return;
    t_vdesc own;
    if (!entryat(node, 0, &own)) return;
    int olddesc = own.desclength;
    own.valuelength = static_cast<long>(newlength) - own.desclength - own.namelength;
    if (own.desclength == 1 && own.valuelength > MAXONEWORD) {
        own.desclength = 2;
        own.valuelength -= 1;
    }
    // Entries keep their positions unless the list's own descriptor grows a
    // word, so an index of their names made before still holds.
    const unsigned long before = layoutgeneration[node];
    auto keepindex = [&](int shift) {
        if (shift == 0) carryindex(node, before);
    };
    if (newlength <= roomof[node]) {
        // The block has the room: the list grows where it stands, its new
        // words zero as a new block's are.
        uint32_t* w = vlistwords(node);
        const int shift = own.desclength - olddesc;
        if (shift != 0) {
            std::memmove(w + own.desclength, w + olddesc,
                         static_cast<size_t>(oldlength - olddesc) * sizeof(uint32_t));
            changed(node);
        }
        std::memset(w + oldlength + shift, 0, static_cast<size_t>(newlength - oldlength - shift) * sizeof(uint32_t));
        encodevdesc(w, &own);
        cmvars.varslength[node] = newlength;
        encodevnil(node, cmvars.varsnilindex[node] + shift, nerr);
        keepindex(shift);
        return;
    }
    // Half as much again as the list needs, so that a list growing a few
    // words at a time is copied only a logarithmic number of times.
    const long room = std::min<long>(INT_MAX, std::max<long>(newlength, newlength + newlength / 2));
    int slot = 0;
    std::uint32_t* neww = allvarsblock(static_cast<int>(room), &slot, nerr);
    if (*nerr != 0) return;
    const uint32_t* oldw = vlistwords(node);
    int shift = own.desclength - olddesc;
    std::memcpy(neww + own.desclength, oldw + olddesc,
                static_cast<size_t>(oldlength - olddesc) * sizeof(uint32_t));
    encodevdesc(neww, &own);
    int oldslot = cmvars.varsindex[node];
    cmvars.varsindex[node] = slot;
    cmvars.varslength[node] = newlength;
    roomof[node] = room;
    int ignore = 0;
    relamb(&cmmem, oldslot, &ignore);
    encodevnil(node, cmvars.varsnilindex[node] + shift, nerr);
    keepindex(shift);
}

void findvnil(int index, int* nilindex) {
    int node = cmvars.currentnode;
    long pos = index;
    t_vdesc d;
    while (entryat(node, pos, &d)) {
        if (d.valuetype == VALUENIL) {
            *nilindex = static_cast<int>(pos);
            return;
        }
        pos += entrywords(d);
    }
    *nilindex = -1;
}

void deletev(const char* list, int listsize, const char* entry, int entrysize, int* nerr) {
    *nerr = 0;
    std::string lname = fieldstr(list, listsize);
    std::string ename = fieldstr(entry, entrysize);
    int node = lookup(barename(lname), true, false);
    if (node == 0 || !findentry(node, ename)) return;
    const unsigned long before = layoutgeneration[node];
    changed(node);
    const t_vdesc d = cmvars.entry;
    if (d.deleteflag) {
        *nerr = 1205;
        setmsg("ERROR", *nerr);
        appendnames(lname, ename);
        return;
    }
    long pos = cmvars.entryindex;
    long total = entrywords(d);
    long nil = cmvars.varsnilindex[node];
    uint32_t* w = vlistwords(node);
    std::memmove(w + pos, w + pos + total, static_cast<size_t>(nil - pos - total) * sizeof(uint32_t));
    encodevnil(node, static_cast<int>(nil - total), nerr);
    removedentry(node, before, pos, total, ename);
    if (d.indirectflag) {
        int dnode = findnode(barename(lname) + kmvars.vlistdelim + ename);
        if (dnode != 0) droplist(dnode);
    }
}

void setvreadonly(const char* list, int listsize, const char* entry, int entrysize, int flag,
                  int* nerr) {
    *nerr = 0;
    std::string lname = fieldstr(list, listsize);
    std::string ename = fieldstr(entry, entrysize);
    int node = findlistentry(lname, ename, nerr);
    if (node == 0) return;
    const unsigned long before = layoutgeneration[node];
    changed(node);
    carryindex(node, before);
    uint32_t* w = vlistwords(node) + cmvars.entryindex;
    if (flag) *w |= 1u << 30;
    else *w &= ~(1u << 30);
    cmvars.entry.readonlyflag = flag != 0;
}

void getvvstring(const char* list, int listsize, const char* entry, int entrysize, int* length,
                 char* text, int textsize, int* nerr) {
    *length = 0;
    int nvalues = 0, index = 0;
    getventry(list, listsize, entry, entrysize, VALUESTRING, &nvalues, &index, nerr);
    if (*nerr != 0 || textsize < 1) return;
    long chars = static_cast<long>(nvalues) * 4;
    if (chars > textsize - 1) chars = textsize - 1;
    std::memcpy(text, vvaluewords(index), static_cast<size_t>(chars));
    std::memset(text + chars, ' ', static_cast<size_t>(textsize - 1 - chars));
    text[textsize - 1] = '\0';
    *length = indexb(text, textsize);
}

void putvvstring(const char* list, int listsize, const char* entry, int entrysize, int length,
                 const char* text, int textsize, int* nerr) {
    int n = length;
    if (n < 1) n = textsize > 0 ? indexb(text, textsize) : 0;
    if (n > textsize) n = textsize > 0 ? textsize : 0;
    if (n < 0) n = 0;
    int words = n == 0 ? 1 : (n - 1) / 4 + 1;
    int index = 0;
    putventry(list, listsize, entry, entrysize, VALUESTRING, words, &index, nerr);
    if (*nerr != 0) return;
    char* dst = reinterpret_cast<char*>(vvaluewords(index));
    std::memset(dst, ' ', static_cast<size_t>(words) * 4);
    std::memcpy(dst, text, static_cast<size_t>(n));
}

}  // namespace keb
