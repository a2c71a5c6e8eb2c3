/* What a command library of KEB declares of the program: the record its
   entry points receive and the header-access routines it calls. */
#ifndef KEBEXT_H
#define KEBEXT_H
#include <stddef.h>

typedef struct KEBheader KEBheader;
typedef struct {
    int nfiles;
    KEBheader **hdrs;
    float **ydata;
    float **xdata;
} ext_files;

extern ext_files *indata;
float getfhdr(KEBheader *hdr, const char *name, int *flag);
int getnhdr(KEBheader *hdr, const char *name, int *flag);
int getlhdr(KEBheader *hdr, const char *name, int *flag);
char *getahdr(KEBheader *hdr, const char *name, int *flag);
void setfhdr(KEBheader *hdr, const char *name, double value, int *flag);
void setnhdr(KEBheader *hdr, const char *name, int value, int *flag);
void setlhdr(KEBheader *hdr, const char *name, int value, int *flag);
void setahdr(KEBheader *hdr, const char *name, const char *text, int *flag);
KEBheader *makehdr(const KEBheader *src);
int setup_data(ext_files **files, float **y, float **x, int *nfiles, int *maxlen);
int setup_args(int argc, char **argv, char **text, int *length);
int retrieve_data(ext_files **files, float *y, float *x, int nfiles, int maxlen);

#endif
