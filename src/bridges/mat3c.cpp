/*
 * Sends the station sets in memory to a Matlab engine, runs a script on them there and takes the
 * results back. xMAT3C reads the options, has the files grouped into sets and trimmed, then calls
 * engineCall, which checks the script directory, gets the engine ready and passes it to exchange.
 * exchange packs the sets into two matrices and one string, evaluates the script and unpacks what
 * returns into the same sets. Only after that does xMAT3C write the sets into the file headers.
 * The sets live in one shared list, so they must be built before engineCall and freed on the way
 * out.
 */
#include "bridges/mat3c.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bridges/mat.h"
#include "bridges/mat3cset.h"
#include "bridges/matlink.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int OUTBUFSIZE = 2048;

// The engine arrays of one exchange, released together.
struct Arrays {
    std::vector<mxArray*> list;
    // An exchange keeps at most eight arrays, five sent and three fetched. With room for them
    // reserved, push_back in keep needs no new memory and cannot throw while an array has no owner
    // yet.
    Arrays() { list.reserve(8); }
    Arrays(const Arrays&) = delete;
    Arrays& operator=(const Arrays&) = delete;
    mxArray* keep(mxArray* a) {
        if (a != nullptr) list.push_back(a);
        return a;
    }
    // Before the matrix library may go (an engine that ended).
    void release() {
        for (mxArray* a : list) MxDestroyArray(a);
        // Emptied because the destructor calls release again: an array still listed would be
        // destroyed twice.
        list.clear();
    }
    ~Arrays() { release(); }
};

// Prints the line, starts message 301 with the given words and returns the same number, so that
// exchange can return the call's result directly.
int nomemory(const char* line, const char* what) {
    std::fputs(line, stderr);
    setmsg("ERROR", 301);
    apcmsg(what);
    return 301;
}

mxArray* scalar(double v) {
    mxArray* a = MxCreateDoubleMatrix(1, 1, 0);
    if (a != nullptr) *MxGetPr(a) = v;
    return a;
}

// A returned real double matrix of exactly the dimensions sent; anything
// else is left alone, as if the script had cleared it.
bool samesize(const mxArray* a, int m, int n) {
    return a != nullptr && MxIsDouble(a) && !MxIsComplex(a) && MxGetM(a) == m && MxGetN(a) == n;
}

