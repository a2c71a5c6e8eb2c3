// Character lists: short texts kept in one fixed-length field of size S
// (S - 1 characters and a NUL). The field's first character is the list's
// delimiter (a blank in every list the program builds); items start at
// position 2, are separated by one or more delimiters and must each be
// followed by a delimiter within the field. Positions are 1-based.
#pragma once

#include <string>

namespace keb {

// Next item after the one at first..last (first <= 0: the first item).
// 1 with its positions, or 0 with last = 0 when none follows.
int lnxtcl(const char* list, int size, int* first, int* last);

// The n-th item: 1 with its positions, 0 when there are fewer than n items.
int lnumcl(const char* list, int size, int n, int* first, int* last);

// Finds items of one list by number, keeping the place of the last one
// found: item n right after item n - 1 (or n again) costs one step instead
// of a walk from the start, so a loop over all the items is linear. Whoever
// changes the list between two look-ups calls restart().
class ListWalk {
public:
    ListWalk(const char* list, int size) : list_(list), size_(size) {}
    // As lnumcl.
    int item(int n, int* first, int* last);
    // The text of item n, empty when there is none.
    std::string text(int n);
    void restart() { n_ = 0; }

private:
    const char* list_;
    int size_;
    int n_ = 0;  // number of the item at first_..last_, 0 for none
    int first_ = 0;
    int last_ = 0;
};

// Ordinal of the first item equal to the entry's text, with its positions;
// 0 (last = 0) when no item is equal.
int nfndcl(const char* list, int size, const char* entry, int entrysize, int* first, int* last);

// Appends the entry's text as the new last item. Error 920 (the entry
// appended to the message) when it holds the delimiter or does not fit; the
// list is then unchanged. An empty entry changes nothing.
void putcl(char* list, int size, const char* entry, int entrysize, int* nerr);
// putcl for a caller that appends item after item and keeps where the
// list's text ends: *last is the 1-based position of its last character
// that is not the delimiter (0 for an empty list), found by `lastcl` once
// and carried forward here on success, so that each append does not look
// for the end through the padding of a large list.
int lastcl(const char* list, int size);
void putclafter(char* list, int size, const char* entry, int entrysize, int* last, int* nerr);

// Deletes the n-th item (the freed end positions become blanks): 1 when it
// existed, 0 with the list unchanged otherwise.
int fndelcl(char* list, int size, int n);

// Deletes the first item equal to the entry (the freed end positions become
// delimiters): 1 when found, 0 with the list unchanged otherwise.
int ldelcl(char* list, int size, const char* entry, int entrysize);

}  // namespace keb
