// kgftops: turns one KGF frame file of KEB into PostScript.
//
//     kgftops IN.kgf OUT.ps
//
// The page is US Letter, set upright at the size of its orientation, so
// that every renderer and viewer shows the drawing the right way up. A
// frame whose drawing is wider than high (the KGF page, 32000 x 24000
// units, is itself wider than high) is set on a landscape page of 792 x 612
// points: a KGF unit u lies 36 + 0.0225 u points from the lower-left
// corner, so the KGF page becomes the 720 x 540 points inside 36-point
// margins. A frame whose drawing is higher than wide (a view space taller
// than wide, which the device manager centres on the KGF page) is set on a
// portrait page of 612 x 792 points: the KGF page's height and the
// drawing's width about the page's middle fit inside 36-point margins, at
// no more than 0.03 points a unit, centred on the page.
//
// Colours come from the device colour table ctables/default of KEB's
// auxiliary directory: $KEBAUX, or, when KEBAUX is not set, the kebaux
// directory beside the build directory that holds this program (where the
// keb start script finds it too). When it cannot be read the drawing is in
// black, with a warning. Line styles use the dash patterns of the window
// device; hardware text is set in Helvetica at the item's size,
// justification and angle; images are drawn with one pixel spanning 32 KGF
// units, their first byte row on top.
//
// A malformed file (a record running past the end of the file, an operand
// count running past its record, an unknown operation) ends the program
// with a message on standard error and status 1.
//
// The PostScript is written into a temporary beside OUT.ps and renamed over
// it only when the whole page is written: a malformed frame, a full disk or
// a failed write leaves an older OUT.ps as it was.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/beside.h"

namespace {

constexpr double UNITPT = 0.0225;         // points per KGF unit on the landscape page
constexpr double PORTRAITPT = 0.03;       // at most, on the portrait page
constexpr double WIDTHUNIT = 0.0003 * 32000;  // KGF units per line-width number
constexpr int PAGEW = 32000, PAGEH = 24000;   // the KGF page
constexpr double LETTERW = 612, LETTERH = 792, MARGIN = 36;  // points

struct Malformed {
    std::string what;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The auxiliary directory beside the program: the program is built into
// a directory of the source tree, which holds kebaux.
std::string auxbesideprogram() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "../kebaux";
}

std::vector<Rgb> readcolours() {
    std::vector<Rgb> table;
    const char* aux = std::getenv("KEBAUX");
    const std::string path = (aux ? std::string(aux) : auxbesideprogram()) + "/ctables/default";
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line)) {
        std::istringstream s(line);
        Rgb c;
        if (!(s >> c.r >> c.g >> c.b)) break;
        table.push_back(c);
        if (table.size() == 256) break;
    }
    if (table.empty())
        std::fprintf(stderr,
                     "kgftops: colour table %s not readable; drawing in black "
                     "(set KEBAUX to KEB's auxiliary directory, the kebaux folder of the source tree)\n",
                     path.c_str());
    return table;
}

// Where the drawing lies on the KGF page: the points it draws through,
// the boxes of its text and the corners of its images.
struct Extent {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool empty() const { return x0 > x1; }
};

struct Record {
    size_t offset;  // of the first item byte in the file
    size_t bytes;   // 4 x N
};

class Converter {
public:
    Converter(const std::vector<unsigned char>& data, FILE* out) : data_(data), page_(out) {}

    // The drawing is written first into memory, since the page it goes on
    // depends on where it lies.
    void run() {
        splitrecords();
        char* body = nullptr;
        size_t size = 0;
        out_ = open_memstream(&body, &size);
        if (!out_) throw std::bad_alloc();
        try {
            for (size_t r = 0; r < records_.size(); ++r) r = record(r);
            stroke();
        } catch (...) {
            std::fclose(out_);
            std::free(body);
            throw;
        }
        std::fclose(out_);
        header();
        std::fwrite(body, 1, size, page_);
        std::free(body);
        std::fprintf(page_, "grestore\nshowpage\n%%%%EOF\n");
    }

private:
    const std::vector<unsigned char>& data_;
    FILE* page_;
    FILE* out_ = nullptr;
    std::vector<Record> records_;
    std::vector<Rgb> colours_ = readcolours();
    Extent extent_;
    bool pathopen_ = false;
    int curx_ = 0, cury_ = 0;
    int texth_ = 640;
    bool ended_ = false;

