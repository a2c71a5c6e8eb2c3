#pragma once
// Files this run of KEB wrote itself, by the step that wrote them. A step
// that clears away an earlier result of its own (CODA's fit and envelope
// files, the files of a vars list) removes a file only while it is still
// the very file that step wrote: same device, inode, size and change time.
// A file of the same name that the user put there, or that another command
// wrote, is never removed.
#include <sys/types.h>

#include <string>

namespace keb {

// Records the file just written under path for the step named by owner:
// the file that was last put in place under that name (runtime/beside.h),
// while the name still leads to it.
void noteownfile(const std::string& path, const std::string& owner);
// The same for a file put in place as one of a set, known by the device and
// inode of the file written.
void noteownfile(const std::string& path, const std::string& owner, dev_t dev, ino_t ino);

// Removes path when it is the file owner noted and still unchanged: 1 when
// removed, -1 when the system refused, 0 when it is no such file (nothing
// done). The note is dropped either way.
int removeownfile(const std::string& path, const std::string& owner);

}  // namespace keb
