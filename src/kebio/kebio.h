/* The routines of the user library kebio, as a C program calls them.
 *
 * Link a program with:  cc prog.c -lkebio -lstdc++ -lm
 *
 * Every routine that can fail takes an error number (0 on success, else a
 * message number) after its other arguments. Texts are passed with their
 * lengths last: a name's length in characters (a NUL ends it sooner); for a
 * text the routine fills, the size of the destination, terminator included.
 *
 * The routines whose names end in an underscore are the Fortran twins: every
 * argument by reference, the hidden lengths of the text arguments last, as
 * size_t, as gfortran passes them. A Fortran text of length L filled by a
 * twin receives L - 1 characters and a NUL in its last position.
 *
 * The header routines work on the one current header of the program. The
 * library sets up its header tables and messages the first time newhdr,
 * wkeb1 or wkeb2 is called; the message texts come from the file "messages"
 * of the directory named by KEBAUX (without it a message shows as "Number"
 * and its number). */
#ifndef KEBIO_H
#define KEBIO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The current header reset to its defaults: every field undefined, NVHDR 6,
   LEVEN, LOVROK and LCALDA true, IFTYPE ITIME. */
void newhdr(void);
void newhdr_(void);
void inihdr_(void);

/* Header fields by name (case and trailing blanks ignored, 8 characters
   significant). Errors, also written to standard output at once with the
   name: 1337 no such field, 1336 the field is undefined (the value is still
   given), 1365 no such enumerated value. */
void getfhv(const char* name, float* value, int* nerr, int nlen);
void setfhv(const char* name, const float* value, int* nerr, int nlen);
void getnhv(const char* name, int* value, int* nerr, int nlen);
void setnhv(const char* name, const int* value, int* nerr, int nlen);
/* An enumerated field set by the name of its value, such as "IXY". */
void setihv(const char* name, const char* vname, int* nerr, int nlen, int vlen);
/* The name of the value an enumerated field holds ("UNDEFINED" with 1336,
   "ILLEGAL" with 1337, "UNKNOWN" for a code that has no name). */
void getihv(const char* name, char* value, int* nerr, int nlen, int vsize);
/* Text fields; KEVNM is the 16-character event name: setkhv stores its
   first 8 characters, and characters 9 to 16 only from a longer value. */
void getkhv(const char* name, char* value, int* nerr, int nlen, int vsize);
void setkhv(const char* name, const char* value, int* nerr, int nlen, int vlen);
/* Logical fields, 1 true and 0 false. */
void getlhv(const char* name, int* value, int* nerr, int nlen);
void setlhv(const char* name, const int* value, int* nerr, int nlen);

void getfhv_(const char* name, float* value, int* nerr, size_t nlen);
void setfhv_(const char* name, const float* value, int* nerr, size_t nlen);
void getnhv_(const char* name, int* value, int* nerr, size_t nlen);
void setnhv_(const char* name, const int* value, int* nerr, size_t nlen);
void setihv_(const char* name, const char* vname, int* nerr, size_t nlen, size_t vlen);
void getihv_(const char* name, char* value, int* nerr, size_t nlen, size_t vsize);
void getkhv_(const char* name, char* value, int* nerr, size_t nlen, size_t vsize);
void setkhv_(const char* name, const char* value, int* nerr, size_t nlen, size_t vlen);
void getlhv_(const char* name, int* value, int* nerr, size_t nlen);
void setlhv_(const char* name, const int* value, int* nerr, size_t nlen);