// The exchange proper, on a running engine.
int exchange(Engine* ep) {
    const int nsets = matGetNumStationSets();
    const int maxlen = matGetMaxDataLen();
    const int ncols = 3 * nsets;

    std::fputs("Allocating and filling Matlab workspace arrays... \n", stdout);
    Arrays arrays;
    std::vector<char> text;
    std::vector<double> staging;
    try {
        // A set takes 3 * 136 = 408 characters, and one terminator closes the whole: two sets need
        // 817. matCopyStrings leaves no NUL inside a block, so MxCreateString reads all 816
        // characters.
        text.assign(static_cast<size_t>(MAT3C_SETCHARS) * nsets + 1, '\0');
    } catch (const std::bad_alloc&) {
        return nomemory("ERROR: could not allocate space for string. \n", "text buffer");
    }
    try {
        staging.assign(static_cast<size_t>(maxlen), 0.0);
    } catch (const std::bad_alloc&) {
        return nomemory("ERROR: Could not allocate memory for buffer array. \n", "buffer array");
    }
    // One column for each component, with as many rows as the longest has samples. The matrix
    // starts as zeros and is stored column after column, so 1000 samples in a column of 1200 rows
    // are followed by 200 zeros.
    mxArray* seis = arrays.keep(MxCreateDoubleMatrix(maxlen, ncols, 0));
    mxArray* hdr = arrays.keep(MxCreateDoubleMatrix(MAT3C_NHDRVALS, ncols, 0));
    if (seis == nullptr || hdr == nullptr)
        return nomemory("ERROR: Could not allocate Matlab workspace. \n", "engine workspace");

    double* seisp = MxGetPr(seis);
    double* hdrp = MxGetPr(hdr);
    static const char* const kNoData[3] = {"ERROR: Could not get pointer for Vert-Comp data \n",
                                           "ERROR: Could not get pointer for HORIZ1-Comp data \n",
                                           "ERROR: Could not get pointer for HORIZ2-Comp data \n"};
    for (int s = 1; s <= nsets; ++s) {
        for (int k = 0; k < 3; ++k) {
            const int selector = k < 2 ? k + 1 : 0;  // first horizontal, other, vertical
            // The vertical of set 2 goes to column 3 * 1 + 2 = 5, counted from 0. The loop that
            // takes the results back uses the same formula, so the two must change together.
            const size_t col = static_cast<size_t>(3 * (s - 1) + k);
            int len = 0;
            const float* y = matGetSeisPntr(selector, s, &len);
            if (y == nullptr) {
                std::fputs(kNoData[selector], stderr);
                setmsg("ERROR", 1335);
                return 1335;
            }
            // The engine's matrix holds doubles, so the floats are widened first. len is the
            // component's npts and maxlen the largest npts of the sets, so staging and the column
            // are long enough. Only len values are copied on, so the rest of a longer component
            // before it does not follow.
            for (int i = 0; i < len; ++i) staging[static_cast<size_t>(i)] = y[i];
            std::memcpy(seisp + col * static_cast<size_t>(maxlen), staging.data(), sizeof(double) * len);
            matCopyHeaderValues(selector, s, hdrp + col * MAT3C_NHDRVALS);
            matCopyStrings(selector, s, text.data() + MAT3C_SETCHARS * (s - 1) + MAT3C_NCHARS * k);
        }
    }
    mxArray* win = arrays.keep(scalar(cmmat3c.winLength));
    mxArray* ref = arrays.keep(scalar(cmmat3c.reference));
    text[static_cast<size_t>(MAT3C_SETCHARS) * nsets] = '\0';
    mxArray* str = arrays.keep(MxCreateString(text.data()));
    if (win == nullptr || ref == nullptr || str == nullptr)
        return nomemory("ERROR: Could not allocate memory for string array. \n", "engine workspace");

    std::fputs("Copying to Matlab workspace ... \n", stdout);
    int puterr = 0;
    // The chain stops at the first array that cannot be sent, and puterr holds that error. An
    // engine that still answers has its workspace cleared of the arrays already sent; one that
    // does not gets its arrays released here before EngineEnded is called.
    if (!engput(ep, seis, "TSeisData", &puterr) || !engput(ep, hdr, "THeaderData", &puterr) ||
        !engput(ep, str, "TMatlabString", &puterr) || !engput(ep, win, "winLength", &puterr) ||
        !engput(ep, ref, "reference", &puterr)) {
        if (!EngineAnswers(ep)) {
            clrmsg();
            arrays.release();
            return EngineEnded("MAT3C");
        }
        EngEvalString(ep, "clear; clear global;");
        return puterr;
    }
    // Functions called by the script can reach these three arrays by declaring them global too.
    // winLength and reference are left as plain workspace variables.
    EngEvalString(ep, "global THeaderData");
    EngEvalString(ep, "global TSeisData");
    EngEvalString(ep, "global TMatlabString");

    static char output[OUTBUFSIZE];
    // The buffer is static and keeps the text of an earlier run; without this, a script that
    // prints nothing would have the old text shown again.
    output[0] = '\0';
    EngOutputBuffer(ep, output, OUTBUFSIZE);
    std::fputs("Starting GUI ... \n", stdout);
    const char* script = cmmat3c.doAuto ? "BAZauto" : "BAZ";
    if (cmmat3c.doAuto) {
        std::fputs("Auto mode selected. \n", stdout);
        std::printf("Reference is %i. \n", cmmat3c.reference);
        std::printf("Window length is %f. \n", static_cast<double>(cmmat3c.winLength));
    }
    std::fflush(stdout);
    bool ended;
    if (matInterrupted()) {
        // Interrupted before the script began: it does not run.
        ended = !EngineAnswers(ep);
    } else {
        EngineScript running;
        // A nonzero result tells that the engine is gone, not that the script failed. An error
        // inside the script is asked for separately below, with GuardedCallSucceeded.
        ended = EngEvalString(ep, GuardedCallCommand(script).c_str()) != 0;
    }
    // Nothing evaluated later may write into the capture buffer.
    EngOutputBuffer(ep, nullptr, 0);
    if (ended) {
        arrays.release();
        return EngineEnded(script);
    }
    std::printf("%s \n", output);
    // What a script that failed or was interrupted left in the workspace
    // is not taken back.
    if (!GuardedCallSucceeded(ep) || matInterrupted()) {
        if (!EngineAnswers(ep)) {
            arrays.release();
            return EngineEnded(script);
        }
        EngEvalString(ep, "clear; clear global;");
        return MfileFailed(script);
    }

    std::fputs("Updating KEB workspace from Matlab. \n", stdout);
    bool lost = false;
    // Fetches one variable and hands it to arrays. lost stays true once a fetch reports a failure,
    // so a null with lost false can be told apart as a variable that the script cleared.
    auto get = [ep, &lost, &arrays](const char* variable) {
        bool notgiven = false;
        mxArray* a = arrays.keep(engget(ep, variable, &notgiven));
        lost = lost || notgiven;
        return a;
    };
    mxArray* seisback = get("TSeisData");
    mxArray* hdrback = get("THeaderData");
    mxArray* strback = get("TMatlabString");
    // An array that does not come is one the script cleared only when the
    // engine says it has none; nothing comes back from one that ended, nor
    // from one interrupted while it was taken back (by the program's
    // interrupt, or by one sent to the engine).
    if ((lost || seisback == nullptr || hdrback == nullptr || strback == nullptr) && !EngineAnswers(ep)) {
        arrays.release();
        return EngineEnded(script);
    }
    if (lost || matInterrupted()) {
        arrays.release();
        EngEvalString(ep, "clear; clear global;");
        return MfileFailed(script);
    }
    const size_t nchars = static_cast<size_t>(MAT3C_SETCHARS) * nsets;
    // The three results are judged separately: a script that resized THeaderData but left
    // TSeisData alone still has its samples taken back.
    const bool seisok = samesize(seisback, maxlen, ncols);
    const bool hdrok = samesize(hdrback, MAT3C_NHDRVALS, ncols);
    const bool strsize = strback != nullptr && MxIsChar(strback) &&
                         static_cast<size_t>(MxGetM(strback)) * static_cast<size_t>(MxGetN(strback)) == nchars;
    bool strok = strsize;
    if (strok) {
        // The whole text and its terminator: no character of the last
        // component is cut. A NUL among the characters would cut the
        // header text it falls in: the texts are not taken.
        std::fill(text.begin(), text.end(), '\0');
        // MxGetString returns 0 on success and needs room for the terminator, hence nchars + 1.
        // memchr looks at the first nchars only, so that terminator is not taken for a NUL in the
        // text.
        strok = MxGetString(strback, text.data(), static_cast<int>(nchars + 1)) == 0 &&
                std::memchr(text.data(), '\0', nchars) == nullptr;
    }
    // The arrays fetched are this program's own copies, so seisback and hdrback can still be read
    // after the engine's workspace is emptied.
    EngEvalString(ep, "clear; clear global;");
    // What is not taken back is said.
    if (!seisok)
        std::fputs(seisback == nullptr ? "TSeisData was cleared! Samples not updated in KEB.\n"
                                       : "TSeisData dimensions or type changed in Matlab! Samples not updated in KEB.\n",
                   stdout);
    if (!hdrok)
        std::fputs(hdrback == nullptr ? "THeaderData was cleared! Header values not updated in KEB.\n"
                                      : "THeaderData dimensions or type changed in Matlab! Header values not updated in "
                                        "KEB.\n",
                   stdout);
    if (!strok)
        std::fputs(strback == nullptr ? "TMatlabString was cleared! Header texts not updated in KEB.\n"
                   : strsize          ? "TMatlabString holds a NUL character! Header texts not updated in KEB.\n"
                                      : "TMatlabString dimensions or type changed in Matlab! Header texts not updated in "
                                        "KEB.\n",
                   stdout);

    const double* seisbackp = seisok ? MxGetPr(seisback) : nullptr;
    const double* hdrbackp = hdrok ? MxGetPr(hdrback) : nullptr;
    for (int s = 1; s <= nsets; ++s) {
        for (int k = 0; k < 3; ++k) {
            const int selector = k < 2 ? k + 1 : 0;
            const size_t col = static_cast<size_t>(3 * (s - 1) + k);
            // Samples come back for the two horizontals only; the vertical's stay as they were,
            // although its header values and texts are taken back below.
            if (seisbackp != nullptr && selector != 0) {
                // Never more than the file holds in memory.
                ChanStruc* c = matGetComponent(selector, s);
                // npts is still the count that was sent here: matCopyToHeader replaces it with the
                // script's value, and so must run after the samples of the same component.
                const int len = std::min(c->npts, c->dataLen);
                // The samples go back into memory's own block of the file.
                int werr = 0;
                // A failure ends the exchange at once. xMAT3C then frees the sets without writing
                // values from them into the file headers.
                float* y = writablesamples(Ndxdta(c->fileNumber, 1), &werr);
                if (werr != 0) return werr;
                c->data = y;
                const double* column = seisbackp + col * static_cast<size_t>(maxlen);
                for (int i = 0; i < len; ++i) y[i] = static_cast<float>(column[i]);
            }
            // The sampling interval, rotation angle and name belong to the whole set but arrive
            // with each component. The vertical is handled last, so its copy is the one that stays
            // in the set.
            if (hdrbackp != nullptr) matCopyToHeader(selector, s, hdrbackp + col * MAT3C_NHDRVALS);
            if (strok) matCopyStringsToHeader(selector, s, text.data() + MAT3C_SETCHARS * (s - 1) + MAT3C_NCHARS * k);
        }
    }
    return 0;
}

}  // namespace

