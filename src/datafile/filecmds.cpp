#include "datafile/filecmds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/alphafile.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int KEBFORM = 1;
constexpr int ALPHAFORM = 2;

bool isdir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A token of digits, with a sign allowed, as an integer kept within the
// int range; false for any other token.
bool integer_token(const std::string& t, long long* value) {
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i >= t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) return false;
    long long v = 0;
    for (size_t k = i; k < t.size(); ++k) v = std::min(v * 10 + (t[k] - '0'), 1LL << 40);
    *value = t[0] == '-' ? -v : v;
    return true;
}

// A token "n-m" of two digit runs: the two numbers in ascending order.
bool range_token(const std::string& t, long long* low, long long* high) {
    const size_t dash = t.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    long long a = 0, b = 0;
    const std::string left = t.substr(0, dash), right = t.substr(dash + 1);
    if (left.find_first_not_of("0123456789") != std::string::npos) return false;
    if (!integer_token(left, &a) || !integer_token(right, &b) || right[0] == '-' || right[0] == '+')
        return false;
    *low = std::min(a, b);
    *high = std::max(a, b);
    return true;
}

void number_error(int number, long long value, int* nerr) {
    *nerr = number;
    setmsg("ERROR", *nerr);
    apcmsg(std::to_string(value));
}

}  // namespace

