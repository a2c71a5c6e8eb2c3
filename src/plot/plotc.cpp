// PLOTC: the command, the start values of its settings, and the two cursor
// loops that draw at the keys pressed and write each step to the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "plot/plotc.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

std::string trimright(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The name after FILE or MACRO: the next token, whatever it is, with the
// suffix appended. A name that does not fit in the 128 characters with
// its suffix is refused whole (916 naming it in *nerr, false), never cut
// to another file's name.
bool takename(const char* suffix, int* nerr) {
    int pending = 0;
    if (!lcmore(&pending)) return true;
    char name[MPCNAME];
    int n = 0;
    if (!lcname(MPCNAME - 1, name, MPCNAME, &n)) return true;
    if (cmcom.ntokerr != 0) {
        *nerr = cmcom.ntokerr;
        return false;
    }
    const std::string file = std::string(name, static_cast<size_t>(n)) + suffix;
    if (!madenamefits(file, MPCNAME - 1, nerr)) return false;
    setfield(kmgam.kpc.kfile, MPCNAME, file);
    return true;
}

// Cursor input can be read: a device with a cursor is on and it is the
// device that cursor requests go to (the lowest slot that is on).
bool cursorready() {
    int any = 0;
    getstatus("CURSOR", &any);
    if (!any) return false;
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n)) return n == cmgdm.igdcur;
    return false;
}

// A key at the cursor from (x, y) in world units; key holds the last key on
// entry (a mouse button gives it again) and the upper-cased key on return.
// False when the cursor device is gone.
bool readkey(float* x, float* y, char* key) {
    worldcursor(x, y, key);
    *key = static_cast<char>(std::toupper(static_cast<unsigned char>(*key)));
    return cursorready();
}

// A line typed at the cursor, trailing blanks removed.
std::string readtext() {
    float vx = 0.0f, vy = 0.0f;
    worldtovport(cmgam.pc.xcur, cmgam.pc.ycur, &vx, &vy);
    char buf[1002] = {};
    cursortext(&vx, &vy, buf, sizeof buf);
    return trimright(std::string(buf, strnlen(buf, sizeof buf)));
}

void writeline(FILE* file, const std::string& line) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
}

// Where a record begins in the file and the point D goes back to.
struct Record {
    long offset;
    bool haspoint;
    float x, y;
};

void cursorloop(FILE* file, bool macro) {
    PcSettings& s = cmgam.pc;
    const PcTexts& k = kmgam.kpc;
    std::vector<Record> records;
    auto begin = [&](bool haspoint) {
        std::fflush(file);
        records.push_back({std::ftell(file), haspoint, s.xcur, s.ycur});
    };
    // Points of a macro file are offsets from its origin.
    auto point = [&](char key) {
        pcwritepoint(file, key, macro ? s.xcur - s.xorigin : s.xcur, macro ? s.ycur - s.yorigin : s.ycur);
    };
    char key = 0;
    for (;;) {
        if (!s.lorigin) {
            s.xprev = s.xcur;
            s.yprev = s.ycur;
        }
        if (!readkey(&s.xcur, &s.ycur, &key)) return;
        if (key == k.kquit) return;
        if (key == k.kdelete) {
            if (records.empty()) continue;
            const Record r = records.back();
            records.pop_back();
            // The file ends where the record began: nothing of it is
            // replayed later (should that fail, the next record is still
            // written over it).
            std::fflush(file);
            [[maybe_unused]] const int cut = ::ftruncate(::fileno(file), r.offset);
            std::fseek(file, r.offset, SEEK_SET);
            if (r.haspoint) {
                s.xcur = r.x;
                s.ycur = r.y;
            }
            continue;
        }
        if (key == k.kcomment) {
            const std::string t = readtext();
            begin(false);
            std::fprintf(file, "%c%s\n", k.kcomment, t.c_str());
            continue;
        }
        if (key == k.kmackey && !macro) {
            const std::string t = readtext();
            pcmacroline(t);
            FILE* m = pcopenmacro();
            if (m == nullptr) return;
            const float x = s.xcur, y = s.ycur;
            pcmrpl(m, s.macscale, s.macangle);
            int status = 0;
            zcloses(m, &status);
            s.xcur = x;
            s.ycur = y;
            begin(true);
            pcwritepoint(file, k.kmackey, s.xcur, s.ycur);
            writeline(file, t);
            continue;
        }
        if (key == k.kseqbeg) {
            // The keys of a sequence do not move the current point.
            std::string seq(1, k.kseqbeg);
            float x = s.xcur, y = s.ycur;
            bool lost = false, full = false;
            pcsequence([&](char* c) {
                if (seq.size() >= MPCSEQ - 1) {
                    full = true;
                    return false;
                }
                if (!readkey(&x, &y, c)) {
                    lost = true;
                    return false;
                }
                seq += *c;
                return true;
            });
            if (lost) return;
            if (full) seq += k.kseqend;
            begin(false);
            writeline(file, seq);
            continue;
        }
        if (const int figure = pcfigure(key); figure > 0) {
            begin(true);
            point(key);
            if (figure == 5) pcrectangle();
            pcxop1(figure);
            continue;
        }
        if (key == k.kopn) {
            begin(true);
            point(key);
            Xopnli(1) = s.xprev, Yopnli(1) = s.yprev;
            Xopnli(2) = s.xcur, Yopnli(2) = s.ycur;
            char end = key;
            if (!readkey(&s.xcur, &s.ycur, &end)) return;
            point(end);
            Xopnli(3) = s.xcur, Yopnli(3) = s.ycur;
            pcxops(1, end == 'C' ? 2 : 1, s.xopnli, s.yopnli, s.circlestep);
            continue;
        }
        if (key == Kopt(1) || key == Kopt(2)) {
            // After U, D leaves the current point where it is.
            begin(key == Kopt(1));
            point(key);
            for (;;) {
                const std::string t = readtext();
                writeline(file, t);
                if (t.empty()) break;
                if (!pcdrawtext(t)) return;
                if (key == Kopt(1)) break;
            }
            continue;
        }
        // A mouse button before any key gives no character at all.
        if (key == '\0') continue;
        std::printf(" %s%c\n", "Illegal character: ", key);
        std::fflush(stdout);
    }
}

}  // namespace

