#include "command/transcript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/exm.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "runtime/beside.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int MNAME = 128;   // characters of a transcript's file name
constexpr int MTEXT = 1001;  // characters of a MESSAGE text

// Opens slot s's file for update (created when absent) positioned at its
// end, so that a new record follows the earlier ones.
void openslot(int s, int* nerr) {
    FILE* fp = nullptr;
    znfiles(&fp, kmexm.ktransname[s], MNAME + 1, "TEXT", 5, nerr);
    if (*nerr != 0) return;
    if (std::fseek(fp, 0, SEEK_END) != 0) std::fputs("fseek returned error-xtranscript\n", stdout);
    cmexm.transfile[s] = fp;
}

// Closes slot s's file and removes it from the message sinks. A close that
// fails may have lost what was buffered: it is reported.
void closeslot(int s, int* nerr) {
    *nerr = 0;
    FILE* fp = cmexm.transfile[s];
    if (fp == nullptr) return;
    sendmesg(fp, 0, cmexm.ltransflags[s]);
    cmexm.transfile[s] = nullptr;
    // A record the system refused earlier leaves the stream's error set.
    const bool flushed = std::fflush(fp) == 0 && std::ferror(fp) == 0;
    const int reason = flushed ? 0 : errno;
    int status = 0;
    zcloses(fp, &status);
    if (!flushed || status != 0)
        writefailed(filename_of(kmexm.ktransname[s], MNAME + 1), flushed ? errno : reason, nerr);
}

// Makes slot s's open file a sink of the messages. The message sinks are
// few: a file that cannot become one would record nothing, so it is closed
// again and the command fails, naming how many transcripts are open.
void attachslot(int s, int* nerr) {
    sendmesg(cmexm.transfile[s], 1, cmexm.ltransflags[s]);
    int active = 0, flags[6];
    inquiremsg(cmexm.transfile[s], &active, flags);
    if (active) return;
    int open = 0;
    for (int t = 0; t < MTRANSCRIPTS; ++t)
        if (t != s && cmexm.transfile[t] != nullptr) ++open;
    int status = 0;
    zcloses(cmexm.transfile[s], &status);
    cmexm.transfile[s] = nullptr;
    *nerr = 1118;
    setmsg("ERROR", *nerr);
    apimsg(open);
}

}  // namespace

void xtranscript(int* nerr) {
    *nerr = 0;
    bool lfile = false, lcontents = false, lmessage = false;
    char kname[MNAME + 1];
    char ktext[MTEXT + 1];
    int nname = 0, ntext = 0;
    int flags[6] = {0, 0, 0, 0, 0, 0};
    setfield(kname, sizeof kname, "");
    setfield(ktext, sizeof ktext, "");

    while (lcmore(nerr)) {
        if (lckey("OPEN$", 5)) {
            cmexm.itranaction = TRANOPEN;
        } else if (lckey("CR#EATE$", 8)) {
            cmexm.itranaction = TRANCREATE;
        } else if (lckey("CL#OSE$", 7)) {
            cmexm.itranaction = TRANCLOSE;
        } else if (lckey("CH#ANGE$", 8)) {
            cmexm.itranaction = TRANCHANGE;
        } else if (lckey("W#RITE$", 7)) {
            cmexm.itranaction = TRANWRITE;
        } else if (lckey("FL#USH$", 7)) {
            // The keyword is spelt as the action is named, so that FLUSH
            // typed in full is accepted.
            cmexm.itranaction = TRANFLUSH;
        } else if (lkname("FILE$", 5, MNAME, kname, sizeof kname, &nname)) {
            lfile = true;
        } else if (lkentries("CO#NTENTS$", 10, kmmsg.ktypenames[0], 9, 6, flags)) {
            lcontents = true;
        } else if (lkchar("MESSAGE$", 8, MTEXT, ktext, sizeof ktext, &ntext)) {
            lmessage = true;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    // The slot: the current one, or the one the FILE name selects or defines.
    int slot = cmexm.itranscript;
    if (lfile) {
        auto same = [&](int s) { return std::memcmp(kmexm.ktransname[s], kname, MNAME) == 0; };
        int found = 0;
        if (same(0)) found = 1;
        for (int s = 2; found == 0 && s <= cmexm.ntranscripts; ++s)
            if (same(s - 1)) found = s;
        if (found == 0) {
            // The start transcript, opened before any name was given, keeps
            // its slot: a new name never takes over a file that is open.
            if (cmexm.ntranscripts == 0 && cmexm.transfile[0] != nullptr) cmexm.ntranscripts = 1;
            if (cmexm.ntranscripts >= MTRANSCRIPTS) {
                *nerr = 1118;
                setmsg("ERROR", *nerr);
                apimsg(MTRANSCRIPTS);
                return;
            }
            found = ++cmexm.ntranscripts;
            std::memcpy(kmexm.ktransname[found - 1], kname, MNAME + 1);
            for (int t = 0; t < 6; ++t) cmexm.ltransflags[found - 1][t] = lcontents ? flags[t] : 1;
        } else if (lcontents) {
            for (int t = 0; t < 6; ++t) cmexm.ltransflags[found - 1][t] = flags[t];
        }
        slot = found;
        cmexm.itranscript = slot;
    }

    const int s = slot - 1;
    // The MESSAGE text goes to this transcript alone, whatever its flags.
    auto writetext = [&] {
        FILE* fp = cmexm.transfile[s];
        if (!lmessage || fp == nullptr) return;
        setmsg("OUTPUT", 99);
        apcmsg(ktext, sizeof ktext);
        wrtmsg(fp);
        clrmsg();
    };

    switch (cmexm.itranaction) {
        case TRANOPEN:
            // A transcript already open stays open (a second handle on the
            // same file would write every message twice).
            if (cmexm.transfile[s] == nullptr) {
                openslot(s, nerr);
                if (*nerr != 0) return;
            }
            attachslot(s, nerr);
            if (*nerr != 0) return;
            writetext();
            break;
        case TRANCREATE: {
            closeslot(s, nerr);
            if (*nerr != 0) return;
            char victim[MNAME + 1];
            std::memcpy(victim, kmexm.ktransname[s], sizeof victim);
            int ignored = 0;
            zdest(victim, sizeof victim, &ignored);
            if (ignored != 0) clrmsg();
            openslot(s, nerr);
            if (*nerr != 0) return;
            attachslot(s, nerr);
            if (*nerr != 0) return;
            writetext();
            break;
        }
        case TRANCLOSE:
            writetext();
            closeslot(s, nerr);
            break;
        case TRANCHANGE:
            if (cmexm.transfile[s] != nullptr) {
                sendmesg(cmexm.transfile[s], 1, cmexm.ltransflags[s]);
                writetext();
            }
            break;
        case TRANWRITE:
            writetext();
            break;
        case TRANFLUSH:
            if (cmexm.transfile[s] != nullptr) {
                closeslot(s, nerr);
                if (*nerr != 0) return;
                openslot(s, nerr);
                if (*nerr != 0) return;
                attachslot(s, nerr);
                if (*nerr != 0) return;
                writetext();
            }
            break;
        default:
            break;
    }
}

}  // namespace keb
