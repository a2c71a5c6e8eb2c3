#include "bridges/matlink.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bridges/mat.h"
#include "runtime/beside.h"
#include "bridges/mat3c.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "runtime/ending.h"
#include "runtime/messages.h"

namespace keb {

MatState cmmat{};

EngOpenFn EngOpen = nullptr;
EngEvalStringFn EngEvalString = nullptr;
EngPutArrayFn EngPutArray = nullptr;

bool engput(Engine* ep, mxArray* a, const char* name, int* nerr) {
    *nerr = 0;
    MxSetName(a, name);
    errno = 0;
    if (EngPutArray(ep, a) == 0) return true;
    writefailed(name, errno, nerr);
    return false;
}
mxArray* engget(Engine* ep, const char* name, bool* failed) {
    errno = 0;
    mxArray* a = EngGetArray(ep, name);
    *failed = a == nullptr && errno != 0;
    return a;
}
EngOutputBufferFn EngOutputBuffer = nullptr;
EngGetArrayFn EngGetArray = nullptr;
EngCloseFn EngClose = nullptr;
mxArray* (*MxCreateString)(const char*) = nullptr;
int (*MxGetString)(const mxArray*, char*, int) = nullptr;
void (*MxSetName)(mxArray*, const char*) = nullptr;
mxArray* (*MxCreateStructArray)(int, const int*, int, const char**) = nullptr;
double* (*MxGetPi)(const mxArray*) = nullptr;
void (*MxSetField)(mxArray*, int, const char*, mxArray*) = nullptr;
void (*MxSetPr)(mxArray*, double*) = nullptr;
mxArray* (*MxGetField)(const mxArray*, int, const char*) = nullptr;
double* (*MxGetPr)(const mxArray*) = nullptr;
int (*MxIsDouble)(const mxArray*) = nullptr;
int (*MxGetM)(const mxArray*) = nullptr;
int (*MxGetN)(const mxArray*) = nullptr;
int (*MxIsComplex)(const mxArray*) = nullptr;
int (*MxIsNumeric)(const mxArray*) = nullptr;
int (*MxIsChar)(const mxArray*) = nullptr;
void (*MxDestroyArray)(mxArray*) = nullptr;
mxArray* (*MxCreateDoubleMatrix)(int, int, int) = nullptr;
int (*MxIsEmpty)(const mxArray*) = nullptr;
double (*MxGetScalar)(const mxArray*) = nullptr;
mxArray* (*MxCreateCharMatrixFromStrings)(int, const char**) = nullptr;

namespace {

// The engine library's own way to end its engines and remove their private
// directories from a signal handler (kebEngEnd; an engine library without
// it has none): a step of the program's end while an engine runs.
using EngEndFn = void (*)();
EngEndFn engend = nullptr;
// The same, as the hook of the signals that end the program sees it: set
// while an engine runs, cleared before its library is closed.
std::atomic<EngEndFn> engendatsignal{nullptr};

void endengineatsignal(int) {
    if (EngEndFn end = engendatsignal.load()) end();
}

// The engine library's way to pass an interrupt on (kebEngInterrupt: SIGINT
// to an M-file that runs when its argument is non-zero, and SIGCONT), set
// while an engine runs or starts; and what the interrupt handler of an
// engine command reads and counts. inscript is 1 while an M-file runs, 2
// while a line typed at the "KEBMAT>> " prompt runs.
using EngInterruptFn = void (*)(int);
std::atomic<EngInterruptFn> enginterrupt{nullptr};
volatile sig_atomic_t inscript = 0, atprompt = 0, interrupts = 0, interrupted = 0;

void oninterrupt(int) {
    if (atprompt != 0) return;
    interrupts = interrupts + 1;
    // An interrupt ends a typed line alone; at any other time nothing is
    // taken back, whether or not the engine acted on it (it lets one pass
    // while a program it started runs).
    if (inscript != 2) interrupted = 1;
    if (interrupts >= 3) {
        if (EngEndFn end = engendatsignal.load()) end();
    } else if (EngInterruptFn pass = enginterrupt.load()) {
        pass(inscript);
    }
}

const char kEngNames[7][16] = {"", "engOpen", "engEvalString", "engPutArray", "engOutputBuffer", "engGetArray",
                               "engClose"};
const char kMxNames[21][30] = {"",
                               "mxCreateString",
                               "mxGetString",
                               "mxSetName",
                               "mxCreateStructArray",
                               "mxGetPi",
                               "mxSetField",
                               "mxSetPr",
                               "mxGetField",
                               "mxGetPr",
                               "mxIsDouble",
                               "mxGetM",
                               "mxGetN",
                               "mxIsComplex",
                               "mxIsNumeric",
                               "mxIsChar",
                               "mxDestroyArray",
                               "mxCreateDoubleMatrix",
                               "mxIsEmpty",
                               "mxGetScalar",
                               "mxCreateCharMatrixFromStrings"};

template <typename F>
void bind(F& callable, void* slot) {
    callable = reinterpret_cast<F>(slot);
}

void setcallables(bool clear) {
    void* const* e = cmmat.engHandle;
    void* const* m = cmmat.mxHandle;
    auto pick = [clear](void* p) { return clear ? nullptr : p; };
    bind(EngOpen, pick(e[1]));
    bind(EngEvalString, pick(e[2]));
    bind(EngPutArray, pick(e[3]));
    bind(EngOutputBuffer, pick(e[4]));
    bind(EngGetArray, pick(e[5]));
    bind(EngClose, pick(e[6]));
    bind(MxCreateString, pick(m[1]));
    bind(MxGetString, pick(m[2]));
    bind(MxSetName, pick(m[3]));
    bind(MxCreateStructArray, pick(m[4]));
    bind(MxGetPi, pick(m[5]));
    bind(MxSetField, pick(m[6]));
    bind(MxSetPr, pick(m[7]));
    bind(MxGetField, pick(m[8]));
    bind(MxGetPr, pick(m[9]));
    bind(MxIsDouble, pick(m[10]));
    bind(MxGetM, pick(m[11]));
    bind(MxGetN, pick(m[12]));
    bind(MxIsComplex, pick(m[13]));
    bind(MxIsNumeric, pick(m[14]));
    bind(MxIsChar, pick(m[15]));
    bind(MxDestroyArray, pick(m[16]));
    bind(MxCreateDoubleMatrix, pick(m[17]));
    bind(MxIsEmpty, pick(m[18]));
    bind(MxGetScalar, pick(m[19]));
    bind(MxCreateCharMatrixFromStrings, pick(m[20]));
}

void unload() {
    enginterrupt = nullptr;
    engendatsignal = nullptr;
    engend = nullptr;
    if (cmmat.engHandle[0] != nullptr) dlclose(cmmat.engHandle[0]);
    if (cmmat.mxHandle[0] != nullptr) dlclose(cmmat.mxHandle[0]);
    std::memset(cmmat.engHandle, 0, sizeof cmmat.engHandle);
    std::memset(cmmat.mxHandle, 0, sizeof cmmat.mxHandle);
    cmmat.linkedAndRunning = false;
    cmmat.ep = nullptr;
    setcallables(true);
}

// Opens an engine library by name as the program's loader finds it
// (LD_LIBRARY_PATH, the program's RUNPATH, which leads to the Octave pair,
// then the system's places), the same in every build: dlmopen into the
// program's own namespace is dlopen, searched from the object that calls
// it, while the sanitizers' runtime stands in for dlopen and so makes the
// search start from itself, whose RUNPATH leads nowhere.
void* openlibrary(const char* name) { return dlmopen(LM_ID_BASE, name, RTLD_LAZY); }

int fail(int number, const char* appended) {
    setmsg("ERROR", number);
    if (appended != nullptr) apcmsg(appended);
    return number;
}

}  // namespace

int matConnect() {
    if (cmmat.linkedAndRunning) return 0;
    cmmat.engHandle[0] = openlibrary("libeng.so");
    if (cmmat.engHandle[0] == nullptr) return fail(8002, "libeng.so");
    cmmat.mxHandle[0] = openlibrary("libmx.so");
    if (cmmat.mxHandle[0] == nullptr) {
        unload();
        return fail(8002, "libmx.so");
    }
    int nerr = 0;
    for (int k = 1; k <= 6 && nerr == 0; ++k) {
        cmmat.engHandle[k] = dlsym(cmmat.engHandle[0], kEngNames[k]);
        if (cmmat.engHandle[k] == nullptr) nerr = fail(8003, kEngNames[k]);
    }
    for (int k = 1; k <= 20 && nerr == 0; ++k) {
        cmmat.mxHandle[k] = dlsym(cmmat.mxHandle[0], kMxNames[k]);
        if (cmmat.mxHandle[k] == nullptr) nerr = fail(8003, kMxNames[k]);
    }
    if (nerr == 0) {
        // The engine is ended by a signal that ends the program, and takes
        // interrupts, from the start on: a start is interruptible, and
        // leaves nothing behind.
        engend = reinterpret_cast<EngEndFn>(dlsym(cmmat.engHandle[0], "kebEngEnd"));
        dlerror();
        if (engend != nullptr) {
            // The hook is registered once; the signals are caught at
            // start-up (catchending, which does nothing when they are
            // caught already).
            static const bool hooked = (catchending(), atending(endengineatsignal));
            (void)hooked;
            engendatsignal = engend;
        }
        enginterrupt = reinterpret_cast<EngInterruptFn>(dlsym(cmmat.engHandle[0], "kebEngInterrupt"));
        dlerror();
        std::fputs("Starting Matlab computational engine... \n", stdout);
        std::fflush(stdout);
        setcallables(false);
        cmmat.ep = EngOpen("matlab ");
        if (cmmat.ep == nullptr) nerr = fail(8004, nullptr);
    }
    if (nerr != 0) {
        unload();
        return nerr;
    }
    cmmat.linkedAndRunning = true;
    // An engine still running when the program ends is closed quietly, so
    // that no engine process outlives the program.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            if (cmmat.linkedAndRunning) {
                EngClose(cmmat.ep);
                unload();
            }
        });
    }
    return 0;
}

