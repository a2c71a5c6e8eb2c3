#include "plot/grayscale.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/hdraccess.h"
#include "datafile/header.h"
#include "plot/xyz.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/heldsettings.h"

namespace keb {

GraySettings graysettings;

namespace {

const HoldSettings grayheld{17, 0, {settingsof(graysettings)}};
}  // namespace

namespace {

std::string scratchdir;

bool makescratchdir(int* nerr) {
    std::error_code ec;
    if (!scratchdir.empty() && std::filesystem::is_directory(scratchdir, ec)) return true;
    const char* t = std::getenv("TMPDIR");
    const std::string pattern = std::string(t && *t ? t : "/tmp") + "/kebgrayXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        *nerr = 102;
        setmsg("ERROR", *nerr);
        apcmsg(pattern);
        return false;
    }
    scratchdir = buf.data();
    return true;
}

// Runs `work` with the scratch directory as the working directory, then
// returns to the previous one.
template <class Work>
void inscratchdir(Work work, int* nerr) {
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::chdir(scratchdir.c_str()) != 0) {
        if (here >= 0) ::close(here);
        *nerr = 1111;
        setmsg("ERROR", *nerr);
        apcmsg(scratchdir);
        return;
    }
    work();
    if (::fchdir(here) != 0 && *nerr == 0) {
        *nerr = 1111;
        setmsg("ERROR", *nerr);
    }
    ::close(here);
}

// XCROP / YCROP: ON, OFF, or a pair of limits (which turns cropping on).
bool lkcrop(const char* keyword, int len, int* flag, int* first, int* last) {
    if (!lckey(keyword, len)) return false;
    if (lclog(flag)) return true;
    *flag = 1;
    int a = 0, b = 0;
    if (optisnum(cmcom.itok) && lcircp(0, 2050, &a, &b)) {
        *first = a;
        *last = b;
    }
    return true;
}

}  // namespace

void inigray() {
    graysettings = GraySettings{'n', 1.0f, 0, 0, 0, 0, 0, 0, 0, 2050};
}

const std::string& grayscaledir() { return scratchdir; }

void writezdata(const char* name, int namelen, const float* values, int n, int* nerr) {
    *nerr = 0;
    int handle = 0;
    znfile(&handle, name, namelen, "DATA", 5, nerr);
    if (*nerr != 0) return;
    std::vector<uint32_t> words(static_cast<size_t>(n));
    std::memcpy(words.data(), values, words.size() * sizeof(uint32_t));
    if constexpr (std::endian::native == std::endian::little)
        for (uint32_t& w : words) w = __builtin_bswap32(w);
    zwabs(handle, words.data(), n, 0, nerr);
    if (*nerr == 0) {
        zcommit(handle, nerr);
        return;
    }
    int cerr = 0;
    zclose(handle, &cerr);
}

