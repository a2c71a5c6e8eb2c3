#include "runtime/beside.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <optional>

#include "runtime/ending.h"
#include "runtime/messages.h"

namespace keb {

BesideCalls besidecalls = {::renameat2, ::renameat, ::linkat, ::write, ::pwrite, ::close};

namespace {

// Holds a signal back while it lives; one the calls meanwhile raised is
// taken off again, unless it was held back already before. So SIGXFSZ
// leaves a write past the file-size limit failing with EFBIG, and SIGPIPE
// a write to a pipe without a reader with EPIPE, instead of ending the
// program.
class HeldSignal {
public:
    explicit HeldSignal(int sig) : sig_(sig) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::pthread_sigmask(SIG_BLOCK, &one, &saved_);
    }
    ~HeldSignal() {
        if (!sigismember(&saved_, sig_)) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, sig_)) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, sig_);
                const timespec none{0, 0};
                ::sigtimedwait(&one, nullptr, &none);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    HeldSignal(const HeldSignal&) = delete;
    HeldSignal& operator=(const HeldSignal&) = delete;

private:
    int sig_;
    sigset_t saved_;
};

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
// at again. A link in /proc (what /dev/stdout, /dev/fd/N and
// /proc/self/fd/N lead to) names an open file, not a path: its text may
// name a file that has nothing to do with the descriptor (or a pipe), so it
// is not followed; `procfs` is set and `out` is that link's own name.
bool follow_links(const std::string& name, std::string* out, struct stat* st, int* found, int* err,
                  bool* procfs) {
    std::string path = name;
    *procfs = false;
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
        struct statfs fs {};
        if (::statfs(folder_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
            *procfs = true;
            *found = ::stat(path.c_str(), st) == 0 ? 0 : errno;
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

// The descriptor of this process that a link of /proc names (its last
// part a number, the same open file as that descriptor), or -1.
int own_descriptor(const std::string& path, const struct stat& st) {
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last.size() > 9 || last.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int fd = std::atoi(last.c_str());
    struct stat own {};
    if (::fstat(fd, &own) != 0 || own.st_dev != st.st_dev || own.st_ino != st.st_ino) return -1;
    return fd;
}

// An unnamed scratch file under $TMPDIR (or /tmp): what is meant for a
// pipe, a terminal or an open descriptor is gathered there first, since
// the writers may seek, and is sent on in order when it is whole.
int make_scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/keb-out-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// Sends the size bytes of the scratch file `from` to `to` in order. A
// reader of a pipe that goes away makes the write fail (EPIPE) instead of
// ending the program: SIGPIPE is held back meanwhile and one it raised is
// taken off again. Gives 0 or the system's error.
int send_on(int from, int to) {
    HeldSignal pipe(SIGPIPE);
    int err = 0;
    char buf[1 << 16];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buf, sizeof buf, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) err = errno;
        if (got <= 0) break;
        ssize_t done = 0;
        while (done < got && err == 0) {
            const ssize_t w = besidecalls.write(to, buf + done, static_cast<size_t>(got - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) err = w < 0 ? errno : ENOSPC;
            else done += w;
        }
        if (err != 0) break;
        at += got;
    }
    return err;
}

// A fresh name of the form ".keb-XXXXXX", not looked at: the six letters
// come from a generator seeded once from the system's random source.
std::string freshname() {
    static uint64_t state = [] {
        uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::time(nullptr));
        return seed;
    }();
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string path = ".keb-XXXXXX";
    const size_t at = path.size() - 6;
    // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (size_t k = 0; k < 6; ++k, z /= 62) path[at + k] = letters[z % 62];
    return path;
}

// Calls make(name) with fresh names until one is not taken (EEXIST): the
// name made, or empty with errno set.
template <class Make>
std::string takefreshname(Make make) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string path = freshname();
        if (make(path)) return path;
        if (errno != EEXIST) return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// A fresh temporary of the form ".keb-XXXXXX" in the folder `dir`, created
// with O_EXCL (never an existing file, never through a link) and the mode
// asked for, which the system filters by the umask as for any new file.
int make_temporary(int dir, mode_t mode, std::string* name) {
    int fd = -1;
    const std::string path = takefreshname([&](const std::string& p) {
        fd = ::openat(dir, p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    if (fd >= 0) *name = path;
    return fd;
}

struct Placed {
    std::string target;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Never destroyed: a file may be put in place from a handler that runs at
// exit, after the objects made at run time are gone.
Placed& lastplaced() {
    static Placed* p = new Placed;
    return *p;
}

// The path from the root of `name` in the folder held open as `dir`, as
// the folder is named now (after a rename of it, or of a folder above, its
// new name); `name` alone when the folder has no path (removed meanwhile).
std::string pathin(int dir, const std::string& name) {
    char link[32], here[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = dir >= 0 ? ::readlink(link, here, sizeof here - 1) : -1;
    if (n <= 0 || here[0] != '/') return name;
    std::string full(here, static_cast<size_t>(n));
    if (full.back() != '/') full += '/';
    return full + name;
}

// The last part of a path, the name of the file in its folder.
std::string lastpart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The temporaries of the writes under way, which an ending signal removes
// (or, for a file to put in place then, renames over its file): a list the
// handler walks forward, without taking memory or a lock. A file is put in
// with the ending signals held back (its temporary made and listed as one
// step) and taken out by the one store that links past it; the head is
// there from the start and never destroyed.
struct BesidePending {
    std::atomic<BesidePending*> next{nullptr};
    BesidePending* prev = nullptr;
    int dir = -1;  // the folder of both, held open
    std::string temp;
    std::string dest;
    volatile sig_atomic_t place = 0;
};

namespace {

std::atomic<BesidePending*> pendinghead{nullptr};

void atsignal(int) {
    for (BesidePending* p = pendinghead.load(std::memory_order_acquire); p != nullptr;
         p = p->next.load(std::memory_order_acquire)) {
        if (p->place) (void)::renameat(p->dir, p->temp.c_str(), p->dir, p->dest.c_str());
        else (void)::unlinkat(p->dir, p->temp.c_str(), 0);
    }
}

}  // namespace

// The write function of the stdio stream: every failure is kept with its
// reason, so that the commit reports the first one.
ssize_t beside_cookie_write(void* cookie, const char* buf, size_t size) {
    auto* self = static_cast<BesideFile*>(cookie);
    HeldSignal limit(SIGXFSZ);
    size_t done = 0;
    while (done < size) {
        const ssize_t w = besidecalls.write(self->fd_, buf + done, size - done);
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

// A folder held open for the files a FolderShare writes in it, with its
// identity; the last holder closes it.
struct SharedFolder {
    std::string path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    SharedFolder() = default;
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    ~SharedFolder() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

int sharing = 0;                            // the FolderShare scopes alive
std::shared_ptr<SharedFolder> lastfolder;  // the folder the last file was written in

}  // namespace

FolderShare::FolderShare() { ++sharing; }

FolderShare::~FolderShare() {
    if (--sharing == 0) lastfolder.reset();
}

namespace {

// The errors of making a file that come from the folder itself (no right
// to write in it, a read-only file system): the message names the folder.
bool folder_refuses(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

namespace {

// The inode flags (chattr(1)) a replaced file keeps: those of how its
// contents are kept and dumped. Append-only and immutable files are not
// replaced at all.
constexpr int KEPTFLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                          FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;

// The inode flags of the file at path; false when they cannot be read (a
// file system without them, a file the writer may not read). The look
// leaves the file's access time as it was where the writer may ask so.
bool inodeflags(const std::string& path, int* flags) {
    constexpr int how = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), how | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), how);
    if (fd < 0) return false;
    const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, flags) == 0;
    ::close(fd);
    return got;
}

// Gives the new file at fd the kept flags of the older one (oldflags).
void keepflags(int fd, int oldflags, int* err, std::string* cause) {
    int now = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &now) != 0) {
        if ((oldflags & KEPTFLAGS) == 0) return;
        *err = errno;
        *cause = "inode flags not kept";
        return;
    }
    int want = (now & ~KEPTFLAGS) | (oldflags & KEPTFLAGS);
    if (want != now && ::ioctl(fd, FS_IOC_SETFLAGS, &want) != 0) {
        *err = errno;
        *cause = "inode flags not kept";
    }
}

}  // namespace

bool BesideFile::open(const std::string& target, int* nerr, mode_t newmode, bool followlink) {
    *nerr = 0;
    discard();
    target_ = target;
    error_ = 0;
    finished_ = false;
    direct_ = false;
    placednew_ = false;
    kept_.clear();
    putbackfailure_.clear();
    whatdev_ = 0;
    whatino_ = 0;
    whatname_.clear();
    int err = 0;
    std::string folder;  // the folder that refuses the new file, for the message
    std::string cause;   // what the folder or the file refuses, for the message
    // Whether the name leads to an existing file whose permission bits the
    // new one takes; a new name (or a link not followed, which is replaced)
    // gets newmode under the umask from the system.
    bool keepmode = false;
    bool procfs = false;
    bool haveflags = false;  // the older file's inode flags were read
    int oldflags = 0;
    struct stat st {};
    // The target's folder, held open from here on: the temporary is made
    // and put in place (or removed) in it, whatever folder the program is
    // in by then, and whatever name the folder or one above it has taken.
    // Within a FolderShare, the folder the last file was written in is
    // taken again when its name still leads to it; the folder a name
    // leads to is then known without a look at the descriptor.
    int direrr = 0;
    struct stat folderst {};
    bool folderknown = false;
    auto folderfd = [&]() {
        if (dirfd_ >= 0 || direrr != 0) return dirfd_;
        const std::string dir = folder_of(resolved_);
        if (sharing > 0 && lastfolder != nullptr && lastfolder->path == dir &&
            ::stat(dir.c_str(), &folderst) == 0 && folderst.st_dev == lastfolder->dev &&
            folderst.st_ino == lastfolder->ino) {
            folder_ = lastfolder;
            dirfd_ = folder_->fd;
            folderknown = true;
            return dirfd_;
        }
        dirfd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirfd_ < 0) {
            direrr = errno;
        } else if (sharing > 0 && ::fstat(dirfd_, &folderst) == 0) {
            folderknown = true;
            folder_ = std::make_shared<SharedFolder>();
            folder_->path = dir;
            folder_->fd = dirfd_;
            folder_->dev = folderst.st_dev;
            folder_->ino = folderst.st_ino;
            lastfolder = folder_;
        }
        return dirfd_;
    };
    auto folderlook = [&](struct stat* look) {
        if (folderfd() < 0) return false;
        if (folderknown) {
            *look = folderst;
            return true;
        }
        return ::fstat(dirfd_, look) == 0;
    };
    // An ending signal waits from the temporary's making until it is
    // listed for removal: it never leaves an empty temporary behind.
    std::optional<EndingHeld> held;
    if (target.empty()) {
        err = ENOENT;
    } else {
        int found = 0;
        if (followlink) {
            follow_links(target, &resolved_, &st, &found, &err, &procfs);
        } else {
            resolved_ = target;
            found = ::lstat(resolved_.c_str(), &st) == 0 ? 0 : errno;
        }
        if (err == 0 && found == 0) {
            // A folder, a device or a pipe is not a file to replace; a link
            // not to be followed is replaced by a new file.
            if (S_ISDIR(st.st_mode)) {
                err = EISDIR;
            } else if (procfs || !S_ISREG(st.st_mode)) {
                direct_ = !S_ISLNK(st.st_mode) || procfs;
            } else {
                // A file the writer may not write (read-only, or on a
                // read-only file system) is refused, as opening it for
                // writing would be: writing beside it gives no right to
                // replace it.
                if (::faccessat(AT_FDCWD, resolved_.c_str(), W_OK, AT_EACCESS) != 0) err = errno;
                // An append-only file may not be replaced either (only
                // added to): refused now, as an immutable one is, rather
                // than when the new file cannot take its place.
                haveflags = err == 0 && inodeflags(resolved_, &oldflags);
                if (haveflags && (oldflags & FS_APPEND_FL) != 0) err = EPERM;
                // In a sticky folder only the file's owner, the folder's
                // or root may put another file in its place. A shared
                // folder's look costs nothing and comes first.
                if (err == 0 && sharing > 0) folderfd();
                const bool plain = folderknown && (folderst.st_mode & S_ISVTX) == 0;
                if (err == 0 && !plain) {
                    const uid_t me = ::geteuid();
                    struct stat fst {};
                    if (me != 0 && me != st.st_uid && folderlook(&fst) && (fst.st_mode & S_ISVTX) != 0 &&
                        me != fst.st_uid) {
                        err = EPERM;
                        folder = folder_of(resolved_);
                        cause = "sticky, the file another user's";
                    }
                }
                keepmode = true;
                mode_ = st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
                uid_ = st.st_uid;
                gid_ = st.st_gid;
            }
        } else if (err == 0 && (found != ENOENT || procfs)) {
            err = found;
        }
        // What the name writes: the file, or a new name in its folder.
        struct stat what {};
        if (err == 0 && found == 0) {
            whatdev_ = st.st_dev;
            whatino_ = st.st_ino;
        } else if (err == 0 && folderlook(&what)) {
            whatdev_ = what.st_dev;
            whatino_ = what.st_ino;
            whatname_ = lastpart(resolved_);
        }
    }
    if (err == 0 && direct_) {
        err = open_direct(procfs, st);
    } else if (err == 0) {
        held.emplace();
        fd_ = folderfd() >= 0 ? make_temporary(dirfd_, keepmode ? 0600 : newmode, &temp_) : -1;
        if (dirfd_ < 0) errno = direrr;
        struct stat made {};
        const bool looked = fd_ >= 0 && ::fstat(fd_, &made) == 0;
        // The file put in place is this one: its identity is kept from
        // this look, which no write changes.
        dev_ = looked ? made.st_dev : 0;
        ino_ = looked ? made.st_ino : 0;
        if (fd_ < 0) {
            err = errno;
            if (folder_refuses(err)) folder = folder_of(resolved_);
        } else if (keepmode) {
            // The older file's owner and group where the writer may give
            // them (else its group alone, or neither), then its permission
            // bits, never set-user-id or set-group-id.
            if (looked && (made.st_uid != uid_ || made.st_gid != gid_) && ::fchown(fd_, uid_, gid_) != 0 &&
                made.st_gid != gid_)
                (void)::fchown(fd_, static_cast<uid_t>(-1), gid_);
            if (copyattributes(resolved_, &err, &cause) && ::fchmod(fd_, mode_) != 0) err = errno;
            if (err == 0 && haveflags) keepflags(fd_, oldflags, &err, &cause);
        }
    }
    if (err == 0 && !direct_) {
        // The name in its folder, taken once where the look above took it.
        name_ = whatname_.empty() ? lastpart(resolved_) : whatname_;
        enlist();
    }
    if (err != 0) {
        discard();
        reason_ = err;
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(target_);
        if (!folder.empty()) {
            std::string why = "folder ";
            why += folder;
            why += ' ';
            why += cause.empty() ? std::string("not writable") : cause;
            apsysmsg(err, why);
        } else {
            apsysmsg(err, cause);
        }
        return false;
    }
    return true;
}

namespace {

// The extended attributes a replaced file keeps: its access ACL, the
// user's own attributes and the trusted ones (which only a privileged
// writer, root, sees and may give). Security labels belong to the system,
// which gives them to the new file by its own rules.
bool keptattribute(const char* name) {
    return std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "trusted.", 8) == 0 ||
           std::strcmp(name, "system.posix_acl_access") == 0;
}

}  // namespace

// Gives the temporary the access ACL and the user.* attributes of the file
// at `from`, and takes off an ACL the folder handed down that the older
// file did not have. False with the system's reason and what was not kept
// when one cannot be given; a file system without extended attributes has
// none to keep.
bool BesideFile::copyattributes(const std::string& from, int* err, std::string* cause) {
    std::vector<char> names(256);
    ssize_t n = 0;
    for (;;) {
        n = ::llistxattr(from.c_str(), names.data(), names.size());
        if (n >= 0) break;
        if (errno == ENOTSUP) {
            n = 0;
            break;
        }
        if (errno != ERANGE) {
            *err = errno;
            *cause = "attributes not read";
            return false;
        }
        const ssize_t need = ::llistxattr(from.c_str(), nullptr, 0);
        names.resize(need > 0 ? static_cast<size_t>(need) + 64 : names.size() * 2);
    }
    bool oldacl = false;
    std::vector<char> value;
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        if (!keptattribute(name)) continue;
        if (std::strcmp(name, "system.posix_acl_access") == 0) oldacl = true;
        ssize_t size = ::lgetxattr(from.c_str(), name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<size_t>(size) + 1);
            size = ::lgetxattr(from.c_str(), name, value.data(), value.size());
        }
        if (size < 0 || ::fsetxattr(fd_, name, value.data(), static_cast<size_t>(size), 0) != 0) {
            *err = errno;
            *cause = std::string(std::strcmp(name, "system.posix_acl_access") == 0 ? "ACL" : name) + " not kept";
            return false;
        }
    }
    if (!oldacl && ::fremovexattr(fd_, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) {
        *err = errno;
        *cause = "ACL of the folder not taken off";
        return false;
    }
    return true;
}

// A device, a pipe or a terminal has no contents to keep: it is written
// itself, never replaced. A descriptor of this process named through /proc
// (/dev/stdout, /dev/fd/1) is that descriptor, written where it stands.
// Only a device that seeks (/dev/null) takes the writes as they come; for
// the others they are gathered in a scratch file and sent on in order by
// finish, since the writers may seek. Gives 0 or the system's error.
int BesideFile::open_direct(bool procfs, const struct stat& st) {
    const int own = procfs ? own_descriptor(resolved_, st) : -1;
    // A pipe without a reader fails at once (ENXIO) rather than wait for
    // one; once open, writes wait as usual.
    const int fd = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 0)
                            : ::open(resolved_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (own < 0 && flags >= 0) {
        // Another process's open file that is a plain file is added to at
        // its end, never written from its start.
        ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | (S_ISREG(now.st_mode) ? O_APPEND : 0));
    }
    if (!S_ISREG(now.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0) {
        fd_ = fd;
        return 0;
    }
    devfd_ = fd;
    fd_ = make_scratch();
    return fd_ < 0 ? errno : 0;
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
    HeldSignal limit(SIGXFSZ);
    size_t done = 0;
    while (done < size) {
        const ssize_t w = offset >= 0 ? besidecalls.pwrite(fd_, bytes + done, size - done,
                                                           offset + static_cast<off_t>(done))
                                      : besidecalls.write(fd_, bytes + done, size - done);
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

void BesideFile::report(int err, int* nerr, const std::string& cause) {
    reason_ = err;
    *nerr = 115;
    setmsg("ERROR", *nerr);
    apcmsg(target_);
    apsysmsg(err, cause);
}

bool BesideFile::finish(int* nerr) {
    *nerr = 0;
    if (finished_) return true;
    if (fd_ < 0) {
        report(EBADF, nerr);
        return false;
    }
    // What is still to write (a stream's buffer, the file sent on) is
    // written with SIGXFSZ held; closing a descriptor writes nothing the
    // limit counts, and holds nothing.
    std::optional<HeldSignal> limit;
    if (stream_ != nullptr || devfd_ >= 0) limit.emplace(SIGXFSZ);
    if (stream_ != nullptr) {
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) failed(errno);
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (devfd_ >= 0) {
        if (error_ == 0) {
            // What the program printed before comes first on its own output.
            std::fflush(stdout);
            const int err = send_on(fd_, devfd_);
            if (err != 0) failed(err);
        }
        if (besidecalls.close(devfd_) != 0) failed(errno);
        devfd_ = -1;
    }
    if (besidecalls.close(fd_) != 0) failed(errno);
    fd_ = -1;
    if (error_ != 0) {
        const int err = error_;
        return dropped(err, nerr);
    }
    finished_ = true;
    return true;
}

int BesideFile::readytoplace(int* nerr) {
    *nerr = 0;
    if (finished_ && direct_) {
        finished_ = false;
        return 1;
    }
    if (!finished_ || temp_.empty()) {
        report(EBADF, nerr);
        return -1;
    }
    return 0;
}

// The temporary is in place (or, in a set, kept restorable): its name is
// the target's now.
bool BesideFile::placed() {
    unlist();
    temp_.clear();
    finished_ = false;
    lastplaced() = Placed{target_, dev_, ino_};
    return true;
}

// The temporary goes, the older file staying; error 115 with err, naming
// the temporary where it could not be removed.
bool BesideFile::dropped(int err, int* nerr) {
    std::string left;
    droptemporary(&left);
    report(err, nerr, left.empty() ? left : "new file left as " + left);
    return false;
}

bool BesideFile::place(int* nerr) {
    // An ending signal before the rename removes the temporary, the older
    // file staying; after it, it finds no temporary of that name left to
    // remove: the new file is in place. Nothing is held back.
    if (const int ready = readytoplace(nerr); ready != 0) return ready > 0;
    if (besidecalls.renameat(dirfd_, temp_.c_str(), dirfd_, name_.c_str()) != 0) {
        const int err = errno;
        return dropped(err, nerr);
    }
    placed();
    closefolder();
    return true;
}

bool BesideFile::commit(int* nerr) { return finish(nerr) && place(nerr); }

void BesideFile::discard() {
    std::string left;
    const int err = droptemporary(&left);
    if (err == 0) return;
    // Said at once, as a putback that fails is, whatever message the
    // caller has begun kept for it.
    const SavedMessage first;
    setmsg("ERROR", 115);
    apcmsg(target_);
    apsysmsg(err, "new file left as " + left);
    outmsg();
    clrmsg();
    first.restore();
}

int BesideFile::droptemporary(std::string* left) {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (devfd_ >= 0) {
        ::close(devfd_);
        devfd_ = -1;
    }
    int err = 0;
    if (!temp_.empty()) {
        EndingHeld held;
        unlist();
        // A folder made read-only or immutable since the temporary was made
        // keeps it: the whole new file, under a name the user is told.
        if (::unlinkat(dirfd_, temp_.c_str(), 0) != 0 && errno != ENOENT) {
            err = errno;
            *left = pathin(dirfd_, temp_);
        }
        temp_.clear();
    }
    finished_ = false;
    closefolder();
    return err;
}

void BesideFile::closefolder() {
    if (folder_ != nullptr) folder_.reset();
    else if (dirfd_ >= 0) ::close(dirfd_);
    dirfd_ = -1;
}

std::string BesideFile::destination() const { return dirfd_ >= 0 ? pathin(dirfd_, name_) : resolved_; }

std::string BesideFile::temporary() const { return temp_.empty() ? temp_ : pathin(dirfd_, temp_); }

void BesideFile::enlist() {
    static const bool hooked = atending(atsignal);
    (void)hooked;
    auto* p = new BesidePending;
    p->dir = dirfd_;
    p->temp = temp_;
    p->dest = name_;
    // Made with the ending signals held back (open).
    BesidePending* head = pendinghead.load(std::memory_order_relaxed);
    p->next.store(head, std::memory_order_relaxed);
    if (head != nullptr) head->prev = p;
    pendinghead.store(p, std::memory_order_release);
    pending_ = p;
}

void BesideFile::unlist() {
    if (pending_ == nullptr) return;
    BesidePending* p = pending_;
    pending_ = nullptr;
    // Out of the walk with one store: an ending signal before it finds the
    // file listed whole, one after it does not find it. Nothing is held
    // back.
    BesidePending* after = p->next.load(std::memory_order_relaxed);
    if (p->prev != nullptr) p->prev->next.store(after, std::memory_order_release);
    else pendinghead.store(after, std::memory_order_release);
    if (after != nullptr) after->prev = p->prev;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    delete p;
}

void BesideFile::placeatsignal() {
    if (pending_ != nullptr) pending_->place = 1;
}

bool BesideFile::placekeeping(int* nerr) {
    if (const int ready = readytoplace(nerr); ready != 0) return ready > 0;
    struct stat st {};
    const bool exists = ::fstatat(dirfd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A folder (or anything else) in the way is not swapped out: the
    // rename fails and says why.
    if (exists && !S_ISREG(st.st_mode)) return place(nerr);
    const int rc = besidecalls.renameat2(dirfd_, temp_.c_str(), dirfd_, name_.c_str(),
                                         exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
    // A file system that cannot swap (NFS, CIFS): the older file is kept
    // by other means.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) return exists ? placebeside(nerr) : placenew(nerr);
    if (rc != 0) {
        const int err = errno;
        return dropped(err, nerr);
    }
    if (exists) {
        // The temporary's name now holds what stood at the target. Only its
        // kind is checked: a regular file is kept as the older file to put
        // back; anything else (a folder or a link put there meanwhile) is
        // swapped back and the set refused. A regular file that replaced
        // the one looked at a moment before is not told apart.
        struct stat old {};
        if (::fstatat(dirfd_, temp_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) {
            const int err = S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
            besidecalls.renameat2(dirfd_, temp_.c_str(), dirfd_, name_.c_str(), RENAME_EXCHANGE);
            return dropped(err, nerr);
        }
        kept_ = temp_;
    } else {
        placednew_ = true;
    }
    return placed();
}

// The older file is kept under a fresh name first: a second hard link to
// it, so that the file itself stays where it is until the new one is
// renamed over its name, or, where the file system makes no hard links,
// the file renamed to that name (over a placeholder of the routine's own,
// so that no file of the user's is replaced), and renamed back should the
// new one fail to go in.
bool BesideFile::placebeside(int* nerr) {
    bool linked = true;
    std::string kept = takefreshname([&](const std::string& p) {
        return besidecalls.linkat(dirfd_, name_.c_str(), dirfd_, p.c_str(), 0) == 0;
    });
    int err = kept.empty() ? errno : 0;
    if (kept.empty()) {
        linked = false;
        std::string holder;
        const int fd = make_temporary(dirfd_, 0600, &holder);
        if (fd >= 0) {
            ::close(fd);
            if (besidecalls.renameat(dirfd_, name_.c_str(), dirfd_, holder.c_str()) == 0) {
                kept = holder;
            } else {
                err = errno;
                ::unlinkat(dirfd_, holder.c_str(), 0);
            }
        } else {
            err = errno;
        }
    }
    if (kept.empty()) {
        return dropped(err, nerr);
    }
    if (besidecalls.renameat(dirfd_, temp_.c_str(), dirfd_, name_.c_str()) != 0) {
        err = errno;
        if (linked) {
            // The older file never left its name: the second link goes.
            ::unlinkat(dirfd_, kept.c_str(), 0);
        } else {
            kept_ = kept;
            putback();
        }
        return dropped(err, nerr);
    }
    kept_ = kept;
    return placed();
}

// A new name where the file system cannot refuse to replace: a hard link
// to the temporary (which never replaces a file that came meanwhile), or,
// where the file system makes none, a plain rename.
bool BesideFile::placenew(int* nerr) {
    if (besidecalls.linkat(dirfd_, temp_.c_str(), dirfd_, name_.c_str(), 0) == 0) {
        ::unlinkat(dirfd_, temp_.c_str(), 0);
    } else if (errno == EEXIST || besidecalls.renameat(dirfd_, temp_.c_str(), dirfd_, name_.c_str()) != 0) {
        const int err = errno;
        return dropped(err, nerr);
    }
    placednew_ = true;
    return placed();
}

bool BesideFile::putback() {
    int err = 0;
    std::string cause;
    if (!kept_.empty()) {
        if (besidecalls.renameat2(dirfd_, kept_.c_str(), dirfd_, name_.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlinkat(dirfd_, kept_.c_str(), 0);
        } else if (besidecalls.renameat(dirfd_, kept_.c_str(), dirfd_, name_.c_str()) != 0) {
            err = errno;
            cause = "older file not put back, kept as " + pathin(dirfd_, kept_);
        }
        kept_.clear();
    } else if (placednew_) {
        // A file that was not there before goes again, if it is still the
        // one put in place.
        struct stat st {};
        if (::fstatat(dirfd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
            st.st_ino == ino_ && ::unlinkat(dirfd_, name_.c_str(), 0) != 0) {
            err = errno;
            cause = "new file not taken away again";
        }
    }
    placednew_ = false;
    if (err == 0) return true;
    // Said at once, the failure that called for the putback kept for the
    // caller; the text is kept too, for a program without the message
    // sinks to say.
    const SavedMessage first;
    setmsg("ERROR", 115);
    apcmsg(target_);
    apsysmsg(err, cause);
    putbackfailure_ = target_ + ": " + cause + " (" + std::strerror(err) + ")";
    outmsg();
    clrmsg();
    first.restore();
    return false;
}

void BesideFile::forget() {
    if (!kept_.empty()) ::unlinkat(dirfd_, kept_.c_str(), 0);
    kept_.clear();
    placednew_ = false;
    closefolder();
}

bool BesideFile::samefileas(const BesideFile& other) const {
    if (direct_ || other.direct_ || (whatdev_ == 0 && whatino_ == 0) || whatname_ != other.whatname_) return false;
    return whatdev_ == other.whatdev_ && whatino_ == other.whatino_;
}

bool commitset(const std::vector<BesideFile*>& files, int* nerr) {
    *nerr = 0;
    // Two names that write one file would leave only the last written.
    for (size_t i = 1; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (files[i]->samefileas(*files[j])) {
                for (BesideFile* g : files) g->discard();
                *nerr = 1315;
                setmsg("ERROR", *nerr);
                apcmsg(files[i]->target());
                return false;
            }
        }
    }
    for (BesideFile* f : files) {
        if (!f->finish(nerr)) {
            for (BesideFile* g : files) g->discard();
            return false;
        }
    }
    // Each older file stays restorable, under the temporary's name, until
    // every file of the set is in place; a failure puts them all back. An
    // ending signal that comes meanwhile waits until the set is in whole,
    // or put back whole: never half a set. (Not while the files are
    // finished: a pipe among them that lost its reader must fail with
    // EPIPE, not end the program.)
    EndingHeld held;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->placekeeping(nerr)) {
            for (size_t j = i; j-- > 0;) files[j]->putback();
            for (BesideFile* g : files) g->discard();
            return false;
        }
    }
    for (BesideFile* f : files) f->forget();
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

bool besidetarget(const std::string& name, std::string* resolved, int* err, struct stat* st, bool* exists) {
    *err = 0;
    struct stat look {};
    int found = 0;
    bool procfs = false;
    const bool followed = follow_links(name, resolved, &look, &found, err, &procfs);
    if (st != nullptr) *st = look;
    if (exists != nullptr) *exists = followed && found == 0;
    return followed;
}

void writefailed(const std::string& name, int err, int* nerr) {
    *nerr = 115;
    setmsg("ERROR", *nerr);
    apcmsg(name);
    apsysmsg(err != 0 ? err : EIO);
}

}  // namespace keb
