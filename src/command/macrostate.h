// The state that line substitution, macros and control flow share: the
// macro level and status and the running macro's vars list (cmcpf, kmcpf,
// with the inline function tables substitution fills), the IF and loop
// nesting (cnd, kcnd), where each IF level's running branch began, and the
// marks a MACRO line gave the running macro's arguments. It lives below
// the units that use it (substitute, inline_numeric, inline_string,
// control, macro, macro_commands, execute), which read and set it here and
// never through one another.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace keb {

constexpr int MSTRINGFUNC = 10;   // string function slots
constexpr int MNUMERICFUNC = 22;  // numeric function slots
constexpr int MNUMERICABBREV = 5; // alias slots
constexpr int MCPFLINE = 1002;    // a processed line: 1001 characters and a NUL
constexpr int MFUNCRESULT = 1001; // characters of an inline function's result

struct KmCpf {
    char knovalue[9];                      // "NO VALUE"
    char kbbvar[2];                        // "%"
    char khvvar[2];                        // "&"
    char kmacvar[2];                       // "$"
    char kescape[2];                       // "@"
    char kfuncbeg[2];                      // "("
    char kfuncend[2];                      // ")"
    char kstringfunc[MSTRINGFUNC][9];      // names, 8 characters blank-padded
    char knumericfunc[MNUMERICFUNC][9];
    char knumericabbrev[MNUMERICABBREV][9];
    char kvarsname[9];                     // list of the running macro's arguments
    char klastline[MCPFLINE];              // last line processed without error
};

struct CmCpf {
    int nstringfunc;
    int nstringargs[MSTRINGFUNC];          // -1: any number
    int nnumericfunc;
    int nnumericargs[MNUMERICFUNC];
    int nnumericabbrev;
    int inumericabbrevs[MNUMERICABBREV];   // function number of each alias
    int nmacrolevel;                       // 0 at the terminal
    int lmacrostatus;                      // 1 OK, 0 ERROR
};

extern KmCpf kmcpf;
extern CmCpf cmcpf;

inline int& Nstringargs(int i) { return cmcpf.nstringargs[i - 1]; }
inline int& Nnumericargs(int i) { return cmcpf.nnumericargs[i - 1]; }
inline int& Inumericabbrevs(int i) { return cmcpf.inumericabbrevs[i - 1]; }

// Level: stored as max(level, 0); the current macro list name follows it.
void setmacrolevel(int level);
// Status from a word: beginning "OK" sets OK, "ERROR" sets ERROR, else OK.
void setmacrostatus(const char* word, int len);
// 1 for OK, 0 for ERROR.
int macrostatus();
// The current level and macro list name (into a field of size bytes).
void getmacroinfo(int* level, char* name, int size);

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

// Whether `name` (of nname characters) is the variable of a loop open in
// the macro whose vars list is `list` (a field of 9): its value is an item
// of the loop's list or a file name, data rather than text typed.
bool loopvariable(const char* list, const char* name, int nname);

// Where the branch of IF level `level` now running began in its macro
// file: the number of its line (IF, ELSEIF or ELSE) and the line as it
// ran; false when it was not read from a macro file.
bool branchline(int level, std::size_t* number, std::string* text);
// Notes where that branch began: number 0 when not in a macro file.
void setbranchline(int level, std::size_t number, std::string_view text);

// The marks the MACRO line gave the running macro's argument `name`, while
// it holds the value they were given with: true with *marks, one a
// character of value.
bool macroargumentmarks(std::string_view name, std::string_view value, const unsigned char** marks);
// Keeps the marks (one a character of value) of an argument of the running
// macro, in place of any it had.
void keepargumentmarks(std::string_view name, std::string_view value, const unsigned char* marks);
// A macro starting at the running level keeps none of the last one's.
void forgetargumentmarks();

}  // namespace keb
