/*
 * Carries the data files in memory, their headers and the blackboard variables into a MATLAB
 * engine, runs an M-file or typed commands there, and brings the results back. xMAT first fills an
 * exchange array and a blackboard list; matEngineCall2 copies these into engine variables, runs
 * the code and copies the answers back into the same store. Files in memory are written only after
 * matEngineCall2 returns 0, so an error before that leaves them as they were. The connection is
 * shared through cmmat, and errors pass up as a number with a message pending.
 */
#include "bridges/mat.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridges/matbb.h"
#include "bridges/matdata.h"
#include "bridges/matlink.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/hdredit.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/helppages.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MATBUFSIZE = 10000;

// Ends the whole program when KEBAUX is unset, so callers have no failure to handle. A variable
// that is set but empty passes, which is why the path builders test for empty before calling
// back().
std::string auxdir() {
    const char* aux = std::getenv("KEBAUX");
    if (aux == nullptr) {
        std::fputs("ERROR: Environmental variable KEBAUX not defined.\n", stderr);
        std::exit(1);
    }
    return aux;
}

// A name MATLAB can run as a command: a letter, then letters, digits and
// underscores.
bool identifier(const std::string& name) {
    // The cast keeps a byte above 127 from reaching isalpha as a negative value, for which its
    // behaviour is undefined.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Drops both exchange stores. Each way out of xMAT after matGetBlackboardVars has to come through
// here.
void release() {
    matDestroyKEBdataArray();
    matDestroyBlackboardList();
}

void destroy(mxArray* a) {
    if (a != nullptr) MxDestroyArray(a);
}

}  // namespace

std::string CreateMfilePathString() {
    const std::string aux = auxdir();
    // Avoids a double slash: "/opt/keb" and "/opt/keb/" both give "/opt/keb/mat".
    return aux + (!aux.empty() && aux.back() == '/' ? "mat" : "/mat");
}

std::string CreateDepMecMfilePathString() {
    const std::string aux = auxdir();
    return aux + (!aux.empty() && aux.back() == '/' ? "mat/kebdepmec" : "/mat/kebdepmec");
}

namespace {
// Inside a single-quoted MATLAB text a quote is written twice, so the directory a'b becomes a''b;
// a lone quote would end the text early and break the path command.
std::string doubled(const std::string& dir) {
    std::string q;
    for (char c : dir) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q;
}
}  // namespace

// Puts dir at the end of the search path, so an M-file of the same name found earlier on the path
// wins; the prepending form below makes dir win instead.
std::string CreateEnginePathCommand(const std::string& dir) { return "path(path,'" + doubled(dir) + "')"; }

std::string PrependEnginePathCommand(const std::string& dir) { return "path('" + doubled(dir) + "',path)"; }

// "prs.m" becomes "prs", and a name without ".m" is unchanged. The first match counts, so
// "a.mat.m" becomes "a".
void RemoveDotMfromName(std::string& name) {
    const size_t at = name.find(".m");
    if (at != std::string::npos) name.erase(at);
}

// The name goes into the command as plain text, so it must already be a valid identifier, as xMAT
// checks. The flag is 0 before the call and becomes 1 only after it returns, because the status of
// the evaluation tells whether the engine ran the text, not whether the M-file raised an error.
std::string GuardedCallCommand(const std::string& name) {
    return "kebmat_ok = 0; try, " + name + "; kebmat_ok = 1; catch kebmat_err, disp(kebmat_err.message); end";
}

bool GuardedCallSucceeded(Engine* ep) {
    mxArray* ok = EngGetArray(ep, "kebmat_ok");
    // The null, type and empty tests come before the scalar is read, since the M-file shares this
    // workspace and may have changed or cleared the flag.
    const bool good = ok != nullptr && MxIsNumeric(ok) && !MxIsEmpty(ok) && MxGetScalar(ok) == 1.0;
    destroy(ok);
    EngEvalString(ep, "clear kebmat_ok kebmat_err");
    return good;
}

