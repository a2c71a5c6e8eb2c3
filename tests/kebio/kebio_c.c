/* A user program of the library kebio, in C, linked with the library alone.
   It prints what each call gives (the library prints its own error messages
   on standard output between these lines); check_kebio.py and the kebio
   sessions compare the output and read the files it writes.

   kebio_c header       header fields by name (writes hdr_before.keb and
                        hdr_after.keb around the calls that must change
                        nothing)
   kebio_c files        even.keb (wkeb1), named.keb (wkeb0 after text and
                        logical fields were set by name), uneven.keb (wkeb2),
                        none.keb (wkeb2 of no point: not written),
                        none1.keb and minus.keb (wkeb1 of 0 and -3 points:
                        not written), spec.keb (wkeb0 of an amplitude and
                        phase spectrum, both components), half.keb (the same
                        without its second array: not written), the headers
                        READ refuses (NPTS, DELTA, NVHDR: not written), and
                        copy.bb from in.bb (readbbf, writebbf)
   kebio_c day          day.keb (wkeb1): a day at 200 Hz (17,280,000 samples,
                        DELTA 0.005) from B 1000.25, sample i holding i
                        modulo 2**20
   kebio_c bbf FILE     the blackboard file FILE read, ALPHA and BETA shown,
                        ALPHA and GAMMA set, the file rewritten
   kebio_c bbmemory     readbbf of a list already in memory, of a missing
                        file, and names at and past 128 characters
   kebio_c create NAME...
                        each NAME made (or emptied) by zopenc_ and "NEW
                        NAME" written through the descriptor with write(2);
                        each closed with close(2) but the last, which the
                        program leaves open as it ends */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kebio/kebio.h"

static void showtext(const char* what, const char* name, int nerr, const char* value) {
    printf("%s %s: %d [%s]\n", what, name, nerr, value);
}

static void getk(const char* name, int size) {
    char value[64];
    int nerr = -1;
    getkhv(name, value, &nerr, (int)strlen(name), size);
    showtext("getkhv", name, nerr, value);
}

static void setk(const char* name, const char* value) {
    int nerr = -1;
    setkhv(name, value, &nerr, (int)strlen(name), (int)strlen(value));
    printf("setkhv %s [%s]: %d\n", name, value, nerr);
}

static void geti(const char* name, int nlen, int size) {
    char value[64];
    int nerr = -1;
    getihv(name, value, &nerr, nlen, size);
    printf("getihv %.*s: %d [%s]\n", nlen, name, nerr, value);
}

static void getl(const char* name) {
    int value = -1, nerr = -1;
    getlhv(name, &value, &nerr, (int)strlen(name));
    printf("getlhv %s: %d %d\n", name, nerr, value);
}

static void setl(const char* name, int value) {
    int nerr = -1;
    setlhv(name, &value, &nerr, (int)strlen(name));
    printf("setlhv %s %d: %d\n", name, value, nerr);
}

static int header(void) {
    const float y[1] = {0.0f};
    int nerr = 0;
    newhdr();
    /* Undefined, found in lower case. */
    getk("kstnm", 9);
    /* The event name: all 16 characters or as many as the value holds. */
    setk("KEVNM", "ABCDEFGHIJKLMNOP");
    getk("KEVNM", 17);
    getk("KEVNM", 9);
    getk("KEVNM", 21);
    /* A short value leaves the second half; a longer one fills it. */
    setk("KEVNM", "short");
    getk("KEVNM", 17);
    setk("KEVNM", "ABCDEFGHWXYZ");
    getk("KEVNM", 17);
    /* Names with trailing blanks, in lower case, longer than 8. */
    setk("kstnm   ", "STA01");
    getk("KSTNM   extra", 9);
    getk("KSTNMXYZ9", 9);
    /* Enumerated fields. */
    geti("IFTYPE", 6, 9);
    geti("iftype  ", 8, 12);
    geti("IDEP", 4, 12);
    geti("IFTYPEXY", 8, 9);
    /* Logical fields. */
    getl("leven");
    setl("LPSPOL", 1);
    getl("LPSPOL");
    /* Unknown names: reported, and the header is unchanged (written with
       the one sample and the interval a file READ takes needs). */
    {
        const int one = 1;
        const float step = 1.0f;
        setnhv("NPTS", &one, &nerr, 4);
        setfhv("DELTA", &step, &nerr, 5);
    }
    wkeb0("hdr_before.keb", y, y, &nerr, 14);
    setk("KNOWHERE", "XYZ");
    setl("LNOWHERE", 0);
    getl("LNOWHERE");
    getk("KNOWHERE", 9);
    wkeb0("hdr_after.keb", y, y, &nerr, 13);
    return 0;
}