/* KEB binary data files. The name is the first word of its text (leading
   blanks skipped, ended by a blank or a NUL). Errors, also written to
   standard output once: 101 the file cannot be made, 115 a write failed
   or the arrays cannot make a file READ takes back; the message names the
   file and the system's reason.
   How a file is written: the new file is written whole beside the name, in
   a temporary of the same folder, and renamed over an older file of that
   name only when every byte was written and closed; a write that fails
   leaves the older file as it was and no temporary behind. A name that is
   a symbolic link writes the file the link names, and the link stays. An
   older file keeps its permission bits (but for set-user-id and
   set-group-id) and, where the program may give them, its owner and
   group; a new file gets mode 0666 filtered by the umask. Hard links of
   the older file keep its old contents. An existing file the program may
   not write (read-only) is refused with 101, nothing written, and so is a
   name in a folder the program may not write (the folder named as the
   cause), or in a folder that does not exist. A name that leads to a
   device, a pipe or a terminal (/dev/stdout among them) is written where
   it stands, never renamed over; a pipe without a reader is refused at
   once.
   wkeb0: the current header as it is, the NPTS values of y and, when the
   header calls for a second component (LEVEN false, or IFTYPE IRLIM or
   IAMPH: a spectrum, real and imaginary or amplitude and phase), the NPTS
   values of x after them, as READ takes them back; such a header with x
   null writes nothing and gives 115. So does a header READ refuses: NPTS
   below 1 or undefined (-12345, as newhdr leaves it), or an evenly spaced
   file other than 3-D data whose DELTA is not a positive normal number
   (0, negative, undefined, infinite or NaN); the message names the field
   and its value.
   wkeb1: *npts evenly spaced values from *begin at *delta under a default
   header (NPTS, B, E, DELTA set, LEVEN true); fewer than 1 point, or a
   *delta READ refuses (0, negative, infinite, NaN), writes nothing and
   gives 115, the current header and any file of that name left as they
   were.
   wkeb2: *npts values of y at the times of x under a default header (NPTS,
   B = x[0], E = x[npts - 1], LEVEN false); fewer than 1 point writes
   nothing and gives 115. */
void wkeb0(const char* name, const float* x, const float* y, int* nerr, int namelen);
void wkeb1(const char* name, const float* y, const int* npts, const float* begin, const float* delta,
           int* nerr, int namelen);
void wkeb2(const char* name, const float* y, const int* npts, const float* x, int* nerr, int namelen);
void wkeb0_(const char* name, const float* x, const float* y, int* nerr, size_t namelen);
void wkeb1_(const char* name, const float* y, const int* npts, const float* begin, const float* delta,
            int* nerr, size_t namelen);
void wkeb2_(const char* name, const float* y, const int* npts, const float* x, int* nerr, size_t namelen);

/* Blackboard variables: names upper-cased, 32 characters significant.
   setbbv stores the value up to its last non-blank (valuelen characters at
   most); getbbv fills a field of valuelen + 1 bytes, blank-padded, and gives
   "UNDEFINED" with an error for a variable that does not exist. The twins
   take the sizes of Fortran texts: getbbv_ fills a text of length L with
   L - 1 characters and a NUL. */
void setbbv(const char* name, const char* value, int* nerr, int namelen, int valuelen);
void getbbv(const char* name, char* value, int* nerr, int namelen, int valuelen);
void unsetbbv(const char* name, int* nerr, int namelen);
void setbbv_(const char* name, const char* value, int* nerr, size_t namelen, size_t valuelen);
void getbbv_(const char* name, char* value, int* nerr, size_t namelen, size_t valuelen);
void unsetbbv_(const char* name, int* nerr, size_t namelen);

/* Blackboard files, the same files as the program's READBBF and WRITEBBF
   use. The name is a NUL-terminated text of at most 128 characters (a
   Fortran caller ends it with a NUL; a longer name is refused with 1203).
   readbbf makes the blackboard the list named like the file, read from the
   file unless a list of that name is in memory already (then its values,
   changes included, are kept); 1203 when there is neither, the blackboard
   still bearing the name. writebbf writes the blackboard to the named file,
   or, for a name beginning with a blank, to the file named like the list.
   Their messages are not written; the number tells the caller. */
void readbbf(const char* name, int* nerr, int namelen);
void writebbf(const char* name, int* nerr, int namelen);
void readbbf_(const char* name, int* nerr, size_t namelen);
void writebbf_(const char* name, int* nerr, size_t namelen);
/* Kept for programs that call it before their first readbbf: the library
   sets the blackboard up itself, so it has nothing to do. */
void initializevars(void);

/* The binary-file opener: *handle is the negated descriptor of the file
   opened (1 when refused), which the program reads and writes with the
   system's calls and closes with close. With *create the file of the name
   is made, or emptied when it exists, with mode 0666 filtered by the
   umask, and written where it stands: once the program closes it (or
   ends) it holds what was written. Without it, the existing file is
   opened, for reading alone with *readonly. *status 0, 1 when access is
   denied (an append-only or immutable file given to create among them),
   2 for any other failure. The name is the shorter of namelen and the text
   before its first NUL, at most 1024 characters, trailing blanks dropped;
   a Fortran caller's hidden length stands for namelen. */
void zopenc_(int* handle, const char* name, const int* create, const int* readonly, int* status, int namelen);

#ifdef __cplusplus
}
#endif

#endif
