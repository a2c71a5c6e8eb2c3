#include "datafile/write.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "datafile/alphafile.h"
#include "datafile/kebfile.h"
#include "datafile/outnames.h"
#include "datafile/segyfile.h"
#include "datafile/vdffile.h"
#include "datafile/xdrfile.h"
#include "datafile/read_engine.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {


// True when the file on disk is a KEB binary file (header version 6)
// whose samples lie as the current header says: the same NPTS and the
// same number of components. WRITEHDR replaces the header alone, and a
// header of another length or layout would leave the file unreadable or
// its samples read as others.
bool samelayout(const std::string& path) {
    FILE* fp = fopenwithoutwaiting(path.c_str(), "rb");
    if (fp == nullptr) return true;  // the writer reports what it cannot open
    unsigned char disk[KEBHDRBYTES];
    const bool whole = std::fread(disk, 1, sizeof disk, fp) == sizeof disk;
    std::fclose(fp);
    if (!whole) return false;
    auto word = [&](int at) {
        const unsigned char* p = disk + 4 * at;
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                    (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
    };
    const int nvhdrAt = MFHDR + 6, nptsAt = MFHDR + 9, iftypeAt = MFHDR + MNHDR, levenAt = MFHDR + MNHDR + MIHDR;
    if (word(nvhdrAt) != 6 || word(nptsAt) != *npts) return false;
    // The components the disk header calls for, by the rule of hdrcomponents.
    const int kind = word(iftypeAt);
    const int comps = kind == *itime || kind == *ixy || kind == *iunkn ? (word(levenAt) ? 1 : 2)
                      : kind == *ixyz                                   ? 1
                                                                        : 2;
    return comps == hdrcomponents();
}

// Replaces the write list by the given names; error 920 when they do not
// fit (the list is then left as it was).
void set_write_list(const std::vector<std::string>& names, int* nerr) {
    *nerr = 0;
    std::string text;
    for (const std::string& name : names) {
        if (name.empty() || name.find(' ') != std::string::npos ||
            text.size() + name.size() + 3 > static_cast<size_t>(LISTSIZE - 1)) {
            *nerr = 920;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
        text += ' ';
        text += name;
    }
    setfield(kmdfm.kwfl, LISTSIZE, text);
    cmdfm.nwfl = static_cast<int>(names.size());
}

// The names in memory, each changed by `edit`. A name made longer than
// an item of the write list is refused whole (916 naming it), never cut
// to another file's name; the list is then left as it was.
template <class Edit>
void derive_write_list(Edit edit, int* nerr) {
    std::vector<std::string> names = listitems(kmdfm.kdfl, LISTSIZE);
    if (static_cast<int>(names.size()) > cmdfm.ndfl) names.resize(static_cast<size_t>(cmdfm.ndfl));
    for (std::string& name : names) {
        edit(name);
        if (!madenamefits(name, MCPFN, nerr)) return;
    }
    set_write_list(names, nerr);
    cmdfm.lovrrq = 0;
}

std::string upper8(const std::string& s) {
    std::string u = s.substr(0, 8);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

std::string filepart(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The folder and the name std::filesystem gives a path (its parent path,
// "." when that is empty, and its file name), read straight from the text
// where they are plain: a name without a separator, or a name after a last
// separator that stands alone between a folder and the name. False for the
// other shapes (a root, separators doubled or last), which the caller
// leaves to std::filesystem; a list of 1000 names took a sixth of WRITE's
// time in parsing them into paths.
bool plainparts(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        if (path.empty()) return false;
        *folder = ".";
        *name = path;
        return true;
    }
    if (slash == 0 || path[slash - 1] == '/' || slash + 1 == path.size()) return false;
    *folder = path.substr(0, slash);
    *name = path.substr(slash + 1);
    return true;
}

// What a path names on disk, for telling whether two paths write one file:
// the device and inode of a file that exists (so that another spelling of
// its name, a symbolic link or a hard link to it is the same file), else
// the name the writer would create, links followed as it follows them (a
// link to a file not yet made names that file), by its folder, resolved
// through its links, and its own name. Folders already resolved for one
// list are kept in `folders` (a list of names in one folder resolves it
// once).
std::string fileidentity(const std::string& given, std::map<std::string, std::string>& folders) {
    // One look through the links, as the writer follows them, tells both.
    std::string path = given;
    int err = 0;
    struct stat st {};
    bool exists = false;
    if (!besidetarget(given, &path, &err, &st, &exists)) path = given;
    if (exists) {
        std::string id(1, '@');
        id += std::to_string(st.st_dev);
        id += ':';
        id += std::to_string(st.st_ino);
        return id;
    }
    namespace fs = std::filesystem;
    std::string parent, name;
    const bool plain = plainparts(path, &parent, &name);
    if (!plain) {
        const fs::path p(path);
        parent = p.parent_path().empty() ? std::string(".") : p.parent_path().string();
        name = p.filename().string();
    }
    auto known = folders.find(parent);
    if (known == folders.end()) {
        std::error_code ec;
        const fs::path folder = fs::canonical(parent, ec);
        known = folders.emplace(parent, ec ? std::string() : folder.string()).first;
    }
    if (known->second.empty()) {
        std::error_code ec;
        return fs::absolute(fs::path(path), ec).lexically_normal().string();
    }
    if (!plain) return (fs::path(known->second) / fs::path(name)).string();
    // A resolved folder is absolute: the name follows a separator, which
    // only the root has already.
    std::string id = known->second;
    if (id.back() != '/') id += '/';
    id += name;
    return id;
}

// Refuses (1315, naming the second of them as `shown` gives it) a list of
// paths of which two name one file: only the last written would stay on
// disk.
bool onefileeach(const std::vector<std::string>& paths, const std::vector<std::string>& shown, int* nerr) {
    std::set<std::string> seen;
    std::map<std::string, std::string> folders;
    for (size_t k = 0; k < paths.size(); ++k) {
        if (!seen.insert(fileidentity(paths[k], folders)).second) {
            *nerr = 1315;
            setmsg("ERROR", *nerr);
            apcmsg(shown[k]);
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// Error 1311 when the write list is empty, 1312 when it does not name one
// file for each file in memory.
bool writelistfits(int* nerr) {
    *nerr = 0;
    if (cmdfm.nwfl <= 0) {
        *nerr = 1311;
        setmsg("ERROR", *nerr);
        return false;
    }
    if (cmdfm.nwfl != cmdfm.ndfl) {
        *nerr = 1312;
        setmsg("ERROR", *nerr);
        apimsg(cmdfm.nwfl);
        apimsg(cmdfm.ndfl);
        return false;
    }
    return true;
}

}  // namespace

void checkwritelist(int* nerr) {
    if (writelistfits(nerr)) alignFiles(nerr);
}

bool lcderivednames(int* nerr) {
    char text[MCPFN + 1];
    char other[MCPFN + 1];
    int nc = 0, nc2 = 0;
    enum class Edit { append, prepend, remove, change } how;
    if (lknameExact("APPEND#$", 8, MCPFN, text, sizeof text, &nc)) {
        how = Edit::append;
    } else if (lknameExact("PREPEND#$", 9, MCPFN, text, sizeof text, &nc)) {
        how = Edit::prepend;
    } else if (lknameExact("DELETE#$", 8, MCPFN, text, sizeof text, &nc)) {
        how = Edit::remove;
    } else if (lknameExact("CHANGE#$", 8, MCPFN, text, sizeof text, &nc)) {
        how = Edit::change;
        lcname(MCPFN, other, sizeof other, &nc2);
    } else {
        return false;
    }
    // A part too long was refused whole (the command's pending error,
    // 916): no list is made without it.
    if (cmcom.ntokerr != 0) return true;
    const std::string part(text, static_cast<size_t>(nc));
    const std::string to(other, static_cast<size_t>(nc2));
    derive_write_list(
        [&](std::string& name) {
            if (how == Edit::append) {
                name += part;
            } else if (how == Edit::prepend) {
                name.insert(0, part);
            } else {
                const size_t at = part.empty() ? std::string::npos : name.find(part);
                if (at != std::string::npos) name.replace(at, part.size(), how == Edit::change ? to : std::string());
            }
        },
        nerr);
    return true;
}

void xw(int form, int* nerr) {
    *nerr = 0;
    if (form == 1) cmdfm.iwfmt = 3;
    bool generated = false;
    // Whether this command gave the write list; without one, OVER in force
    // writes over the files now in memory, not over the names of the files
    // that were in memory when it was given.
    bool named = false;
    // A command refused before it wrote a file leaves the settings it
    // would have kept for the next WRITE as they were.
    struct Kept {
        int iwfmt, lwrdir, lovrrq;
        std::string wrdir;
    } const kept{cmdfm.iwfmt, cmdfm.lwrdir, cmdfm.lovrrq, fieldtext(kmdfm.kwrdir, sizeof kmdfm.kwrdir)};
    auto refused = [&]() {
        cmdfm.iwfmt = kept.iwfmt;
        cmdfm.lwrdir = kept.lwrdir;
        cmdfm.lovrrq = kept.lovrrq;
        setfield(kmdfm.kwrdir, sizeof kmdfm.kwrdir, kept.wrdir);
    };

    while (lcmore(nerr)) {
        char text[MCPFN + 1];
        int nc = 0;
        if (lckeyExact("KEB#$", 5)) {
            cmdfm.iwfmt = 1;
        } else if (lckeyExact("ALPHA#$", 7) || lckeyExact("CI#$", 4)) {
            cmdfm.iwfmt = 2;
        } else if (lckeyExact("VDF#$", 5)) {
            cmdfm.iwfmt = 3;
        } else if (lckeyExact("XDR#$", 5)) {
            cmdfm.iwfmt = 4;
        } else if (lckeyExact("SEGY#$", 6)) {
            cmdfm.iwfmt = 5;
        } else if (lckeyExact("OVER#$", 6)) {
            derive_write_list([](std::string&) {}, nerr);
            if (*nerr != 0) return;
            cmdfm.lovrrq = 1;
            generated = false;
            named = true;
        } else if (lckeyExact("KSTCMP#$", 8)) {
            gennames("KSTCMP ", 7, kmdfm.kwfl, LISTSIZE, cmdfm.ndfl, nerr);
            if (*nerr != 0) return;
            cmdfm.nwfl = cmdfm.ndfl;
            generated = false;
            named = true;
        } else if (lcderivednames(nerr)) {
            generated = true;
            named = true;
        } else if (lknameExact("DIR#$", 5, MCPFN - 1, text, sizeof text, &nc)) {
            const std::string dir(text, static_cast<size_t>(nc));
            const std::string word = upper8(dir);
            if (word == "ON") {
                cmdfm.lwrdir = 1;
            } else if (word == "OFF") {
                cmdfm.lwrdir = 0;
            } else if (word == "CURRENT") {
                cmdfm.lwrdir = 1;
                setfield(kmdfm.kwrdir, sizeof kmdfm.kwrdir, "");
            } else if (!dir.empty()) {
                cmdfm.lwrdir = 1;
                setfield(kmdfm.kwrdir, sizeof kmdfm.kwrdir, dir.back() == '/' ? dir : dir + "/");
            }
        } else if (lcreconcile()) {
        } else if (lcdfl(kmdfm.kwfl, LISTSIZE, &cmdfm.nwfl)) {
            cmdfm.lovrrq = 0;
            generated = false;
            named = true;
        } else {
            illegaloption();
        }
        if (*nerr != 0) return refused();
    }
    if (*nerr != 0) return refused();
    if (!named && cmdfm.lovrrq) {
        derive_write_list([](std::string&) {}, nerr);
        if (*nerr != 0) return refused();
        cmdfm.lovrrq = 1;
    }

    const std::vector<std::string> names = listitems(kmdfm.kwfl, LISTSIZE);
    const std::string wrdir = fieldtext(kmdfm.kwrdir, sizeof kmdfm.kwrdir);
    // OVER writes each file back where it was read from, even after a CD.
    auto path_of = [&](int n, const std::string& name) {
        return cmdfm.lwrdir ? wrdir + filepart(name) : cmdfm.lovrrq ? readpath(n) : name;
    };
    // The list is checked whole before memory is reconciled with the
    // workset, so that a WRITE refused leaves both as they were; memory
    // taken back from the workset (RECALL, ROLLBACK) is checked anew.
    auto checklist = [&](bool echo) {
        if (!writelistfits(nerr)) return false;
        if (echo && cmdfm.lechof && generated) echonames(names, false);
        // Two files of memory written to one file would leave only the
        // last on disk: such a list is refused before anything is written.
        std::vector<std::string> paths, shown;
        for (int n = 1; n <= cmdfm.ndfl && n <= static_cast<int>(names.size()); ++n) {
            paths.push_back(path_of(n, names[static_cast<size_t>(n - 1)]));
            shown.push_back(cmdfm.lwrdir ? paths.back() : names[static_cast<size_t>(n - 1)]);
        }
        if (!onefileeach(paths, shown, nerr)) return false;
        // OVER never writes over a file whose header forbids it (1303).
        for (int n = 1; cmdfm.lovrrq && n <= cmdfm.ndfl; ++n) {
            int nlen = 0, s1 = 0, s2 = 0;
            getfil(n, 0, &nlen, &s1, &s2, nerr);
            if (*nerr != 0) return false;
            if (!*lovrok) {
                *nerr = 1303;
                setmsg("ERROR", *nerr);
                apcmsg(n <= static_cast<int>(names.size()) ? names[static_cast<size_t>(n - 1)] : std::string());
                return false;
            }
        }
        return true;
    };
    if (!checklist(true)) return refused();
    alignFiles(nerr);
    if (*nerr != 0) return refused();
    if (cmdfm.icomORroll != 0 && !checklist(false)) return refused();

    const FolderShare onefolder;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, s1 = 0, s2 = 0;
        getfil(n, 1, &nlen, &s1, &s2, nerr);
        if (*nerr != 0) return;
        const std::string name = n <= static_cast<int>(names.size()) ? names[n - 1] : std::string();
        if (cmdfm.lovrrq && !*lovrok) {
            *nerr = 1303;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
        const std::string path = path_of(n, name);
        const int pathlen = static_cast<int>(path.size()) + 1;
        if (cmdfm.iwfmt == 2) {
            wrci(n, path.c_str(), pathlen, "%#15.7g", nerr);
        } else if (cmdfm.iwfmt == 4) {
            wrxdr(n, path.c_str(), pathlen, 1, nerr);
        } else if (cmdfm.iwfmt == 3) {
            wrvdf(n, path.c_str(), pathlen, 1, nerr);
        } else if (cmdfm.iwfmt == 5) {
            wrsegy(n, path.c_str(), pathlen, nerr);
        } else {
            wrkeb(n, path.c_str(), pathlen, 1, nerr);
        }
        if (*nerr != 0) return;
    }
}

void xwh(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (!lcreconcile()) illegaloption();
    }
    if (*nerr != 0) return;
    // Each header goes to the file it was read from.
    std::vector<std::string> paths, names;
    // The line is checked whole, each file to be written too, before memory
    // is reconciled with the workset, so that a WRITEHDR refused leaves
    // both as they were; memory taken back from the workset (RECALL,
    // ROLLBACK) is checked anew.
    auto check = [&]() {
        if (cmdfm.ndfl <= 0) {
            *nerr = 1301;
            setmsg("ERROR", *nerr);
            return false;
        }
        if (cmdfm.lcut) {
            *nerr = 1341;
            setmsg("ERROR", *nerr);
            return false;
        }
        paths.clear();
        names.clear();
        for (int n = 1; n <= cmdfm.ndfl; ++n) {
            paths.push_back(readpath(n));
            names.push_back(dflname(n));
        }
        // Two files in memory read from one file would leave only the last
        // header there.
        if (!onefileeach(paths, names, nerr)) return false;
        // A header whose DELTA breaks the rule for intervals would leave a
        // file no reader takes: none is written then (1314 naming it).
        for (int n = 1; n <= cmdfm.ndfl; ++n) {
            int nlen = 0, s1 = 0, s2 = 0;
            getfil(n, 0, &nlen, &s1, &s2, nerr);
            if (*nerr == 0) deltaok(names[static_cast<size_t>(n - 1)], nerr);
            if (*nerr != 0) return false;
        }
        for (int n = 1; n <= cmdfm.ndfl; ++n) {
            int nlen = 0, s1 = 0, s2 = 0;
            getfil(n, 0, &nlen, &s1, &s2, nerr);
            if (*nerr != 0) return false;
            const std::string& name = names[static_cast<size_t>(n - 1)];
            const std::string& path = paths[static_cast<size_t>(n - 1)];
            if (!*lovrok) {
                *nerr = 1303;
                setmsg("ERROR", *nerr);
                apcmsg(name);
                return false;
            }
            // The file must be there to take its header, and open for it.
            int handle = 1;
            zopen(&handle, path.c_str(), static_cast<int>(path.size()) + 1, "DATA", 4, nerr);
            if (*nerr != 0) return false;
            int cerr = 0;
            zclose(handle, &cerr);
            if (!samelayout(path)) {
                *nerr = 1320;
                setmsg("ERROR", *nerr);
                apcmsg(name);
                aplmsg("its header is left as it was: the samples in memory are not laid out as those on disk");
                return false;
            }
        }
        return true;
    };
    if (!check()) return;
    alignFiles(nerr);
    if (*nerr != 0) return;
    if (cmdfm.icomORroll != 0 && !check()) return;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, s1 = 0, s2 = 0;
        getfil(n, 0, &nlen, &s1, &s2, nerr);
        if (*nerr != 0) return;
        const std::string& path = paths[static_cast<size_t>(n - 1)];
        wrkeb(n, path.c_str(), static_cast<int>(path.size()) + 1, 0, nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace keb
