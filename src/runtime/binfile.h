// Binary files: unbuffered transfers of runs of 4-byte words at word
// addresses (byte offset = 4 x word address), in the machine's byte order.
// A handle is the negated system file descriptor; a failed open leaves 1.
#pragma once

#include <sys/stat.h>

namespace keb {

// Opens an existing file. Mode words: "DATA" (read and write), "RODATA"
// (read only); "ROUNFR" and "RODIR" are refused. Errors: 108 (no such
// file), 101 (refused, or a bad mode word) with the reason appended.
void zopen(int* handle, const char* name, int namesize, const char* mode, int modesize, int* nerr);

// Begins a whole new file of the name for reading and writing (mode "DATA"
// only; error 101 otherwise, or when refused, with the system's reason). It
// is written beside the name (runtime/beside.h): zcommit puts it in place,
// while zclose, or a failed zcommit, removes it and leaves an old file of
// the name as it was.
void znfile(int* handle, const char* name, int namesize, const char* mode, int modesize, int* nerr);

// Puts a file znfile began in place, checking its last writes and its
// close: error 115 naming the file and the reason. Closes any other handle.
void zcommit(int handle, int* nerr);

// The opener beneath both: the name is the shorter of namelen and the text
// before its first NUL (at most 1024 characters), trailing blanks dropped.
// status 0, or 1 (access denied, an append-only or immutable file among
// them), 2 (any other failure). With create the file is begun as znfile
// begins it: written beside the name, put in place by zclosec or zcommit,
// given up by zclose.
void zopenc(int* handle, const char* name, int create, int readonly, int* status, int namelen);

// Opens an existing file to be read (flags O_RDONLY, or O_RDWR, with any
// of O_CLOEXEC) without waiting: a FIFO or a socket is refused at once
// (-1, errno ESPIPE), since the readers look at a file more than once and
// seek in it. A device, or a file opened to be written too, then waits for
// its data and is written as it would have been; a regular file only read
// keeps the flag, which changes nothing in how it is read. look: the file
// as it was at its opening (zeroed when it could not be looked at).
int openwithoutwaiting(const char* path, int flags, struct stat* look);

// Closes the file when the handle is negative; the error is always 0. A
// file znfile began and zcommit did not put in place is removed.
void zclose(int handle, int* nerr);
// Closes the file; one zopenc made anew is put in place as zcommit puts it
// (a failure is said at once and the older file stays).
void zclosec(int handle);

// nwords words at word address `address`. zrabs: error 114 when fewer bytes
// arrive. zwabs: error 115 when a write fails; for a file znfile began, with
// the message naming it and the system's reason.
void zrabs(int handle, void* words, int nwords, long address, int* nerr);
void zwabs(int handle, const void* words, int nwords, long address, int* nerr);
// The system's error of the first write that failed into a file znfile
// began (0 when none did, or for another handle).
int zfailure(int handle);

// The size in bytes of the file open at handle (an opener's): for a file
// opened only to be read, as it was at its opening; else as the system
// says now. -1 when it cannot be told.
long long zsize(int handle);

// Copies count characters between word storage and a text field, byte for
// byte, neither padding nor terminating. zputc's textsize is not used.
void zgetc(const void* words, char* text, int count);
void zputc(const char* text, int textsize, void* words, int count);

// A number that orders memory positions: the byte address halved.
void zmemad(const void* address, long* ordinal);

// The opener under the name that user programs call, arguments by address
// and the name's length last. A user program closes the descriptor (or
// ends) and has no call to put a file in place: with create the file of
// the name is made, or emptied, and written where it stands (mode 0666
// under the umask), so that what the program wrote is in it once closed.
// A FIFO or a socket of the name is refused (status 2, errno ESPIPE), at
// once and whether or not a program reads it; a device is opened.
extern "C" void zopenc_(int* handle, const char* name, const int* create, const int* readonly,
                        int* status, int namelen);

}  // namespace keb
