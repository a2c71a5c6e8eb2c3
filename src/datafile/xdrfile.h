// The XDR form of the KEB data file (RFC 1014 external data
// representation, through the platform's RPC library): the header block as
// three counted arrays (70 floats, 40 integer words, the 216 text bytes of
// the block with their NULs), then each component as a count and its
// floats. Every item is big-endian, so the form travels between machines
// of either byte order.
#pragma once

namespace keb {

// Offset of the first component: three counts, 70 + 40 words, 216 bytes.
constexpr long XDRDATAOFFSET = 668;

// Writes file n from its header block and data blocks; the file is created
// or emptied first. Errors: 122 without ldata (the header alone cannot be
// rewritten in this form), 121 when encoding fails, 101 (open).
void wrxdr(int n, const char* name, int namelen, int ldata, int* nerr);

// Encodes or decodes (by the stream's direction) a header block at the
// start of the stream `xdrs` (an XDR*). Decoding a count above its maximum
// fails; a lower one fills only the first words. Error 121.
void xdrhdr(void* xdrs, float* block, int* nerr);

// Decodes the header of the XDR file `path` (opened read-only: a missing
// file is 108 and nothing is created) into `block`, loads it as the current
// header and checks that the file can hold the components its header
// announces, NPTS samples each (123 when it cannot). Errors 108, 101, 121,
// 123.
void rdxdrhdr(const char* path, float* block, int* nerr);

// Reads the samples of the XDR file into file n's data blocks (the READ
// engine has decoded the header, set the component count and the kept
// length, and allocated the blocks), then completes the header: NPTS the
// kept length, DEPMIN, DEPMAX, DEPMEN, and E (or B and E of an unevenly
// spaced file); stores it. Error 123 when a stored count exceeds the kept
// length or the file ends early; 121 when the header does not decode.
void rdxdrdta(int n, const char* name, int namelen, int* nerr);

}  // namespace keb
