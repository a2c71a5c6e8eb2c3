// The MATLAB module (module 19): its dispatcher, SETMAT, CLOSEMAT and the
// connection to the engine libraries "libeng.so" and "libmx.so", opened at
// run time and looked up by name. One engine is started on first use and
// kept until it is closed.
#pragma once
#include <signal.h>

extern "C" {
typedef struct mxArray_tag mxArray;
typedef struct engine_tag Engine;
}

namespace keb {

// The entry points, set while the engine runs.
using EngOpenFn = Engine* (*)(const char*);
using EngEvalStringFn = int (*)(Engine*, const char*);
using EngPutArrayFn = int (*)(Engine*, const mxArray*);
using EngOutputBufferFn = int (*)(Engine*, char*, int);
using EngGetArrayFn = mxArray* (*)(Engine*, const char*);
using EngCloseFn = int (*)(Engine*);

extern EngOpenFn EngOpen;
extern EngEvalStringFn EngEvalString;
extern EngPutArrayFn EngPutArray;
extern EngOutputBufferFn EngOutputBuffer;
extern EngGetArrayFn EngGetArray;
extern EngCloseFn EngClose;

// Puts array a, named name, into the engine's workspace; false with error
// 115 naming the array and the system's reason when the engine could not
// take it whole (its transfer file could not be written, or the engine did
// not finish reading it), so that nothing runs on a workspace that lacks it.
bool engput(Engine* ep, mxArray* a, const char* name, int* nerr);
// Takes a variable back from the engine's workspace: null when there is
// none, and then *failed when that is because the engine did not give it
// (it ended, or was interrupted while it wrote the variable out), not
// because the workspace has none.
mxArray* engget(Engine* ep, const char* name, bool* failed);
extern mxArray* (*MxCreateString)(const char*);
extern int (*MxGetString)(const mxArray*, char*, int);
extern void (*MxSetName)(mxArray*, const char*);
extern mxArray* (*MxCreateStructArray)(int, const int*, int, const char**);
extern double* (*MxGetPi)(const mxArray*);
extern void (*MxSetField)(mxArray*, int, const char*, mxArray*);
extern void (*MxSetPr)(mxArray*, double*);
extern mxArray* (*MxGetField)(const mxArray*, int, const char*);
extern double* (*MxGetPr)(const mxArray*);
extern int (*MxIsDouble)(const mxArray*);
extern int (*MxGetM)(const mxArray*);
extern int (*MxGetN)(const mxArray*);
extern int (*MxIsComplex)(const mxArray*);
extern int (*MxIsNumeric)(const mxArray*);
extern int (*MxIsChar)(const mxArray*);
extern void (*MxDestroyArray)(mxArray*);
extern mxArray* (*MxCreateDoubleMatrix)(int, int, int);
extern int (*MxIsEmpty)(const mxArray*);
extern double (*MxGetScalar)(const mxArray*);
extern mxArray* (*MxCreateCharMatrixFromStrings)(int, const char**);

constexpr int MATDIRLEN = 128;

// Module state: zero at start.
struct MatState {
    bool linkedAndRunning;
    Engine* ep;
    void* engHandle[7];   // the library, then engOpen .. engClose
    void* mxHandle[21];   // the library, then mxCreateString .. mxCreateCharMatrixFromStrings
    char matdir[MATDIRLEN + 1];
};
extern MatState cmmat;

// Module-19 dispatcher: 1 MAT3C, 2 MAT, 3 SETMAT, 4 CLOSEMAT, 5 MAT "prs",
// 6 MAT "kebdepmec"; any other index is error 901 ("in XMATC").
void xmatc(int index, int* nerr);
// SETMAT directory: the next token, at most 128 characters.
void xsetmat(int* nerr);
// CLOSEMAT: closes the engine when one runs.
void xCLOSEMAT(int* nerr);
// Loads both libraries, looks up the 26 entry points and starts the
// engine; 0, or 8002 to 8004 with the message started and nothing left
// loaded.
int matConnect();
// Closes the engine and both libraries.
void matDisconnect();
// Lets go of an engine that ended by itself (killed, or a script that
// quit): whatever is left of it ends, its private directory goes, both
// libraries are closed, and the next MAT starts a new one. Says nothing.
void matEngineEnded();
// While a command of the module that waits for the engine lives (MAT,
// MAT3C, PRS, DEPMEC, CLOSEMAT): an interrupt (SIGINT, Ctrl-C) no longer
// ends the program. While an M-file or a typed command runs (EngineScript)
// it is passed to the engine's process group, which ends the M-file and
// the programs it started; at all times it sets a stopped engine going
// again, and an engine that does not answer within a few seconds of it is
// ended (the engine library's part); at the prompt of the interactive loop
// (EnginePrompt) it is let pass. After an interrupt, but for one that ended
// a typed line, what the engine holds is not taken back (matInterrupted).
// The third interrupt of one command ends the engine. Nothing changes
// where the program was started with SIGINT ignored.
class EngineInterrupts {
public:
    EngineInterrupts();
    ~EngineInterrupts();
    EngineInterrupts(const EngineInterrupts&) = delete;
    EngineInterrupts& operator=(const EngineInterrupts&) = delete;

private:
    bool taken_ = false;
    struct sigaction saved_ {};
};
class EngineScript {
public:
    // typed: a line typed at the "KEBMAT>> " prompt, which an interrupt
    // ends alone.
    explicit EngineScript(bool typed = false);
    ~EngineScript();
    EngineScript(const EngineScript&) = delete;
    EngineScript& operator=(const EngineScript&) = delete;
};
class EnginePrompt {
public:
    EnginePrompt();
    ~EnginePrompt();
    EnginePrompt(const EnginePrompt&) = delete;
    EnginePrompt& operator=(const EnginePrompt&) = delete;
};
// Whether an interrupt came since the command began (but for one that
// ended a typed line).
bool matInterrupted();

// True when the SETMAT directory is usable; cuts it at its first blank
// for good first.
bool matValidatePath();

}  // namespace keb
