/* Anchor of bench/gse_read.sh: a GSE 2.0 message of INT or CM6 waveforms
   read into one buffer, each DAT2 block's integers (as many as its WID2
   line lists, from columns 49-56) parsed with a plain digit loop (INT) or
   decoded six bits to a character and their second differences undone
   (CM6), into float arrays carved one after another from one area advised
   for huge pages; each block's CHK2 checksum checked and its minimum,
   maximum and mean taken, as a reader of the message into data files does. Prints the
   number of waveforms and samples and the sum of the means, so that nothing
   is optimised away; fails on a block it cannot read.

     gse_parse MESSAGE */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "anchor_extrema.h"

/* The value of a CM6 character: its place in
   +-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz. */
static int cm6(unsigned char c) {
    if (c == '+') return 0;
    if (c == '-') return 1;
    if (c <= '9') return c - '0' + 2;
    if (c <= 'Z') return c - 'A' + 12;
    return c - 'a' + 38;
}

static const char* nextline(const char* p, const char* end) {
    const char* nl = memchr(p, '\n', (size_t)(end - p));
    return nl ? nl + 1 : end;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    const size_t size = (size_t)st.st_size;
    char* text = malloc(size + 1);
    if (text == NULL) return 1;
    for (size_t done = 0; done < size;) {
        ssize_t got = read(fd, text + done, size - done);
        if (got <= 0) return 1;
        done += (size_t)got;
    }
    close(fd);
    text[size] = '\0';
    const char* end = text + size;

    // Room for every sample the message can hold (one per two bytes at most).
    const size_t huge = (size_t)2 << 20;
    const size_t room = (size / 2 + 1) * sizeof(float);
    char* m = mmap(NULL, room + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return 1;
    float* area = (float*)(((uintptr_t)m + huge - 1) & ~(uintptr_t)(huge - 1));
    madvise(area, room, MADV_HUGEPAGE);
    float* x = area;

    long waveforms = 0, samples = 0;
    double means = 0.0;
    for (const char* p = text; p < end;) {
        if (strncmp(p, "WID2", 4) != 0) {
            p = nextline(p, end);
            continue;
        }
        char field[9];
        memcpy(field, p + 48, 8);
        field[8] = '\0';
        const long n = atol(field);
        const int six = strncmp(p + 44, "CM6", 3) == 0;
        p = nextline(p, end);
        if (n < 1 || strncmp(p, "DAT2", 4) != 0) return 1;
        p = nextline(p, end);
        int32_t check = 0;
        if (six) {
            int32_t first = 0, second = 0;  // the running sums that undo the differences
            for (long k = 0; k < n; ++k) {
                while (*p == '\n') ++p;
                int c = cm6((unsigned char)*p++);
                const int negative = c & 16;
                uint32_t v = (uint32_t)(c & 15);
                while (c & 32) {
                    while (*p == '\n') ++p;
                    c = cm6((unsigned char)*p++);
                    v = (v << 5) | (uint32_t)(c & 31);
                }
                first += negative ? -(int32_t)v : (int32_t)v;
                second += first;
                x[k] = (float)second;
                check += second % 100000000;
                check %= 100000000;
            }
            p = nextline(p, end);
        } else for (long k = 0; k < n; ++k) {
            while (*p == ' ' || *p == '\n') ++p;
            const int negative = *p == '-';
            if (negative) ++p;
            int32_t v = 0;
            while ((unsigned)(*p - '0') <= 9) v = 10 * v + (*p++ - '0');
            if (negative) v = -v;
            x[k] = (float)v;
            check += v % 100000000;
            check %= 100000000;
        }
        while (*p == ' ' || *p == '\n') ++p;
        if (strncmp(p, "CHK2", 4) != 0 || labs(atol(p + 4)) != labs(check)) return 1;
        p = nextline(p, end);
        float lo, hi, mean;
        extrema(x, (size_t)n, &lo, &hi, &mean);
        means += (double)mean + 0.0 * (lo + hi);
        x += n;
        ++waveforms;
        samples += n;
    }
    printf("%ld %ld %g\n", waveforms, samples, means);
    return waveforms > 0 ? 0 : 1;
}
