#include "graphics/kgf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "runtime/heldsettings.h"

namespace keb {

CmGd2 cmgd2;

namespace {

// The KGF command's settings, not the device's frame being built or its
// file.
const HoldSettings kgfheld{3, 5, {settingsspan(cmgd2, &CmGd2::prefix_length, &CmGd2::thickness_pending),
                                  settingsof(cmgd2.overwrite), settingsof(kmgd2.prefix), settingsof(kmgd2.directory),
                                  settingsof(kmgd2.size_mode), settingsof(kmgd2.saved_directory)}};
const NotSettings kgfstate{{settingsspan(cmgd2, &CmGd2::device_type, &CmGd2::prefix_length),
                            settingsof(cmgd2.thickness_pending), settingsfrom(cmgd2, &CmGd2::mfbuf),
                            settingsof(kmgd2.device_name), settingsof(kmgd2.last_file_name)}};
}  // namespace
KmGd2 kmgd2;

namespace {

constexpr int MIMAGEPIECE = 10000;  // image bytes per record

// A view-space coordinate in page units: x 32000 truncated toward zero,
// kept within 0..32767 so that no coordinate reads as an operation.
int16_t page(double v) {
    double p = std::trunc(v * 32000.0);
    if (!(p >= 0.0)) p = 0.0;
    if (p > 32767.0) p = 32767.0;
    return static_cast<int16_t>(p);
}

int16_t item(long v) { return static_cast<int16_t>(std::clamp(v, -32768L, 32767L)); }

int held() { return cmgd2.buffer_index - 1; }

// A frame whose file could not be written: the file is dropped at the
// first failed write (an older file of the name stays as it was), what is
// drawn after it goes nowhere, and the failure is said once, when the frame
// ends (ENDFRAME, the plot command that ends it, or the device's end): the
// drawing entries that flush the buffer may be called by code that does not
// report their errors. The frame's number is not used up.
struct FrameFailure {
    int err = 0;
    std::string path;
};
FrameFailure framefailure;

// Error 115 naming the lost frame's file, once.
void reportframefailure(int* nerr) {
    if (framefailure.err == 0) return;
    writefailed(framefailure.path, framefailure.err, nerr);
    framefailure = FrameFailure{};
}

void add(int16_t v) {
    if (cmgd2.buffer_index <= MKGFBUF) cmgd2.mfbuf[cmgd2.buffer_index++] = v;
}

// Writes the items held as one record. Its error is always 0: a failure is
// kept for the frame's end.
void flush(int* nerr) {
    *nerr = 0;
    if (cmgd2.buffer_index <= 1) return;
    int count = held();
    if (count % 2 != 0) {
        cmgd2.mfbuf[cmgd2.buffer_index] = -1;
        ++count;
    }
    if (cmgd2.file_handle == 0) {
        // No frame file is open: nothing to write the items into.
        cmgd2.buffer_index = 1;
        return;
    }
    const int nwords = count / 2;
    std::vector<unsigned char> bytes(4 * static_cast<size_t>(nwords + 1));
    const uint32_t n = static_cast<uint32_t>(nwords);
    bytes[0] = static_cast<unsigned char>(n >> 24);
    bytes[1] = static_cast<unsigned char>(n >> 16);
    bytes[2] = static_cast<unsigned char>(n >> 8);
    bytes[3] = static_cast<unsigned char>(n);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(cmgd2.mfbuf[i + 1]);
        bytes[4 + 2 * static_cast<size_t>(i)] = static_cast<unsigned char>(v >> 8);
        bytes[5 + 2 * static_cast<size_t>(i)] = static_cast<unsigned char>(v);
    }
    const SavedMessage before;
    int e = 0;
    zwabs(cmgd2.file_handle, bytes.data(), nwords + 1, cmgd2.file_word_offset, &e);
    cmgd2.buffer_index = 1;
    if (e != 0) {
        // The message the write began is the frame's end's to say.
        before.restore();
        const int err = zfailure(cmgd2.file_handle);
        framefailure = FrameFailure{err != 0 ? err : EIO, kmgd2.last_file_name};
        zclose(cmgd2.file_handle, &e);
        cmgd2.file_handle = 0;
        return;
    }
    cmgd2.file_word_offset += nwords + 1;
}

void quietflush() {
    int e = 0;
    flush(&e);
}

// After an operation: a record leaves when more than 5000 items are held.
void checkflush() {
    if (held() > MKGFFLUSH) quietflush();
}

bool sizemode(const char* word) { return std::strncmp(kmgd2.size_mode, word, std::strlen(word)) == 0; }

// The line thickness item, once per frame while the size mode asks for it.
void thickness() {
    if (!cmgd2.thickness_pending) return;
    const float vpw = cmgtm.xvp[1] - cmgtm.xvp[0];
    const double ratio = vpw != 0.0f ? (cmgdm.xvs[1] - cmgdm.xvs[0]) / static_cast<double>(vpw) : 1.0;
    double t = cmgd2.size_value * ratio;
    if (sizemode("SCALED")) t *= cmgtm.xwc[1] - cmgtm.xwc[0];
    double v = std::min(t * 100.0, 32000.0);
    if (!(v > 0.0)) v = 0.0;
    add(-8);
    add(1);
    add(static_cast<int16_t>(v));
    cmgd2.thickness_pending = 0;
}

std::string prefixtext() { return std::string(kmgd2.prefix, static_cast<size_t>(cmgd2.prefix_length)); }
std::string directorytext() {
    return std::string(kmgd2.directory, static_cast<size_t>(std::min(cmgd2.directory_length, MKGFNAME - 1)));
}

// The path of the frame file this device last put in place.
std::string& lastplacedframe() {
    static std::string path;
    return path;
}

// The frame file's path for frame number n; false (916 set) when too long.
bool framepath(int n, std::string* path, int* nerr) {
    char num[16];
    std::snprintf(num, sizeof num, "%03d", n);
    const std::string name = prefixtext() + num;
    if (cmgd2.directory_length >= 1) {
        const std::string dir = directorytext();
        if (dir.size() + 1 + name.size() > MKGFNAME - 1) {
            *nerr = 916;
            setmsg("ERROR", *nerr);
            apcmsg(dir + "/" + name);
            return false;
        }
        *path = dir + "/" + name;
    } else {
        *path = name;
    }
    *path += ".kgf";
    return true;
}

// --- Entries ----------------------------------------------------------------

void initdevice2() {
    // The settings of the KGF command (prefix, number, directory, size,
    // overwrite) hold until the user changes them: graphics begun again
    // after ENDDEVICES ALL keeps them; only the frame buffer starts anew.
    static bool initialised = false;
    if (initialised) {
        cmgd2.buffer_index = 1;
        cmgd2.file_word_offset = 0;
        cmgd2.thickness_pending = 0;
        return;
    }
    initialised = true;
    kgfstartvalues();
}

}  // namespace

