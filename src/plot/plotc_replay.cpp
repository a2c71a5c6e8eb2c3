// PLOTC's files: reading one record, replaying an annotation file (world
// positions) and a macro file (offsets placed at an origin, scaled and
// turned), and the pieces the cursor loops share with the replays (point
// records, macro lines, text lines).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/gdm.h"
#include "graphics/gtm.h"
#include "plot/plotc.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

// Reads PLOTC's record files line by line and redraws what they describe. pcrrpl finds the next
// usable record and stores its point in cmgam.pc, and replay acts on its key, drawing through
// pcxop1, pcxops or pcdrawtext. Annotation points are used as they stand, while macro points first
// pass through a Placement built by pcmrpl. An annotation file can place a macro, which runs the
// same replay loop on a second file. The previous and current points are shared state, so the
// order of saving and restoring them matters.
constexpr size_t MLINE = 1001;  // characters of a record line kept

std::string lastline;  // the line pcrrpl returned last, as read

// Only blanks separate words, and runs of them count as one, so no empty word is returned.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t j = line.find(' ', i);
        if (i < line.size()) out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        i = j == std::string::npos ? line.size() : j;
    }
    return out;
}

// On failure value is left untouched, which lets callers choose their own default.
bool number(const std::string& word, float* value) {
    int code = 0;
    float v = 0.0f;
    cnvatf(word.c_str(), static_cast<int>(word.size()) + 1, &v, 0, &code);
    if (code != 0) return false;
    *value = v;
    return true;
}

bool blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

void badline(const std::string& line) {
    std::printf(" %s%s\n", "Bad line in replay file: ", line.c_str());
    std::fflush(stdout);
}

// Where the points of a macro land: origin, scale and turn.
struct Placement {
    // The members co and si hold the cosine and sine of the turn. A positive angle turns +x
    // towards -y: with origin (5,5), scale 2 and 90 degrees, the point (1,0) lands on (5,3).
    double ox, oy, s, co, si;
    void place(float x, float y, float* px, float* py) const {
        *px = static_cast<float>(ox + s * x * co + s * y * si);
        *py = static_cast<float>(oy - s * x * si + s * y * co);
    }
};