EngineInterrupts::EngineInterrupts() {
    inscript = 0;
    atprompt = 0;
    interrupts = 0;
    interrupted = 0;
    if (sigaction(SIGINT, nullptr, &saved_) != 0 || saved_.sa_handler == SIG_IGN) return;
    struct sigaction act {};
    act.sa_handler = oninterrupt;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    taken_ = sigaction(SIGINT, &act, nullptr) == 0;
}

EngineInterrupts::~EngineInterrupts() {
    if (taken_) sigaction(SIGINT, &saved_, nullptr);
    inscript = 0;
    atprompt = 0;
}

EngineScript::EngineScript(bool typed) { inscript = typed ? 2 : 1; }
EngineScript::~EngineScript() { inscript = 0; }
EnginePrompt::EnginePrompt() { atprompt = 1; }
EnginePrompt::~EnginePrompt() { atprompt = 0; }

bool matInterrupted() { return interrupted != 0; }

void matDisconnect() {
    if (!cmmat.linkedAndRunning) return;
    std::fputs("Closing engine ... \n", stdout);
    std::fflush(stdout);
    EngClose(cmmat.ep);
    unload();
}

void matEngineEnded() {
    if (!cmmat.linkedAndRunning) return;
    // The engine may have closed its side and still run: it is ended first,
    // so that closing waits for nothing.
    if (engend != nullptr) engend();
    EngClose(cmmat.ep);
    unload();
}

