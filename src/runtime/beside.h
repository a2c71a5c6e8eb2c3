#pragma once
// A whole file written beside the file it replaces. The new contents go
// into a temporary of a fresh name in the target's own folder; only when
// every byte of it was written and closed without an error is it renamed
// over the target, in one step. Until then the old file stays as it was,
// byte for byte, and a write that fails leaves nothing behind: the
// temporary is removed (a folder made read-only or immutable meanwhile may
// keep it: the message then names it). An ending signal (runtime/ending.h) removes the
// temporaries of the writes under way. The target's folder is held open
// from the start, and the temporary made, put in place or removed in it:
// a change of the program's folder, or a rename of the folder or of one
// above it, before the end changes nothing. The
// file is not synced to the disk: the file
// system reports a full disk or a size limit at the write or the close,
// both checked, and a sync per file made writing a thousand short files
// seven times slower.
//
// A name that is a symbolic link writes the file the link names (the link
// stays a link). An existing file the writer may not write (read-only, say)
// is refused, and so is a file in a folder the writer may not write, the
// folder named as the cause: no temporary can be made there, and writing
// the file where it stands could not keep the old contents when a write
// fails. The new file takes the old file's permission bits but for
// set-user-id and set-group-id, and its owner and group where the writer
// may give them; a new name gets the mode asked for (0666, or 0777 for a
// script) filtered by the umask. Being a new file, it no longer shares its
// contents with other hard links of the old one: those keep the old
// contents. A name that leads to a device, a pipe or a terminal is written
// itself, never renamed over; /dev/stdout and the like (links in /proc) are
// the program's own descriptor, written where it stands. What goes to a
// pipe, a terminal or a descriptor is sent on in order once it is whole; a
// pipe without a reader is refused at once.
//
// The new file takes the older file's access ACL, its user.* extended
// attributes and (for root, who alone sees them) its trusted.* ones, and
// the inode flags chattr(1) sets that say how its contents are kept (no
// dump, no access time, synchronous, compressed and the like); no ACL the
// folder would hand down to a file that had none. Where they cannot be
// given to it, the file is refused with the reason. An append-only file,
// like an immutable one, is refused at the start: it may not be replaced. A file of another user in a sticky folder is refused at the start,
// the folder named as the cause: the system would not let the new file take
// its place. SIGXFSZ is held back around every write (and the closing of
// a stream), so that a write past the file-size limit fails with EFBIG and
// is reported (error 115), whatever the program that calls the routine
// does with the signal.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace keb {

struct BesidePending;
struct SharedFolder;

// While one lives, the files written beside their names take the folder
// the file before them was written in, held open, instead of opening it
// anew, as long as its name still leads to that folder: a command that
// writes many files into one folder looks at it once a file. The folder
// is let go when the last file written in it and the scope are done.
class FolderShare {
public:
    FolderShare();
    ~FolderShare();
    FolderShare(const FolderShare&) = delete;
    FolderShare& operator=(const FolderShare&) = delete;
};

class BesideFile {
public:
    BesideFile() = default;
    ~BesideFile();
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;

    // Creates the temporary beside target. On failure: error 101 naming
    // target with the system's reason, false. With followlink false, a
    // symbolic link of the name is itself replaced, never written through.
    bool open(const std::string& target, int* nerr, mode_t newmode = 0666, bool followlink = true);

    bool isopen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& target() const { return target_; }

    // A stdio stream on the temporary, made on the first call and owned by
    // this object; a write error through it is kept for the commit.
    FILE* stream();

    // Writes all of size bytes at the current position (or at offset when
    // offset >= 0). On failure: error 115 naming the target with the
    // system's reason, false.
    bool write(const void* data, size_t size, int* nerr, off_t offset = -1);

    // Keeps err as the reason of a failed write by the caller's own means.
    void failed(int err);

    // Flushes and closes the temporary, each step checked; then
    // renames it over the target. On any failure: error 115 naming the
    // target with the system's reason, the temporary removed (where it
    // cannot be, the message names it as the new file left), false.
    bool commit(int* nerr);

    // The two halves of commit, for a set of files that go in place
    // together (commitset).
    bool finish(int* nerr);
    bool place(int* nerr);

    // Removes the temporary; the old file stays. A temporary that cannot be
    // removed (its folder made read-only or immutable meanwhile) is said at
    // once: error 115 naming the target and the temporary left.
    void discard();

    // The parts of commitset: puts the finished file in place keeping the
    // older one restorable under the temporary's name; puts the older file
    // back (or removes a file that was not there before); drops what was
    // kept once the whole set is in place.
    // Where the file system cannot swap two names, the older file is kept
    // under a fresh name of the routine's own (".keb-XXXXXX" beside it): a
    // second hard link to it, or, where the file system has none, the file
    // itself renamed there, before the new one is renamed over the name.
    // putback reports a failure of its own at once (error 115 naming the
    // file and where its older contents are kept), false.
    bool placekeeping(int* nerr);
    bool putback();
    void forget();
    // What the last putback that failed said (the file, where its older
    // contents are kept, the system's reason), for a program that has no
    // message sinks to show it; empty when none failed.
    const std::string& putbackfailure() const { return putbackfailure_; }