void kgfstartvalues() {
    cmgd2 = CmGd2{};
    cmgd2.device_type = 1;
    cmgd2.buffer_index = 1;
    cmgd2.prefix_length = 1;
    cmgd2.frame_number = 1;
    cmgd2.size_value = 10.0f;
    setfield(kmgd2.device_name, 9, "KGF");
    setfield(kmgd2.prefix, MKGFNAME, "f");
    setfield(kmgd2.directory, MKGFNAME, "");
    setfield(kmgd2.size_mode, 9, "NORMAL");
    setfield(kmgd2.saved_directory, MKGFNAME, "");
    kmgd2.last_file_name[0] = '\0';
}

namespace {

void getdeviceinfo2(char* name, int size, int* type) {
    if (size > 0) setfield(name, size, "KGF");
    *type = 1;
}

void ratio2(float* ratio) { *ratio = 0.75f; }
void getwindowstat2(int, int* exists) { *exists = 0; }

// A frame whose file could not be made gives up its number when numbers
// are taken as free: the next frame is tried at the next number, so that a
// name that fails every frame costs one frame, not all those after it.
void movepast() {
    if (cmgd2.auto_number && !cmgd2.overwrite) ++cmgd2.frame_number;
}

void beginframe2(int* nerr) {
    *nerr = 0;
    framefailure = FrameFailure{};
    std::string path;
    if (!framepath(cmgd2.frame_number, &path, nerr)) return;
    if (cmgd2.auto_number) {
        // A number asked for as free: after a NUMBER below 1 the lowest
        // free one, and every number counted on from there tested again,
        // so that no frame is written over a file already there (only the
        // frame this device put in place last, which OVERWRITE reuses).
        // Any name there is passed over, a symbolic link too, whether or
        // not it leads anywhere: a frame never goes through a link.
        const int first = cmgd2.frame_number < 1 ? 1 : cmgd2.frame_number;
        const int last = first < 999 ? 999 : first + 999;
        int n = first;
        for (; n < last; ++n) {
            if (!framepath(n, &path, nerr)) return;
            if (cmgd2.overwrite && path == lastplacedframe()) break;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) break;
        }
        if (n >= last) {
            *nerr = 2401;
            setmsg("ERROR", *nerr);
            return;
        }
        cmgd2.frame_number = n;
    }
    setfield(kmgd2.last_file_name, MKGFNAME, path);
    // A NUL right after the name: the field is read as a C string.
    kmgd2.last_file_name[std::min(path.size(), static_cast<size_t>(MKGFNAME - 1))] = '\0';
    CField f(path);
    int handle = 0;
    znfile(&handle, f.data(), f.size(), "DATA", 5, nerr);
    if (*nerr != 0) {
        movepast();
        return;
    }
    cmgd2.file_handle = handle;
    cmgd2.buffer_index = 1;
    cmgd2.file_word_offset = 0;
    cmgd2.thickness_pending = sizemode("NORMAL") ? 0 : 1;
}

