// Walking vars lists: iteration over a list's entries, loading a list with
// its sub-lists, the listing of entries as name and text, and the table of
// open files that macros and DO loops keep beside their lists.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/vars.h"

namespace keb {

constexpr int MAXGETVLEVELS = 10;  // levels of sub-lists that getvlist loads

// The loading stack of getvlist, indexed by level 1..MAXGETVLEVELS.
struct t_cmgetvlist {
    int nlevelsgt;                          // current depth, 0 outside a load
    int indexsave[MAXGETVLEVELS + 1];       // the cursor of each level
};
struct t_kmgetvlist {
    char sublistnames[MAXGETVLEVELS + 1][MAXCVNAME + 2];  // absolute list name of each level
};
extern t_cmgetvlist cmgetvlist;
extern t_kmgetvlist kmgetvlist;

// Opens a list for iteration (from its file when not in memory, except for
// the lists the program keeps in memory only). The cursor points after the
// list's own entry. Error 1203 with the name when there is no such list.
void initvlist(const char* name, int namesize, int* cursor, int* nerr);

// The next entry of type 1 of the list last opened: 1 with its name (a
// blank field), 0 with "ENDLIST" at the end entry (the cursor stays there).
int nextvlist(int* cursor, char* name, int namesize);

// Makes base + "." + sublist (the base itself when sublist is blank)
// available in memory, reading it from its file when needed, even for the
// lists kept in memory only (the caller names the file). A mode beginning
// with A ("ALL") also loads, level by level, the lists named by its type-1
// entries; any other ("SINGLE") only the one list. Error 1203 with the name
// of the list not found; 1212 when sub-lists nest deeper than 10 levels.
void getvlist(const char* base, int basesize, const char* sublist, int subsize, const char* mode,
              int* nerr);
void getvlist2(const char* base, int basesize, const char* sublist, int subsize, const char* mode,
               int* nerr);

// The entry at the cursor of the list last opened as a name and a text: 1
// with the cursor past the entry; 0 at the end entry ("WARNING", "END OF
// VARS LIST") or for an undefined type ("UNKNOWN VARS TYPE", the cursor
// moving past it).
int encodeventry(int* cursor, char* name, int namesize, char* text, int textsize);

// The open-file table: rows of a list name, a variable name and a file.
struct varsfile {
    std::string varsname;
    std::string variable;
    FILE* value;
};
struct t_varsfile {
    int nallocated;   // rows available
    int nentries;     // rows used
    std::vector<varsfile> filelist;
};
extern t_varsfile vfilelist;

// A new table of 10 rows (called by inivars); false when it cannot be had.
bool inivfilelist();

// The file filed under both names (compared as whole texts, trailing blanks
// included): error 1 (no message) when there is none. The rows found last
// by fields of up to 16 bytes are tried first while the table is not made
// anew (the running macro asks for its file on every line).
void getvFILEptr(const char* list, int listsize, const char* variable, int varsize, FILE** file,
                 int* nerr);
// Files the file under both names, replacing the file of an existing row;
// the table grows by 5 rows when full (error 1, no message, when it cannot).
void putvFILEptr(const char* list, int listsize, const char* variable, int varsize, FILE* file,
                 int* nerr);

}  // namespace keb
