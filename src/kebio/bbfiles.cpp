// Blackboard files for user programs: the blackboard becomes the vars list
// of a VARS file (read from it when not in memory yet), and is written back
// to a VARS file, the same files as the program's READBBF and WRITEBBF use.
#include <cstring>
#include <string>

#include "datafile/hdraccess.h"
#include "kebio/kebio.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/vars.h"

using namespace keb;

namespace {

constexpr size_t MAXBBFNAME = 128;  // characters of a blackboard file name

// The name up to its NUL, read no further than `limit` bytes, without
// trailing blanks (a lone blank stays: it stands for the list's own name);
// false, with error 1203 started, for a name longer than 128 characters.
bool bbfname(const char* name, size_t limit, std::string* text, int* nerr) {
    if (name == nullptr) limit = 0;
    size_t n = strnlen(name == nullptr ? "" : name, limit);
    while (n > 1 && name[n - 1] == ' ') --n;
    if (n > MAXBBFNAME) {
        *nerr = 1203;
        setmsg("ERROR", *nerr);
        apcmsg(std::string(name, MAXBBFNAME));
        apcmsg("(name longer than 128 characters)");
        return false;
    }
    text->assign(name == nullptr ? "" : name, n);
    return true;
}

void readbbfile(const char* name, size_t limit, int* nerr) {
    *nerr = 0;
    std::string file;
    if (!bbfname(name, limit, &file, nerr)) return;
    if (std::memcmp(kmbbs.kbbsinit, "INITDONE", 8) != 0) {
        initializevars();
        if (cmmem.nallocated == 0) iniam(&cmmem);
        inibbs();
        inivars();
        std::memcpy(kmvars.varsidcode, "VARS", 5);
    }
    setfield(kmbbs.knmbbs, sizeof kmbbs.knmbbs, file);
    const char none[2] = " ";
    getvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, none, sizeof none, "SINGLE", nerr);
}

void writebbfile(const char* name, size_t limit, int* nerr) {
    *nerr = 0;
    std::string file;
    if (!bbfname(name, limit, &file, nerr)) return;
    writevfile(kmbbs.knmbbs, sizeof kmbbs.knmbbs, file.c_str(), nerr);
}

}  // namespace

extern "C" {

void initializevars() {}

// The C forms take NUL-terminated names; the length is not used.
void readbbf(const char* name, int* nerr, int) { readbbfile(name, MAXBBFNAME + 1, nerr); }
void writebbf(const char* name, int* nerr, int) { writebbfile(name, MAXBBFNAME + 1, nerr); }

// A Fortran name ends with a NUL too, and is never read past its length.
void readbbf_(const char* name, int* nerr, size_t namelen) { readbbfile(name, namelen, nerr); }
void writebbf_(const char* name, int* nerr, size_t namelen) { writebbfile(name, namelen, nerr); }

}  // extern "C"