namespace {

// The frame's file goes in place only whole: after a failed write (*nerr
// set) it is dropped and an older file of the name stays as it was.
void putframefile(int* nerr) {
    if (cmgd2.file_handle == 0) return;
    if (*nerr == 0) {
        zcommit(cmgd2.file_handle, nerr);
        if (*nerr == 0) lastplacedframe() = kmgd2.last_file_name;
    } else {
        int e = 0;
        zclose(cmgd2.file_handle, &e);
    }
    cmgd2.file_handle = 0;
}

}  // namespace

void endframe2(int* nerr) {
    *nerr = 0;
    add(-2);
    add(0);
    flush(nerr);
    const bool failed = framefailure.err != 0;
    reportframefailure(nerr);
    putframefile(nerr);
    // A frame that failed here is ended again by the next frame's begin
    // (the frame stays open), which counts its number on then.
    if (*nerr != 0 || failed) return;
    if (!cmgd2.overwrite) ++cmgd2.frame_number;
}

// A frame still open when the device ends (QUIT with a plot left open)
// keeps what was drawn in it: its file goes in place as it stands.
void enddevice2(int* nerr) {
    *nerr = 0;
    if (cmgd2.file_handle != 0) flush(nerr);
    reportframefailure(nerr);
    putframefile(nerr);
}

void move2(double x, double y) {
    thickness();
    add(-3);
    add(2);
    add(page(x));
    add(page(y));
    checkflush();
}

void draw2(double x, double y) {
    add(page(x));
    add(page(y));
    checkflush();
}

void op1(int16_t op, long value) {
    add(op);
    add(1);
    add(item(value));
    checkflush();
}

void setcolor2(int index) { op1(-4, index); }
void setlinestyle2(int* style) { op1(-7, *style); }
void setwidth2(int width) { op1(-9, width); }
void settextangle2(double degrees) { op1(-12, static_cast<long>(std::clamp(degrees, -32768.0, 32767.0))); }

void settextsize2(double width, double height) {
    add(-6);
    add(2);
    add(page(width));
    add(page(height));
    checkflush();
}