void xconv(int* nerr) {
    *nerr = 0;
    int side = 0;  // 0 the input side, 1 the output side
    while (lcmore(nerr)) {
        char text[MCPFN + 1];
        int nc = 0, k = 0;
        if (lckeyExact("FROM$", 5)) {
            side = 0;
        } else if (lckeyExact("TO$", 3)) {
            side = 1;
        } else if (lckeyExact("OVER$", 5)) {
            side = 1;
            std::memcpy(kmdfm.kcfile[1], kmdfm.kcfile[0], sizeof kmdfm.kcfile[1]);
        } else if (lclist(kmdfm.krwfmt[0], 9, cmdfm.nrwfmt, &k)) {
            if (k > 0) cmdfm.icfmt[side] = k;
        } else if (lckey("CI#$", 4)) {
            cmdfm.icfmt[side] = ALPHAFORM;
        } else if (lckeyExact("FMT$", 4)) {
            // The format is used to print floats: only one float conversion
            // is taken.
            if (lcchar(16, text, sizeof text, &nc) && floatformatok(std::string(text, nc))) {
                setfield(kmdfm.kcfmt[side], sizeof kmdfm.kcfmt[side], std::string(text, nc));
            } else {
                illegaloption();
            }
        } else if (lcname(MCPFN, text, sizeof text, &nc)) {
            setfield(kmdfm.kcfile[side], sizeof kmdfm.kcfile[side], std::string(text, nc));
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    const std::string in = fieldtext(kmdfm.kcfile[0], sizeof kmdfm.kcfile[0]);
    const std::string out = fieldtext(kmdfm.kcfile[1], sizeof kmdfm.kcfile[1]);
    // The input must open before memory is emptied for it: a name that
    // leads to nothing is 108, one that cannot be read 101.
    const int probe = in.empty() ? -1 : ::open(in.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        *nerr = in.empty() || ::access(in.c_str(), F_OK) != 0 ? 108 : 101;
        setmsg("ERROR", *nerr);
        apcmsg(in);
        return;
    }
    ::close(probe);

    // The files in memory stay aside until the input is read: one that
    // cannot be read leaves them as they were.
    HeldFiles held(false);
    int nlen = 0, h = 0, s1 = 0, s2 = 0;
    // The file is number 1 while it is read, counted once it is whole.
    if (cmdfm.icfmt[0] == ALPHAFORM)
        rdci(1, in.c_str(), static_cast<int>(in.size()) + 1, &nlen, &s1, &s2, nerr);
    else
        rdkeb(1, in.c_str(), static_cast<int>(in.size()) + 1, 1, 1, &nlen, &h, &s1, &s2, nerr);
    if (*nerr != 0) {
        // What the reader took is given back; the files come back.
        releasefileentry(takefileentry(1));
        held.settle(false);
        return;
    }
    cmdfm.ndfl = 1;
    held.settle(false);
    cmdfm.nreadflag = HIGH;
    cmdfm.lread = 1;
    kebToTrevak(1, 0, 1, nerr);
    cmdfm.lread = 0;
    if (*nerr != 0) return;

    if (cmdfm.icfmt[1] == ALPHAFORM) {
        const std::string format = fieldtext(kmdfm.kcfmt[1], sizeof kmdfm.kcfmt[1]);
        // FMT is the samples' form; the header keeps CONVERT's standard one.
        wrci(1, out.c_str(), static_cast<int>(out.size()) + 1, format.c_str(), nerr, "%15.7g");
    } else {
        // The binary writer writes from the header block.
        int perr = 0;
        putfil(1, &perr);
        wrkeb(1, out.c_str(), static_cast<int>(out.size()) + 1, 1, nerr);
    }
}

void xdatagen(int* nerr) {
    *nerr = 0;
    int lmore = 0;
    while (lcmore(nerr)) {
        int k = 0;
        char list[sizeof kmdfm.kdgfil];
        int count = 0;
        if (lckeyExact("MORE$", 5)) {
            if (cmdfm.ndfl > 0) lmore = 1;
        } else if (lckeyExact("SUB$", 4)) {
            if (lclist(kmdfm.kdgsub[0], 9, 3, &k)) {
                if (k > 0) cmdfm.idgsub = k;
            } else {
                illegaloption();
            }
        } else if (lcreconcile()) {
        } else if (lcdfl(list, sizeof list, &count)) {
            std::memcpy(kmdfm.kdgfil, list, sizeof list);
            cmdfm.ndgfil = count;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    std::string dir = auxpath("datagen");
    if (!isdir(dir)) dir = auxpath("../datagen");
    if (!isdir(dir)) {
        *nerr = 131;
        setmsg("ERROR", *nerr);
        apcmsg("the synthetic sample records belong in datagen of the auxiliary "
               "directory, as kebaux/datagen/README.md of the KEB sources describes.");
        return;
    }
    if (lmore) alignFiles(nerr);
    if (*nerr != 0) return;
    const int readflag = cmdfm.nreadflag, first = cmdfm.nfilesFirst;
    setFirstNewFile(lmore, nerr);
    if (*nerr != 0) return;
    std::string sub = fieldtext(kmdfm.kdgsub[cmdfm.idgsub - 1], 9);
    for (char& c : sub) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dir += "/" + sub + "/";
    char dirfield[MCPFN * 2 + 1];
    setfield(dirfield, sizeof dirfield, dir);

    ftype = 0;
    int rerr = 0;
    readfl(1, lmore, 0, dirfield, sizeof dirfield, kmdfm.kdgfil, sizeof kmdfm.kdgfil, cmdfm.ndgfil, &rerr);
    if (readkeptmemory()) {
        // Memory is as it was: so are the workset and the mirroring flags.
        cmdfm.nreadflag = readflag;
        cmdfm.nfilesFirst = first;
        // Nothing was read: the read's failure is the command's.
        *nerr = rerr;
        return;
    }
    if (rerr != 0) {
        outmsg();
        clrmsg();
    }
    const int kept = lmore ? cmdfm.nfilesFirst : 0;
    // The records are named by their own names alone, as a file READ in the
    // working folder is: what is written from them goes where the user
    // works, under the name echoed, never into the auxiliary folder.
    {
        const std::vector<std::string> items = listitems(kmdfm.kdfl, MDFLNAMES + 1);
        for (int n = cmdfm.ndfl; n > kept; --n) fndelcl(kmdfm.kdfl, MDFLNAMES + 1, n);
        for (int n = kept + 1; n <= cmdfm.ndfl && n <= static_cast<int>(items.size()); ++n) {
            const std::string& full = items[static_cast<size_t>(n - 1)];
            const std::string name = full.substr(full.rfind('/') + 1);
            putcl(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
            if (*nerr != 0) return;
        }
    }
    // The sample records belong to the program: WRITE OVER must not
    // rewrite them, whatever their headers say.
    for (int n = kept + 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        *lovrok = 0;
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
    cmdfm.nreadflag = LOW;
    cmdfm.lread = 1;
    kebToTrevak(!lmore, 0, 1, nerr);
    cmdfm.lread = 0;
}

void xdeletechannel(int* nerr) {
    *nerr = 0;
    bool all = false;
    std::vector<int> numbers;
    auto collect = [&](int n) {
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    };
    while (lcmore(nerr)) {
        char text[MCPFN + 1];
        int nc = 0;
        lcchar(MCPFN, text, sizeof text, &nc);
        const std::string t(text, static_cast<size_t>(nc));
        long long a = 0, b = 0;
        if (uppertext(t) == "ALL") {
            all = true;
        } else if (integer_token(t, &a)) {
            if (a < 1 || a > cmdfm.ndfl) {
                number_error(5107, a, nerr);
                return;
            }
            collect(static_cast<int>(a));
        } else if (range_token(t, &a, &b)) {
            if (a < 1 || b > cmdfm.ndfl) {
                number_error(5107, a < 1 ? a : b, nerr);
                return;
            }
            for (long long n = a; n <= b; ++n) collect(static_cast<int>(n));
        } else {
            int first = 0, last = 0;
            const int n = nfndcl(kmdfm.kdfl, MDFLNAMES + 1, t.c_str(), static_cast<int>(t.size()) + 1, &first,
                                 &last);
            if (n < 1 || n > cmdfm.ndfl) {
                *nerr = 5106;
                setmsg("ERROR", *nerr);
                apcmsg(t);
                return;
            }
            collect(n);
        }
    }
    if (*nerr != 0) return;

    if (all) {
        deleteAllKebFiles(nerr, 1);
        if (*nerr != 0) return;
        if (const char* name = worksetName()) worksetDelete(name);
        if (cmdfm.lcommit) {
            setmsg("WARNING", 1382);
            outmsg();
            clrmsg();
        }
    } else if (!numbers.empty()) {
        std::sort(numbers.begin(), numbers.end(), std::greater<int>());
        for (int n : numbers) dropfile(n);
        if (void* tree = worksetTree()) {
            std::vector<int> positions;
            for (int n : numbers) positions.push_back(n - 1);
            worksetDeleteWfdiscs(tree, positions.data(), static_cast<int>(positions.size()));
        }
    }

    // The overall data range (YLIM ALL) is that of the files left.
    setrng();
    if (cmdfm.ndfl == 0) {
        std::fputs("\nAll files deleted.\n", stdout);
    } else {
        int nlen = 0, s1 = 0, s2 = 0;
        getfil(1, 0, &nlen, &s1, &s2, nerr);
    }
}

}  // namespace keb
