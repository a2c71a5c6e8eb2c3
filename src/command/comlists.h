// The command tables: the words of the command language read at start-up
// from "clstd", "clspe" and "clsss" of the auxiliary directory, each mapped
// to a module number and an index within the module.
#pragma once

namespace keb {

constexpr int MCOMLISTS = 3;      // lists in use (room for 5)
constexpr int MCOMENTRIES = 800;  // entries of all lists together
constexpr int MEXTCOMNAMES = 100; // names of loaded external commands
constexpr int MCOMNAME = 9;       // 8 characters and a NUL

struct CmComlists {
    int ncurlist;                     // active list, 1 to 3
    int icomliststart[5];             // first entry of each list
    int ncomlistentries[5];           // entries of each list
    int icommodule[MCOMENTRIES];      // module number of each entry
    int icomindex[MCOMENTRIES];       // index within the module of each entry
    int nextcomnames;                 // names of loaded external commands
    int iextcomindex[MEXTCOMNAMES];   // external-command number of each name
};
struct KmComlists {
    // Slots 1 to 800: the words of the entries; 801 to 900: loaded names.
    char kcomnames[MCOMENTRIES + MEXTCOMNAMES][MCOMNAME];
};
extern CmComlists cmcomlists;
extern KmComlists kmcomlists;
inline int& Icomliststart(int m) { return cmcomlists.icomliststart[m - 1]; }
inline int& Ncomlistentries(int m) { return cmcomlists.ncomlistentries[m - 1]; }
inline int& Icommodule(int i) { return cmcomlists.icommodule[i - 1]; }
inline int& Icomindex(int i) { return cmcomlists.icomindex[i - 1]; }
inline int& Iextcomindex(int i) { return cmcomlists.iextcomindex[i - 1]; }
inline char* Kcomname(int slot) { return kmcomlists.kcomnames[slot - 1]; }

// Reads the three files; on failure error 901, the message written to
// standard output.
void initcomlists(int* nerr);

// Makes list n (1 to 3) active; other values are ignored.
void setcomlist(int n);

// Binary search of key (keylen bytes) among count names of width bytes,
// sorted byte-wise. Returns 1 and the 1-based index, or 0 and index 0.
int lbsrch(const char* key, int keylen, const char* list, int width, int count, int* index);

}  // namespace keb