void inipc() {
    PcSettings& s = cmgam.pc;
    PcTexts& k = kmgam.kpc;
    s = PcSettings{};
    k = PcTexts{};
    s.lrepl = 0;
    s.lmacro = 0;
    s.lborder = 1;
    s.macscale = 1.0f;
    s.macangle = 0.0f;
    s.arrowsize = 0.015f;
    s.arrowfactor = 2.0f;
    s.arrowangle = 0.25f;
    s.larrowshaft = 1;
    s.larrowfill = 0;
    s.circlestep = 2.0f;
    s.npolysides = 4;
    s.nbordx = s.nbordy = 9;
    std::memcpy(k.ksuffix[0], ".pcf", 5);
    std::memcpy(k.ksuffix[1], ".pcm", 5);
    setfield(k.kfile, MPCNAME, std::string("out") + k.ksuffix[0]);
    setfield(k.kmacro, MPCNAME, std::string("out") + k.ksuffix[1]);
    k.kquit = 'Q';
    k.kdelete = 'D';
    k.kmackey = 'M';
    k.kseqbeg = '[';
    k.kseqend = ']';
    k.kcomment = '*';
    std::memcpy(k.kop1, "GOLARCNB", 8);
    k.kopn = 'S';
    k.kopt[0] = 'T';
    k.kopt[1] = 'U';
    inipcops();
}

void pcxcur(FILE* file) { cursorloop(file, false); }
void pcmcur(FILE* file) { cursorloop(file, true); }

void xpc(int* nerr) {
    *nerr = 0;
    PcSettings& s = cmgam.pc;
    PcTexts& k = kmgam.kpc;
    while (lcmore(nerr)) {
        if (lckey("REPLAY$", 7)) {
            s.lrepl = 1;
        } else if (lckey("CREATE$", 7)) {
            s.lrepl = 0;
        } else if (lckey("FILE$", 5)) {
            if (!takename(k.ksuffix[0], nerr)) return;
            s.lmacro = 0;
        } else if (lckey("MACRO$", 6)) {
            if (!takename(k.ksuffix[1], nerr)) return;
            s.lmacro = 1;
        } else if (lklog("BORDER$", 7, &s.lborder)) {
        } else {
            illegaloption();
        }
    }
    // An illegal option ends the list; PLOTC goes on with what it read.
    *nerr = 0;

    begindefaultdevice(nerr);
    if (*nerr != 0) return;

    bool replay = false;
    if (s.lrepl) {
        int exists = 0;
        zinquire(k.kfile, &exists);
        struct stat st {};
        if (exists && ::stat(filename_of(k.kfile, MPCNAME).c_str(), &st) == 0 &&
            (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            // The file replayed is read to its end, then added to: a pipe
            // has no end while the program holds it open to write.
            *nerr = 101;
            setmsg("ERROR", *nerr);
            apcmsg(k.kfile, MPCNAME);
            apsysmsg(ESPIPE, "a pipe");
            return;
        }
        if (exists) {
            replay = true;
        } else {
            setmsg("WARNING", 108);
            apcmsg(k.kfile, MPCNAME);
            outmsg();
            clrmsg();
        }
    }

    plsave();
    const int framing = cmgem.autoframe;
    if (framing) {
        beginframe(0, nerr);
        if (*nerr != 0) {
            plrest();
            return;
        }
    }
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    getvspace(&xmin, &xmax, &ymin, &ymax);
    if (framing && s.lborder) rectangle(&xmin, &xmax, &ymin, &ymax);
    setvport(xmin, xmax, ymin, ymax);
    setworld(0.0, 1.0, 0.0, 1.0);

    s.xcur = s.ycur = s.xprev = s.yprev = 0.5f;
    s.lorigin = 0;
    s.xorigin = s.yorigin = 0.5f;
    if (s.lmacro && !replay) {
        worldline(0.48, 0.5, 0.52, 0.5);
        worldline(0.5, 0.48, 0.5, 0.52);
    }
    settextsize(cmgem.txdef * cmgem.txratio, cmgem.txdef);

    // Without a cursor device only the replay takes place: CREATE leaves
    // the file as it is, made or emptied by nothing.
    const bool cursor = cursorready();
    FILE* file = nullptr;
    if (replay || cursor) znfiles(&file, k.kfile, MPCNAME, "TEXT", 4, nerr);
    if (*nerr == 0 && file != nullptr) {
        // CREATE starts the file afresh; REPLAY keeps it.
        if (!s.lrepl) {
            [[maybe_unused]] const int cut = ::ftruncate(::fileno(file), 0);
        }
        int quit = 0;
        if (replay) {
            if (s.lmacro) pcmrpl(file, 1.0, 0.0);
            else pcxrpl(file, &quit);
        }
        if (!quit && cursorready()) {
            // New records follow everything the file holds.
            std::fseek(file, 0, SEEK_END);
            if (s.lmacro) pcmcur(file);
            else pcxcur(file);
        }
        int status = 0;
        zcloses(file, &status);
    }
    plhome();
    if (framing) {
        int e = 0;
        endframe(0, &e);
        if (*nerr == 0) *nerr = e;
    }
    plrest();
}

}  // namespace keb
