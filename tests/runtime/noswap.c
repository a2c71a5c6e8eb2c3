/* Loaded before the C library (LD_PRELOAD), it makes the program see a file
   system like NFS or CIFS, which cannot swap two names: renameat2 with any
   flag fails with EINVAL. With KEB_NO_LINKS set, link and linkat fail too
   (EPERM), as on a file system without hard links; with KEB_FAIL_RENAME set
   to a file name, the first rename or renameat to a path of that last part
   fails (EIO), as a rename refused by the server would; with
   KEB_FAIL_RENAME_AGAIN set to a file name, the second rename to that name
   fails so (the first put a new file there, the second would put the older
   one back). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    if (real == NULL) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(fromdir, from, todir, to, flags);
}

static int nolinks(void) {
    if (getenv("KEB_NO_LINKS") == NULL) return 0;
    errno = EPERM;
    return 1;
}

int link(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (nolinks()) return -1;
    if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
    return real(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags) {
    static int (*real)(int, const char*, int, const char*, int);
    if (nolinks()) return -1;
    if (real == NULL) real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    return real(fromdir, from, todir, to, flags);
}

/* Whether a rename to `to` fails as asked (errno set). */
static int refused(const char* to) {
    static int failed, again;
    const char* name = getenv("KEB_FAIL_RENAME");
    const char* slash = strrchr(to, '/');
    const char* last = slash != NULL ? slash + 1 : to;
    if (!failed && name != NULL && strcmp(last, name) == 0) {
        failed = 1;
        errno = EIO;
        return 1;
    }
    const char* twice = getenv("KEB_FAIL_RENAME_AGAIN");
    if (twice != NULL && strcmp(last, twice) == 0 && ++again == 2) {
        errno = EIO;
        return 1;
    }
    return 0;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (refused(to)) return -1;
    if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (refused(to)) return -1;
    if (real == NULL) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(fromdir, from, todir, to);
}
