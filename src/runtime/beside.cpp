#include "runtime/beside.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>

#include "runtime/messages.h"

namespace keb {

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a name leads to: a symbolic link is followed, link after link,
// to the name it holds (relative to the link's own folder), whether or not
// that file exists yet. Gives up, with ELOOP, after 40 links. The last
// look at the file (not a link) is kept in `st`, with `found` the system's
// error of that look (0 when the file exists), so that it is not looked
// at again.
bool follow_links(const std::string& name, std::string* out, struct stat* st, int* found, int* err) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.c_str(), st) != 0) {
            *found = errno;
            *out = path;
            return true;
        }
        if (!S_ISLNK(st->st_mode)) {
            *found = 0;
            *out = path;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            *err = errno;
            return false;
        }
        std::string next(buf, static_cast<size_t>(n));
        if (next.empty() || next[0] != '/') {
            const std::string folder = folder_of(path);
            next = (path.find('/') == std::string::npos ? std::string() : folder + "/") + next;
        }
        path = next;
    }
    *err = ELOOP;
    return false;
}

// A fresh temporary of the form ".keb-XXXXXX" in `folder`, created with
// O_EXCL (never an existing file, never through a link) and the mode
// asked for, which the system filters by the umask as for any new file.
// The six letters come from a generator seeded once from the system's
// random source; a name taken is tried again with the next.
int make_temporary(const std::string& folder, mode_t mode, std::string* name) {
    static uint64_t state = [] {
        uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::time(nullptr));
        return seed;
    }();
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string path = folder + "/.keb-XXXXXX";
    const size_t at = path.size() - 6;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (size_t k = 0; k < 6; ++k, z /= 62) path[at + k] = letters[z % 62];
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *name = path;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

struct Placed {
    std::string target;
    dev_t dev = 0;
    ino_t ino = 0;
};

Placed& lastplaced() {
    static Placed p;
    return p;
}

}  // namespace

