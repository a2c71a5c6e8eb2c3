#include "runtime/textfile.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#ifndef KEB_USER_LIBRARY
#include "runtime/terminal.h"
#endif

namespace keb {

std::string filename_of(const char* name, int namesize) {
    int n = namesize < 1 ? 0 : namesize;
    int i = 0;
    while (i < n && name[i] == ' ') ++i;
    int j = i;
    while (j < n && name[j] != ' ' && name[j] != '\0') ++j;
    return std::string(name + i, static_cast<size_t>(j - i));
}

namespace {

// A stream held by this thread while it lives (flockfile), so that the
// characters read meanwhile need no lock each.
class StreamLock {
public:
    explicit StreamLock(FILE* stream) : stream_(stream) { flockfile(stream_); }
    ~StreamLock() { funlockfile(stream_); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    FILE* stream_;
};

// The mode word's leading characters, never read past its field.
bool modeis(const char* mode, int modesize, const char* word) {
    size_t k = std::strlen(word);
    if (mode == nullptr || modesize < 0 || static_cast<size_t>(modesize) < k) return false;
    return std::strncmp(mode, word, k) == 0;
}

// Name text up to the last non-blank, as messages show it.
void apname(const char* name, int namesize) { apcmsg(name, namesize); }

}  // namespace

void zinquire(const char* name, int* exists) {
    // Callers pass fields; a NUL ends the name at the latest.
    std::string fn = filename_of(name, static_cast<int>(strnlen(name, 4096)));
    struct stat st;
    *exists = (!fn.empty() && ::stat(fn.c_str(), &st) == 0) ? 1 : 0;
}

namespace {

void opentext(FILE** stream, const char* name, int namesize, const char* mode, int modesize, bool lines,
              int* nerr) {
    *nerr = 0;
    *stream = nullptr;
    std::string fn = filename_of(name, namesize);
    struct stat st;
    if (fn.empty() || ::stat(fn.c_str(), &st) != 0) {
        *nerr = 108;
        setmsg("ERROR", *nerr);
        apname(name, namesize);
        return;
    }
    if (!modeis(mode, modesize, "TEXT") && !modeis(mode, modesize, "ROTEXT") &&
        !modeis(mode, modesize, "READ")) {
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apname(name, namesize);
        apcmsg("(Bad value for file type =");
        apcmsg(mode, modesize);
        apcmsg(")");
        return;
    }
    *stream = lines ? fopenlines(fn.c_str()) : fopenwithoutwaiting(fn.c_str());
    if (*stream == nullptr) {
        const int err = errno;
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apname(name, namesize);
        apsysmsg(err, err == ESPIPE ? "a pipe" : "");
    }
}

}  // namespace

void zopens(FILE** stream, const char* name, int namesize, const char* mode, int modesize, int* nerr) {
    opentext(stream, name, namesize, mode, modesize, true, nerr);
}

void zopensdata(FILE** stream, const char* name, int namesize, int* nerr) {
    opentext(stream, name, namesize, "ROTEXT", 6, false, nerr);
}

FILE* fopenwithoutwaiting(const char* path, const char* mode) {
    struct stat look {};
    const int fd = openwithoutwaiting(path, O_RDONLY | O_CLOEXEC, &look);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

bool readwhole(FILE* f, std::string* text) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

FILE* fopenlines(const char* path) {
    // Opened without waiting for a writer; a pipe's status flags are then
    // put back, so that its reads wait for the lines to come.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    bool pipe = err == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    char first = 0;
    ssize_t got = -1;
    if (pipe) {
        // Nothing to read and no program to write (end of file at once):
        // refused rather than read as an empty file. A byte that is there
        // already is put back below.
        got = ::read(fd, &first, 1);
        if (got == 0) err = ENXIO;
        else if (got < 0 && errno != EAGAIN) err = errno;
    }
    if (err == 0 && !S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
    }
    FILE* f = err == 0 ? ::fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        if (err == 0) err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    if (got == 1) std::ungetc(static_cast<unsigned char>(first), f);
    return f;
}

void znfiles(FILE** stream, const char* name, int namesize, const char* mode, int modesize, int* nerr) {
    *nerr = 0;
    *stream = nullptr;
    if (!modeis(mode, modesize, "TEXT")) {
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apname(name, namesize);
        aplmsg("Bad value for file type = ");
        apcmsg(mode, modesize);
        return;
    }
    std::string fn = filename_of(name, namesize);
    // Created with 0666 filtered by the umask; never truncated here.
    int fd = fn.empty() ? -1 : ::open(fn.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd >= 0) {
        *stream = ::fdopen(fd, "r+");
        if (*stream == nullptr) ::close(fd);
    }
    if (*stream == nullptr) {
        const int err = fn.empty() ? ENOENT : errno;
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apname(name, namesize);
        apsysmsg(err);
        errno = err;  // for a caller that reports the failure under its own number
    }
}

void zcloses(FILE* stream, int* status) {
    *status = 0;
    if (stream == nullptr || std::fclose(stream) != 0) *status = -1;
}

void zdest(char* name, int namesize, int* nerr) {
    *nerr = 0;
    int exists = 0;
    std::string fn = filename_of(name, namesize);
    struct stat st;
    exists = (!fn.empty() && ::lstat(fn.c_str(), &st) == 0);
    if (!exists) {
        *nerr = 108;
        setmsg("ERROR", *nerr);
        apname(name, namesize);
        return;
    }
    int n = indexb(name, namesize);
    if (n < namesize) name[n] = '\0';
    if (::unlink(fn.c_str()) != 0) *nerr = -1;
}

void zdestf(const char* base, int size, int* nerr) {
    *nerr = 0;
    // A base without a name (blank or empty) names no family: deleting
    // "01" to "99" in the working directory is never meant.
    if (size < 1 || base[0] == ' ' || base[0] == '\0') {
        *nerr = 914;
        setmsg("ERROR", *nerr);
        return;
    }
    // The family's stem is the base's name (its text up to the first blank,
    // at most 126 characters): the file layer would cut a member's name at
    // a blank and delete a file outside the family.
    int n = indexb(base, size);
    if (n > 126) n = 126;
    std::string stem = filename_of(base, n);
    for (int k = 1; k <= 99; ++k) {
        char name[131];
        std::snprintf(name, sizeof name, "%s%02d", stem.c_str(), k);
        zdest(name, static_cast<int>(std::strlen(name)) + 1, nerr);
        if (*nerr != 0) break;
    }
    if (*nerr == 108) {
        *nerr = 0;
        clrmsg();
    }
}

int getline(FILE* stream, char* buf, int size) {
    if (size < 2) {
        if (size >= 1) buf[0] = '\0';
        return 0;
    }
    // The stream taken once for the whole line, not once a character.
    StreamLock taken(stream);
    int count = 0;
    for (;;) {
        if (count >= size - 1) break;
        int c = getc_unlocked(stream);
        if (c == EOF) {
            buf[count] = '\0';
            return -(count + 1);
        }
        if (c == '\n' || c == '\0') break;
        buf[count++] = static_cast<char>(c);
    }
    buf[count] = '\0';
    return count;
}

int getfline(FILE* stream, char* buf, int size) {
    if (size < 1) return 0;
    StreamLock taken(stream);
    int count = 0;
    bool eof = false;
    while (count < size) {
        int c = getc_unlocked(stream);
        if (c == EOF) {
            eof = true;
            break;
        }
        if (c == '\n' || c == '\0') break;
        buf[count++] = static_cast<char>(c);
    }
    if (count < size) std::memset(buf + count, ' ', static_cast<size_t>(size - count));
    buf[size - 1] = '\0';
    return eof ? -(count + 1) : count;
}

int backspace(FILE* stream, int nlines) {
    std::fflush(stream);
    long p = std::ftell(stream);
    if (p < 0) return 1;  // a stream without a position cannot move back
    if (p == 0) return 0;
    std::vector<char> work;
    try {
        work.resize(static_cast<size_t>(p) + 1);
    } catch (...) {
        std::fputs("error allocating memory in backspace\n", stdout);
        return 1;
    }
    if (std::fseek(stream, 0, SEEK_SET) != 0) return 1;
    size_t got = std::fread(work.data(), 1, static_cast<size_t>(p), stream);
    long pos = static_cast<long>(got);
    for (int l = 0; l < nlines && pos > 0; ++l) {
        if (work[static_cast<size_t>(pos - 1)] == '\n') --pos;
        while (pos > 0 && work[static_cast<size_t>(pos - 1)] != '\n') --pos;
    }
    return std::fseek(stream, pos, SEEK_SET) == 0 ? 0 : 1;
}

void zbasename(char* field, int size) {
    const char* aux = std::getenv("KEBAUX");
#ifdef KEB_USER_LIBRARY
    // A user program does not end for want of the auxiliary directory: the
    // field stays blank and what needs the directory finds nothing there.
    if (aux == nullptr || std::strlen(aux) > 115) {
        setfield(field, size, "");
        return;
    }
#endif
    if (aux == nullptr) {
        std::fputs("ERROR: Environmental variable KEBAUX not defined.\n", stderr);
        std::exit(1);
    }
    if (std::strlen(aux) > 115) {
        std::fputs("ERROR: Environmental variable KEBAUX too long.\n", stderr);
        std::exit(1);
    }
    setfield(field, size, aux);
}

std::string auxpath(const std::string& relative) {
    char aux[129];
    zbasename(aux, 129);
    return fieldtext(aux, 129) + "/" + relative;
}

void zauxfile(const char* subdir, int subsize, const char* name, int namesize, int* nerr) {
    *nerr = 0;
    std::string fn = filename_of(name, namesize);
    struct stat st;
    if (fn.empty() || ::stat(fn.c_str(), &st) != 0) {
        *nerr = 108;
        setmsg("ERROR", *nerr);
        apcmsg(name, namesize);
        return;
    }
    std::string::size_type slash = fn.rfind('/');
    std::string file = slash == std::string::npos ? fn : fn.substr(slash + 1);
    char target[129];
    zbasename(target, 129);
    crname(target, 129, '/', subdir, subsize, nerr);
    if (*nerr != 0) return;
    char filefield[129];
    setfield(filefield, 129, file);
    crname(target, 129, '/', filefield, 129, nerr);
    if (*nerr != 0) return;
    std::string tpath = fieldtext(target, 129);
    if (::stat(tpath.c_str(), &st) == 0) {
#ifndef KEB_USER_LIBRARY
        std::fputs(" Global file with this name already exists\n", stdout);
        for (;;) {
            static const char kAsk[] = "Do you want to overwrite this file?  $";
            // End of input gives no answer, and neither does standard input
            // that is no terminal: the file is kept.
            char c = 'n';
            if (replyfromterminal(kAsk, sizeof kAsk - 1, false)) {
                char reply[82];
                int eofs = zgpmsg_eofs();
                zgpmsg(kAsk, sizeof kAsk - 1, reply, 81);
                if (zgpmsg_eofs() == eofs) c = reply[0];
            }
            if (c == 'y' || c == 'Y') break;
            if (c == 'n' || c == 'N') {
                *nerr = 109;
                setmsg("ERROR", *nerr);
                apcmsg(tpath);
                return;
            }
            std::fputs("  Please answer with a \"YES\" or \"NO\".\n", stdout);
        }
#endif
    }
    // The program copies the bytes itself: no command line is built from names.
    // The copy is written beside an installed file of the name and replaces
    // it only once whole: a copy that fails (a source that cannot be read, a
    // full disk) leaves the installed file as it was.
    FILE* in = fopenlines(fn.c_str());
    BesideFile out;
    int werr = 0;
    bool ok = in != nullptr && out.open(tpath, &werr, 0777);
    if (ok) {
        char buf[65536];
        size_t k;
        while (ok && (k = std::fread(buf, 1, sizeof buf, in)) > 0) ok = out.write(buf, k, &werr);
        if (std::ferror(in)) ok = false;
    }
    if (in) std::fclose(in);
    if (ok) ok = out.commit(&werr);
    else out.discard();
    if (ok) {
        // Installed files are scripts of the auxiliary directory: readable and
        // runnable by everyone the umask allows.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(tpath.c_str(), 0777 & ~mask);
    } else {
        // The copy's own error number, whatever the step that failed.
        clrmsg();
        *nerr = 1111;
        setmsg("ERROR", *nerr);
    }
}

int zfiles(const char* dir, const char* pattern, char** list, int* count, int* nerr,
           std::vector<std::string>* blanknames) {
    *nerr = 0;
    *count = 0;
    *list = nullptr;
    std::string path = std::string(dir) + pattern;
    glob_t g;
    std::memset(&g, 0, sizeof g);
    int rc = ::glob(path.c_str(), 0, nullptr, &g);
    if (rc != 0 && rc != GLOB_NOMATCH) {
        ::globfree(&g);
        *nerr = 1;
        return 0;
    }
    // glob sorts by the collation of the locale; the list is in byte order.
    std::vector<std::string> names;
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        const char* name = g.gl_pathv[i];
        if (std::strpbrk(name, " \t") == nullptr) names.emplace_back(name);
        else if (blanknames != nullptr) blanknames->emplace_back(name);
    }
    ::globfree(&g);
    std::sort(names.begin(), names.end());
    if (blanknames != nullptr) std::sort(blanknames->begin(), blanknames->end());
    size_t need = 2;
    for (const auto& n : names) need += n.size() + 1;
    size_t cap = 5000;
    while (cap < need + 80) cap += 5000;
    char* buf = static_cast<char*>(std::malloc(cap + 1));
    if (buf == nullptr) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        outmsg();
        return 0;
    }
    std::string text = " ";
    for (const auto& n : names) {
        text += n;
        text += ' ';
    }
    text += ' ';
    std::memcpy(buf, text.c_str(), text.size() + 1);
    *list = buf;
    *count = static_cast<int>(names.size());
    return 1;
}

}  // namespace keb
