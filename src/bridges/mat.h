// MAT: runs an M-file (or MATLAB commands typed at "KEBMAT>> ") on the data
// files in memory, their headers and the blackboard variables, and takes
// back what the engine changed.
#pragma once
#include <string>

#include "bridges/matlink.h"

namespace keb {

// The command. On entry *nerr 500 selects the M-file "prs", 600
// "kebdepmec"; otherwise the command's first argument, if any, is the
// M-file and without one MAT runs the interactive loop.
void xMAT(int* nerr);
// The engine exchange on the exchange array and blackboard list already
// built; 0, or the error of the connection or of an allocation (1).
int matEngineCall2(const char* mfile);
// The interactive loop; 1 when the engine is to be closed afterwards.
int ExecuteCommands(Engine* ep, char* buffer);
// KEBAUX + "mat" and KEBAUX + "mat/kebdepmec".
std::string CreateMfilePathString();
std::string CreateDepMecMfilePathString();
// "path(path,'dir')" and "path('dir',path)", quotes in dir doubled.
std::string CreateEnginePathCommand(const std::string& dir);
std::string PrependEnginePathCommand(const std::string& dir);
// Cuts the name at its first ".m".
void RemoveDotMfromName(std::string& name);
// 1 when the returned arrays may be taken back; else 0 after the reason.
int ReturnedDataOK(const mxArray* seis, const mxArray* keb);

}  // namespace keb