    // Until it is put in place, an ending signal (runtime/ending.h) removes
    // the temporary of every file opened; after this call it renames this
    // one over its file instead, whole lines written so far (a transcript).
    void placeatsignal();

    // Whether this file and other, both opened, would write one file: the
    // same existing file (another spelling, a symbolic or a hard link), or
    // the same new name in the same folder.
    bool samefileas(const BesideFile& other) const;

    // The device and inode of the new file (valid once opened).
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }
    // The temporary being written (empty when none) and the file it
    // replaces, as paths from the root, the folder named as it is now.
    std::string temporary() const;
    std::string destination() const;
    // The folder of the file it replaces, held open while the file is
    // written (-1 otherwise), and the file's name in it.
    int folder() const { return dirfd_; }
    const std::string& nameinfolder() const { return name_; }

    // The system's reason (an errno value) of the last failure reported.
    int reason() const { return reason_; }
    // The system's error of the first write that failed, 0 when none did.
    int failure() const { return error_; }

private:
    // Whether the finished file may be put in place: 1 when a file written
    // where it stands is done already, 0 when its temporary is ready, -1
    // (error set) when nothing was finished.
    int readytoplace(int* nerr);
    friend ssize_t beside_cookie_write(void*, const char*, size_t);
    void report(int err, int* nerr, const std::string& cause = {});
    // discard's work: gives 0, or the system's error of a temporary that
    // stays, its path in *left.
    int droptemporary(std::string* left);
    int open_direct(bool procfs, const struct stat& st);

    std::string target_;    // the name as given, for messages
    std::string resolved_;  // the file the name leads to (links followed)
    int dirfd_ = -1;        // its folder, held open (O_PATH)
    std::shared_ptr<SharedFolder> folder_;  // the holder of dirfd_ when it is shared
    std::string name_;      // its name in that folder
    std::string temp_;      // the temporary's name in that folder
    std::string kept_;  // the older file of a set, swapped out, until the set is in place (a name in the folder)
    int fd_ = -1;
    int devfd_ = -1;  // a pipe, terminal or descriptor that the scratch file fd_ is sent on to
    FILE* stream_ = nullptr;
    int error_ = 0;   // first failed write's errno
    int reason_ = 0;  // the errno of the last failure reported
    mode_t mode_ = 0;
    bool finished_ = false;
    bool direct_ = false;  // a device or pipe, written itself
    bool placednew_ = false;  // put in place by a set where no file was
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    // What the name writes, for samefileas: the existing file's device and
    // inode, or the folder's and the new name in it.
    dev_t whatdev_ = 0;
    ino_t whatino_ = 0;
    std::string whatname_;
    std::string putbackfailure_;
    BesidePending* pending_ = nullptr;  // listed for the ending signals, owned
    void enlist();
    void unlist();
    void closefolder();
    bool copyattributes(const std::string& from, int* err, std::string* cause);
    bool placebeside(int* nerr);
    bool placenew(int* nerr);
    bool placed();
    bool dropped(int err, int* nerr);
};

// Commits a set of files that belong together: each is finished first, and
// only when all were is any put into place, each older file kept until the
// last is in place. On failure nothing of the set replaces an old file, and
// those already replaced are put back (the first failure's error is
// reported). Two names of the set that write one file are refused first,
// error 1315 naming the second, the temporaries removed, nothing written.
bool commitset(const std::vector<BesideFile*>& files, int* nerr);

// A set whose number of files is known only as it is written.
using BesideSet = std::vector<std::unique_ptr<BesideFile>>;
bool commitall(const BesideSet& files, int* nerr);

// The device and inode of the file last put in place under the name target
// (as given to open), taken from its descriptor before it was closed; false
// when the last file put in place had another name.
bool placedidentity(const std::string& target, dev_t* dev, ino_t* ino);

// The file that open(name) writes: a symbolic link followed, link after
// link, to the name it holds, whether or not that file exists yet. False,
// with the system's reason in *err, when the links cannot be followed.
// With `st` the last look at that file is given too (as stat(2) gives it),
// *exists telling whether the file is there, so that a caller need not look
// at it again.
bool besidetarget(const std::string& name, std::string* resolved, int* err, struct stat* st = nullptr,
                  bool* exists = nullptr);

// The system calls that put a file in place or write it, for tests that
// make one fail on demand; the system's own by default. Names are given
// in the folder held open.
struct BesideCalls {
    int (*renameat2)(int, const char*, int, const char*, unsigned int);
    int (*renameat)(int, const char*, int, const char*);
    int (*linkat)(int, const char*, int, const char*, int);
    ssize_t (*write)(int, const void*, size_t);
    ssize_t (*pwrite)(int, const void*, size_t, off_t);
    int (*close)(int);
};
extern BesideCalls besidecalls;

// Error 115 naming name with the reason for err: for writers that report a
// failed write of a file they append to or update in place.
void writefailed(const std::string& name, int err, int* nerr);

}  // namespace keb
