// Text dumps of table trees: one table as aligned columns, one row with
// every field labelled, and the library's output routine.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "workset/css_rows.h"

namespace keb {

// Prints the table's header line and one line per row; the field codes
// that follow the stream, ended by 0, choose the columns (none: the
// table's default columns).
void dblDumpTable(DBlist tree, int table, FILE* stream, ...);

// Header and value text of one table's dump, by tag. An empty code list is
// filled with the table's default columns.
#define KEB_DUMP_PAIR(tag)                                                        \
    void dblPrint##tag##headerToString(std::vector<int>& codes, std::string& out); \
    void dblPrint##tag##valsToString(DBelement element, const std::vector<int>& codes, std::string& out);
KEB_DUMP_PAIR(AF)
KEB_DUMP_PAIR(AR)
KEB_DUMP_PAIR(AS)
KEB_DUMP_PAIR(EV)
KEB_DUMP_PAIR(GR)
KEB_DUMP_PAIR(IN)
KEB_DUMP_PAIR(OE)
KEB_DUMP_PAIR(OR)
KEB_DUMP_PAIR(RE)
KEB_DUMP_PAIR(SE)
KEB_DUMP_PAIR(SL)
KEB_DUMP_PAIR(SC)
KEB_DUMP_PAIR(SA)
KEB_DUMP_PAIR(WF)
KEB_DUMP_PAIR(WT)
KEB_DUMP_PAIR(SD)
#undef KEB_DUMP_PAIR

// Prints one row with every field labelled.
void dblPrintTableInstance(DBelement element, int table, FILE* stream);

// Writes the text unchanged to standard output.
void dbPrintToDevice(const char* text);

}  // namespace keb
