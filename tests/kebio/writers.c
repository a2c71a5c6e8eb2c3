/* A user program of the library kebio, in C: writes an evenly spaced file
   with wkeb1_, then an unevenly spaced one with wkeb0 from the header that
   wkeb1 left current, LEVEN turned off through the header access routines.
   Arguments: the two file names. */
#include <string.h>

void wkeb1_(const char* name, const float* y, const int* npts, const float* begin, const float* delta,
            int* nerr, int namelen);
void wkeb0(const char* name, const float* x, const float* y, int* nerr, int namelen);
void setlhv(const char* name, const int* value, int* nerr, int nlen);

int main(int argc, char** argv) {
    const float y[5] = {1.5f, -2.0f, 3.25f, 0.0f, 7.0f};
    const float x[5] = {0.0f, 0.5f, 1.5f, 3.0f, 5.0f};
    const int n = 5, off = 0;
    const float begin = 2.0f, delta = 0.5f;
    int nerr = -1;
    if (argc < 3) return 2;
    wkeb1_(argv[1], y, &n, &begin, &delta, &nerr, (int)strlen(argv[1]));
    if (nerr != 0) return 1;
    setlhv("LEVEN", &off, &nerr, 5);
    if (nerr != 0) return 1;
    wkeb0(argv[2], x, y, &nerr, (int)strlen(argv[2]));
    return nerr != 0;
}