static const float ys[5] = {1.5f, -2.0f, 3.25f, 0.0f, 7.0f};

static int files(void) {
    const int five = 5, three = 3, none = 0, minus = -3, four = 4;
    const float begin = 2.0f, delta = 0.5f, zero = 0.0f;
    const float y4[4] = {4.0f, 3.0f, 2.0f, 1.0f}, x4[4] = {0.0f, -0.5f, 0.25f, 3.0f};
    const float x3[3] = {0.5f, 1.0f, 4.0f}, y3[3] = {10.0f, -20.0f, 30.0f};
    int nerr = -1, on = 1;
    wkeb1("even.keb", ys, &five, &begin, &delta, &nerr, 8);
    printf("wkeb1 even.keb: %d\n", nerr);
    setkhv("KSTNM", "STA01", &nerr, 5, 5);
    setkhv("KEVNM", "QUAKE OF THE DAY", &nerr, 5, 16);
    setlhv("LPSPOL", &on, &nerr, 6);
    wkeb0("named.keb", ys, ys, &nerr, 9);
    printf("wkeb0 named.keb: %d\n", nerr);
    wkeb2("uneven.keb", y3, &three, x3, &nerr, 10);
    printf("wkeb2 uneven.keb: %d\n", nerr);
    wkeb2("none.keb", y3, &none, x3, &nerr, 8);
    printf("wkeb2 none.keb: %d\n", nerr);
    /* wkeb1 of no point, or of fewer, writes nothing either. */
    wkeb1("none1.keb", ys, &none, &begin, &delta, &nerr, 9);
    printf("wkeb1 none1.keb: %d\n", nerr);
    wkeb1("minus.keb", ys, &minus, &begin, &delta, &nerr, 9);
    printf("wkeb1 minus.keb: %d\n", nerr);
    /* A spectrum, evenly spaced: amplitude (y) and phase (x) both. */
    newhdr();
    setihv("IFTYPE", "IAMPH", &nerr, 6, 5);
    setnhv("NPTS", &four, &nerr, 4);
    setfhv("DELTA", &delta, &nerr, 5);
    setfhv("B", &zero, &nerr, 1);
    setfhv("E", &delta, &nerr, 1);
    wkeb0("spec.keb", x4, y4, &nerr, 8);
    printf("wkeb0 spec.keb: %d\n", nerr);
    /* Without its second component it is not written. */
    wkeb0("half.keb", NULL, y4, &nerr, 8);
    printf("wkeb0 half.keb: %d\n", nerr);
    /* Nor is a header READ refuses: NPTS below 1 or left undefined, DELTA
       not above 0; wkeb1 refuses such an interval too. */
    {
        const int bad = -3;
        const float none0 = 0.0f, negative = -1.0f;
        setihv("IFTYPE", "ITIME", &nerr, 6, 5);
        setnhv("NPTS", &bad, &nerr, 4);
        wkeb0("npts3.keb", ys, ys, &nerr, 9);
        printf("wkeb0 npts3.keb: %d\n", nerr);
        newhdr();
        setfhv("DELTA", &delta, &nerr, 5);
        wkeb0("nonpts.keb", ys, ys, &nerr, 10);
        printf("wkeb0 nonpts.keb: %d\n", nerr);
        setnhv("NPTS", &four, &nerr, 4);
        setfhv("DELTA", &none0, &nerr, 5);
        wkeb0("delta0.keb", ys, ys, &nerr, 10);
        printf("wkeb0 delta0.keb: %d\n", nerr);
        wkeb1("step0.keb", ys, &five, &begin, &none0, &nerr, 9);
        printf("wkeb1 step0.keb: %d\n", nerr);
        wkeb1("stepneg.keb", ys, &five, &begin, &negative, &nerr, 11);
        printf("wkeb1 stepneg.keb: %d\n", nerr);
        /* A header version READ refuses (99), or would take for an older
           layout (5). */
        {
            static const int versions[] = {99, 5};
            static const char *const names[] = {"nvhdr99.keb", "nvhdr5.keb"};
            for (int k = 0; k < 2; ++k) {
                newhdr();
                setfhv("DELTA", &delta, &nerr, 5);
                setnhv("NPTS", &four, &nerr, 4);
                setnhv("NVHDR", &versions[k], &nerr, 5);
                wkeb0(names[k], ys, ys, &nerr, (int)strlen(names[k]));
                printf("wkeb0 %s: %d\n", names[k], nerr);
            }
        }
    }
    readbbf("in.bb", &nerr, 5);
    printf("readbbf in.bb: %d\n", nerr);
    writebbf("copy.bb", &nerr, 7);
    printf("writebbf copy.bb: %d\n", nerr);
    return 0;
}

