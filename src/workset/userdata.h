// The user-data block of a table tree: a text about the tree, a list of
// data comments (text, complex values, index number, type code, KEB user
// variable number) and one complex matrix with its text; its listing and
// its file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/complex.h"
#include "workset/css_rows.h"

namespace keb {

// Node of the doubly linked list held by UserDataStruct. Inserting or removing one has to keep
// prev, next and the list's head and tail consistent.
struct DataComment {
    complexf* data;
    // Counts complexf elements in data, not floats or bytes.
    int32_t count;
    int32_t type;
    char* comment;
    int32_t index;
    int32_t userNum;
    DataComment* prev;
    DataComment* next;
};

// The matrix is a table of row pointers, so an element is data[r][c] with r below rows and c below
// columns; 2 rows by 3 columns means two pointers to three values each.
struct UserMatrix {
    int32_t rows;
    int32_t columns;
    complexf** data;
    char* comment;
};

// Keeps both ends of the comment list but a single matrix pointer, so a tree has many data
// comments and at most one matrix.
struct UserDataStruct {
    DataComment* head;
    DataComment* tail;
    UserMatrix* matrix;
    char* comment;
};

UserDataStruct* dblCreateUserDataStruc(DBlist tree);
void dblDestroyUserDataStruc(DBlist tree);
void dblSetUserDataComment(DBlist tree, const char* text);
char* dblGetUserDataComment(DBlist tree);
void dblFreeUserDataComment(DBlist tree);

UserMatrix* dblAddUserDataMatrixStruc(DBlist tree);
void dblSetUserDataMatrixComment(DBlist tree, const char* text);
char* dblGetUserDataMatrixComment(DBlist tree);
void dblSetUserDataMatrixData(DBlist tree, int rows, int columns, complexf* const* data);
complexf** dblGetUserDataMatrixData(DBlist tree, int* rows, int* columns);
// Takes no column count, only the number of row pointers, so rows must still match the table being
// freed.
void dblFreeMatrix(complexf** data, int rows);
void dblDestroyUserDataMatrixData(DBlist tree);

DBdataComm dblCreateDataComment(DBlist tree);
// Needs the tree as well, because a node has no link back to the block holding head and tail.
void dblDeleteUserDataComStruct(DBdataComm comment, DBlist tree);
void dblDestroyUserDataDataCommentList(DBlist tree);
DBdataComm dblGetNextDataComment(DBdataComm previous, DBlist tree);
DBdataComm dblGetNextMatchingDataComment(DBdataComm previous, DBlist tree, const char* text);
DBdataComm dblGetNextDCMatchingIndex(DBdataComm previous, DBlist tree, int index);
// Unlike the searches above, this takes no previous entry, so a caller cannot pass a place to
// resume from.
DBdataComm dblGetNextDCKebUserMatch(DBlist tree, int index, int userNum);
void dblSetDCIndex(DBdataComm comment, int index);
int dblGetDCIndex(DBdataComm comment);
void dblSetDCType(DBdataComm comment, int type);
int dblGetDCType(DBdataComm comment);
void dblSetKebUserNum(DBdataComm comment, int userNum);
int dblGetKebUserNum(DBdataComm comment);
void dblSetUserDataComComment(DBdataComm comment, const char* text);
char* dblGetUserDataComComment(DBdataComm comment);
void dblSetUserDataComData(DBdataComm comment, const complexf* values, int count);
complexf* dblGetUserDataComData(DBdataComm comment, int* count);

void dblPrintUserDataList(DBlist tree, FILE* stream);
void dblPrintUserDataInstance(DBdataComm comment, FILE* stream);

int dblWriteUserData(DBlist tree, const char* path);
int dblReadUserData(DBlist tree, const char* path, int replace);

}  // namespace keb
