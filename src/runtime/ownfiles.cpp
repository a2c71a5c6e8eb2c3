#include "runtime/ownfiles.h"

#include "runtime/beside.h"

#include <map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace keb {

namespace {

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec ctime {};
    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// Only a regular file has an identity worth noting.
bool identify(const std::string& path, Identity* id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *id = Identity{st.st_dev, st.st_ino, st.st_size, st.st_ctim};
    return true;
}

struct Note {
    std::string path;
    Identity id;
};

std::map<std::string, std::vector<Note>>& notes() {
    static std::map<std::string, std::vector<Note>> n;
    return n;
}

std::vector<Note>::iterator find_note(std::vector<Note>& list, const std::string& path) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->path == path) return it;
    return list.end();
}

}  // namespace

void noteownfile(const std::string& path, const std::string& owner) {
    dev_t dev = 0;
    ino_t ino = 0;
    if (!placedidentity(path, &dev, &ino)) {
        std::vector<Note>& list = notes()[owner];
        auto it = find_note(list, path);
        if (it != list.end()) list.erase(it);
        return;
    }
    noteownfile(path, owner, dev, ino);
}

void noteownfile(const std::string& path, const std::string& owner, dev_t dev, ino_t ino) {
    std::vector<Note>& list = notes()[owner];
    auto it = find_note(list, path);
    if (it != list.end()) list.erase(it);
    // The file is the one this run wrote only when it is still the file
    // whose descriptor the writer held: one swapped in under the name
    // after the write is never taken for it.
    Identity id;
    if (identify(path, &id) && id.dev == dev && id.ino == ino) list.push_back(Note{path, id});
}

int removeownfile(const std::string& path, const std::string& owner) {
    std::vector<Note>& list = notes()[owner];
    auto it = find_note(list, path);
    if (it == list.end()) return 0;
    const Identity noted = it->id;
    list.erase(it);
    Identity now;
    if (!identify(path, &now) || !(now == noted)) return 0;
    return ::unlink(path.c_str()) == 0 ? 1 : -1;
}

}  // namespace keb
