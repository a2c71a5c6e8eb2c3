// The vars store: up to 400 named lists of named, typed values. Each list
// lives in one block of the block memory as packed 32-bit words, so that it
// can be written to a vars file and read back word for word:
//   the list's own entry (type 1, its value covering the rest of the list),
//   the variables in the order they were added,
//   the end entry (type 0, name "NIL"), whose value is the free space.
// An entry is a descriptor of one or two words, its name words (the name
// blank-padded, 1 to 8 words) and its value words.
//
// Names arrive as fixed-length fields with their sizes (terminator
// included); their text is taken up to the last non-blank. A list name may
// be absolute ("#name") or relative ("name"); the store keeps it without
// "#". A list name doubles as the path of the list's vars file, so a lookup
// in mode "BOTH" that misses in memory reads that file. Lists that the
// program keeps for itself (the blackboard "blackboard", "terminal",
// "fileunit", the macro lists "macro000" to "macro999", and their "name."
// sub-lists) live in memory only: such lookups never read, and deletions
// never remove, a file that merely bears their name.
#pragma once
#include <cstdint>

namespace keb {

constexpr int MAXVARS = 400;       // list nodes, numbered 1..MAXVARS
constexpr int MAXCVNAME = 128;     // characters of a list name (without "#")
constexpr int MAXVENAME = 32;      // characters of an entry name
constexpr int MAXONEWORD = 65536;  // value words of the one-word descriptor form

// Value types.
constexpr int VALUENIL = 0;
constexpr int VALUELIST = 1;
constexpr int VALUEDATABLOCK = 2;
constexpr int VALUESTRING = 3;
constexpr int VALUEINTEGER = 4;
constexpr int VALUEUINTEGER = 5;
constexpr int VALUESHORT = 6;
constexpr int VALUEUSHORT = 7;
constexpr int VALUEBYTE = 8;
constexpr int VALUEUBYTE = 9;
constexpr int VALUEREAL = 10;
constexpr int VALUEDOUBLE = 11;
constexpr int VALUECOMPLEX = 12;
constexpr int VALUEDCOMPLEX = 13;
constexpr int VALUELOGICAL = 14;
constexpr int VALUECHAR = 15;

// One decoded descriptor.
struct t_vdesc {
    int deleteflag;     // bit 31: the entry may not be deleted
    int readonlyflag;   // bit 30
    int indirectflag;   // bit 29: the value lives in list "list.entry"
    int sharedflag;     // bit 28
    int reservedflag;   // bit 27
    int valuetype;      // bits 26-22
    int applflag1;      // bit 21
    int applflag2;      // bit 20
    int desclength;     // 1 or 2 words (bit 16 set: a second word follows)
    int namelength;     // name words, 1..8 (bits 19-17 hold it less one)
    long valuelength;   // value words (less one in bits 15-0, or in word 2)
};

// Node arrays are indexed by node number 1..MAXVARS; element 0 is unused.
struct t_cmvars {
    int numvars;                       // highest node handed out so far
    int ncvarsname[MAXVARS + 1];       // length of the list's name
    int varsindex[MAXVARS + 1];        // block slot of the list; below 1: free node
    int varslength[MAXVARS + 1];       // list length in words
    int varsnilindex[MAXVARS + 1];     // word position of the end entry
    int lvarsinit, nlevelscp, nlevelspr;  // zeroed at start-up, read by no routine
    int currentnode;                   // list last looked up (holds the value found)
    int entryindex;                    // position of the entry last found
    t_vdesc entry;                     // its decoded descriptor
};
struct t_kmvars {
    char varsname[MAXVARS + 1][MAXCVNAME + 1];  // blank-padded, without "#"
    char vabsflag;                              // "#"
    char vlistdelim;                            // "."
    char varsidcode[5];                         // "VARS", the vars-file id
};
extern t_cmvars cmvars;
extern t_kmvars kmvars;

// Frees every node (without the memory of their lists, which goes back to
// the block memory) and starts a new open-file table of 10 rows.
void inivars();

// Mode words count by their first letter: B ("BOTH") also looks on disk,
// anything else ("MEMORY") in memory only.
void createvlist(const char* name, int namesize, int length, int* node, int* nerr);
int existsvlist(const char* name, int namesize, const char* mode, int* node);
// Removes the list and its own "name." sub-lists from memory; mode "BOTH"
// also deletes the list's file and its sub-lists' files "name.*".
void deletevlist(const char* name, int namesize, const char* mode, int* nerr);

int existsv(const char* list, int listsize, const char* entry, int entrysize);
// The value of an entry of the given type: its word count and its word
// position in the block of the list that holds it (cmvars.currentnode; for
// an indirect entry the data list). Read the words at once: any change of
// that list may move it.
void getventry(const char* list, int listsize, const char* entry, int entrysize, int type,
               int* nvalues, int* index, int* nerr);
// Makes room for nvalues words (at least one) under the name and gives their
// position; the caller writes the value there at once.
void putventry(const char* list, int listsize, const char* entry, int entrysize, int type,
               int nvalues, int* index, int* nerr);
void deletev(const char* list, int listsize, const char* entry, int entrysize, int* nerr);
void setvreadonly(const char* list, int listsize, const char* entry, int entrysize, int flag,
                  int* nerr);
// Text values (type 3): getvvstring fills the field (size textsize) blank-
// padded and gives the text's length; putvvstring stores `length`
// characters (its significant length when length < 1).
void getvvstring(const char* list, int listsize, const char* entry, int entrysize, int* length,
                 char* text, int textsize, int* nerr);
void putvvstring(const char* list, int listsize, const char* entry, int entrysize, int length,
                 const char* text, int textsize, int* nerr);

void convlistname(const char* name, int namesize, char* absname, int abssize, int* length,
                  int* nerr);
void splitvname(const char* name, int namesize, int length, int* parentend, int* childstart);
void increasenlist(int node, int newlength, int* nerr);
// Walks the entries of the list last looked up from a position to the end
// entry; -1 when they cannot be walked within the list.
void findvnil(int index, int* nilindex);
// encodevdesc chooses the one- or two-word form by d->valuelength and sets
// d->desclength; words must hold two words.
void encodevdesc(uint32_t* words, t_vdesc* d);
void decodevdesc(const uint32_t* words, t_vdesc* d);
void encodevnil(int node, int index, int* nerr);
void allocatevnode(int* node, int* nerr);
void releasevnode(int node, int* nerr);

// The words of a list's block, and the word at a position of the list last
// looked up (where getventry and putventry place values).
uint32_t* vlistwords(int node);
// A count that changes whenever the list of a node may have changed: an
// entry put (written), deleted or marked, the list grown, or the node
// handed out or freed. Equal counts mean the list is as it was.
unsigned long vlistgeneration(int node);
// A count over all lists that changes whenever any list may have moved an
// entry, or a list was made or freed; values written over ones of the same
// size leave it. Equal counts mean every list holds its entries where it did.
unsigned long vlayoutstamp();
uint32_t* vvaluewords(int index);
// A caller that keeps the position of an entry it found (valid while
// vlayoutstamp stays the same) and writes a value of the same size there
// in place tells the store so, as putventry does for such a value.
void vvaluewritten(int node);

}  // namespace keb

#include "runtime/varsfile.h"
#include "runtime/varsiter.h"