    int16_t itemat(const Record& rec, size_t i) const {
        const size_t p = rec.offset + 2 * i;
        return static_cast<int16_t>(static_cast<uint16_t>((data_[p] << 8) | data_[p + 1]));
    }

    void splitrecords() {
        size_t pos = 0;
        while (pos < data_.size()) {
            if (data_.size() - pos < 4) throw Malformed{"a record count is cut short"};
            const uint32_t n = (uint32_t(data_[pos]) << 24) | (uint32_t(data_[pos + 1]) << 16) |
                               (uint32_t(data_[pos + 2]) << 8) | data_[pos + 3];
            if (n > 0x7fffffffu || static_cast<uint64_t>(n) * 4 > data_.size() - pos - 4)
                throw Malformed{"a record runs past the end of the file"};
            records_.push_back({pos + 4, static_cast<size_t>(n) * 4});
            pos += 4 + static_cast<size_t>(n) * 4;
        }
    }

    // The page comments and the page device say the page's size and that
    // it needs no turning to be viewed: the page is set upright at the
    // size of its orientation. (Viewers turn a page declared Landscape by a
    // quarter turn, which suits only a drawing turned inside a portrait
    // page.) The drawing's units become KGF units.
    void header() {
        const bool portrait = !extent_.empty() && extent_.y1 - extent_.y0 > extent_.x1 - extent_.x0;
        double pw = LETTERH, ph = LETTERW, scale = UNITPT, ox = MARGIN, oy = MARGIN;
        double bx0 = MARGIN, by0 = MARGIN, bx1 = MARGIN + PAGEW * UNITPT, by1 = MARGIN + PAGEH * UNITPT;
        if (portrait) {
            pw = LETTERW;
            ph = LETTERH;
            // The KGF page's height, and the drawing's width about the
            // page's middle, where the device manager centres a tall view
            // space.
            const double half = std::max({PAGEW / 2.0 - extent_.x0, extent_.x1 - PAGEW / 2.0, 1.0});
            scale = std::min({PORTRAITPT, (LETTERH - 2 * MARGIN) / PAGEH, (LETTERW - 2 * MARGIN) / (2 * half)});
            ox = LETTERW / 2 - scale * PAGEW / 2;
            oy = (LETTERH - scale * PAGEH) / 2;
            bx0 = std::max(MARGIN, LETTERW / 2 - scale * half);
            bx1 = std::min(LETTERW - MARGIN, LETTERW / 2 + scale * half);
            by0 = oy;
            by1 = oy + scale * PAGEH;
        }
        const char* orientation = "Portrait";
        std::fprintf(page_,
                     "%%!PS-Adobe-3.0\n%%%%Creator: kgftops\n%%%%BoundingBox: %d %d %d %d\n"
                     "%%%%Orientation: %s\n%%%%DocumentMedia: Letter %g %g 0 () ()\n%%%%Pages: 1\n%%%%EndComments\n"
                     "%%%%BeginSetup\n<< /PageSize [%g %g] >> setpagedevice\n%%%%EndSetup\n"
                     "%%%%Page: 1 1\n%%%%PageOrientation: %s\n%%%%PageBoundingBox: %d %d %d %d\n"
                     "gsave\n/kgfpt %g def\n%g %g translate kgfpt kgfpt scale\n"
                     "1 setlinejoin 1 setlinecap %g setlinewidth\n0 0 0 setrgbcolor\n",
                     static_cast<int>(std::floor(bx0)), static_cast<int>(std::floor(by0)),
                     static_cast<int>(std::ceil(bx1)), static_cast<int>(std::ceil(by1)), orientation, pw, ph, pw, ph,
                     orientation, static_cast<int>(std::floor(bx0)), static_cast<int>(std::floor(by0)),
                     static_cast<int>(std::ceil(bx1)), static_cast<int>(std::ceil(by1)), scale, ox, oy, WIDTHUNIT);
    }

    void stroke() {
        if (pathopen_) std::fprintf(out_, "stroke\n");
        pathopen_ = false;
    }

    // An attribute change ends the path drawn so far.
    void attribute(const char* ps) {
        stroke();
        std::fprintf(out_, "%s\n", ps);
    }

