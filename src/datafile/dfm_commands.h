// The data-file module (module 2): its dispatcher and the reading
// commands READ, READERR and READHDR, with CUT and CUTERR, the settings the
// READ engine applies.
#pragma once

namespace keb {

// Runs the command of the index; 901 "in XDFMC" for an index without one.
void xdfmc(int index, int* nerr);

// READ: options, then the data-file list; reads the files with data and
// mirrors memory into the workset. The command's error is the reader's
// when the read failed and the mirroring did not.
void xr(int* nerr);
// READERR BADFILE | NOFILES | MEMORY, each followed by FATAL, WARNING,
// IGNORE, SAVE or DELETE.
void xrerr(int* nerr);
// READHDR: as READ, headers only.
void xrh(int* nerr);
// READVDF [MORE] [DIR dir] [COMMIT|RECALLTRACE|ROLLBACK] files: reads VDF
// files with data; ends with the reader's error without mirroring.
void xrvdf(int* nerr);
// CUTERR FATAL | USEBE | FILLZ.
void xcuter(int* nerr);

// Option recognisers the data commands share. The reconciliation words
// COMMIT, RECALLTRACE or RECALL, ROLLBACK (typed in full) set the mode
// icomORroll; true when one was taken.
int lcreconcile();
// "DIR#$" and a directory for reading: CURRENT (or current) makes the read
// directory blank, any other text becomes it with "/" appended when it
// does not end in one; true when the keyword was taken.
int lkreaddir();

}  // namespace keb