// The write function of the stdio stream: every failure is kept with its
// reason, so that the commit reports the first one.
ssize_t beside_cookie_write(void* cookie, const char* buf, size_t size) {
    auto* self = static_cast<BesideFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(self->fd_, buf + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            self->failed(w < 0 ? errno : ENOSPC);
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

namespace {

ssize_t cookie_read(void*, char*, size_t) { return 0; }

int cookie_seek(void* cookie, off64_t* offset, int whence) {
    auto* self = static_cast<BesideFile*>(cookie);
    const off_t at = ::lseek(self->fd(), static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int cookie_close(void*) { return 0; }

}  // namespace

BesideFile::~BesideFile() { discard(); }

bool BesideFile::open(const std::string& target, int* nerr, mode_t newmode, bool followlink) {
    *nerr = 0;
    discard();
    target_ = target;
    error_ = 0;
    finished_ = false;
    direct_ = false;
    int err = 0;
    // Whether the name leads to an existing file whose permission bits the
    // new one takes; a new name (or a link not followed, which is replaced)
    // gets newmode under the umask from the system.
    bool keepmode = false;
    if (target.empty()) {
        err = ENOENT;
    } else {
        struct stat st {};
        int found = 0;
        if (followlink) {
            follow_links(target, &resolved_, &st, &found, &err);
        } else {
            resolved_ = target;
            found = ::lstat(resolved_.c_str(), &st) == 0 ? 0 : errno;
        }
        if (err == 0 && found == 0) {
            // A folder, a device or a pipe is not a file to replace; a link
            // not to be followed is replaced by a new file.
            if (S_ISDIR(st.st_mode)) err = EISDIR;
            else if (S_ISLNK(st.st_mode)) keepmode = false;
            else if (!S_ISREG(st.st_mode)) direct_ = true;
            else {
                keepmode = true;
                mode_ = st.st_mode & 07777;
            }
        } else if (err == 0 && found != ENOENT) {
            err = found;
        }
    }
    if (err == 0 && direct_) {
        // A device or a pipe (/dev/null, a terminal) has no contents to
        // keep: it is written itself.
        fd_ = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) err = errno;
    } else if (err == 0) {
        fd_ = make_temporary(folder_of(resolved_), keepmode ? 0600 : newmode, &temp_);
        if (fd_ < 0) err = errno;
        else if (keepmode && ::fchmod(fd_, mode_) != 0) err = errno;
    }
    if (err != 0) {
        discard();
        reason_ = err;
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(target_);
        apcmsg("(" + std::string(std::strerror(err)) + ")");
        return false;
    }
    return true;
}

FILE* BesideFile::stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        cookie_io_functions_t io{cookie_read, beside_cookie_write, cookie_seek, cookie_close};
        stream_ = ::fopencookie(this, "w+", io);
    }
    return stream_;
}

bool BesideFile::write(const void* data, size_t size, int* nerr, off_t offset) {
    *nerr = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t w = offset >= 0
                              ? ::pwrite(fd_, bytes + done, size - done, offset + static_cast<off_t>(done))
                              : ::write(fd_, bytes + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            failed(w < 0 ? errno : ENOSPC);
            report(error_, nerr);
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

void BesideFile::failed(int err) {
    if (error_ == 0) error_ = err != 0 ? err : EIO;
}

void BesideFile::report(int err, int* nerr) {
    reason_ = err;
    *nerr = 115;
    setmsg("ERROR", *nerr);
    apcmsg(target_);
    apcmsg("(" + std::string(std::strerror(err)) + ")");
}

bool BesideFile::finish(int* nerr) {
    *nerr = 0;
    if (finished_) return true;
    if (fd_ < 0) {
        report(EBADF, nerr);
        return false;
    }
    if (stream_ != nullptr) {
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) failed(errno);
        std::fclose(stream_);
        stream_ = nullptr;
    }
    struct stat st {};
    if (error_ == 0 && ::fstat(fd_, &st) != 0) failed(errno);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    if (::close(fd_) != 0) failed(errno);
    fd_ = -1;
    if (error_ != 0) {
        const int err = error_;
        discard();
        report(err, nerr);
        return false;
    }
    finished_ = true;
    return true;
}

bool BesideFile::place(int* nerr) {
    *nerr = 0;
    if (finished_ && direct_) {
        finished_ = false;
        return true;
    }
    if (!finished_ || temp_.empty()) {
        report(EBADF, nerr);
        return false;
    }
    if (::rename(temp_.c_str(), resolved_.c_str()) != 0) {
        const int err = errno;
        discard();
        report(err, nerr);
        return false;
    }
    temp_.clear();
    finished_ = false;
    lastplaced() = Placed{target_, dev_, ino_};
    return true;
}

bool BesideFile::commit(int* nerr) { return finish(nerr) && place(nerr); }

void BesideFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    finished_ = false;
}

bool commitset(const std::vector<BesideFile*>& files, int* nerr) {
    *nerr = 0;
    for (BesideFile* f : files) {
        if (!f->finish(nerr)) {
            for (BesideFile* g : files) g->discard();
            return false;
        }
    }
    for (BesideFile* f : files) {
        if (!f->place(nerr)) {
            for (BesideFile* g : files) g->discard();
            return false;
        }
    }
    return true;
}

bool commitall(const BesideSet& files, int* nerr) {
    std::vector<BesideFile*> list;
    for (const auto& f : files) list.push_back(f.get());
    return commitset(list, nerr);
}

bool placedidentity(const std::string& target, dev_t* dev, ino_t* ino) {
    const Placed& p = lastplaced();
    if (p.target.empty() || p.target != target) return false;
    *dev = p.dev;
    *ino = p.ino;
    return true;
}

bool besidetarget(const std::string& name, std::string* resolved, int* err) {
    *err = 0;
    struct stat st {};
    int found = 0;
    return follow_links(name, resolved, &st, &found, err);
}

void writefailed(const std::string& name, int err, int* nerr) {
    *nerr = 115;
    setmsg("ERROR", *nerr);
    apcmsg(name);
    apcmsg("(" + std::string(std::strerror(err != 0 ? err : EIO)) + ")");
}

}  // namespace keb
