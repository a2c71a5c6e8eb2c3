/* Anchor of bench/gse_read.sh: a GSE 2.0 message of INT or CM6 waveforms
   streamed line by line through stdio (no copy of the message: one line
   buffer, as a reader of a message of any length must), each DAT2 block's
   integers (as many as its WID2 line lists, from columns 49-56) parsed with
   a plain digit loop (INT) or decoded six bits to a character with their
   second differences undone (CM6), into float arrays carved one after
   another from one area advised for huge pages; each block's CHK2 checksum
   checked (the running sum reduced only when it leaves the modulus, as any
   reader would keep it) and its minimum, maximum and mean taken, as a reader
   of the message into data files does. Prints the number of waveforms and
   samples and the sum of the means, so that nothing is optimised away;
   fails on a block it cannot read.

     gse_parse MESSAGE */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "anchor_extrema.h"

enum { MODULUS = 100000000 };

/* The value of a CM6 character: its place in
   +-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz. */
static int cm6(unsigned char c) {
    if (c == '+') return 0;
    if (c == '-') return 1;
    if (c <= '9') return c - '0' + 2;
    if (c <= 'Z') return c - 'A' + 12;
    return c - 'a' + 38;
}

/* The checksum's running sum with one more value. */
static int32_t checked(int32_t sum, int32_t v) {
    if (v >= MODULUS || v <= -MODULUS) v %= MODULUS;
    sum += v;
    if (sum >= MODULUS || sum <= -MODULUS) sum %= MODULUS;
    return sum;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* f = fopen(argv[1], "r");
    struct stat st;
    if (f == NULL || fstat(fileno(f), &st) != 0) return 1;
    const size_t size = (size_t)st.st_size;

    // Room for every sample the message can hold, reserved and taken only as
    // the samples fill it. Every sample stored uses up at least one byte of
    // the message (a CM6 character of a small second difference, or a digit),
    // so the message's size bounds the count, whatever its WID2 lines claim.
    const size_t huge = (size_t)2 << 20;
    const size_t room = (size + 1) * sizeof(float);
    char* m = mmap(NULL, room + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return 1;
    float* area = (float*)(((uintptr_t)m + huge - 1) & ~(uintptr_t)(huge - 1));
    madvise(area, room, MADV_HUGEPAGE);
    float* x = area;

    char line[1100];
    long waveforms = 0, samples = 0;
    double means = 0.0;
    while (fgets_unlocked(line, sizeof line, f) != NULL) {
        if (strncmp(line, "WID2", 4) != 0) continue;
        char field[9];
        memcpy(field, line + 48, 8);
        field[8] = '\0';
        const long n = atol(field);
        const int six = strncmp(line + 44, "CM6", 3) == 0;
        if (n < 1 || fgets_unlocked(line, sizeof line, f) == NULL || strncmp(line, "DAT2", 4) != 0) return 1;
        int32_t check = 0;
        long k = 0;
        if (six) {
            int32_t first = 0, second = 0;  // the running sums that undo the differences
            uint32_t v = 0;
            int negative = 0, inside = 0;   // a value continued onto the next line
            while (k < n && fgets_unlocked(line, sizeof line, f) != NULL) {
                for (const char* p = line; *p != '\n' && *p != '\0' && k < n; ++p) {
                    const int c = cm6((unsigned char)*p);
                    if (!inside) {
                        negative = c & 16;
                        v = (uint32_t)(c & 15);
                    } else {
                        v = (v << 5) | (uint32_t)(c & 31);
                    }
                    inside = c & 32;
                    if (inside) continue;
                    first += negative ? -(int32_t)v : (int32_t)v;
                    second += first;
                    x[k++] = (float)second;
                    check = checked(check, second);
                }
            }
        } else {
            while (k < n && fgets_unlocked(line, sizeof line, f) != NULL) {
                for (const char* p = line;;) {
                    while (*p == ' ') ++p;
                    if (*p == '\n' || *p == '\0') break;
                    const int negative = *p == '-';
                    if (negative) ++p;
                    int32_t v = 0;
                    while ((unsigned)(*p - '0') <= 9) v = 10 * v + (*p++ - '0');
                    if (negative) v = -v;
                    if (k == n) return 1;
                    x[k++] = (float)v;
                    check = checked(check, v);
                }
            }
        }
        if (k < n || fgets_unlocked(line, sizeof line, f) == NULL || strncmp(line, "CHK2", 4) != 0 ||
            labs(atol(line + 4)) != labs(check))
            return 1;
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
