// The entries of the RPC library (libtirpc.so.3) that the XDR form of data
// files calls, loaded when an XDR file is first read or written.
#pragma once

#include <rpc/xdr.h>

#include "runtime/syslib.h"

namespace keb {

#define KEB_XDR_ENTRIES(E) E(xdrstdio_create) E(xdr_array) E(xdr_bytes) E(xdr_float) E(xdr_int) E(xdr_u_int)

struct XdrEntries {
    KEB_XDR_ENTRIES(KEB_SYSLIB_MEMBER)
    bool bind(void* handle, std::string* why) { return true KEB_XDR_ENTRIES(KEB_SYSLIB_BIND); }
};

// The library, loaded on first use.
extern SystemLibrary<XdrEntries> xdrlibrary;

}  // namespace keb
