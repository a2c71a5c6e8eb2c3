/*
 * Puts the f-k settings block into its start-up state by clearing it and then writing the defaults
 * over the zeros, so a later call discards whatever had been set.
 */
#include "analysis/module_init.h"

#include <cstring>

#include "analysis/fks.h"
#include "runtime/fixedtext.h"

namespace keb {

void inifks() {
    CmFks& c = cmfks;
    // Has to come before the defaults, which it would wipe out. A field not named below starts as
    // zero bytes, so the struct must stay plain data.
    std::memset(&c, 0, sizeof c);
    setfield(c.kmaptype, sizeof c.kmaptype, "ARRAY");
    c.lfilter = 0;
    c.lnormalize = 0;
    c.leps = 1;
    c.eps = 0.01f;
    setfield(c.kmethod, sizeof c.kmethod, "PDS");
    c.nmlm = 0;
    c.nmusic = 0;
    c.lexp = 0;
    c.nexp = 1;
    c.wavemax = 1.0f;
    c.nsizex = 90;
    c.nsizey = 32;
    c.nlevels = 11;
    setfield(c.kscale, sizeof c.kscale, "LINEAR");
    setfield(c.ktitle, sizeof c.ktitle, "$");
    setfield(c.kbbfkfile, sizeof c.kbbfkfile, "bbfk");
    c.nssq = 100;
    c.lwrite = 0;
    c.bearing = 90.0f;
    c.velocity = 9.0f;
    c.ecangle = 33.0f;
    c.ecvelocity = 6.0f;
    c.ncenter = 3;
    setfield(c.kbeamfile, sizeof c.kbeamfile, "beam");
    c.ioffset = 0;
    const char* modes[5] = {"CASCADE", "REF", "USER", "STATION", "EVENT"};
    for (int k = 0; k < 5; ++k) setfield(c.koffsetmodes[k], sizeof c.koffsetmodes[k], modes[k]);
    c.lreference = 0;
    c.nreference = 0;
}

}  // namespace keb
