/* Anchor of bench/read_memory.sh: the KEB files named on the line (a 632-byte
   header, then NPTS big-endian floats) read the plain way, each into a block
   of its own, its samples turned to the machine's order and their minimum,
   maximum and mean taken, as READ does. Prints the number of samples and
   the sum of the means, so that nothing is optimised away.

     read_files malloc FILE...   each block from malloc (its own mapping)
     read_files pool FILE...     the blocks one after another in one area
                                 advised for huge pages */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "anchor_extrema.h"

enum { HEADER = 632, NPTS_WORD = 79 };

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int pool = strcmp(argv[1], "pool") == 0;
    const int files = argc - 2;
    size_t bytes = 0;
    char* area = NULL;
    long total = 0;
    double means = 0.0;
    for (int k = 0; k < files; ++k) {
        int fd = open(argv[k + 2], O_RDONLY);
        int32_t npts = 0;
        if (fd < 0 || pread(fd, &npts, 4, 4 * NPTS_WORD) != 4) return 1;
        npts = (int32_t)__builtin_bswap32((uint32_t)npts);
        if (npts < 1) return 1;
        const size_t n = (size_t)npts;
        float* x;
        if (pool) {
            if (area == NULL) {  // room for every file of this length
                const size_t huge = (size_t)2 << 20;
                bytes = n * 4;
                char* m = mmap(NULL, bytes * files + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                               -1, 0);
                if (m == MAP_FAILED) return 1;
                area = (char*)(((uintptr_t)m + huge - 1) & ~(uintptr_t)(huge - 1));
                madvise(area, bytes * files, MADV_HUGEPAGE);
            }
            if (n * 4 != bytes) return 1;
            x = (float*)(area + (size_t)k * bytes);
        } else {
            x = malloc(n * 4);
            if (x == NULL) return 1;
        }
        if (pread(fd, x, n * 4, HEADER) != (ssize_t)(n * 4)) return 1;
        close(fd);
        uint32_t* u = (uint32_t*)x;
        for (size_t i = 0; i < n; ++i) u[i] = __builtin_bswap32(u[i]);
        float lo, hi, mean;
        extrema(x, n, &lo, &hi, &mean);
        means += (double)mean + 0.0 * (lo + hi);
        total += npts;
    }
    printf("%ld %g\n", total, means);
    return 0;
}
