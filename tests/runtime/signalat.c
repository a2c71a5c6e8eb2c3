/* Loaded before the C library (LD_PRELOAD), it ends the program by a signal
   at a chosen moment of a write, as a user or the system might, so that a
   test need not guess the time:
     KEB_SIGNAL_IN_WRITE=N   signal N once 1 MiB (KEB_SIGNAL_AFTER bytes,
                             when set) has been written to files whose names
                             begin ".keb-" (a file being written, not yet
                             put in place);
     KEB_SIGNAL_AT_PLACE=N   signal N right after the first file of a set is
                             put in place (renameat2 with a flag), the others
                             not yet;
     KEB_SIGNAL_AT_CREATE=N  signal N right after the first file whose name
                             begins ".keb-" is created (open or openat with
                             O_CREAT), before the call returns.
   Each signal is sent once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void once(const char* variable, int* sent) {
    const char* value = getenv(variable);
    if (*sent || value == NULL) return;
    *sent = 1;
    kill(getpid(), atoi(value));
}

static int temporary(int fd) {
    char link[64], name[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0) return 0;
    name[n] = '\0';
    const char* last = strrchr(name, '/');
    return strncmp(last != NULL ? last + 1 : name, ".keb-", 5) == 0;
}

static void wrote(int fd, ssize_t w) {
    static int sent;
    static size_t written;
    if (w > 0 && !sent && getenv("KEB_SIGNAL_IN_WRITE") != NULL && temporary(fd)) {
        written += (size_t)w;
        const char* after = getenv("KEB_SIGNAL_AFTER");
        if (written >= (after != NULL ? (size_t)atoll(after) : (size_t)1 << 20)) once("KEB_SIGNAL_IN_WRITE", &sent);
    }
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t w = real(fd, data, size);
    wrote(fd, w);
    return w;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (real == NULL) real = (ssize_t (*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    const ssize_t w = real(fd, data, size, offset);
    wrote(fd, w);
    return w;
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    static int sent;
    if (real == NULL) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    const int rc = real(fromdir, from, todir, to, flags);
    if (rc == 0 && flags != 0) once("KEB_SIGNAL_AT_PLACE", &sent);
    return rc;
}

static void created(const char* path, int flags, int fd) {
    static int sent;
    const char* last = strrchr(path, '/');
    if (fd >= 0 && (flags & O_CREAT) && strncmp(last != NULL ? last + 1 : path, ".keb-", 5) == 0)
        once("KEB_SIGNAL_AT_CREATE", &sent);
}

/* The mode argument, which open and openat take only when they may create
   the file. */
static mode_t modearg(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0; }

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modearg(flags, ap);
    va_end(ap);
    if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = real(path, flags, mode);
    created(path, flags, fd);
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modearg(flags, ap);
    va_end(ap);
    if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    const int fd = real(dir, path, flags, mode);
    created(path, flags, fd);
    return fd;
}
