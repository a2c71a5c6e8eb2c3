// Text of the device manager: stroke fonts from the auxiliary directory,
// software (stroke) text and hardware text, size, angle and justification.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "graphics/gdm.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int MFONTLINE = 1001;

// The integer in columns [start, start + width) of a line: blanks around
// it allowed, nothing else. False when the columns hold no number.
bool column(const char* line, int start, int width, int* value) {
    // The length is bounded by the end of the field, so a short line is not read past its
    // terminator.
    const int len = static_cast<int>(strnlen(line, static_cast<size_t>(start) + static_cast<size_t>(std::max(width, 0))));
    if (start >= len) return false;
    std::string_view field(line + start, static_cast<size_t>(std::min(width, len - start)));
    size_t a = field.find_first_not_of(' ');
    if (a == std::string_view::npos) return false;
    size_t b = field.find_last_not_of(' ');
    field = field.substr(a, b - a + 1);
    size_t i = 0;
    if (field[0] == '-' || field[0] == '+') i = 1;
    if (i >= field.size()) return false;
    long v = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        v = v * 10 + (field[i] - '0');
        // Stopping above a million keeps the sum far from overflow, however wide the field is.
        if (v > 1000000) return false;
    }
    *value = static_cast<int>(field[0] == '-' ? -v : v);
    return true;
}

// The character-table entry of a byte: codes 129..255 use 1..127; 0 has
// no entry.
int charcode(char c) {
    // The cast keeps bytes above 127 from turning negative where char is signed, which would give
    // an index below the table.
    int k = static_cast<unsigned char>(c);
    if (k > MFONTCHARS) k -= MFONTCHARS;
    return k;
}

void fontmessage(int number, int font, const char* file) {
    setmsg("ERROR", number);
    apimsg(font);
    apcmsg(file, MFONTNAME);
}

// Reads the font file of font number f; false with the message set.
bool readfont(FILE* fp, int font, const char* file) {
    char line[MFONTLINE + 1];
    if (getline(fp, line, sizeof line) == -1) {
        fontmessage(2205, font, file);
        return false;
    }
    int h[5];
    // Start column and width of the five header numbers: four of three columns, then the stroke
    // count in five columns from column 12.
    static const int hcol[5][2] = {{0, 3}, {3, 3}, {6, 3}, {9, 3}, {12, 5}};
    for (int i = 0; i < 5; ++i)
        if (!column(line, hcol[i][0], hcol[i][1], &h[i])) {
            std::printf("error reading base parameters-settextfont\n");
            fontmessage(2205, font, file);
            return false;
        }
    cmgdm.fntwid = h[0];
    cmgdm.fntpar = h[1];
    cmgdm.fntbas = h[2];
    cmgdm.fnthgt = h[3];
    cmgdm.nstroke = h[4] < 0 ? 0 : h[4];
    // Zero until stroke rows arrive, and raised after each complete row; softwaretext uses it as
    // its limit, so a read that stops early leaves only loaded strokes in reach.
    cmgdm.nstrokeread = 0;
    for (int row = 0; row < MFONTCHARS / 8; ++row) {
        if (getline(fp, line, sizeof line) == -1) {
            fontmessage(2205, font, file);
            return false;
        }
        for (int j = 0; j < 8; ++j) {
            int first = 0, left = 0, right = 0;
            // An entry takes ten columns: four for its first stroke, three for the left edge and
            // three for the right edge.
            const int c = j * 10;
            if (!column(line, c, 4, &first) || !column(line, c + 4, 3, &left) || !column(line, c + 7, 3, &right)) {
                std::printf("error reading ASCII lookup table-settextfont\n");
                fontmessage(2205, font, file);
                return false;
            }
            // Table entries count from 1 across the rows: row 2, j 3 gives entry 2 * 8 + 3 + 1 =
            // 20.
            const int k = row * 8 + j + 1;
            Ascstr(k) = static_cast<int16_t>(first);
            Stxmin(k) = static_cast<int16_t>(left);
            Stxmax(k) = static_cast<int16_t>(right);
        }
    }
    // Whole lines of twelve values, never more than the table holds.
    const int nvalues = std::min(cmgdm.nstroke, MSTROKE);
    // The division drops an incomplete last row: a count of 100 reads 8 lines, or 96 values.
    const int nlines = nvalues / 12;
    for (int row = 0; row < nlines; ++row) {
        if (getline(fp, line, sizeof line) == -1) {
            fontmessage(2205, font, file);
            return false;
        }
        for (int j = 0; j < 12; ++j) {
            int v = 0;
            // The first six columns of a stroke line are skipped; the value for j = 2 stands in
            // columns 18 to 23, counted from 0.
            if (!column(line, 6 + 6 * j, 6, &v)) {
                std::printf("error reading stroke table-settextfont\n");
                fontmessage(2205, font, file);
                return false;
            }
            Stroke(row * 12 + j + 1) = static_cast<int16_t>(v);
        }
        cmgdm.nstrokeread = (row + 1) * 12;
    }
    return true;
}

}  // namespace

