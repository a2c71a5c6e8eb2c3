// The site module (module 99): commands an installation adds, looked up
// before the command tables.
#pragma once

namespace keb {

constexpr int MSITECOMS = 10;

struct CmSite {
    int nsitecom;                    // entries in use
    int isitecomindex[MSITECOMS];    // index of each entry within the module
};
struct KmSite {
    char ksitecomnames[MSITECOMS][9];  // 8 characters, blank-padded, NUL
};
extern CmSite cmsite;
extern KmSite kmsite;
inline int& Isitecomindex(int i) { return cmsite.isitecomindex[i - 1]; }
inline char* Ksitecomname(int i) { return kmsite.ksitecomnames[i - 1]; }

// Fills the site table.
void initsite();

// Dispatcher of module 99.
void xsitecom(int index, int* nerr);

// TESTSITE: prints that a site command ran.
void xtestsite(int* nerr);

}  // namespace keb