bool matValidatePath() {
    for (int i = MATDIRLEN; i >= 0; --i)
        if (cmmat.matdir[i] == ' ') cmmat.matdir[i] = '\0';
    if (cmmat.matdir[0] == '\0' || std::strcmp(cmmat.matdir, ".") == 0) return false;
    return access(cmmat.matdir, X_OK) == 0;
}

void xsetmat(int* nerr) {
    *nerr = 0;
    char text[MATDIRLEN + 1];
    int nchar = 0;
    if (!lcname(MATDIRLEN, text, sizeof text, &nchar)) {
        illegaloption();
    } else if (cmcom.ntokerr == 0) {  // a directory too long is refused whole (916)
        std::memcpy(cmmat.matdir, text, static_cast<size_t>(nchar));
        cmmat.matdir[nchar] = '\0';
        int pending = 0;
        if (lcmore(&pending)) {
            setmsg("WARNING", 8001);
            outmsg();
            clrmsg();
        }
    }
    lcmore(nerr);
}

void xCLOSEMAT(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) illegaloption();
    if (*nerr != 0) return;
    if (cmmat.linkedAndRunning) matDisconnect();
}

void xmatc(int index, int* nerr) {
    *nerr = 0;
    // The commands that wait for the engine: all but SETMAT (3). An
    // interrupt during CLOSEMAT ends the engine at once.
    std::optional<EngineInterrupts> interrupts;
    if (index != 3) interrupts.emplace();
    switch (index) {
        case 1: xMAT3C(nerr); break;
        case 2: xMAT(nerr); break;
        case 3: xsetmat(nerr); break;
        case 4: xCLOSEMAT(nerr); break;
        case 5: *nerr = 500; xMAT(nerr); break;
        case 6: *nerr = 600; xMAT(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XMATC");
            break;
    }
}

}  // namespace keb