std::string matScriptDirectory() {
    // KEBMAT is used as it stands, even when empty; InvalidMatlabPath refuses such a directory
    // later.
    if (const char* dir = std::getenv("KEBMAT")) return dir;
    const char* aux = std::getenv("KEBAUX");
    if (aux == nullptr) {
        std::fputs("ERROR: Environmental variable KEBAUX not defined.\n", stderr);
        std::exit(1);
    }
    // A slash is added only when missing: both "/keb/aux" and "/keb/aux/" give "/keb/aux/mat".
    // Without KEBAUX the whole program exits, not just the command.
    const std::string a = aux;
    return a + (!a.empty() && a.back() == '/' ? "mat" : "/mat");
}

std::string matBazFile(const std::string& dir) {
    return dir + (!dir.empty() && dir.back() == '/' ? "BAZ.m" : "/BAZ.m");
}

int InvalidMatlabPath(const std::string& dir) {
    // Refuses an empty name and a lone "/" before the file system is asked.
    if (dir.size() < 2) return 1;
    FILE* f = fopenwithoutwaiting(matBazFile(dir).c_str(), "r");
    if (f == nullptr) return 1;
    std::fclose(f);
    return 0;
}

int engineCall() {
    const std::string dir = matScriptDirectory();
    if (InvalidMatlabPath(dir)) {
        std::fprintf(stderr, "Specified M-file path %s is invalid. \n", dir.c_str());
        // The command fails, so that a macro stops here.
        setmsg("ERROR", 108);
        apcmsg(matBazFile(dir));
        return 108;
    }
    // Must be read before matEngineReady, which may start the engine. An engine that was already
    // running is left running; one started for this command is closed again.
    const bool wasRunning = cmmat.linkedAndRunning;
    const int ready = matEngineReady(CreateEnginePathCommand(dir), "MAT3C");
    if (ready != 0) return ready;
    // Interrupted while the engine started: nothing is sent.
    const int nerr = matInterrupted() ? InterruptedBefore(cmmat.ep, "MAT3C") : exchange(cmmat.ep);
    // exchange has returned by now, so its arrays were destroyed before the engine is
    // disconnected.
    if (!wasRunning) matDisconnect();
    if (nerr == 0) std::fputs("Done\n", stdout);
    return nerr;
}

