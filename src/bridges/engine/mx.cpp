// KEB's matrix library: in-process real and complex double (and single)
// matrices, character rows and struct arrays.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridges/engine/mxapi.h"

// Holds matrices, text and struct arrays on the heap behind a C interface, where callers see only
// the pointer. Numeric and empty char or struct headers start in make, and the creators then fill
// in text or field slots. cls decides which of the vectors is in use, so accessors test it before
// touching data. A struct owns the arrays in its values, so destroying, duplicating, resizing or
// dropping fields has to follow those pointers. Failures come back as null, -1 or a nonzero
// status, or the call does nothing.
struct mxArray_tag {
    int cls = 0;  // 0 double, 1 single, 2 char, 3 struct
    int m = 0, n = 0;
    bool complex = false;
    std::string name;
    // Singles are stored as doubles too; im stays empty unless complex is set.
    std::vector<double> re, im;
    std::string text;  // char: the characters, column-major (m x n)
    std::vector<std::string> fields;
    // Field k of element e sits at e * fields.size() + k; a null entry is a field not set yet.
    std::vector<mxArray*> values;  // struct: element-major, one per field
};

namespace {

mxArray* make(int cls, int m, int n, bool cplx) {
    if (m < 0 || n < 0) return nullptr;
    auto* a = new (std::nothrow) mxArray_tag;
    if (a == nullptr) return nullptr;
    a->cls = cls;
    a->m = m;
    a->n = n;
    a->complex = cplx;
    // Widened before multiplying, so that large dimensions do not overflow int.
    const size_t count = static_cast<size_t>(m) * static_cast<size_t>(n);
    try {
        // Only numeric classes get storage here; char and struct callers must size text or values
        // themselves to match m and n.
        if (cls <= 1) {
            a->re.assign(count, 0.0);
            if (cplx) a->im.assign(count, 0.0);
        }
    } catch (...) {
        delete a;
        return nullptr;
    }
    return a;
}

// Names match exactly and the first duplicate wins; -1 also covers null and non-struct arrays,
// which spares callers those checks.
int fieldindex(const mxArray* a, const char* field) {
    if (a == nullptr || a->cls != 3 || field == nullptr) return -1;
    for (size_t k = 0; k < a->fields.size(); ++k)
        if (a->fields[k] == field) return static_cast<int>(k);
    return -1;
}

size_t count(const mxArray* a) { return static_cast<size_t>(a->m) * static_cast<size_t>(a->n); }

}  // namespace

