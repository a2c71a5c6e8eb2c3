// kgftops: turns one KGF frame file of KEB into PostScript.
//
//     kgftops IN.kgf OUT.ps
//
// The page is US Letter in landscape with 36-point margins: a KGF unit u
// lies 36 + 0.0225 u points from the lower-left corner of the drawing area
// (the 32000 x 24000 KGF page becomes 720 x 540 points). Colours come from
// the device colour table $KEBAUX/ctables/default (black, with a warning,
// when it cannot be read); line styles use the dash patterns of the window
// device; hardware text is set in Helvetica at the item's size,
// justification and angle; images are drawn with one pixel spanning 32 KGF
// units, their first byte row on top.
//
// A malformed file (a record running past the end of the file, an operand
// count running past its record, an unknown operation) ends the program
// with a message on standard error and status 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double UNITPT = 0.0225;         // points per KGF unit
constexpr double WIDTHUNIT = 0.0003 * 32000;  // KGF units per line-width number

struct Malformed {
    std::string what;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

std::vector<Rgb> readcolours() {
    std::vector<Rgb> table;
    const char* aux = std::getenv("KEBAUX");
    std::ifstream in(std::string(aux ? aux : "") + "/ctables/default");
    std::string line;
    while (in && std::getline(in, line)) {
        std::istringstream s(line);
        Rgb c;
        if (!(s >> c.r >> c.g >> c.b)) break;
        table.push_back(c);
        if (table.size() == 256) break;
    }
    if (table.empty()) std::fprintf(stderr, "kgftops: colour table $KEBAUX/ctables/default not readable; drawing in black\n");
    return table;
}

struct Record {
    size_t offset;  // of the first item byte in the file
    size_t bytes;   // 4 x N
};

class Converter {
public:
    Converter(const std::vector<unsigned char>& data, FILE* out) : data_(data), out_(out) {}

    void run() {
        splitrecords();
        header();
        for (size_t r = 0; r < records_.size(); ++r) r = record(r);
        stroke();
        std::fprintf(out_, "grestore\nshowpage\n%%%%EOF\n");
    }

private:
    const std::vector<unsigned char>& data_;
    FILE* out_;
    std::vector<Record> records_;
    std::vector<Rgb> colours_ = readcolours();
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

    void header() {
        std::fprintf(out_,
                     "%%!PS-Adobe-3.0\n%%%%Creator: kgftops\n%%%%BoundingBox: 36 36 576 756\n"
                     "%%%%Orientation: Landscape\n%%%%DocumentMedia: Letter 612 792 0 () ()\n%%%%Pages: 1\n%%%%EndComments\n"
                     "%%%%BeginSetup\n<< /PageSize [612 792] >> setpagedevice\n%%%%EndSetup\n%%%%Page: 1 1\n"
                     "gsave\n612 0 translate 90 rotate\n36 36 translate %g %g scale\n"
                     "1 setlinejoin 1 setlinecap %g setlinewidth\n0 0 0 setrgbcolor\n",
                     UNITPT, UNITPT, WIDTHUNIT);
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
        if (!pathopen_) std::fprintf(out_, "newpath %d %d moveto\n", curx_, cury_);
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
        const std::string ps = "[ " + std::string(d) + " {" + std::to_string(UNITPT) + " div} forall ] 0 setdash";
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
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "kgftops: cannot write %s\n", argv[2]);
        return 1;
    }
    try {
        Converter(data, out).run();
    } catch (const Malformed& m) {
        std::fclose(out);
        std::remove(argv[2]);
        std::fprintf(stderr, "kgftops: %s: malformed KGF file: %s\n", argv[1], m.what.c_str());
        return 1;
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "kgftops: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