int MfileFailed(const std::string& name) {
    setmsg("ERROR", 5127);
    apcmsg(name);
    return 5127;
}

// The null tests must stay first, as the later ones read dimensions. With 3 files, the longest of
// 1000 samples, SeisData must come back as 1000 by 3 and the structure with 3 rows; a matrix of
// the right size but another numeric type is still refused.
int ReturnedDataOK(const mxArray* seis, const mxArray* keb) {
    const char* why = nullptr;
    if (seis == nullptr) why = "SeisData was cleared! No update in KEB.\n";
    else if (keb == nullptr) why = "structPtr was cleared! No update in KEB.\n";
    else if (MxGetM(seis) != matGetMaxTraceLen() || MxGetN(seis) != matGetNumChans())
        why = "SeisData dimensions changed in Matlab! No update in KEB.\n";
    else if (MxGetM(keb) != matGetNumChans())
        why = "structPtr dimensions changed in Matlab! No update in KEB.\n";
    else if (!MxIsDouble(seis))
        why = "Data type for SeisData was changed in Matlab! No update in KEB.\n";
    if (why == nullptr) return 1;
    std::fputs(why, stdout);
    return 0;
}

bool EngineAnswers(Engine* ep) { return EngEvalString(ep, "") == 0; }

int EngineEnded(const std::string& name) {
    matEngineEnded();
    setmsg("ERROR", 8006);
    apcmsg(name);
    return 8006;
}

// The buffer must already be registered with EngOutputBuffer, because the reply to each command is
// read from it. Every exit is a break, so that the line getline allocated is freed at the end.
int ExecuteCommands(Engine* ep, char* buffer) {
    std::fputs("Type 'closemat' or 'quit' or 'q' to return to KEB and quit MATLAB. \n", stdout);
    std::fputs("Type 'exitmat' or 'exit' or 'keb' to return to KEB and leave MATLAB engine running. \n", stdout);
    std::fputs("Type 'inspector' to view workspace variables. \n", stdout);
    char* line = nullptr;
    size_t cap = 0;
    int result = 0;
    for (;;) {
        std::fputs("KEBMAT>> ", stdout);
        std::fflush(stdout);
        ssize_t got;
        {
            // The guard covers just the wait for input; its block ends before the line is acted
            // on.
            EnginePrompt prompt;
            got = ::getline(&line, &cap, stdin);
        }
        if (got < 0) break;  // end of input: as "exitmat"
        std::string text(line, static_cast<size_t>(got));
        // The last line of redirected input may lack a newline, so it is removed only if present.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text == "exitmat" || text == "exit" || text == "keb") break;
        if (text == "closemat" || text == "quit" || text == "q") {
            result = 1;
            break;
        }
        if (text == "help mat") {
            int nerr = 0;
            wrhelp("mat", 4, HELPSHOW, 0, &nerr);
            // The help error is shown and cleared here so that it does not stay pending while the
            // loop goes on.
            if (nerr != 0) {
                outmsg();
                clrmsg();
            }
            continue;
        }
        if (text.empty()) continue;
        // Emptied so that a command without output does not show the previous reply again.
        buffer[0] = '\0';
        int evaluated;
        {
            EngineScript running(true);
            evaluated = EngEvalString(ep, text.c_str());
        }
        // A MATLAB error in the typed command does not come here: its text is in the buffer and
        // the loop continues.
        if (evaluated != 0) {
            result = 2;  // the engine is gone
            break;
        }
        std::printf("%s\n", buffer);
    }
    std::free(line);
    return result;
}