void xgrayscale(int* nerr) {
    *nerr = 0;
    GraySettings& s = graysettings;
    while (lcmore(nerr)) {
        int flag = 0;
        if (lklog2("VIDEOTYPE$", 10, "NORMAL$", 7, "REVERSE$", 8, &flag)) {
            s.videotype = flag ? 'n' : 'r';
            continue;
        }
        float v = 0.0f;
        if (lkreal("SCALE$", 6, &v)) {
            s.scale = v;
            continue;
        }
        int z = 0;
        if (lkint("ZOOM$", 5, &z)) {
            s.zoom = z <= 1 ? 0 : z;
            continue;
        }
        if (lkcrop("XCROP$", 6, &s.xcrop, &s.xcropmin, &s.xcropmax)) continue;
        if (lkcrop("YCROP$", 6, &s.ycrop, &s.ycropmin, &s.ycropmax)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;
    vfxyz(nerr);
    if (*nerr != 0) {
        aplmsg("Must be XYZ data files to use this command.");
        return;
    }
    if (!makescratchdir(nerr)) return;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0, nx = 0, ny = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr == 0) getnhv("NXSIZE", &nx, nerr, 7);
        if (*nerr == 0) getnhv("NYSIZE", &ny, nerr, 7);
        if (*nerr != 0) return;
        const long count = static_cast<long>(nx) * ny;
        if (nx < 1 || ny < 1 || count > nlen) {
            // The grid does not fit the samples: nothing sensible to hand on.
            *nerr = 1391;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            aplmsg("NXSIZE " + std::to_string(nx) + " by NYSIZE " + std::to_string(ny) +
                   (nx < 1 || ny < 1 ? std::string(" is no grid") : " needs " + std::to_string(count) + " samples") +
                   "; the file holds " + std::to_string(nlen) + ".");
            return;
        }
        const int nxeven = nx + nx % 2, nyeven = ny + ny % 2;
        int x1 = 1, x2 = nx, y1 = 1, y2 = ny;
        if (s.xcrop) {
            x1 = std::max(s.xcropmin, 1);
            x2 = std::min(s.xcropmax, nx);
        }
        if (s.ycrop) {
            y1 = std::max(s.ycropmin, 1);
            y2 = std::min(s.ycropmax, ny);
        }
        if ((x2 - x1 + 1) % 2 != 0) ++x2;
        if ((y2 - y1 + 1) % 2 != 0) ++y2;
        if (s.zoom > 0 && (static_cast<long>(s.zoom) * nxeven > s.maximagesize ||
                           static_cast<long>(s.zoom) * nyeven > s.maximagesize)) {
            *nerr = 2902;
            setmsg("ERROR", *nerr);
            apimsg(s.maximagesize);
            return;
        }
        char line[151];
        std::snprintf(line, sizeof line, "%10ld%10ld%10.2f %c%10ld%10ld%10ld%10ld%10ld%10ld%10ld%10ld%s\n",
                      static_cast<long>(nx), static_cast<long>(ny), static_cast<double>(s.scale), s.videotype,
                      static_cast<long>(s.zoom), static_cast<long>(s.xcrop || s.ycrop ? 1 : 0),
                      static_cast<long>(nxeven), static_cast<long>(nyeven), static_cast<long>(x1),
                      static_cast<long>(y1), static_cast<long>(x2), static_cast<long>(y2), " >>output.Utahtmp");
        // The program is not part of KEB: one the shell would not find is
        // a failure, not a run that printed "not found".
        if (!zshellfinds("Utahgrayscale")) {
            *nerr = 1132;
            setmsg("ERROR", *nerr);
            apcmsg("Utahgrayscale");
            return;
        }
        const float* values = cmmem.kebmem[ndx1];
        inscratchdir([&] {
            writezdata("zdata.Utahtmp", 14, values, static_cast<int>(count), nerr);
            if (*nerr != 0) return;
            FILE* stream = nullptr;
            char script[1025];
            const char program[] = "Utahgrayscale";
            // The argument field is the line without its newline: its size
            // counts the newline in the terminator's place, so that
            // " >>output.Utahtmp" keeps its last character.
            zrunname(program, sizeof program, line, static_cast<int>(std::strlen(line)), &stream, script,
                     sizeof script, nerr);
            if (*nerr != 0) return;
            zrun(stream, script, sizeof script, nerr);
            if (*nerr < 0) {
                *nerr = 1111;
                setmsg("ERROR", *nerr);
            }
        }, nerr);
        if (*nerr != 0) return;
    }
    cmxyz.lgrayscale = 1;
}

void graycleanup() {
    if (scratchdir.empty()) return;
    if (cmxyz.lgrayscale && zshellfinds("Utahcleanup")) {
        // The clean-up script runs in the scratch directory in the
        // background, as "Utahcleanup dudovu &" would start it, and the
        // exit does not wait for it; the directory is removed only once the
        // script has ended, so that it never runs in a directory already
        // gone. A child of the program runs the script, waits for it and
        // removes the directory.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(scratchdir.c_str()) == 0) {
                const pid_t script = ::fork();
                if (script == 0) {
                    ::execl("/bin/sh", "sh", "-c", "Utahcleanup dudovu", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                if (script > 0) {
                    int status = 0;
                    while (::waitpid(script, &status, 0) < 0 && errno == EINTR) {
                    }
                }
                if (::chdir("/") != 0) ::_exit(1);
            }
            std::error_code ec;
            std::filesystem::remove_all(scratchdir, ec);
            ::_exit(0);
        }
        if (pid > 0) {
            scratchdir.clear();
            return;
        }
        // No child could be had: the script runs here, and the directory
        // is removed after it.
        int nerr = 0;
        inscratchdir([] {
            char line[] = "Utahcleanup dudovu";
            int n = 18, err = 0;
            zsysop(line, sizeof line, &n, &err);
        }, &nerr);
    }
    // The directory goes whether or not a GRAYSCALE completed.
    std::error_code ec;
    std::filesystem::remove_all(scratchdir, ec);
    scratchdir.clear();
}

}  // namespace keb
