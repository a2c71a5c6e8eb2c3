// Reads a KGF frame file for tests: its records, the item stream, and the
// operations decoded (text items as text, image bytes gathered).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace keb::test {

// Cuts a frame file, read whole, into length-prefixed records, each kept both as signed 16-bit
// items and as raw bytes. The items are then walked record by record as operations, while the
// bytes serve image data, which fills the records after its operation. A file that cannot be
// opened gives empty results.
struct KgfRecord {
    std::vector<int16_t> items;
    std::vector<unsigned char> bytes;  // the record's words as bytes
};

inline std::vector<KgfRecord> kgfrecords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<KgfRecord> out;
    size_t p = 0;
    while (p + 4 <= d.size()) {
        // The count is big-endian and in 32-bit words: 00 00 00 02 announces 4 items, 8 bytes. A
        // record cut short by the end of the file keeps the items present.
        const uint32_t n = (uint32_t(d[p]) << 24) | (uint32_t(d[p + 1]) << 16) | (uint32_t(d[p + 2]) << 8) | d[p + 3];
        p += 4;
        KgfRecord r;
        for (uint32_t i = 0; i < 2 * n && p + 2 <= d.size(); ++i, p += 2) {
            r.bytes.push_back(d[p]);
            r.bytes.push_back(d[p + 1]);
            r.items.push_back(static_cast<int16_t>(static_cast<uint16_t>((d[p] << 8) | d[p + 1])));
        }
        out.push_back(r);
    }
    return out;
}

// One operation of the stream: its code (0 for a draw) and operands; text
// for hardware text, bytes for an image.
struct KgfOp {
    int code;
    std::vector<int> args;
    std::string text;
    std::vector<unsigned char> image;
};

inline std::vector<KgfOp> kgfops(const std::string& path) {
    const std::vector<KgfRecord> recs = kgfrecords(path);
    std::vector<KgfOp> ops;
    for (size_t r = 0; r < recs.size(); ++r) {
        const auto& it = recs[r].items;
        size_t i = 0;
        while (i < it.size()) {
            const int v = it[i];
            if (v >= 0) {
                ops.push_back({0, {v, i + 1 < it.size() ? it[i + 1] : -1}, "", {}});
                i += 2;
            } else if (v == -1) {
                ++i;
            } else if (v == -13) {
                // This code has four operands and no count item; the first two give the image
                // size, so 10 by 4 needs 120 bytes.
                KgfOp op{-13, {it[i + 1], it[i + 2], it[i + 3], it[i + 4]}, "", {}};
                size_t need = static_cast<size_t>(op.args[0]) * static_cast<size_t>(op.args[1]) * 3;
                // Advancing r here keeps image records from being decoded as items. The test of
                // need comes first, so no record is skipped once the image is complete.
                while (need > 0 && ++r < recs.size()) {
                    const size_t take = std::min(need, recs[r].bytes.size());
                    op.image.insert(op.image.end(), recs[r].bytes.begin(), recs[r].bytes.begin() + static_cast<long>(take));
                    need -= take;
                }
                ops.push_back(op);
                break;
            } else {
                const int count = it[i + 1];
                KgfOp op{v, {}, "", {}};
                for (int k = 0; k < count; ++k) op.args.push_back(it[i + 2 + static_cast<size_t>(k)]);
                if (v == -5) {
                    for (int c = 0; c < op.args[5]; ++c) {
                        // Characters are packed two to an item, high byte first, from operand 6
                        // on: the third one (c = 2) is the high byte of operand 7.
                        const uint16_t w = static_cast<uint16_t>(op.args[6 + c / 2]);
                        op.text += static_cast<char>(c % 2 == 0 ? w >> 8 : w & 0xff);
                    }
                }
                ops.push_back(op);
                i += 2 + static_cast<size_t>(count);
            }
        }
    }
    return ops;
}

}  // namespace keb::test