void hardwaretext2(const char* text, int nchar) {
    if (nchar < 0) nchar = 0;
    // The whole operation must fit one record: longer text is cut.
    const int room = MKGFBUF - 1 - 8 - 3;
    if ((nchar + 1) / 2 > room) nchar = 2 * room;
    const int need = 8 + (nchar + 1) / 2 + (cmgd2.thickness_pending ? 3 : 0);
    if (held() + need > MKGFBUF - 1) quietflush();
    thickness();
    const int k = (nchar + 1) / 2;
    add(-5);
    add(item(k + 6));
    add(item(cmgdm.ihjust));
    add(item(cmgdm.ivjust));
    add(page(cmgdm.xold));
    add(page(cmgdm.yold));
    add(item(static_cast<long>(std::clamp(cmgdm.txang * 10.0, -32768.0, 32767.0))));
    add(item(nchar));
    for (int i = 0; i < k; ++i) {
        const unsigned hi = static_cast<unsigned char>(text[2 * i]);
        const unsigned lo = 2 * i + 1 < nchar ? static_cast<unsigned char>(text[2 * i + 1]) : 0u;
        add(static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | lo)));
    }
    checkflush();
}

void setctable2(int, int, const float*, const float*, const float*) {
    for (int i = 0; i < std::min(cmgdm.npsct, MPSCT); ++i) {
        cmpsct.sred[i] = cmpsct.kgfred[i];
        cmpsct.sgreen[i] = cmpsct.kgfgreen[i];
        cmpsct.sblue[i] = cmpsct.kgfblue[i];
    }
}

void changectable2(int, int kind) {
    for (int i = 0; i < std::min(cmgdm.npsct, MPSCT); ++i) {
        if (kind == 2) {
            cmpsct.sred[i] = cmpsct.kgfred[i];
            cmpsct.sgreen[i] = cmpsct.kgfgreen[i];
            cmpsct.sblue[i] = cmpsct.kgfblue[i];
        } else {
            cmpsct.sred[i] = cmpsct.sgreen[i] = cmpsct.sblue[i] = 255 - i;
        }
    }
}

void get_geometry2(int, unsigned* width, unsigned* height, int* nerr) {
    *width = 32000;
    *height = 24000;
    *nerr = 0;
}

// rows x cols x 3 bytes, or 0 when that does not fit.
size_t rgbsize(int rows, int cols) {
    if (rows <= 0 || cols <= 0) return 0;
    const size_t r = static_cast<size_t>(rows), c = static_cast<size_t>(cols);
    if (r > SIZE_MAX / 3 / c) return 0;
    return r * c * 3;
}

void putcolour(unsigned char* p, int index) {
    const int i = std::clamp(index, 0, MPSCT - 1);
    p[0] = static_cast<unsigned char>(cmpsct.sred[i]);
    p[1] = static_cast<unsigned char>(cmpsct.sgreen[i]);
    p[2] = static_cast<unsigned char>(cmpsct.sblue[i]);
}

void* fill_image2(int rows, int cols, const float* data, double zmin, double range, int ncolours, int, int,
                  int* nerr) {
    const size_t size = rgbsize(rows, cols);
    unsigned char* bytes = size ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
    if (bytes == nullptr) {
        std::printf("error allocating image data byte array--fill_image2\n");
        *nerr = 193;
        setmsg("ERROR", *nerr);
        return nullptr;
    }
    const double r = range == 0.0 ? 0.000001 : range;
    unsigned char* p = bytes;
    for (int row = rows - 1; row >= 0; --row)
        for (int col = 0; col < cols; ++col, p += 3) {
            const float v = data[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
            if (!std::isfinite(v)) {
                // No value: the page's white shows.
                p[0] = p[1] = p[2] = 255;
                continue;
            }
            double f = (v - zmin) / r * ncolours;
            if (!(f >= 0.0)) f = 0.0;
            if (f > ncolours - 1) f = ncolours - 1;
            putcolour(p, static_cast<int>(f));
        }
    return bytes;
}

void* fill_clrbar2(int ncolours, int width, int, int, int* nerr) {
    const size_t size = rgbsize(ncolours, width);
    unsigned char* bytes = size ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
    if (bytes == nullptr) {
        std::printf("error allocating colorbar byte array--fill_clrbar2\n");
        *nerr = 301;
        setmsg("ERROR", *nerr);
        return nullptr;
    }
    unsigned char* p = bytes;
    for (int row = 0; row < ncolours; ++row)
        for (int col = 0; col < width; ++col, p += 3) putcolour(p, ncolours - 1 - row);
    return bytes;
}

void put_image2(void* buffer, unsigned x, unsigned y, unsigned width, unsigned height, int* nerr) {
    *nerr = 0;
    if (buffer == nullptr) return;
    thickness();
    add(-13);
    add(item(width));
    add(item(height));
    add(item(x));
    add(item(y));
    flush(nerr);
    const size_t total = rgbsize(static_cast<int>(height), static_cast<int>(width));
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    for (size_t done = 0; done < total;) {
        const size_t piece = std::min(total - done, static_cast<size_t>(MIMAGEPIECE));
        const size_t items = (piece + 1) / 2;
        for (size_t i = 0; i < items; ++i) {
            const unsigned hi = bytes[done + 2 * i];
            const unsigned lo = 2 * i + 1 < piece ? bytes[done + 2 * i + 1] : 0u;
            cmgd2.mfbuf[1 + i] = static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | lo));
        }
        cmgd2.buffer_index = 1 + static_cast<int>(items);
        flush(nerr);
        if (cmgd2.file_handle == 0) return;  // the frame is lost: said at its end
        done += piece;
    }
}

