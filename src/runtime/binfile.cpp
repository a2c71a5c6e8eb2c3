#include "runtime/binfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "runtime/beside.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MAXNAME = 1024;

// The file name as the opener takes it: up to the first NUL, at most namelen
// and 1024 characters, trailing blanks dropped (the first character kept).
std::string opener_name(const char* name, int namelen) {
    int limit = namelen < MAXNAME ? namelen : MAXNAME;
    if (limit < 0) limit = 0;
    size_t n = strnlen(name, static_cast<size_t>(limit));
    while (n > 1 && name[n - 1] == ' ') --n;
    return std::string(name, n);
}

// The mode word begins with `word` (its leading characters only count).
bool modeis(const char* mode, int modesize, const char* word) {
    size_t k = std::strlen(word);
    if (modesize < static_cast<int>(k)) return false;
    return std::strncmp(mode, word, k) == 0;
}

void open_failed(int err, const std::string& name, int* nerr) {
    *nerr = 101;
    setmsg("ERROR", *nerr);
    apcmsg(name);
    apsysmsg(err, err == ESPIPE ? "a pipe" : "");
}

// The files znfile made, by descriptor: written beside their targets until
// zcommit puts them in place.
std::map<int, std::unique_ptr<BesideFile>>& besides() {
    static std::map<int, std::unique_ptr<BesideFile>> open;
    return open;
}

BesideFile* beside_of(int handle) {
    if (handle >= 0) return nullptr;
    auto it = besides().find(-handle);
    return it == besides().end() ? nullptr : it->second.get();
}

// The size each descriptor the openers gave had when it was opened only to
// be read, from the look made then (-1: not noted), so that a reader asks
// the system once. Every descriptor they give notes its own.
std::vector<long long> openedsizes;

void noteopened(int fd, long long size) {
    if (fd < 0) return;
    if (static_cast<std::size_t>(fd) >= openedsizes.size()) openedsizes.resize(static_cast<std::size_t>(fd) + 1, -1);
    openedsizes[static_cast<std::size_t>(fd)] = size;
}

// The status of a refused open: 1 when access was denied (an append-only
// or immutable file among them), 2 for any other failure.
int refusal(int err) { return (err == EACCES || err == EPERM) ? 1 : 2; }

