// The entries of LAPACK (liblapack.so.3) that the f-k estimators call,
// loaded when a high-resolution spectrum first needs an eigen-solution.
#pragma once

#include <complex>
#include <cstddef>

#include "runtime/syslib.h"

// The Hermitian eigen-solver (Fortran calling convention, with the hidden
// lengths of the two character arguments). Declared for its type only: the
// program reaches it through the entry table.
extern "C" void zheev_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a, const int* lda,
                       double* w, std::complex<double>* work, const int* lwork, double* rwork, int* info,
                       size_t jobzlen, size_t uplolen);

namespace keb {

#define KEB_LAPACK_ENTRIES(E) E(zheev_)

struct LapackEntries {
    KEB_LAPACK_ENTRIES(KEB_SYSLIB_MEMBER)
    bool bind(void* handle, std::string* why) { return true KEB_LAPACK_ENTRIES(KEB_SYSLIB_BIND); }
};

// The library, loaded on first use.
extern SystemLibrary<LapackEntries> lapacklibrary;

}  // namespace keb