    void moveto(int x, int y) {
        stroke();
        curx_ = x;
        cury_ = y;
    }

    void lineto(int x, int y) {
        if (!pathopen_) {
            std::fprintf(out_, "newpath %d %d moveto\n", curx_, cury_);
            extent_.add(curx_, cury_);
        }
        extent_.add(x, y);
        pathopen_ = true;
        std::fprintf(out_, "%d %d lineto\n", x, y);
        curx_ = x;
        cury_ = y;
    }

    void colour(int index) {
        Rgb c;
        if (!colours_.empty()) c = colours_[static_cast<size_t>(std::max(0, std::min(index, int(colours_.size()) - 1)))];
        char b[96];
        std::snprintf(b, sizeof b, "%.4f %.4f %.4f setrgbcolor", c.r, c.g, c.b);
        attribute(b);
    }

    void linestyle(int style) {
        static const char* const dashes[] = {"[]", "[]", "[3 1]", "[3 4 3 1]", "[4 4]", "[3 4 3 1 3 1]", "[4 7]"};
        const char* d = style >= 1 && style <= 6 ? dashes[style] : dashes[1];
        // The patterns are lengths in points; the page is in KGF units.
        const std::string ps = "[ " + std::string(d) + " {kgfpt div} forall ] 0 setdash";
        attribute(ps.c_str());
    }

    void text(int hj, int vj, int x, int y, int angle10, const std::string& s) {
        stroke();
        std::string esc;
        for (unsigned char c : s) {
            if (c == '(' || c == ')' || c == '\\') {
                esc += '\\';
                esc += static_cast<char>(c);
            } else if (c < 32 || c > 126) {
                char o[8];
                std::snprintf(o, sizeof o, "\\%03o", c);
                esc += o;
            } else {
                esc += static_cast<char>(c);
            }
        }
        const double hf = hj == 2 ? -0.5 : hj == 3 ? -1.0 : 0.0;
        const double vf = vj == 2 ? -0.5 : vj == 3 ? -1.0 : 0.0;
        // Where the text lies, with Helvetica's letters taken as 0.6 of
        // their height wide on average.
        const double w = 0.6 * texth_ * static_cast<double>(s.size()), a = angle10 / 10.0 * M_PI / 180.0;
        for (const double cx : {hf * w, (hf + 1) * w})
            for (const double cy : {vf * texth_, (vf + 1) * texth_})
                extent_.add(x + static_cast<int>(std::lround(cx * std::cos(a) - cy * std::sin(a))),
                            y + static_cast<int>(std::lround(cx * std::sin(a) + cy * std::cos(a))));
        std::fprintf(out_,
                     "gsave %d %d translate %g rotate /Helvetica findfont %d scalefont setfont\n"
                     "(%s) dup stringwidth pop %g mul %g moveto show grestore\n",
                     x, y, angle10 / 10.0, texth_, esc.c_str(), hf, vf * texth_);
    }

    // The image operation: its bytes fill the records after its header.
    size_t image(size_t r, int w, int h, int x, int y) {
        stroke();
        if (w < 0 || h < 0) throw Malformed{"an image of negative size"};
        uint64_t need = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3;
        if (need > 0) {
            extent_.add(x, y);
            extent_.add(x + w * 32, y + h * 32);
        }
        if (need > 0)
            std::fprintf(out_,
                         "gsave %d %d translate %d %d scale\n/picstr %d string def\n"
                         "%d %d 8 [%d 0 0 -%d 0 %d] {currentfile picstr readhexstring pop} false 3 colorimage\n",
                         x, y, w * 32, h * 32, w * 3, w, h, w, h, h);
        int col = 0;
        while (need > 0) {
            if (++r >= records_.size()) throw Malformed{"image data cut short"};
            const Record& rec = records_[r];
            const size_t take = static_cast<size_t>(std::min<uint64_t>(need, rec.bytes));
            for (size_t i = 0; i < take; ++i) {
                std::fprintf(out_, "%02x", data_[rec.offset + i]);
                if (++col == 40) {
                    std::fputc('\n', out_);
                    col = 0;
                }
            }
            need -= take;
        }
        if (w > 0 && h > 0) std::fprintf(out_, "\ngrestore\n");
        return r;
    }

