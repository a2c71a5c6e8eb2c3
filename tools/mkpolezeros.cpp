// Writes the pole-zero files of KEB's fixed instrument catalogue into a
// folder (run by hand: build/mkpolezeros kebaux/polezeros). The lists are
// the ones TRANSFER evaluates, so a file read as POLEZERO gives the same
// response as the built-in type.
#include <cctype>
#include <cstdio>
#include <string>
#include "response/responses.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpolezeros folder\n");
        return 2;
    }
    for (int i = 0; i < keb::kNumFixedTypes; ++i) {
        const keb::FixedType& t = keb::kFixedTypes[i];
        std::string file = t.name;
        for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string path = std::string(argv[1]) + "/" + file;
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        const keb::PzList l = t.list();
        std::fprintf(f, "* %s: the built-in instrument type of TRANSFER, in radians per second\n", t.name);
        std::fprintf(f, "* (written by tools/mkpolezeros.cpp; zeros without a line are at the origin)\n");
        std::fprintf(f, "CONSTANT %.9g\n", l.constant);
        std::fprintf(f, "ZEROS %d\n", l.nz);
        for (int k = 0; k < l.nz; ++k)
            if (l.z[k].re != 0.0f || l.z[k].im != 0.0f)
                std::fprintf(f, "%.9g %.9g\n", static_cast<double>(l.z[k].re), static_cast<double>(l.z[k].im));
        std::fprintf(f, "POLES %d\n", l.np);
        for (int k = 0; k < l.np; ++k)
            std::fprintf(f, "%.9g %.9g\n", static_cast<double>(l.p[k].re), static_cast<double>(l.p[k].im));
        std::fclose(f);
    }
    return 0;
}