// The opener; `beside` begins a file made anew beside its name (for
// callers that put it in place by zclosec or zcommit), else the file of
// the name is made, or emptied, and written where it stands.
void openfile(int* handle, const char* name, int create, int readonly, int* status, int namelen, bool beside) {
    *status = 0;
    std::string fn = opener_name(name, namelen);
    int flags = (readonly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    int fd;
    struct stat looked {};  // the file opened to be read, as it was then
    if (create && beside) {
        // Put there only when it is closed whole (zclosec or zcommit);
        // until then, and when it is given up (zclose), a file of that
        // name stays as it was.
        const SavedMessage kept;
        auto file = std::make_unique<BesideFile>();
        int nerr = 0;
        if (!file->open(fn, &nerr)) {
            kept.restore();
            errno = file->reason();
            *status = refusal(errno);
            *handle = 1;
            return;
        }
        *handle = -file->fd();
        noteopened(file->fd(), -1);
        besides()[file->fd()] = std::move(file);
        return;
    } else if (create) {
        // Whatever the program writes through the descriptor is in the
        // file when it closes it, or ends. An append-only or immutable
        // file may not be emptied: the system refuses the open (EPERM).
        // A FIFO or a socket is refused as the readers refuse one (the
        // transfers go to word addresses): looked at before it is opened,
        // so that no program reading it sees a writer come and go, and
        // again once open, should it have come to stand at the name
        // meanwhile (the open never waits).
        struct stat st {};
        if (::stat(fn.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            *status = refusal(ESPIPE);
            *handle = 1;
            errno = ESPIPE;
            return;
        }
        fd = ::open(fn.c_str(), flags | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
        if (fd >= 0 && ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = ESPIPE;
        } else if (fd >= 0) {
            ::fcntl(fd, F_SETFL, flags);  // a device waits for its data as before
        }
    } else {
        // A FIFO (or a socket) refused at once, whether or not a program
        // writes to it.
        fd = openwithoutwaiting(fn.c_str(), flags, &looked);
    }
    if (fd < 0) {
        *status = refusal(errno);
        *handle = 1;
        return;
    }
    noteopened(fd, readonly && !create && S_ISREG(looked.st_mode) ? static_cast<long long>(looked.st_size) : -1);
    *handle = -fd;
}

}  // namespace

void zopenc(int* handle, const char* name, int create, int readonly, int* status, int namelen) {
    openfile(handle, name, create, readonly, status, namelen, true);
}

// A user program has no call that puts a file begun beside its name in
// place: it closes the descriptor, or ends. Its file is made at its name.
void zopenc_(int* handle, const char* name, const int* create, const int* readonly, int* status,
             int namelen) {
    openfile(handle, name, *create, *readonly, status, namelen, false);
}

void zopen(int* handle, const char* name, int namesize, const char* mode, int modesize, int* nerr) {
    *nerr = 0;
    *handle = 1;
    std::string fn = opener_name(name, namesize);
    // A name that leads to nothing is 108; the check is made when the open
    // fails, so that a file that opens costs one system call.
    auto missing = [&]() {
        struct stat st;
        if (!fn.empty() && ::stat(fn.c_str(), &st) == 0) return false;
        *nerr = 108;
        setmsg("ERROR", *nerr);
        apcmsg(fn);
        return true;
    };
    if (fn.empty()) {
        missing();
        return;
    }
    int readonly;
    if (modeis(mode, modesize, "DATA")) {
        readonly = 0;
    } else if (modeis(mode, modesize, "RODATA")) {
        readonly = 1;
    } else if (modeis(mode, modesize, "ROUNFR") || modeis(mode, modesize, "RODIR")) {
        if (missing()) return;
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(fn);
        apcmsg(modeis(mode, modesize, "ROUNFR") ? "ROUNFR files not supported at this time-zopen"
                                                : "RODIR files not supported at this time-zopen");
        apimsg(1);
        apcmsg(")");
        return;
    } else {
        if (missing()) return;
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(fn);
        apcmsg("(Bad value for file type =");
        apcmsg(mode, modesize);
        apcmsg(")");
        return;
    }
    int status = 0;
    zopenc(handle, fn.c_str(), 0, readonly, &status, static_cast<int>(fn.size()));
    if (status != 0) {
        const int err = errno;
        if (!missing()) open_failed(err, fn, nerr);
    }
}

void znfile(int* handle, const char* name, int namesize, const char* mode, int modesize, int* nerr) {
    *nerr = 0;
    *handle = 1;
    std::string fn = opener_name(name, namesize);
    if (!modeis(mode, modesize, "DATA")) {
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(fn);
        aplmsg("Bad value for file type = ");
        apcmsg(mode, modesize);
        return;
    }
    auto file = std::make_unique<BesideFile>();
    if (!file->open(fn, nerr)) return;
    *handle = -file->fd();
    noteopened(file->fd(), -1);
    besides()[file->fd()] = std::move(file);
}

int openwithoutwaiting(const char* path, int flags, struct stat* look) {
    *look = {};
    const int fd = ::open(path, flags | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, look) != 0) *look = {};
    if (S_ISFIFO(look->st_mode) || S_ISSOCK(look->st_mode)) {
        ::close(fd);
        errno = ESPIPE;
        return -1;
    }
    // Its status flags those it was opened with, less the one.
    if ((flags & O_ACCMODE) != O_RDONLY || !S_ISREG(look->st_mode)) ::fcntl(fd, F_SETFL, flags);
    return fd;
}

long long zsize(int handle) {
    if (handle >= 0) return -1;
    const int fd = -handle;
    if (static_cast<std::size_t>(fd) < openedsizes.size() && openedsizes[static_cast<std::size_t>(fd)] >= 0)
        return openedsizes[static_cast<std::size_t>(fd)];
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void zcommit(int handle, int* nerr) {
    *nerr = 0;
    BesideFile* file = beside_of(handle);
    if (file == nullptr) {
        zclosec(handle);
        return;
    }
    std::unique_ptr<BesideFile> owned = std::move(besides()[-handle]);
    besides().erase(-handle);
    owned->commit(nerr);
}

void zclose(int handle, int* nerr) {
    *nerr = 0;
    if (beside_of(handle) != nullptr) {
        besides().erase(-handle);  // its destructor removes the unfinished file
        return;
    }
    if (handle < 0) zclosec(handle);
}

void zclosec(int handle) {
    if (beside_of(handle) != nullptr) {
        // The close of a file zopenc made anew puts it in place; a failure
        // is said at once (naming the file and the reason), the older file
        // kept.
        int nerr = 0;
        zcommit(handle, &nerr);
        if (nerr != 0) {
            outmsg();
            clrmsg();
        }
        return;
    }
    if (handle < 0) ::close(-handle);
}

void zrabs(int handle, void* words, int nwords, long address, int* nerr) {
    *nerr = 0;
    if (nwords == 0) return;
    if (handle > 0 || nwords < 0 || address < 0) {
        *nerr = 114;
        return;
    }
    size_t want = 4 * static_cast<size_t>(nwords);
    ssize_t got = ::pread(-handle, words, want, static_cast<off_t>(address) * 4);
    if (got < 0 || static_cast<size_t>(got) != want) *nerr = 114;
}

void zwabs(int handle, const void* words, int nwords, long address, int* nerr) {
    *nerr = 0;
    if (nwords == 0) return;
    if (handle > 0 || nwords < 0 || address < 0) {
        *nerr = 115;
        return;
    }
    const int fd = -handle;
    const auto* bytes = static_cast<const unsigned char*>(words);
    const long total = 4 * static_cast<long>(nwords);
    const long pos = address * 4;
    // A file znfile made is written by its own routine, which names the
    // file and the reason of a failure and holds SIGXFSZ off meanwhile.
    if (BesideFile* file = beside_of(handle)) {
        file->write(bytes, static_cast<size_t>(total), nerr, static_cast<off_t>(pos));
        return;
    }
    // One transfer for the whole run (a system call for each small piece
    // costs more than the copying), repeated only for what a short write
    // left over.
    long written = 0;
    while (written < total) {
        const ssize_t w = ::pwrite(fd, bytes + written, static_cast<size_t>(total - written), pos + written);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *nerr = 115;
            return;
        }
        written += w;
    }
}

int zfailure(int handle) {
    const BesideFile* file = beside_of(handle);
    return file != nullptr ? file->failure() : 0;
}

void zgetc(const void* words, char* text, int count) {
    if (count > 0) std::memcpy(text, words, static_cast<size_t>(count));
}

void zputc(const char* text, int /*textsize*/, void* words, int count) {
    if (count > 0) std::memcpy(words, text, static_cast<size_t>(count));
}

void zmemad(const void* address, long* ordinal) {
    *ordinal = static_cast<long>(reinterpret_cast<std::uintptr_t>(address) / 2);
}

}  // namespace keb
