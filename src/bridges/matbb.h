// The blackboard exchange of MAT: the list of blackboard variables offered
// to the M-file as the struct array "BlackBoard" (fields name and value),
// and the values taken back from it.
#pragma once
#include <string>

#include "bridges/matlink.h"

namespace keb {

struct MatBBEntry {
    std::string name;
    int kind;       // 0 integer, 1 float, 2 text
    float fval;
    int ival;
    std::string text;
    bool changed;   // the engine gave back another value
};

// Builds the list from the blackboard (GETBB's names setting off: none).
void matGetBlackboardVars();
// Appends one entry, its kind decided by the value word.
void matAddToBlackboardList(const std::string& name, const std::string& value);
int matNumBlackBoardVars();
MatBBEntry* matGetBBPtr(int index);
// Sets name and value of every element; 1, or 0 when a value cannot be made.
int FillBlackBoardStruct(mxArray* bb);
// Takes the values back from the returned struct array.
void UpdateBlackBoardStruct(const mxArray* bb);
// Writes the entries whose value the engine changed back to the blackboard.
void matSetBlackboardVars();
void matDestroyBlackboardList();

}  // namespace keb
