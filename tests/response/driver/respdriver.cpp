// Test-only program: prints the response the dispatcher gives for one
// instrument description per input line, for the NumPy comparison of
// check_responses.py.
//
// Request: NAME SUBTYPE NFREQ DELFRQ T0 MAG H FC HP NZEROS  ("-" for no sub-type)
// Reply:   "OK nerr nfreq" then nfreq real parts and nfreq imaginary
//          parts as raw little-endian doubles.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include "response/responses.h"
#include "runtime/fixedtext.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string name, sub;
        int nfreq = 0, nz = 0;
        double delfrq = 0;
        float p[10] = {};
        if (!(in >> name >> sub >> nfreq >> delfrq >> p[0] >> p[1] >> p[2] >> p[3] >> p[5] >> nz)) break;
        char names[2 * 129];
        keb::setfield(names, 129, name);
        keb::setfield(names + 129, 129, sub == "-" ? "" : sub);
        std::vector<double> re(static_cast<size_t>(nfreq)), im(static_cast<size_t>(nfreq));
        float m = 1.0f;
        int nerr = 0;
        keb::dseis(nfreq, delfrq, re.data(), im.data(), p, &nz, names, 129, &m, &nerr);
        std::printf("OK %d %d\n", nerr, nfreq);
        std::fwrite(re.data(), sizeof(double), re.size(), stdout);
        std::fwrite(im.data(), sizeof(double), im.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
