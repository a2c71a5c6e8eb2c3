// Data-file commands of module 2 that load, convert and delete whole
// files: CONVERT, DATAGEN and DELETECHANNEL.
#pragma once

namespace keb {

// CONVERT [FROM] [KEB|ALPHA|CI] [FMT format] input {TO|OVER} [KEB|ALPHA|CI]
// [FMT format] [output]: reads the input as the only file in memory,
// mirrors it into a new workset and writes it in the output form. The
// choices stay for later CONVERT commands.
void xconv(int* nerr);

// DATAGEN [MORE] [SUB LOCAL|REGIONAL|TELESEIS] [COMMIT|RECALLTRACE|
// ROLLBACK] [files]: reads sample records from the auxiliary directory's
// "datagen" folder. Error 131 when it is missing.
void xdatagen(int* nerr);

// DELETECHANNEL ALL | numbers, ranges n-m and names: deletes those files
// from memory and their rows from the current workset. Every token is
// checked first (5107 number out of range, 5106 no such name); an error
// deletes nothing.
void xdeletechannel(int* nerr);

}  // namespace keb