// Wraps the number into 1..8, so 9 selects font 1 and 0 selects font 8: the remainder -1 is raised
// to 7, then 1 is added.
void settextfont(int font) {
    int f = (font - 1) % 8;
    if (f < 0) f += 8;
    f += 1;
    // Both fonts of a file share its strokes: choosing the partner of the
    // loaded font reads nothing, but the slant follows the choice.
    if (cmgdm.ifont >= 1 && (f + 1) / 2 == (cmgdm.ifont + 1) / 2) {
        cmgdm.ifont = f;
        return;
    }
    // Two fonts share a file name entry: fonts 5 and 6 both give (f + 1) / 2 - 1 = 2.
    const char* file = kmgdm.kfont[(f + 1) / 2 - 1];
    char path[129];
    zbasename(path, sizeof path);
    int nerr = 0;
    // The path grows in place from the base name through the fonts directory to the file; once
    // nerr is set, the remaining steps are skipped.
    crname(path, sizeof path, '/', "fonts", 6, &nerr);
    if (nerr == 0) crname(path, sizeof path, '/', file, MFONTNAME, &nerr);
    FILE* fp = nullptr;
    if (nerr == 0) zopens(&fp, path, sizeof path, "ROTEXT", 7, &nerr);
    if (nerr != 0 || fp == nullptr) {
        fontmessage(2204, f, file);
    } else {
        // readfont sets its own message on failure, and the file is closed whether or not the read
        // succeeded.
        readfont(fp, f, file);
        int status = 0;
        zcloses(fp, &status);
    }
    cmgdm.ifont = f;
}

// Only the first letter counts, and null means software text. Choosing hardware text also goes
// back to font 1.
void settexttype(const char* kind) {
    if (kind != nullptr && (kind[0] == 'H' || kind[0] == 'h')) {
        cmgdm.lsofttx = 0;
        settextfont(1);
    } else {
        cmgdm.lsofttx = 1;
    }
}

void settextsize(double width, double height) {
    // Compares in float, the precision of the stored values, so a repeated size such as 0.02 is
    // recognised and not sent to the devices again.
    if (static_cast<float>(width) == cmgdm.txwid && static_cast<float>(height) == cmgdm.txhgt) return;
    cmgdm.txwid = static_cast<float>(width);
    cmgdm.txhgt = static_cast<float>(height);
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).settextsize) gddevice(n).settextsize(width, height);
}

void settextangle(double degrees) {
    cmgdm.txang = static_cast<float>(degrees);
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).settextangle) gddevice(n).settextangle(degrees);
}

// Codes are 1 left, 2 centre, 3 right and 1 bottom, 2 centre, 3 top. A null or unknown letter
// falls back to left or bottom.
void settextjust(const char* horizontal, const char* vertical) {
    const char h = horizontal ? horizontal[0] : ' ';
    const char v = vertical ? vertical[0] : ' ';
    cmgdm.ihjust = (h == 'C' || h == 'c') ? 2 : (h == 'R' || h == 'r') ? 3 : 1;
    cmgdm.ivjust = (v == 'C' || v == 'c') ? 2 : (v == 'T' || v == 't') ? 3 : 1;
}

void gettextsize(float* width, float* height) {
    *width = cmgdm.txwid;
    *height = cmgdm.txhgt;
}

void gettextjust(char* horizontal, int hsize, char* vertical, int vsize) {
    const int h = cmgdm.ihjust, v = cmgdm.ivjust;
    if (hsize > 0) setfield(horizontal, hsize, h == 1 ? "LEFT" : h == 2 ? "CENTER" : "RIGHT");
    if (vsize > 0) setfield(vertical, vsize, v == 1 ? "BOTTOM" : v == 2 ? "CENTER" : "TOP");
}

// Hardware text counts one full character width per byte, stroke text the scaled width of each
// character. With fntwid 20, edges 2 and 12 and a text width of 0.02, a character adds 10 * 0.02 /
// 20 = 0.01.
void getstringsize(const char* ktext, int nchar, float* width) {
    *width = 0.0f;
    if (!cmgdm.lsofttx) {
        *width = static_cast<float>(nchar < 0 ? 0 : nchar) * cmgdm.txwid;
        return;
    }
    // Without a usable font width the result stays 0, and the division below is avoided.
    if (cmgdm.fntwid <= 0) return;
    float sum = 0.0f;
    for (int i = 0; i < nchar; ++i) {
        const int k = charcode(ktext[i]);
        if (k < 1) continue;
        sum += static_cast<float>(Stxmax(k) - Stxmin(k)) * cmgdm.txwid / static_cast<float>(cmgdm.fntwid);
    }
    *width = sum;
}

