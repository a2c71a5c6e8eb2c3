/* Anchor of bench/read_write.sh: the KEB files named on the line (a 632-byte
   header, then NPTS big-endian floats of one component) read into one area
   advised for huge pages, the samples turned to the machine's order, their
   minimum, maximum and mean taken (in single precision, one value after
   another, as a reader must to give the same mean) and put into the header
   (DEPMIN, DEPMAX, DEPMEN), the samples turned back, then every file written
   under the same name into the directory given first.

     read_write_files OUTDIR FILE... */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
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

int main(int argc, char** argv) {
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
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || !writeall(fd, headers[k], HEADER) || !writeall(fd, x, n * 4)) return 1;
        close(fd);
        x += n;
    }
    return 0;
}
