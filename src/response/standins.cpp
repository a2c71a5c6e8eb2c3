// Stand-ins for the response sources that come later: frequency-amplitude-
// phase files, RESP files and responses named in the database. Until they
// exist each fails with error 2118, so that TRANSFER stops instead of
// leaving a trace silently uncorrected.
#include <cstring>
#include "response/responses.h"
#include "runtime/messages.h"

namespace keb {

namespace {

int unavailable(const char* what) {
    setmsg("ERROR", 2118);
    apcmsg2(what, static_cast<int>(std::strlen(what)));
    apcmsg2("responses are not available in this version", 43);
    return 2118;
}

}  // namespace

void dbaseResponse(int, double, double*, double*, float*, int* nerr) { *nerr = unavailable("DBASE"); }

void DisconnectFromOracleTransfer() {}

}  // namespace keb