int matEngineReady(const std::string& first, const std::string& name) {
    // The first command doubles as the test that the engine is alive: status 0 means it has been
    // carried out and need not be sent again.
    if (cmmat.linkedAndRunning && EngEvalString(cmmat.ep, first.c_str()) == 0) return 0;
    // Still marked as running at this point means that the evaluation just above failed, so the
    // old connection is dropped before a new one is made.
    if (cmmat.linkedAndRunning) {
        matEngineEnded();
        setmsg("WARNING", 8007);
        outmsg();
        clrmsg();
    }
    int nerr = matConnect();
    if (nerr == 8004 && matInterrupted()) {
        // An engine that did not start within its time after an interrupt
        // was ended.
        clrmsg();
        // The connection's own message was cleared first, so that only this error is reported.
        setmsg("ERROR", 8006);
        apcmsg(name);
        return 8006;
    }
    // A new engine has not yet seen the first command.
    if (nerr == 0) EngEvalString(cmmat.ep, first.c_str());
    return nerr;
}

int InterruptedBefore(Engine* ep, const std::string& name) {
    return EngineAnswers(ep) ? MfileFailed(name) : EngineEnded(name);
}

// The exchange store must be filled beforehand, as the array sizes come from it. A null mfile
// selects the interactive loop, and "MAT" then stands for the name in messages. The arrays made or
// fetched here belong to this function and are destroyed on each way out.
int matEngineCall2(const char* mfile) {
    const std::string shown = mfile != nullptr ? mfile : "MAT";
    const int ready = matEngineReady(CreateEnginePathCommand(CreateMfilePathString()), shown);
    if (ready != 0) return ready;
    Engine* ep = cmmat.ep;
    // Interrupted while the engine started: nothing is sent.
    if (matInterrupted()) return InterruptedBefore(ep, shown);
    if (mfile != nullptr && std::strcmp(mfile, "kebdepmec") == 0)
        EngEvalString(ep, PrependEnginePathCommand(CreateDepMecMfilePathString()).c_str());
    if (matValidatePath()) {
        std::printf("Adding %s to Matlab path. \n", cmmat.matdir);
        EngEvalString(ep, CreateEnginePathCommand(cmmat.matdir).c_str());
    }
    std::fputs("Allocating and filling Matlab workspace arrays... \n", stdout);

    const int nchans = matGetNumChans();
    // One column for each file, as long as the longest: files of 800 and 1000 samples give 1000 by
    // 2. The imaginary part is there for the whole matrix or not at all.
    mxArray* seis = MxCreateDoubleMatrix(matGetMaxTraceLen(), nchans, matDataIsComplex() ? 1 : 0);
    if (seis == nullptr) {
        std::fputs("ERROR: Could not allocate Matlab workspace. \n", stdout);
        return 1;
    }
    const char* fields[] = {"times", "station", "event", "user", "descrip", "evsta",
                            "qelb", "depmec", "response", "trcLen"};
    // One row for each file; ReturnedDataOK later compares this row count.
    const int dims[2] = {nchans, 1};
    mxArray* keb = MxCreateStructArray(2, dims, 10, fields);
    if (keb == nullptr) {
        std::fputs("ERROR: Could not create KEBdata struct array in matEngineCall2.\n", stderr);
        destroy(seis);
        return 1;
    }
    if (!CopyDataToMatlabArrays(seis, keb)) {
        destroy(seis);
        destroy(keb);
        return 1;
    }
    // Stays null when there are no blackboard variables, and the later steps test for that.
    mxArray* bb = nullptr;
    const int nbb = matNumBlackBoardVars();
    if (nbb > 0) {
        const char* bbfields[] = {"name", "value"};
        const int bbdims[2] = {nbb, 1};
        bb = MxCreateStructArray(2, bbdims, 2, bbfields);
        if (bb == nullptr || !FillBlackBoardStruct(bb)) {
            std::fputs("ERROR: Could not create BlackBoard struct array in matEngineCall2.\n", stderr);
            destroy(seis);
            destroy(keb);
            destroy(bb);
            return 1;
        }
    }
    std::fputs("Done.\n", stdout);
    int puterr = 0;
    if (!engput(ep, seis, "SeisData", &puterr) || !engput(ep, keb, "KEBdata", &puterr) ||
        (bb != nullptr && !engput(ep, bb, "BlackBoard", &puterr))) {
        for (mxArray* a : {seis, keb, bb}) destroy(a);
        // A failed put has two outcomes: if the engine is gone, the put's message gives way to
        // 8006; otherwise the partly filled workspace is cleared and the put's own error is
        // returned.
        if (!EngineAnswers(ep)) {
            clrmsg();
            return EngineEnded(shown);
        }
        EngEvalString(ep, "clear; clear global;");
        return puterr;
    }
    // A function M-file has its own workspace and reaches these arrays only through global
    // declarations on both sides.
    EngEvalString(ep, "global SeisData");
    EngEvalString(ep, "global KEBdata");
    if (bb != nullptr) EngEvalString(ep, "global BlackBoard");

    // Static because the engine library keeps the address and writes there during later
    // evaluations, until the buffer is detached below.
    static char buffer[MATBUFSIZE];
    buffer[0] = '\0';
    EngOutputBuffer(ep, buffer, MATBUFSIZE);
    int close = 0;
    bool ended = false;
    std::string name;
    if (matInterrupted()) {
        // Interrupted before the M-file (or the loop) began: it does not
        // run.
        ended = !EngineAnswers(ep);
    } else if (mfile != nullptr) {
        name = mfile;
        RemoveDotMfromName(name);
        {
            EngineScript running;
            ended = EngEvalString(ep, GuardedCallCommand(name).c_str()) != 0;
        }
        if (!ended) std::printf("%s\n", buffer);
    } else {
        close = ExecuteCommands(ep, buffer);
        ended = close == 2;
    }
    // Nothing evaluated later may write into the capture buffer.
    EngOutputBuffer(ep, nullptr, 0);
    if (ended) {
        // Nothing comes back from an engine that is gone.
        for (mxArray* a : {seis, keb, bb}) destroy(a);
        return EngineEnded(shown);
    }

    // What an M-file that failed or was interrupted left in the workspace
    // is not taken back. Everything is taken back before any of it is
    // used: an array that does not come is one the M-file cleared only
    // when the engine says it has none; an engine that ended meanwhile
    // gives nothing back, nor does one interrupted while it was taken
    // back (by the program's interrupt, or by one sent to the engine).
    const bool failed = matInterrupted() || (mfile != nullptr && !GuardedCallSucceeded(ep));
    bool lost = false;
    auto get = [ep, &lost](const char* variable) {
        bool notgiven = false;
        mxArray* a = engget(ep, variable, &notgiven);
        // Once set, this stays set, so one array the engine did not hand over stops the whole
        // update.
        lost = lost || notgiven;
        return a;
    };
    mxArray* seisback = failed ? nullptr : get("SeisData");
    mxArray* kebback = failed ? nullptr : get("KEBdata");
    mxArray* bbback = bb != nullptr && !failed ? get("BlackBoard") : nullptr;
    // The engine is asked again only when something is missing, to tell a cleared variable from an
    // engine that ended.
    if ((failed || lost || seisback == nullptr || kebback == nullptr || (bb != nullptr && bbback == nullptr)) &&
        !EngineAnswers(ep)) {
        for (mxArray* a : {seis, keb, bb, seisback, kebback, bbback}) destroy(a);
        return EngineEnded(shown);
    }
    // Interrupts are tested again because one may have arrived during the fetches, after the first
    // test.
    const bool stopped = lost || matInterrupted();
    // A refusal by ReturnedDataOK is not an error: its reason is printed, the exchange array stays
    // as it was, and the result is still 0.
    if (!failed && !stopped && ReturnedDataOK(seisback, kebback)) {
        UpdateStructArray(kebback);
        UpdateSeisArray(seisback);
    }
    // Does not depend on ReturnedDataOK: blackboard changes are kept even if SeisData was resized.
    if (bbback != nullptr && !stopped) UpdateBlackBoardStruct(bbback);
    // The engine may stay open for the next call, which should find an empty workspace.
    EngEvalString(ep, "clear; clear global;");
    EngEvalString(ep, "close all hidden;");
    for (mxArray* a : {seis, keb, bb, seisback, kebback, bbback}) destroy(a);
    if (close) matDisconnect();
    return failed || stopped ? MfileFailed(shown) : 0;
}

