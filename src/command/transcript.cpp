#include "command/transcript.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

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

constexpr int MTRANSNAME = sizeof kmexm.ktransname[0] - 1;  // characters of a transcript's file name
constexpr int MTEXT = 1001;  // characters of a MESSAGE text

// A transcript made anew by CREATE is written beside an older file of its
// name, which it replaces when it is closed or flushed, or when KEB ends:
// until then the older file stays as it was, and a transcript that cannot
// be written whole (a full disk, a size limit) leaves it so, with error 115
// and the system's reason. The slot's stream is then the one of its
// BesideFile.
std::unique_ptr<BesideFile>& createdfile(int s) {
    static std::array<std::unique_ptr<BesideFile>, MTRANSCRIPTS> files;
    return files[static_cast<size_t>(s)];
}

// The folder each slot's transcript was begun in, held open, and the
// file's name there: FLUSH goes on in that file whatever folder the
// program is in by then, and whatever name the folder (or one above it)
// has taken.
struct SlotPlace {
    int dir = -1;
    std::string name;
};

SlotPlace& slotplace(int s) {
    static std::array<SlotPlace, MTRANSCRIPTS> places;
    return places[static_cast<size_t>(s)];
}

// Keeps dir (owned from here on) and name as slot s's place.
void setplace(int s, int dir, const std::string& name) {
    SlotPlace& place = slotplace(s);
    if (place.dir >= 0) ::close(place.dir);
    place.dir = dir;
    place.name = name;
}

// Takes slot s's transcript made by CREATE out of its slot, no longer
// put in place by a signal.
std::unique_ptr<BesideFile> takecreated(int s) { return std::move(createdfile(s)); }

// Puts the transcripts CREATE made in place when KEB ends.
void placecreated() {
    for (int s = 0; s < MTRANSCRIPTS; ++s) {
        std::unique_ptr<BesideFile> file = takecreated(s);
        if (!file) continue;
        if (cmexm.transfile[s] != nullptr) sendmesg(cmexm.transfile[s], 0, cmexm.ltransflags[s]);
        cmexm.transfile[s] = nullptr;
        int nerr = 0;
        if (!file->commit(&nerr)) {
            outmsg();
            clrmsg();
        }
    }
}

// Makes slot s's file anew through the write-beside routine.
void createslot(int s, int* nerr) {
    // The slots (and what the routine keeps) are made before the handler is
    // registered, so that they are still there when it runs at exit.
    (void)createdfile(s);
    static const bool registered = std::atexit(placecreated) == 0;
    (void)registered;
    auto file = std::make_unique<BesideFile>();
    if (!file->open(filename_of(kmexm.ktransname[s], MTRANSNAME + 1), nerr)) return;
    FILE* fp = file->stream();
    if (fp == nullptr) {
        *nerr = 102;
        setmsg("ERROR", *nerr);
        apcmsg(filename_of(kmexm.ktransname[s], MTRANSNAME + 1));
        apsysmsg(errno);
        return;
    }
    // Each line goes into the temporary as it is written.
    std::setvbuf(fp, nullptr, _IOLBF, BUFSIZ);
    cmexm.transfile[s] = fp;
    // An ending signal puts it in place, each whole line written (the
    // stream is line buffered), as at the end of the run.
    file->placeatsignal();
    setplace(s, ::fcntl(file->folder(), F_DUPFD_CLOEXEC, 0), file->nameinfolder());
    createdfile(s) = std::move(file);
}

// Opens slot s's file (at its kept place when `again`) for update, created
// when absent, positioned at its end, so that a new record follows the
// earlier ones.
void openslot(int s, int* nerr, bool again = false) {
    FILE* fp = nullptr;
    const std::string name = filename_of(kmexm.ktransname[s], MTRANSNAME + 1);
    if (again) {
        *nerr = 0;
        const SlotPlace& place = slotplace(s);
        const int fd = ::openat(place.dir, place.name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) fp = ::fdopen(fd, "r+");
        if (fp == nullptr) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            *nerr = 101;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            apsysmsg(err);
            return;
        }
    } else {
        znfiles(&fp, name.c_str(), static_cast<int>(name.size()) + 1, "TEXT", 5, nerr);
        if (*nerr != 0) return;
        const std::filesystem::path where(name);
        const std::string folder = where.has_parent_path() ? where.parent_path().string() : ".";
        setplace(s, ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), where.filename().string());
    }
    // Each line goes into the file as it is written: an ending signal,
    // which cannot flush a stream, loses none.
    std::setvbuf(fp, nullptr, _IOLBF, BUFSIZ);
    if (std::fseek(fp, 0, SEEK_END) != 0) std::fputs("fseek returned error-xtranscript\n", stdout);
    cmexm.transfile[s] = fp;
}

// Closes slot s's file and removes it from the message sinks. A close that
// fails may have lost what was buffered: it is reported.
void closeslot(int s, int* nerr) {
    *nerr = 0;
    FILE* fp = cmexm.transfile[s];
    if (createdfile(s)) {
        // A transcript CREATE made goes in place now, whole, or not at all.
        std::unique_ptr<BesideFile> file = takecreated(s);
        if (fp != nullptr) sendmesg(fp, 0, cmexm.ltransflags[s]);
        cmexm.transfile[s] = nullptr;
        file->commit(nerr);
        return;
    }
    if (fp == nullptr) return;
    sendmesg(fp, 0, cmexm.ltransflags[s]);
    cmexm.transfile[s] = nullptr;
    // A record the system refused earlier leaves the stream's error set.
    const bool flushed = std::fflush(fp) == 0 && std::ferror(fp) == 0;
    const int reason = flushed ? 0 : errno;
    int status = 0;
    zcloses(fp, &status);
    if (!flushed || status != 0)
        writefailed(filename_of(kmexm.ktransname[s], MTRANSNAME + 1), flushed ? errno : reason, nerr);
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
    if (createdfile(s)) {
        takecreated(s).reset();  // its temporary goes; an older file stays
    } else {
        int status = 0;
        zcloses(cmexm.transfile[s], &status);
    }
    cmexm.transfile[s] = nullptr;
    *nerr = 1118;
    setmsg("ERROR", *nerr);
    apimsg(open);
}

}  // namespace

void xtranscript(int* nerr) {
    *nerr = 0;
    bool lfile = false, lcontents = false, lmessage = false;
    char kname[MTRANSNAME + 1];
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
        } else if (lkname("FILE$", 5, MTRANSNAME, kname, sizeof kname, &nname)) {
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
        auto same = [&](int s) { return std::memcmp(kmexm.ktransname[s], kname, MTRANSNAME) == 0; };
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
            std::memcpy(kmexm.ktransname[found - 1], kname, MTRANSNAME + 1);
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
                // A transcript CREATE made that is no longer written (after
                // INITIALIZE) goes in place before it is opened again.
                closeslot(s, nerr);
                if (*nerr != 0) return;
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
            createslot(s, nerr);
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
                openslot(s, nerr, true);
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