static void getb(const char* name) {
    char value[33];
    int nerr = -1;
    getbbv(name, value, &nerr, (int)strlen(name), 32);
    printf("getbbv %s: %d [%s]\n", name, nerr, value);
}

static void setb(const char* name, const char* value) {
    int nerr = -1;
    setbbv(name, value, &nerr, (int)strlen(name), (int)strlen(value));
    printf("setbbv %s [%s]: %d\n", name, value, nerr);
}

static int bbf(const char* file) {
    int nerr = -1;
    readbbf(file, &nerr, 0);
    printf("readbbf %s: %d\n", file, nerr);
    getb("alpha");
    getb("BETA");
    setb("alpha", "changed by C");
    setb("gamma", "new");
    writebbf(" ", &nerr, 1);
    printf("writebbf: %d\n", nerr);
    return 0;
}

static int bbmemory(void) {
    char name[200];
    int nerr = -1;
    /* A blackboard file of one variable. */
    setb("ONE", "1");
    writebbf("mem.bb", &nerr, 6);
    printf("writebbf mem.bb: %d\n", nerr);
    readbbf("mem.bb", &nerr, 6);
    printf("readbbf mem.bb: %d\n", nerr);
    getb("ONE");
    /* A change in memory, the file gone: a second readbbf keeps the list. */
    setb("TWO", "2");
    remove("mem.bb");
    readbbf("mem.bb", &nerr, 6);
    printf("readbbf mem.bb again: %d\n", nerr);
    getb("TWO");
    /* A missing file: 1203, and the blackboard is named after it. */
    readbbf("missing.bb", &nerr, 10);
    printf("readbbf missing.bb: %d\n", nerr);
    getb("ONE");
    writebbf(" ", &nerr, 1);
    printf("writebbf: %d\n", nerr);
    writebbf("ghost.bb", &nerr, 8);
    printf("writebbf ghost.bb: %d\n", nerr);
    /* Back on mem.bb, written to a name of 128 characters and read back. */
    readbbf("mem.bb", &nerr, 6);
    printf("readbbf mem.bb: %d\n", nerr);
    memset(name, 'n', 128);
    name[128] = '\0';
    writebbf(name, &nerr, 0);
    printf("writebbf n*128: %d\n", nerr);
    readbbf(name, &nerr, 0);
    printf("readbbf n*128: %d\n", nerr);
    getb("TWO");
    /* 129 characters, no terminator within them: refused, nothing renamed. */
    memset(name, 'n', sizeof name - 1);
    name[sizeof name - 1] = '\0';
    readbbf(name, &nerr, 0);
    printf("readbbf n*199: %d\n", nerr);
    writebbf(name, &nerr, 0);
    printf("writebbf n*199: %d\n", nerr);
    getb("TWO");
    return 0;
}

static int day(void) {
    const int count = 17280000;
    const float begin = 1000.25f, delta = 0.005f;
    float* y = malloc(sizeof(float) * (size_t)count);
    if (y == NULL) return 1;
    for (int i = 0; i < count; ++i) y[i] = (float)(i % (1 << 20));
    int nerr = -1;
    wkeb1("day.keb", y, &count, &begin, &delta, &nerr, 7);
    printf("wkeb1 day.keb: %d\n", nerr);
    free(y);
    return 0;
}

static int create(int count, char** names) {
    const int make = 1, readonly = 0;
    for (int k = 0; k < count; ++k) {
        char text[300];
        int handle = 0, status = -1;
        zopenc_(&handle, names[k], &make, &readonly, &status, (int)strlen(names[k]));
        printf("zopenc_ %s: %d\n", names[k], status);
        if (status != 0) continue;
        const int n = snprintf(text, sizeof text, "NEW %s\n", names[k]);
        if (write(-handle, text, (size_t)n) != n) printf("write %s failed\n", names[k]);
        if (k + 1 < count && close(-handle) != 0) printf("close %s failed\n", names[k]);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "header") == 0) return header();
    if (argc >= 2 && strcmp(argv[1], "files") == 0) return files();
    if (argc >= 2 && strcmp(argv[1], "day") == 0) return day();
    if (argc >= 3 && strcmp(argv[1], "bbf") == 0) return bbf(argv[2]);
    if (argc >= 2 && strcmp(argv[1], "bbmemory") == 0) return bbmemory();
    if (argc >= 3 && strcmp(argv[1], "create") == 0) return create(argc - 2, argv + 2);
    fputs("usage: kebio_c header|files|day|bbf FILE|bbmemory|create NAME...\n", stderr);
    return 2;
}
