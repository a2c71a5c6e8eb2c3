// KEB's own matrix library (libmx.so) and engine libraries (libeng.so): the
// C interface the MATLAB bridge looks up by name, plus a few helpers that
// the engine libraries share. Arrays are column-major; a struct array holds
// one value per field and element, owned by the struct.
#pragma once
#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;
typedef struct engine_tag Engine;

// --- Matrix library --------------------------------------------------------
mxArray* mxCreateDoubleMatrix(int m, int n, int complexflag);
mxArray* mxCreateString(const char* text);
mxArray* mxCreateCharMatrixFromStrings(int m, const char** rows);
mxArray* mxCreateStructArray(int ndim, const int* dims, int nfields, const char** names);
int mxGetString(const mxArray* a, char* buf, int buflen);
void mxSetName(mxArray* a, const char* name);
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);
void mxSetPr(mxArray* a, double* pr);
void mxSetField(mxArray* a, int index, const char* field, mxArray* value);
mxArray* mxGetField(const mxArray* a, int index, const char* field);
int mxIsDouble(const mxArray* a);
int mxIsComplex(const mxArray* a);
int mxIsNumeric(const mxArray* a);
int mxIsChar(const mxArray* a);
int mxIsEmpty(const mxArray* a);
int mxIsStruct(const mxArray* a);
int mxGetM(const mxArray* a);
int mxGetN(const mxArray* a);
double mxGetScalar(const mxArray* a);
void mxDestroyArray(mxArray* a);

// Helpers of KEB's engines (not looked up by the bridge).
const char* mxGetName(const mxArray* a);
mxArray* mxDuplicateArray(const mxArray* a);
int mxGetNumberOfFields(const mxArray* a);
const char* mxGetFieldNameByNumber(const mxArray* a, int k);
int mxAddField(mxArray* a, const char* field);
void mxRemoveField(mxArray* a, int k);
// Numeric class of an array: 0 double, 1 single, 2 char, 3 struct.
int mxKebClass(const mxArray* a);
// A real or complex single-precision matrix, zero-filled (data kept as
// doubles rounded to single).
mxArray* mxKebCreateSingleMatrix(int m, int n, int complexflag);
// A character row of `length` characters, NUL bytes among them kept.
mxArray* mxKebCreateText(const char* text, int length);
// Changes the row and column counts of a numeric array, keeping the
// column-major data that still fits and filling the rest with zeros.
void mxKebResize(mxArray* a, int m, int n);

// --- Engine library --------------------------------------------------------
Engine* engOpen(const char* startcmd);
int engEvalString(Engine* ep, const char* text);
int engPutArray(Engine* ep, const mxArray* a);
mxArray* engGetArray(Engine* ep, const char* name);
int engOutputBuffer(Engine* ep, char* buf, int size);
int engClose(Engine* ep);

}