// Draws from the current point through move and draw, so strokes are clipped like other lines, and
// leaves the current point at the end of the string.
void softwaretext(const char* ktext, int nchar) {
    if (cmgdm.fntwid <= 0 || cmgdm.fnthgt <= 0) return;
    const double sx = static_cast<double>(cmgdm.txwid) / cmgdm.fntwid;
    const double sy = static_cast<double>(cmgdm.txhgt) / cmgdm.fnthgt;
    const bool rotated = cmgdm.txang != 0.0f;
    const double a = cmgdm.txang / 57.2957795;
    const double ca = std::cos(a), sa = std::sin(a);
    const bool slanted = cmgdm.ifont % 2 == 0;
    for (int i = 0; i < nchar; ++i) {
        const int k = charcode(ktext[i]);
        // The character's origin is saved first, because each move and draw below changes the
        // current point.
        const double x0 = cmgdm.xold, y0 = cmgdm.yold;
        if (k < 1) continue;
        // The character's strokes, up to the first that ends it, and never
        // beyond the strokes loaded.
        for (int j = Ascstr(k); j >= 1 && j <= cmgdm.nstrokeread; ++j) {
            // A stroke packs an operation, x and y as op * 4096 + x * 64 + y: 4741 is operation 1,
            // x 10, y 5. Operations 0 and 2 move, 1 and 3 draw, and 2 and 3 also end the
            // character; values outside 0..16383 end it without a stroke.
            const int s = Stroke(j);
            if (s < 0 || s >= 16384) break;
            const int op = s / 4096;
            double px = ((s / 64) % 64 - Stxmin(k)) * sx;
            double py = (s % 64 - cmgdm.fntbas) * sy;
            // Even fonts lean by shifting x with the height above the base line. This comes before
            // the rotation, so the slant turns with the text.
            if (slanted) px += 0.414 * py;
            if (rotated) {
                const double rx = px * ca - py * sa, ry = px * sa + py * ca;
                px = rx;
                py = ry;
            }
            if (op == 0 || op == 2) move(x0 + px, y0 + py);
            else draw(x0 + px, y0 + py);
            if (op >= 2) break;
        }
        const double adv = (Stxmax(k) - Stxmin(k)) * sx;
        // Steps along the rotated base line from the saved origin, not from the last stroke's end.
        if (rotated) move(x0 + adv * ca, y0 + adv * sa);
        else move(x0 + adv, y0);
    }
}

// Shifts the current point by the justification offset, writes the string with strokes or device
// text, then takes the offset off again.
void text(const char* ktext, int size, int nchar) {
    (void)size;
    float w = 0.0f;
    getstringsize(ktext, nchar, &w);
    const float h = cmgdm.txhgt;
    double dx = cmgdm.ihjust == 2 ? -w / 2.0 : cmgdm.ihjust == 3 ? -w : 0.0;
    double dy = cmgdm.ivjust == 2 ? -h / 2.0 : cmgdm.ivjust == 3 ? -h : 0.0;
    if (cmgdm.txang != 0.0f && (dx != 0.0 || dy != 0.0)) {
        // Turns the offset with the text by way of length and direction. Right-justified text of
        // width 0.2 at 90 degrees changes the offset from (-0.2, 0) to about (0, -0.2).
        const double len = std::hypot(dx, dy);
        const double dir = std::atan2(dy, dx) + cmgdm.txang / 57.2957795;
        dx = len * std::cos(dir);
        dy = len * std::sin(dir);
    }
    const bool rotated = std::fabs(cmgdm.txang) > 1e-30f;
    // A device on that records text items of its own (the KGF file).
    bool itemdevice = false;
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).textitems) itemdevice = true;
    // Software text or a rotation asks for strokes. Hardware text stays with the devices if one of
    // them records text items, even when rotated, and lforcehw rules out strokes in either case.
    const bool strokes =
        (cmgdm.lsofttx || rotated) && !(!cmgdm.lsofttx && itemdevice) && !cmgdm.lforcehw;
    if (strokes) {
        move(cmgdm.xold + dx, cmgdm.yold + dy);
        softwaretext(ktext, nchar);
    } else {
        if (!itemdevice) {
            // Keeps the starting point of hardware text within 0..1 in both directions.
            auto clamp = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
            move(clamp(cmgdm.xold + dx), clamp(cmgdm.yold + dy));
        }
        for (int n = 1; n <= MGDSLOTS; ++n) {
            if (!Lgdon(n)) continue;
            const GdDevice& d = gddevice(n);
            if (d.textitems) {
                if (d.hardwaretext) d.hardwaretext(ktext, nchar);
            } else {
                softwaretext(ktext, nchar);
            }
        }
    }
    // After strokes the point ends one string width past the original point, whatever the
    // justification: right-justified text of width 0.2 at x = 0.5 runs from 0.3 to 0.5, and the
    // point then goes to 0.7.
    if (!itemdevice) move(cmgdm.xold - dx, cmgdm.yold - dy);
}

}  // namespace keb