// Options that are not given keep their values from cmmat3c. They are read before the files
// because matAddToChanSet uses the automatic mode and the reference to decide whether a file is
// taken.
void xMAT3C(int* nerr) {
    *nerr = 0;
    static const char* const kPicks[10] = {"T0#$", "T1#$", "T2#$", "T3#$", "T4#$",
                                           "T5#$", "T6#$", "T7#$", "T8#$", "T9#$"};
    while (lcmore(nerr)) {
        if (lklog("AUTO#$", 6, &cmmat3c.doAuto)) continue;
        if (lckey("A#$", 3)) {
            cmmat3c.reference = 1;
            continue;
        }
        bool pick = false;
        for (int k = 0; k < 10 && !pick; ++k) {
            if (lckey(kPicks[k], 4)) {
                // Reference 1 is A, so T0 becomes 2 and T9 becomes 11; matPickSet subtracts the 2
                // again.
                cmmat3c.reference = k + 2;
                pick = true;
            }
        }
        if (pick) continue;
        if (lkreal("WIN#LEN$", 8, &cmmat3c.winLength)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;

    const int n = cmdfm.ndfl;
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, d1 = 0, d2 = 0;
        getfil(i, 1, &nlen, &d1, &d2, nerr);
        // getfil has made the file's header current, which matAddToChanSet reads. A file without a
        // data address is added with a null pointer, and exchange then stops with error 1335 if
        // its set survives the trimming.
        if (*nerr == 0) *nerr = matAddToChanSet(i, nlen, d1 > 0 ? cmmem.kebmem[d1] : nullptr);
        if (*nerr != 0) {
            matFreeChanSetList();
            return;
        }
    }
    matTrimSets();
    const int nsets = matGetNumStationSets();
    // Not an error: nerr stays 0. matTrimSets has already released the sets it dropped, so the
    // list is empty and needs no freeing.
    if (nsets == 0) {
        std::fputs("No 3-component sets found.\n", stdout);
        return;
    }
    std::printf("%i station sets found.\n", nsets);
    matListStationSets();
    std::fflush(stdout);

    *nerr = engineCall();
    // After a failed exchange the sets are dropped, and none of their values reach a file header.
    if (*nerr != 0) {
        matFreeChanSetList();
        return;
    }
    // Each file's header is made current again, changed and stored. A file that belongs to no set
    // passes through without changes from here, and an error ends the loop but still frees the
    // sets.
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, d1 = 0, d2 = 0;
        getfil(i, 0, &nlen, &d1, &d2, nerr);
        if (*nerr != 0) break;
        matUpdateFromChanSet(i);
        putfil(i, nerr);
        if (*nerr != 0) break;
    }
    matFreeChanSetList();
}

}  // namespace keb