// *nerr is read before it is set, so the caller must give it a defined value.
void xMAT(int* nerr) {
    std::string mfile;
    bool have = false;
    if (*nerr == 500) {
        mfile = "prs";
        have = true;
    } else if (*nerr == 600) {
        mfile = "kebdepmec";
        have = true;
    } else if (cmcom.nargs > 1) {
        const char* text = nullptr;
        int len = 0;
        getarg(2, &text, &len);
        if (text != nullptr) {
            mfile.assign(text, static_cast<size_t>(len));
            // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so the
            // name becomes empty and is refused below with 8005.
            mfile.erase(mfile.find_last_not_of(' ') + 1);
            have = true;
            std::printf("Mfile specified is: %s \n", mfile.c_str());
        }
    }
    *nerr = 0;
    vflist(nerr);
    if (*nerr != 0) return;
    if (have) {
        // Only a copy is cut for the test; the error message shows the name as typed, and
        // matEngineCall2 makes its own cut.
        std::string name = mfile;
        RemoveDotMfromName(name);
        if (!identifier(name)) {
            *nerr = 8005;
            setmsg("ERROR", *nerr);
            apcmsg(mfile);
            return;
        }
    }

    matGetBlackboardVars();
    const int n = cmdfm.ndfl;
    // Files count from 1 and exchange elements from 0, hence i - 1 below.
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, d1 = 0, d2 = 0;
        getfil(i, 1, &nlen, &d1, &d2, nerr);
        if (*nerr != 0) {
            // The reader's cause (a file read without its samples: 1335)
            // with the file's name.
            release();
            apcmsg(dflname(i));
            return;
        }
        // A second component is passed only when the file has both a block for it and at least two
        // components; the same test decides on the way back.
        const float* x = d2 > 0 && Ncomp[i] >= 2 ? cmmem.kebmem[d2] : nullptr;
        if (!matAddKEBdataElement(i - 1, cmmem.kebmem[d1], x, nlen)) {
            release();
            std::fputs("ERROR: Could not add element to KEB data array in xMAT.", stderr);
            *nerr = 1;
            return;
        }
    }
    *nerr = matEngineCall2(have ? mfile.c_str() : nullptr);
    if (*nerr != 0) {
        release();
        return;
    }
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, d1 = 0, d2 = 0;
        getfil(i, 1, &nlen, &d1, &d2, nerr);
        if (*nerr != 0) {
            release();
            apcmsg(dflname(i));
            return;
        }
        // The engine's samples go back into memory's own blocks.
        float* y = writablesamples(d1, nerr);
        float* x = *nerr == 0 && d2 > 0 && Ncomp[i] >= 2 ? writablesamples(d2, nerr) : nullptr;
        if (*nerr != 0) {
            release();
            return;
        }
        // The header values the engine gives back may not make the file
        // into another kind or spacing than its samples are, nor give it
        // an impossible DELTA: such a value goes back, with a warning.
        const HeaderFit before = headerfit();
        if (!matUpdateKEBfromKEBdataArray(i - 1, y, x, nlen)) {
            release();
            std::fputs("ERROR: Could not update KEB data from array in xMAT.", stderr);
            *nerr = 1;
            return;
        }
        keepfit(i, before);
        // E follows B, DELTA and NPTS at once, as after CHNHDR.
        if (*leven) *e = evenend();
        putfil(i, nerr);
        if (*nerr != 0) {
            release();
            return;
        }
    }
    // Reached only when every file has been stored, so an earlier error leaves the blackboard
    // variables unchanged.
    matSetBlackboardVars();
    release();
}

}  // namespace keb