GdDevice makekgf() {
    GdDevice d;
    d.widunit = 0.0003f;
    d.ctablemode = 2;
    d.frameattributes = 1;
    d.textitems = 1;
    d.psctableerror = 2;
    d.images = 1;
    d.geometrydivisor = 32;
    d.initdevice = initdevice2;
    d.getdeviceinfo = getdeviceinfo2;
    d.begindevice = [](int* nerr) {
        *nerr = 0;
        // The image colours are taken now, as the image colour mode has
        // them: a window that another device made already is not made
        // again, and its colour table would not reach this device.
        changectable2(0, icolmode == 1 ? 1 : 2);
    };
    d.enddevice = enddevice2;
    d.beginframe = beginframe2;
    d.endframe = endframe2;
    d.getwindowstat = getwindowstat2;
    d.getratio = ratio2;
    d.getdevicerat = ratio2;
    d.createwindow = [](int, float, float, float, float, int* nerr) { *nerr = 0; };
    d.beginwindow = [](int, int* nerr) { *nerr = 0; };
    d.setctable = setctable2;
    d.flushbuffer = flush;
    d.move = move2;
    d.draw = draw2;
    d.setcolor = setcolor2;
    d.setlinestyle = setlinestyle2;
    d.setwidth = setwidth2;
    d.settextsize = settextsize2;
    d.settextangle = settextangle2;
    d.hardwaretext = hardwaretext2;
    d.changectable = changectable2;
    d.get_geometry = get_geometry2;
    d.fill_image = fill_image2;
    d.fill_clrbar = fill_clrbar2;
    d.put_image = put_image2;
    return d;
}

// The private directory of the printing device's frames.
std::string tempdir;

void removetempdir() {
    if (tempdir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(tempdir, ec);
    tempdir.clear();
}

bool maketempdir(int* nerr) {
    std::error_code ec;
    if (!tempdir.empty() && std::filesystem::is_directory(tempdir, ec)) return true;
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/kebprintXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // Only the directory just made goes again, never one of the pattern's
    // name that a failed mkdtemp leaves in the buffer.
    const char* made = ::mkdtemp(buf.data());
    if (made == nullptr || std::strlen(made) > 100) {
        if (made != nullptr) ::rmdir(made);
        *nerr = 102;
        setmsg("ERROR", *nerr);
        apcmsg(pattern);
        return false;
    }
    tempdir = buf.data();
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(removetempdir);
    }
    return true;
}

}  // namespace

const GdDevice kgfdevice = makekgf();

void setkgfdir(const char* dir, int size) {
    int n = 0;
    while (n < size && dir[n] != '\0') ++n;
    while (n > 0 && dir[n - 1] == ' ') --n;
    if (n > MKGFNAME - 1) n = MKGFNAME - 1;
    std::string text(dir, static_cast<size_t>(n));
    int len = n;
    if (len > 0 && text[static_cast<size_t>(len - 1)] == '/') --len;
    setfield(kmgd2.directory, MKGFNAME, text);
    setfield(kmgd2.saved_directory, MKGFNAME, text);
    cmgd2.directory_length = len;
    cmgd2.saved_directory_length = len;
}