// The replay of both kinds of file; pl is null for an annotation file.
void replay(FILE* file, const Placement* pl, int* quit) {
    PcSettings& s = cmgam.pc;
    *quit = 0;
    for (;;) {
        // The previous point follows the current one before each record, unless G has fixed it as
        // the origin of the figures that follow.
        if (!s.lorigin) {
            s.xprev = s.xcur;
            s.yprev = s.ycur;
        }
        // pcrrpl overwrites the current point before the key is known to be valid, so the old one
        // is kept for the bad-key branch.
        const float xbefore = s.xcur, ybefore = s.ycur;
        char key = 0, key2 = 0;
        int done = 0, q = 0;
        pcrrpl(file, &key, &key2, &done, &q);
        if (done) {
            *quit = q;
            return;
        }
        if (key == kmgam.kpc.kseqbeg) {
            pcapplysequence(lastline);
            continue;
        }
        const float x = s.xcur, y = s.ycur;  // the record's own numbers
        if (pl) pl->place(x, y, &s.xcur, &s.ycur);
        const float xrec = s.xcur, yrec = s.ycur;
        const int figure = pcfigure(key);
        // The test on pl keeps macros from nesting: only an annotation file can place one. The
        // line right after the record holds the macro's name, scale and angle.
        if (key == kmgam.kpc.kmackey && !pl) {
            std::string line;
            if (!pcreadline(file, &line)) return;
            pcmacroline(line);
            FILE* macro = pcopenmacro();
            if (macro == nullptr) return;
            pcmrpl(macro, s.macscale, s.macangle);
            int status = 0;
            zcloses(macro, &status);
            // The macro's records moved the current point, so it is set back to the macro's own
            // position.
            s.xcur = xrec;
            s.ycur = yrec;
        } else if (figure > 0) {
            if (figure == 5) {
                if (pl) {
                    // The previous point in the macro's frame, so that the
                    // rectangle turns with the macro.
                    const double dx = s.xprev - pl->ox, dy = s.yprev - pl->oy;
                    // This undoes place: turn back, then divide by the scale. A zero scale cannot
                    // be undone, so the point becomes (0,0) in the macro's frame.
                    const double px = pl->s != 0.0 ? (dx * pl->co - dy * pl->si) / pl->s : 0.0;
                    const double py = pl->s != 0.0 ? (dx * pl->si + dy * pl->co) / pl->s : 0.0;
                    const float cx[4] = {static_cast<float>(px), static_cast<float>(px), x, x};
                    const float cy[4] = {y, static_cast<float>(py), static_cast<float>(py), y};
                    for (int i = 1; i <= 4; ++i) pl->place(cx[i - 1], cy[i - 1], &Xrect(i), &Yrect(i));
                    s.xcur = Xrect(4);
                    s.ycur = Yrect(4);
                } else {
                    pcrectangle();
                }
            }
            pcxop1(figure);
        } else if (key == kmgam.kpc.kopn) {
            // The arc takes three points: the previous one as centre, this record's, and one from
            // the record read next. That next record's key picks the arc, C for the longer and
            // anything else for the shorter.
            Xopnli(1) = s.xprev, Yopnli(1) = s.yprev;
            Xopnli(2) = s.xcur, Yopnli(2) = s.ycur;
            char key3 = 0;
            pcrrpl(file, &key3, &key2, &done, &q);
            if (done) {
                *quit = q;
                return;
            }
            // A sequence record carries no point, so the current one is still the already placed
            // second point and must not be placed again.
            if (pl && key3 != kmgam.kpc.kseqbeg) pl->place(s.xcur, s.ycur, &s.xcur, &s.ycur);
            Xopnli(3) = s.xcur, Yopnli(3) = s.ycur;
            pcxops(1, key3 == 'C' ? 2 : 1, cmgam.pc.xopnli, cmgam.pc.yopnli, s.circlestep);
        } else if (key == Kopt(1) || key == Kopt(2)) {
            // The first text key takes one line; the second goes on until a blank line. Text lines
            // are read raw, so a leading star or Q has no special meaning here.
            for (;;) {
                std::string line;
                if (!pcreadline(file, &line)) return;
                if (blank(line)) break;
                if (!pcdrawtext(line)) return;
                if (key == Kopt(1)) break;
            }
        } else {
            // Dropping the rejected record's point lets the next figure start from the last
            // accepted one.
            s.xcur = xbefore;
            s.ycur = ybefore;
            badline(lastline);
        }
    }
}

}  // namespace

