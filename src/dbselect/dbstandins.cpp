#include "dbselect/dbstandins.h"

namespace keb {

char* dbBuildSQLstring() { return nullptr; }
char* dbBuildSearchlink() { return nullptr; }
int dbRestrictionApplied(int) { return 0; }
int dbDistRestrictionApplied() { return 0; }

void MakeSourceXYpoly() {}
int RemoveOutsideSources() { return 1; }
void MakeStaXYpoly() {}
int RemoveOutsideStations() { return 1; }
int DoSrcCircleTrim() { return 1; }
int DropTmpTableRows() { return 1; }
int QuadrantDropTmpTableRows() { return 1; }

int ReadTmpWfdisc(DBlist, int) { return 0; }
int ReadWftag(DBlist) { return 0; }
int ReadEvent(DBlist) { return 0; }
int ReadTmpOrigin(DBlist) { return 0; }
int ReadTmpAssoc(DBlist) { return 0; }
int ReadArrivals(DBlist) { return 0; }
int ReadSiteChan(DBlist) { return 0; }
int ReadSite(DBlist) { return 0; }

int dbExecuteSearchlinkQuery(const char*, int, DBlist) { return 0; }

}  // namespace keb