void setkgfnumber(int number) {
    cmgd2.frame_number = number;
    cmgd2.auto_number = number < 1 ? 1 : 0;
}

void setkgfprefix(const char* prefix) {
    std::string p = prefix ? prefix : "";
    if (p.size() > MKGFNAME - 1) p.resize(MKGFNAME - 1);
    const size_t last = p.find_last_not_of(' ');
    if (last == std::string::npos) {
        setfield(kmgd2.prefix, MKGFNAME, "F");
        cmgd2.prefix_length = 1;
        return;
    }
    setfield(kmgd2.prefix, MKGFNAME, p);
    cmgd2.prefix_length = static_cast<int>(last + 1);
}

void setkgfsize(const char* mode, double value) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(mode ? mode[0] : ' ')));
    if (c == 'F' || c == 'S') {
        setfield(kmgd2.size_mode, 9, c == 'F' ? "FIXED" : "SCALED");
        cmgd2.size_value = static_cast<float>(value);
    } else {
        setfield(kmgd2.size_mode, 9, "NORMAL");
    }
}

void beginKGFtemp(int* nerr) {
    *nerr = 0;
    if (!cmgdm.lginit) {
        begingraphics(nerr);
        if (*nerr != 0) return;
    }
    if (!maketempdir(nerr)) return;
    const GdDevice& kgf = gddevice(2);
    if (kgf.begindevice) {
        kgf.begindevice(nerr);
        if (*nerr != 0) return;
    }
    Lgdon(2) = 1;
    cmgem.widunit = 0.0003f;
    setfield(kmgd2.directory, MKGFNAME, tempdir);
    cmgd2.directory_length = static_cast<int>(tempdir.size());
    if (cmgdm.lgui) cmgdm.iwindow = 1;
    beginwindow(cmgdm.iwindow, nerr);
    calstatus();
}

void endKGFtemp(int* nerr) {
    *nerr = 0;
    if (Lgdon(2)) {
        const GdDevice& kgf = gddevice(2);
        if (kgf.enddevice) kgf.enddevice(nerr);
        Lgdon(2) = 0;
    }
    std::memcpy(kmgd2.directory, kmgd2.saved_directory, MKGFNAME);
    cmgd2.directory_length = cmgd2.saved_directory_length;
    cmgdm.lframe = 0;
    for (CmGem* g : {&cmgem, &cmgemsav}) {
        g->printtemp = 0;
        g->autoframe = 1;
        g->printreq = 0;
    }
    kmgem.kprinter[0] = '\0';
    kmgemsav.kprinter[0] = '\0';
    calstatus();
}

const char* lastkgffile() { return kmgd2.last_file_name; }

void calc_loc2(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
               unsigned w, unsigned h, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast,
               double ytop, double ygap, double) {
    auto u = [](double v) { return v > 0.0 && v < 4294967295.0 ? static_cast<unsigned>(v) : 0u; };
    const double Wd = W ? W : 1, Hd = H ? H : 1;
    *xloc = u(32000.0 * (xvpmin + (xstart - xfirst) / (xlast - xfirst) * (xvpmax - xvpmin)));
    *yloc = u(24000.0 * (1.0 - (ytop + ygap) - h / Hd - 0.000001));
    *cbarxoff = u(32000.0 * 45.0 / Wd);
    *cbaryoff = u(24000.0 * (static_cast<double>(h) - cmgdm.npsct) / Hd);
    (void)w;
}

void cbar_window2(unsigned xoff, unsigned, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop) {
    const double Hd = H ? H : 1, Wd = W ? W : 1;
    cmgem.yvpfrhi = static_cast<float>(ytop);
    cmgem.yvpfrlo = static_cast<float>(ytop - hbar / Hd);
    cmgem.xvpfrlo = static_cast<float>(xoff / (Wd * 32.0));
    cmgem.yvplo = static_cast<float>(cmgem.yvpfrlo * ratio);
    cmgem.yvphi = static_cast<float>(cmgem.yvpfrhi * ratio);
    cmgem.xvplo = cmgem.xvpfrlo;
}

}  // namespace keb