// Returns false only when nothing was left to read, so an empty line and a last line without a
// newline both return true.
bool pcreadline(FILE* file, std::string* line) {
    line->clear();
    int c = 0;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters past the limit are still read and thrown away, so the next call starts on a
        // new line.
        if (line->size() < MLINE) line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

void pcwritepoint(FILE* file, char key, double x, double y) {
    std::fputc(key, file);
    for (const double v : {x, y}) {
        char field[64];
        std::snprintf(field, sizeof field, "%10.5f", v);
        // A wide number fills the whole field, as -123.45678 does with its ten characters. The
        // extra blank keeps it apart from what precedes it, since the reader splits at blanks.
        if (field[0] != ' ') std::fputc(' ', file);
        std::fputs(field, file);
    }
    std::fputc('\n', file);
}

// Loops until a record is usable, reporting bad lines and passing over them. The end of the file
// sets done alone, while a Q line sets quit as well. The current point changes only when both
// numbers convert.
void pcrrpl(FILE* file, char* key, char* key2, int* done, int* quit) {
    *done = 0;
    *quit = 0;
    std::string line;
    for (;;) {
        if (!pcreadline(file, &line)) {
            *done = 1;
            return;
        }
        lastline = line;
        // Comments, and lines whose first eight characters are blank.
        if (line.compare(0, 1, "*") == 0 || blank(line.substr(0, 8))) continue;
        // This looks at the raw first character, before the conversion to upper case, so only a
        // capital Q in the first column ends the replay.
        if (line[0] == 'Q') {
            *done = 1;
            *quit = 1;
            return;
        }
        const std::vector<std::string> w = words(line);
        // The first word exists, because a line with eight leading blanks was already skipped.
        const std::string first = uppertext(w[0]);
        *key = first[0];
        *key2 = first.size() > 1 ? first[1] : ' ';
        if (*key == kmgam.kpc.kseqbeg) {
            // Only the first word is kept, in upper case and cut to MPCSEQ characters, so a blank
            // ends the sequence. The current point stays as it was.
            lastline = first.substr(0, MPCSEQ);
            return;
        }
        float x = 0.0f, y = 0.0f;
        if (w.size() >= 3 && number(w[1], &x) && number(w[2], &y)) {
            cmgam.pc.xcur = x;
            cmgam.pc.ycur = y;
            return;
        }
        badline(line);
    }
}

const std::string& pclastline() { return lastline; }

void pcapplysequence(const std::string& seq) {
    // Index 0 holds the character that opened the sequence, so reading starts at 1.
    size_t i = 1;
    pcsequence([&](char* c) {
        if (i >= seq.size()) return false;
        *c = seq[i++];
        return true;
    });
}

void pcxrpl(FILE* file, int* quit) { replay(file, nullptr, quit); }

// The macro's origin is the current point, so the caller must set that first. The angle is in
// degrees.
void pcmrpl(FILE* file, double scale, double angle) {
    PcSettings& s = cmgam.pc;
    s.xorigin = s.xcur;
    s.yorigin = s.ycur;
    const double a = angle * (1.0 / 57.2957795);
    const Placement pl{s.xorigin, s.yorigin, scale, std::cos(a), std::sin(a)};
    float w = 0.0f, h = 0.0f;
    gettextsize(&w, &h);
    // Text is scaled with the macro but not turned. The old size comes back afterwards, even if
    // the macro's own codes changed it.
    settextsize(w * scale, h * scale);
    int quit = 0;
    // The quit flag stays local, so a Q line ends the macro and not the file that placed it.
    replay(file, &pl, &quit);
    settextsize(w, h);
}

// For "logo 2 45" the scale becomes 2 and the angle 45. An omitted number keeps its last value, an
// unreadable one becomes 1 for the scale or 0 for the angle, and an empty line changes nothing.
void pcmacroline(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return;
    PcSettings& s = cmgam.pc;
    // The name and its suffix share the 128 characters of the field.
    setfield(kmgam.kpc.kmacro, MPCNAME, (w[0] + kmgam.kpc.ksuffix[1]).substr(0, MPCNAME - 1));
    float v = 0.0f;
    if (w.size() > 1) s.macscale = number(w[1], &v) ? v : 1.0f;
    if (w.size() > 2) s.macangle = number(w[2], &v) ? v : 0.0f;
}

// The caller must close the returned file. On null the message has already been shown and cleared,
// so the caller only needs to stop.
FILE* pcopenmacro() {
    FILE* file = nullptr;
    int nerr = 0;
    zopens(&file, kmgam.kpc.kmacro, MPCNAME, "TEXT", 4, &nerr);
    if (nerr != 0) {
        // Without the macro the drawing cannot go on: PLOTC ends, and says
        // why (the message of the failed open, as a warning).
        typmsg("WARNING");
        static const char ends[] = "PLOTC ends here.";
        aplmsg(ends, sizeof ends);
        outmsg();
        clrmsg();
        return nullptr;
    }
    return file;
}

// Two viewport points one text height apart are mapped and subtracted, so the offset between the
// two systems cancels out.
float pctextheight() {
    float w = 0.0f, h = 0.0f, x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    gettextsize(&w, &h);
    vporttoworld(0.0, 0.0, &x0, &y0);
    vporttoworld(w, h, &x1, &y1);
    return y1 - y0;
}

bool pcdrawtext(const std::string& line) {
    PcSettings& s = cmgam.pc;
    float vx = 0.0f, vy = 0.0f;
    worldtovport(s.xcur, s.ycur, &vx, &vy);
    move(vx, vy);
    const int n = static_cast<int>(line.size());
    text(line.c_str(), n, n);
    int nerr = 0;
    flushbuffer(&nerr);
    if (nerr != 0) {
        clrmsg();
        return false;
    }
    // Moving the current point down by one text height puts the next line of a block beneath this
    // one, with x unchanged.
    s.ycur -= pctextheight();
    return true;
}

}  // namespace keb