    // Interprets one record; returns the last record used.
    size_t record(size_t r) {
        const Record rec = records_[r];
        const size_t n = rec.bytes / 2;
        size_t i = 0;
        while (i < n) {
            const int v = itemat(rec, i);
            if (ended_) {
                if (v != -1) throw Malformed{"items after the end of the frame"};
                ++i;
                continue;
            }
            if (v >= 0) {
                if (i + 1 >= n) throw Malformed{"a draw runs past its record"};
                lineto(v, itemat(rec, i + 1));
                i += 2;
                continue;
            }
            if (v == -1) {
                ++i;
                continue;
            }
            if (v == -13) {
                if (i + 4 >= n) throw Malformed{"an image header runs past its record"};
                return image(r, itemat(rec, i + 1), itemat(rec, i + 2), itemat(rec, i + 3), itemat(rec, i + 4));
            }
            if (i + 1 >= n) throw Malformed{"an operation without its count"};
            const int count = itemat(rec, i + 1);
            if (count < 0 || i + 2 + static_cast<size_t>(count) > n)
                throw Malformed{"an operand count runs past its record"};
            auto arg = [&](int k) { return static_cast<int>(itemat(rec, i + 2 + static_cast<size_t>(k))); };
            auto want = [&](int c) {
                if (count != c) throw Malformed{"operation " + std::to_string(v) + " with a wrong operand count"};
            };
            switch (v) {
                case -2: want(0); stroke(); ended_ = true; break;
                case -3: want(2); moveto(arg(0), arg(1)); break;
                case -4: want(1); colour(arg(0)); break;
                case -5: {
                    if (count < 6) throw Malformed{"a text operation too short"};
                    const int nchar = arg(5);
                    if (nchar < 0 || (nchar + 1) / 2 > count - 6) throw Malformed{"a text longer than its operation"};
                    std::string s;
                    for (int c = 0; c < nchar; ++c) {
                        const uint16_t word = static_cast<uint16_t>(arg(6 + c / 2));
                        s += static_cast<char>(c % 2 == 0 ? word >> 8 : word & 0xff);
                    }
                    text(arg(0), arg(1), arg(2), arg(3), arg(4), s);
                    break;
                }
                case -6: want(2); texth_ = arg(1) > 0 ? arg(1) : texth_; break;
                case -7: want(1); linestyle(arg(0)); break;
                case -8: {
                    want(1);
                    char b[64];
                    std::snprintf(b, sizeof b, "%g setlinewidth", arg(0) / 100.0 * WIDTHUNIT);
                    attribute(b);
                    break;
                }
                case -9: {
                    want(1);
                    char b[64];
                    std::snprintf(b, sizeof b, "%g setlinewidth", arg(0) * WIDTHUNIT);
                    attribute(b);
                    break;
                }
                case -12: want(1); break;  // hardware text carries its own angle
                default: throw Malformed{"unknown operation " + std::to_string(v)};
            }
            i += 2 + static_cast<size_t>(count);
        }
        return r;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kgftops IN.kgf OUT.ps\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kgftops: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file holds no frame: no page is made of it.
    if (data.empty()) {
        std::fprintf(stderr, "kgftops: %s: empty KGF file, no frame to convert\n", argv[1]);
        return 1;
    }
    keb::BesideFile file;
    int nerr = 0;
    FILE* out = file.open(argv[2], &nerr) ? file.stream() : nullptr;
    if (!out) {
        const int why = file.reason();
        std::fprintf(stderr, "kgftops: cannot write %s%s%s\n", argv[2], why != 0 ? ": " : "",
                     why != 0 ? std::strerror(why) : "");
        return 1;
    }
    try {
        Converter(data, out).run();
    } catch (const std::bad_alloc&) {
        file.discard();
        std::fprintf(stderr, "kgftops: %s: not enough memory\n", argv[1]);
        return 1;
    } catch (const Malformed& m) {
        file.discard();
        std::fprintf(stderr, "kgftops: %s: malformed KGF file: %s\n", argv[1], m.what.c_str());
        return 1;
    }
    if (!file.commit(&nerr)) {
        std::fprintf(stderr, "kgftops: cannot write %s: %s\n", argv[2], std::strerror(file.reason()));
        return 1;
    }
    return 0;
}
