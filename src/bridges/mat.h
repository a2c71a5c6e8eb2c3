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
// built; 0, or the error of the connection or of an allocation (1), 5127
// when the M-file failed or 8006 when the engine ended during the call
// (nothing is taken back then); on the engine of matEngineReady.
int matEngineCall2(const char* mfile);
// The interactive loop; 1 when the engine is to be closed afterwards, 2
// when it ended by itself.
int ExecuteCommands(Engine* ep, char* buffer);
// KEBAUX + "mat" and KEBAUX + "mat/kebdepmec".
std::string CreateMfilePathString();
std::string CreateDepMecMfilePathString();
// "path(path,'dir')" and "path('dir',path)", quotes in dir doubled.
std::string CreateEnginePathCommand(const std::string& dir);
std::string PrependEnginePathCommand(const std::string& dir);
// Cuts the name at its first ".m".
void RemoveDotMfromName(std::string& name);
// The call of an M-file wrapped so that a failure in the engine (an error
// it raises, a name the engine does not know, a file that does not parse)
// is caught there, its message shown, and kebmat_ok is left other than 1.
std::string GuardedCallCommand(const std::string& name);
// After the guarded call: true when it ran to its end. Clears its
// variables in the engine.
bool GuardedCallSucceeded(Engine* ep);
// Error 5127 naming the M-file, which ends MAT or MAT3C with memory as it
// was before the call; returns 5127.
int MfileFailed(const std::string& name);
// Whether the engine still answers: a put that failed may have failed for
// its transfer file, or because the engine is gone.
bool EngineAnswers(Engine* ep);
// An engine to run on, its first command (first) evaluated: the one
// running, or a new one when there is none or the one running ended by
// itself since it was last used (said with warning 8007); 0, or
// matConnect's error (8006 naming name for an engine ended as it started
// after an interrupt).
int matEngineReady(const std::string& first, const std::string& name);
// After an interrupt that came before the M-file began: 5127 naming name,
// or 8006 when the engine is gone.
int InterruptedBefore(Engine* ep, const std::string& name);
// Error 8006 naming the M-file (or MAT) after the engine ended by itself:
// what is left of it is let go of (matEngineEnded); returns 8006.
int EngineEnded(const std::string& name);
// 1 when the returned arrays may be taken back; else 0 after the reason.
int ReturnedDataOK(const mxArray* seis, const mxArray* keb);

}  // namespace keb
