// Control flow of macros (module 15): IF, ELSEIF, ELSE, ENDIF, DO, WHILE,
// ENDDO and BREAK. Skipping a block or repeating a loop body reads ahead in
// the running macro's file and moves its read position back.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace keb {

constexpr int MCNDLEVELS = 10;  // nested IF levels and nested loops, each
constexpr int MCNDNAME = 129;   // names of the loop blocks

// Nesting block; arrays are 1-based through the aliases below.
struct Cnd {
    int nif;                       // current IF level, 0 outside any IF
    int lifresp[MCNDLEVELS];       // a branch of that IF has been taken
    int ndo;                       // current loop level, 0 outside any loop
    int ndolines[MCNDLEVELS];      // lines from the first body line through ENDDO
    int ndotype[MCNDLEVELS];       // 0 DO, 1 WHILE
    int idoin1[MCNDLEVELS];        // current item of the loop's list
    int idoin2[MCNDLEVELS];
    int ifowner[MCNDLEVELS];       // macro level that opened the IF block
    int doowner[MCNDLEVELS];       // macro level that opened the loop
};
struct Kcnd {
    char kdomacro[MCNDLEVELS][MCNDNAME];    // macro list holding the loop's variables
    char kdovar[MCNDLEVELS][MCNDNAME];      // the loop variable
};
extern Cnd cnd;
extern Kcnd kcnd;

inline int& Lifresp(int i) { return cnd.lifresp[i - 1]; }
inline int& Ndolines(int i) { return cnd.ndolines[i - 1]; }
inline int& Ndotype(int i) { return cnd.ndotype[i - 1]; }
inline int& Idoin1(int i) { return cnd.idoin1[i - 1]; }
inline int& Idoin2(int i) { return cnd.idoin2[i - 1]; }
inline int& Ifowner(int i) { return cnd.ifowner[i - 1]; }
inline int& Doowner(int i) { return cnd.doowner[i - 1]; }
inline char* Kdomacro(int i) { return kcnd.kdomacro[i - 1]; }
inline char* Kdovar(int i) { return kcnd.kdovar[i - 1]; }

// Dispatcher of module 15.
void xcndc(int index, int* nerr);

void xif(int* nerr);
void xelseif(int* nerr);
void xelse(int* nerr);
void xendif(int* nerr);
void xdo(int* nerr);
void xwhile(int* nerr);
void xenddo(int* nerr);
void xbreak(int* nerr);

// A condition of three words, operand operator operand (LT LE GT GE EQ
// NE): result "TRUE", "FALSE" or "ERROR", blank-padded in a field of
// reslen bytes.
void evallogical(const char* condition, int len, char* result, int reslen);

// The file of the running macro: standard input when no macro runs.
void getclun(FILE** file, int* nerr);

// Where the branch of IF level `level` now running began in its macro
// file: the number of its line (IF, ELSEIF or ELSE) and the line as it
// ran; false when it was not read from a macro file.
bool branchline(int level, std::size_t* number, std::string* text);

// Whether `name` (of nname characters) is the variable of a loop open in
// the macro whose vars list is `list` (a field of 9): its value is an item
// of the loop's list or a file name, data rather than text typed.
bool loopvariable(const char* list, const char* name, int nname);

// Counts the lines of the loop that starts after the current line and
// moves the file back to its first body line.
void getdolen(int* nlines, int* nerr);
// Skips to the next ELSE, ELSEIF or ENDIF of the current IF, which is read next.
void skipif(int* nerr);
// Skips past the ENDDO of the current loop and closes the loop level.
void skipdo(int* nerr);
// Stores again the list and loop variables of the loops whose variables
// live in the macro list `list` (after INITIALIZE emptied the vars store).
void restoreloops(const char* list, int* nerr);

// The loop variable takes the next item of the loop's list: 1, or 0 when
// the list is used up.
int ldolist(int* nerr);

}  // namespace keb