extern "C" {

mxArray* mxCreateDoubleMatrix(int m, int n, int complexflag) { return make(0, m, n, complexflag != 0); }

mxArray* mxKebCreateSingleMatrix(int m, int n, int complexflag) { return make(1, m, n, complexflag != 0); }

mxArray* mxCreateString(const char* text) {
    const std::string t = text != nullptr ? text : "";
    // Empty or null text gives a 0 x 0 array, while "abc" gives 1 x 3.
    mxArray* a = make(2, t.empty() ? 0 : 1, static_cast<int>(t.size()), false);
    if (a != nullptr) a->text = t;
    return a;
}

mxArray* mxKebCreateText(const char* text, int length) {
    if (text == nullptr || length < 0) return nullptr;
    mxArray* a = make(2, length == 0 ? 0 : 1, length, false);
    if (a != nullptr) a->text.assign(text, static_cast<size_t>(length));
    return a;
}

mxArray* mxCreateCharMatrixFromStrings(int m, const char** rows) {
    size_t width = 0;
    for (int i = 0; i < m; ++i) width = std::max(width, std::strlen(rows[i]));
    mxArray* a = make(2, m, static_cast<int>(width), false);
    if (a == nullptr) return nullptr;
    a->text.assign(static_cast<size_t>(m) * width, ' ');
    for (int i = 0; i < m; ++i)
        for (size_t j = 0; rows[i][j] != '\0'; ++j) a->text[j * static_cast<size_t>(m) + i] = rows[i][j];
    return a;
}

mxArray* mxCreateStructArray(int ndim, const int* dims, int nfields, const char** names) {
    if (ndim != 2 || dims == nullptr || nfields < 0) return nullptr;
    mxArray* a = make(3, dims[0], dims[1], false);
    if (a == nullptr) return nullptr;
    for (int k = 0; k < nfields; ++k) a->fields.emplace_back(names[k]);
    a->values.assign(count(a) * a->fields.size(), nullptr);
    return a;
}

// Returns 0 only when the whole text fitted. "hello" with buflen 4 leaves "hel", terminated, and
// returns 1. A matrix of several rows comes out in column order.
int mxGetString(const mxArray* a, char* buf, int buflen) {
    if (buf == nullptr || buflen < 1) return 1;
    buf[0] = '\0';
    if (a == nullptr || a->cls != 2) return 1;
    const size_t take = std::min(a->text.size(), static_cast<size_t>(buflen - 1));
    std::memcpy(buf, a->text.data(), take);
    buf[take] = '\0';
    return take < a->text.size() ? 1 : 0;
}

void mxSetName(mxArray* a, const char* name) {
    if (a != nullptr) a->name = name != nullptr ? name : "";
}

const char* mxGetName(const mxArray* a) { return a != nullptr ? a->name.c_str() : ""; }

double* mxGetPr(const mxArray* a) {
    // An empty matrix gives null as well, so null does not by itself mean a wrong class.
    if (a == nullptr || a->cls > 1 || a->re.empty()) return nullptr;
    return const_cast<double*>(a->re.data());
}

double* mxGetPi(const mxArray* a) {
    if (a == nullptr || a->cls > 1 || !a->complex || a->im.empty()) return nullptr;
    return const_cast<double*>(a->im.data());
}

// The data of KEB's arrays is owned by the array: the values are copied.
void mxSetPr(mxArray* a, double* pr) {
    if (a == nullptr || a->cls > 1 || pr == nullptr) return;
    // The length comes from the array, so pr must point to at least m * n doubles.
    std::memcpy(a->re.data(), pr, a->re.size() * sizeof(double));
}

// On success the struct takes ownership of value, and a null value clears the field. With an
// unknown field or an index out of range nothing is stored and the caller still owns value.
void mxSetField(mxArray* a, int index, const char* field, mxArray* value) {
    const int k = fieldindex(a, field);
    if (k < 0 || index < 0 || static_cast<size_t>(index) >= count(a)) return;
    mxArray*& slot = a->values[static_cast<size_t>(index) * a->fields.size() + static_cast<size_t>(k)];
    // Setting the same pointer again must not destroy it, or the slot would be left dangling.
    if (slot != value) mxDestroyArray(slot);
    slot = value;
}

// The result still belongs to the struct, so the caller must not destroy it; null also means a
// field never set.
mxArray* mxGetField(const mxArray* a, int index, const char* field) {
    const int k = fieldindex(a, field);
    if (k < 0 || index < 0 || static_cast<size_t>(index) >= count(a)) return nullptr;
    return a->values[static_cast<size_t>(index) * a->fields.size() + static_cast<size_t>(k)];
}

int mxIsDouble(const mxArray* a) { return a != nullptr && a->cls == 0; }
int mxIsComplex(const mxArray* a) { return a != nullptr && a->cls <= 1 && a->complex; }
int mxIsNumeric(const mxArray* a) { return a != nullptr && a->cls <= 1; }
int mxIsChar(const mxArray* a) { return a != nullptr && a->cls == 2; }
int mxIsStruct(const mxArray* a) { return a != nullptr && a->cls == 3; }
int mxIsEmpty(const mxArray* a) { return a == nullptr || a->m == 0 || a->n == 0; }
int mxGetM(const mxArray* a) { return a != nullptr ? a->m : 0; }
int mxGetN(const mxArray* a) { return a != nullptr ? a->n : 0; }
int mxKebClass(const mxArray* a) { return a != nullptr ? a->cls : -1; }

double mxGetScalar(const mxArray* a) {
    if (a == nullptr || count(a) == 0) return 0.0;
    if (a->cls <= 1) return a->re[0];
    // Through unsigned char, so that codes above 127 do not turn negative.
    if (a->cls == 2) return static_cast<unsigned char>(a->text[0]);
    return 0.0;
}

void mxDestroyArray(mxArray* a) {
    if (a == nullptr) return;
    // Children go first, recursively; a value held by a struct must therefore not be destroyed
    // separately.
    for (mxArray* v : a->values) mxDestroyArray(v);
    delete a;
}

mxArray* mxDuplicateArray(const mxArray* a) {
    if (a == nullptr) return nullptr;
    auto* c = new (std::nothrow) mxArray_tag(*a);
    if (c == nullptr) return nullptr;
    // The copy constructor copied only the child pointers; each is replaced by its own copy,
    // otherwise both structs would destroy the same children.
    for (mxArray*& v : c->values) v = mxDuplicateArray(v);
    return c;
}

int mxGetNumberOfFields(const mxArray* a) {
    return a != nullptr && a->cls == 3 ? static_cast<int>(a->fields.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* a, int k) {
    if (a == nullptr || a->cls != 3 || k < 0 || static_cast<size_t>(k) >= a->fields.size()) return nullptr;
    return a->fields[static_cast<size_t>(k)].c_str();
}

// Returns the field's index, existing or new. The values are laid out again with a null after each
// element's old fields: one field over two elements, {p0, p1}, becomes {p0, null, p1, null}.
int mxAddField(mxArray* a, const char* field) {
    if (a == nullptr || a->cls != 3) return -1;
    const int k = fieldindex(a, field);
    if (k >= 0) return k;
    const size_t nf = a->fields.size(), ne = count(a);
    std::vector<mxArray*> v;
    for (size_t e = 0; e < ne; ++e) {
        for (size_t f = 0; f < nf; ++f) v.push_back(a->values[e * nf + f]);
        v.push_back(nullptr);
    }
    a->fields.emplace_back(field);
    a->values.swap(v);
    return static_cast<int>(nf);
}

void mxRemoveField(mxArray* a, int k) {
    if (a == nullptr || a->cls != 3 || k < 0 || static_cast<size_t>(k) >= a->fields.size()) return;
    const size_t nf = a->fields.size(), ne = count(a);
    std::vector<mxArray*> v;
    for (size_t e = 0; e < ne; ++e)
        for (size_t f = 0; f < nf; ++f) {
            // The removed field's values are destroyed here because nothing else owns them; later
            // fields move down one index.
            if (f == static_cast<size_t>(k)) mxDestroyArray(a->values[e * nf + f]);
            else v.push_back(a->values[e * nf + f]);
        }
    a->fields.erase(a->fields.begin() + k);
    a->values.swap(v);
}

void mxKebResize(mxArray* a, int m, int n) {
    if (a == nullptr || m < 0 || n < 0) return;
    if (a->cls == 3) {
        const size_t nf = a->fields.size();
        const size_t newcount = static_cast<size_t>(m) * static_cast<size_t>(n);
        const size_t old = count(a);
        // Elements keep their linear index; those past the new count are destroyed before the
        // vector shrinks, since it frees only the pointers.
        for (size_t e = newcount; e < old; ++e)
            for (size_t f = 0; f < nf; ++f) mxDestroyArray(a->values[e * nf + f]);
        a->values.resize(newcount * nf, nullptr);
        a->m = m;
        a->n = n;
        return;
    }
    if (a->cls > 1) return;
    auto move = [&](std::vector<double>& d) {
        std::vector<double> out(static_cast<size_t>(m) * static_cast<size_t>(n), 0.0);
        // Each value keeps its row and column, so its offset changes with the row count: 2 x 2
        // data {1, 2, 3, 4} resized to 3 x 2 becomes {1, 2, 0, 3, 4, 0}.
        for (int j = 0; j < std::min(n, a->n); ++j)
            for (int i = 0; i < std::min(m, a->m); ++i)
                out[static_cast<size_t>(j) * m + i] = d[static_cast<size_t>(j) * a->m + i];
        d.swap(out);
    };
    move(a->re);
    if (a->complex) move(a->im);
    // Set only after both parts are moved, because move reads the old dimensions from the array.
    a->m = m;
    a->n = n;
}

}  // extern "C"
