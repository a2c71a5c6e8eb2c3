#include "dbselect/dbstandins.h"

namespace keb {

char* dbBuildSearchlink() { return nullptr; }

void MakeSourceXYpoly() {}
int RemoveOutsideSources() { return 0; }
void MakeStaXYpoly() {}
int RemoveOutsideStations() { return 0; }
int DoSrcCircleTrim() { return 0; }
int DropTmpTableRows() { return 0; }
int QuadrantDropTmpTableRows() { return 0; }

int dbExecuteSearchlinkQuery(const char*, int, DBlist) { return 0; }

}  // namespace keb
