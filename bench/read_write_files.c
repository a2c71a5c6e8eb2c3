/* Anchor of bench/read_write.sh: the KEB files named on the line (a 632-byte
   header, then NPTS big-endian floats of one component) read into one area
   advised for huge pages, the samples turned to the machine's order, their
   minimum, maximum and mean taken (in single precision, one value after
   another, as a reader must to give the same mean) and put into the header
   (DEPMIN, DEPMAX, DEPMEN), the samples turned back, then every file written
   under the same name into the directory given first.

   With -b each file is written as KEB's WRITE must write it, so that a
   failed write leaves the old file as it was: into a fresh temporary
   beside the target (O_EXCL, in the target's folder) after a look at the
   target (whose mode an existing file keeps), then renamed over it.
   Without -b the file is truncated and written in place, the floor of
   what the bytes cost.

     read_write_files [-b] OUTDIR FILE... */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "anchor_extrema.h"

enum { HEADER = 632, NPTS_WORD = 79, DEPMIN_WORD = 1, DEPMAX_WORD = 2, DEPMEN_WORD = 56 };

static void putword(unsigned char* header, int word, float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    memcpy(header + 4 * word, &u, 4);
}

static int readall(int fd, void* to, size_t n) {
    for (char* p = to; n > 0;) {
        ssize_t got = read(fd, p, n);
        if (got <= 0) return 0;
        p += got;
        n -= (size_t)got;
    }
    return 1;
}

static int writeall(int fd, const void* from, size_t n) {
    for (const char* p = from; n > 0;) {
        ssize_t put = write(fd, p, n);
        if (put <= 0) return 0;
        p += put;
        n -= (size_t)put;
    }
    return 1;
}

// Writes the header and samples to path, in place or (beside) through a
// temporary renamed over it; 0 on failure.
static int writefile(const char* outdir, const char* path, int beside, const void* header, const void* x, size_t n) {
    if (!beside) {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int ok = fd >= 0 && writeall(fd, header, HEADER) && writeall(fd, x, n * 4);
        return close(fd) == 0 && ok;
    }
    static unsigned counter;
    struct stat st;
    const int exists = lstat(path, &st) == 0 && S_ISREG(st.st_mode);
    char temp[4096];
    int fd;
    do {
        snprintf(temp, sizeof temp, "%s/.rwf-%u-%u", outdir, (unsigned)getpid(), counter++);
        fd = open(temp, O_RDWR | O_CREAT | O_EXCL, exists ? 0600 : 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) return 0;
    int ok = (!exists || fchmod(fd, st.st_mode & 07777) == 0) && writeall(fd, header, HEADER) &&
             writeall(fd, x, n * 4);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp, path) != 0) {
        unlink(temp);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    int beside = 0;
    if (argc > 1 && strcmp(argv[1], "-b") == 0) {
        beside = 1;
        --argc;
        ++argv;
    }
    if (argc < 3) return 2;
    const char* outdir = argv[1];
    const int files = argc - 2;
    unsigned char(*headers)[HEADER] = malloc((size_t)files * HEADER);
    size_t* counts = malloc((size_t)files * sizeof(size_t));
    size_t total = 0;
    if (headers == NULL || counts == NULL) return 1;
    for (int k = 0; k < files; ++k) {  // the sizes first: one area for all
        int fd = open(argv[k + 2], O_RDONLY);
        int32_t npts = 0;
        if (fd < 0 || pread(fd, &npts, 4, 4 * NPTS_WORD) != 4) return 1;
        close(fd);
        npts = (int32_t)__builtin_bswap32((uint32_t)npts);
        if (npts < 1) return 1;
        counts[k] = (size_t)npts;
        total += (size_t)npts;
    }
    const size_t huge = (size_t)2 << 20;
    char* m = mmap(NULL, total * 4 + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return 1;
    float* area = (float*)(((uintptr_t)m + huge - 1) & ~(uintptr_t)(huge - 1));
    madvise(area, total * 4, MADV_HUGEPAGE);

    float* x = area;
    for (int k = 0; k < files; ++k) {
        const size_t n = counts[k];
        int fd = open(argv[k + 2], O_RDONLY);
        if (fd < 0 || !readall(fd, headers[k], HEADER) || !readall(fd, x, n * 4)) return 1;
        close(fd);
        uint32_t* u = (uint32_t*)x;
        for (size_t i = 0; i < n; ++i) u[i] = __builtin_bswap32(u[i]);
        float lo, hi, mean;
        extrema(x, n, &lo, &hi, &mean);
        putword(headers[k], DEPMIN_WORD, lo);
        putword(headers[k], DEPMAX_WORD, hi);
        putword(headers[k], DEPMEN_WORD, mean);
        x += n;
    }

    x = area;
    for (int k = 0; k < files; ++k) {
        const size_t n = counts[k];
        uint32_t* u = (uint32_t*)x;
        for (size_t i = 0; i < n; ++i) u[i] = __builtin_bswap32(u[i]);
        const char* base = strrchr(argv[k + 2], '/');
        base = base ? base + 1 : argv[k + 2];
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", outdir, base);
        if (!writefile(outdir, path, beside, headers[k], x, n)) return 1;
        x += n;
    }
    return 0;
}
