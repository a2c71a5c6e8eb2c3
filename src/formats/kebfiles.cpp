// Binary KEB data files of the workset library: the reader with its cut
// window and header checks, the loader of many files into a workset, the
// writer of one waveform row and its file names. The layout and byte order
// are those of the data-file layer's KEB binary file; every length taken
// from a file is checked against the file's size before anything is
// allocated or read.
#include "formats/kebfiles.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "formats/kebtrace.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/messages.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

constexpr int kNumericBytes = 4 * MHDRWORDS;  // 440
static_assert(kNumericBytes + KEBCHDRBYTES == KEBHDRBYTES);
constexpr int kTextFields = 23;

// The text field k (0 kstnm, 1 kevnm, 2 khole ... 22 kinst) of a header and
// its width in the file.
char* textField(KEBheader* h, int k, int* width) {
    *width = k == 1 ? KEVNMLEN : 8;
    if (k == 0) return h->kstnm;
    if (k == 1) return h->kevnm;
    return reinterpret_cast<char*>(h) + offsetof(KEBheader, khole) + 9 * (k - 2);
}

const char* textField(const KEBheader* h, int k, int* width) {
    return textField(const_cast<KEBheader*>(h), k, width);
}

// The place of field k in the file's text part.
int textOffset(int k) { return k == 0 ? 0 : k == 1 ? 8 : 24 + 8 * (k - 2); }

// The open input file of the reader and its size.
FILE* g_input = nullptr;
long long g_inputSize = 0;

void closeInput() {
    if (g_input != nullptr) std::fclose(g_input);
    g_input = nullptr;
    g_inputSize = 0;
}

void listError(int fatal, const std::string& text) { dblSetError(fatal, text.c_str()); }

// A folder opens for reading but holds no file: refused as an open that
// failed, with the system's reason.
bool folderRefused(const char* fileName) {
    struct stat st {};
    if (stat(fileName, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    listError(0, std::string("Error opening KEB file: ") + fileName + " (" + std::strerror(EISDIR) + ")");
    return true;
}

bool readAt(long long offset, float* into, std::size_t n) {
    if (fseeko(g_input, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    if (std::fread(into, 4, n, g_input) != n) return false;
    swapwords(into, n);
    return true;
}

void releaseData(kebKEBdata* d) {
    if (d == nullptr) return;
    std::free(d->yarray);
    std::free(d->xarray);
    std::free(d);
}

std::string trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// "/" and control characters of text from the data become "_".
std::string safeName(std::string s) {
    for (char& c : s)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return s;
}

}  // namespace

// Each text field as the record's headers and getahdr give it: its
// characters up to the first NUL, blank-padded to the field's width (8, or
// 16 for kevnm), and a NUL.
void CopyStrings(KEBheader* header, const char* textPart) {
    for (int k = 0; k < kTextFields; ++k) {
        int width = 0;
        char* field = textField(header, k, &width);
        const auto w = static_cast<std::size_t>(width);
        std::memset(field, ' ', w);
        field[w] = '\0';
        std::memcpy(field, textPart + textOffset(k), strnlen(textPart + textOffset(k), w));
    }
}

int HeaderOK(KEBheader* header) {
    const bool kind = (header->iftype >= 0 && header->iftype <= 5) || header->iftype == 51;  // 51: IXYZ
    if (header->nvhdr < 1 || header->nvhdr > 6 || !kind) return 0;
    if (header->idep == -12345) header->idep = 5;  // IUNKN
    return 1;
}

int ReadKEBheader(const char* fileName, KEBheader* header) {
    closeInput();
    if (folderRefused(fileName)) return 0;
    // A FIFO (or a socket) refused at once: the file is read more than once.
    struct stat look {};
    const int fd = openwithoutwaiting(fileName, O_RDONLY | O_CLOEXEC, &look);
    if (fd < 0 && errno == ESPIPE) {
        listError(0, std::string("Error opening KEB file: ") + fileName + " (a pipe: " + std::strerror(ESPIPE) + ")");
        return 0;
    }
    g_input = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (g_input == nullptr) {
        if (fd >= 0) ::close(fd);
        listError(0, std::string("Error opening KEB file: ") + fileName);
        return 0;
    }
    g_inputSize = look.st_size;
    unsigned char disk[KEBHDRBYTES];
    if (std::fread(disk, 1, kNumericBytes, g_input) != static_cast<std::size_t>(kNumericBytes) ||
        std::fread(disk + kNumericBytes, 1, KEBCHDRBYTES, g_input) != static_cast<std::size_t>(KEBCHDRBYTES)) {
        closeInput();
        return 0;
    }
    std::memcpy(header, disk, kNumericBytes);
    swapwords(header, MHDRWORDS);
    CopyStrings(header, reinterpret_cast<const char*>(disk) + kNumericBytes);
    if (!HeaderOK(header)) {
        closeInput();
        listError(0, std::string("Invalid KEB file: ") + fileName);
        return 0;
    }
    return 1;
}

kebKEBdata* ReadKEBdata(const KEBheader* header, int first, int last) {
    if (g_input == nullptr || first < 0 || last < first || last >= header->npts) return nullptr;
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    // The components READ takes: a spectrum two, a 3-D file one, any other
    // file one when evenly spaced and two (its times second) when not.
    const int kind = header->iftype;
    const bool two = kind == 2 || kind == 3 || (kind != 51 && header->leven == 0);
    // The file must hold every component the header announces.
    const long long need = KEBHDRBYTES + 4LL * header->npts * (two ? 2 : 1);
    if (need > g_inputSize) return nullptr;

    // The record goes to the caller, who may release it with free as well
    // as with tvFree: it is not one of the library's tracked blocks.
    auto* d = static_cast<kebKEBdata*>(std::malloc(sizeof(kebKEBdata)));
    if (d == nullptr) {
        listError(1, "Error allocating data struct for KEB data in ReadKEBdata.");
        return nullptr;
    }
    d->dataType = header->iftype;
    d->xarray = nullptr;
    d->blocks = false;
    d->yarray = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (d->yarray == nullptr) {
        releaseData(d);
        listError(1, "Error allocating y-array for KEB data in ReadKEBdata.");
        return nullptr;
    }
    if (two) {
        d->xarray = static_cast<float*>(std::malloc(n * sizeof(float)));
        if (d->xarray == nullptr) {
            releaseData(d);
            listError(1, "Error allocating x-array for KEB data in ReadKEBdata.");
            return nullptr;
        }
    }
    if (!readAt(KEBHDRBYTES + 4LL * first, d->yarray, n) ||
        (two && !readAt(KEBHDRBYTES + 4LL * (header->npts + static_cast<long long>(first)), d->xarray, n))) {
        releaseData(d);
        return nullptr;
    }
    return d;
}

float getPickTime(const KEBheader* header, const char* name) {
    if (name == nullptr) return -12345.0f;
    if (name[0] == 'A') return header->a;
    if (name[0] == 'T' && name[1] >= '0' && name[1] <= '9' && name[2] == '\0') {
        static constexpr float KEBheader::*kPicks[10] = {&KEBheader::t0, &KEBheader::t1, &KEBheader::t2,
                                                          &KEBheader::t3, &KEBheader::t4, &KEBheader::t5,
                                                          &KEBheader::t6, &KEBheader::t7, &KEBheader::t8,
                                                          &KEBheader::t9};
        // A pick is its time, as CUT takes it, whether or not it is named.
        return header->*kPicks[name[1] - '0'];
    }
    if (name[0] == 'O') return header->o;
    return -12345.0f;
}

kebKEBdata* kebInput(const char* fileName, KEBheader* header, ...) {
    va_list options;
    va_start(options, header);
    kebKEBdata* d = kebInputList(fileName, header, options);
    va_end(options);
    return d;
}

namespace {

// The reference a cut point names, as CUT names it: "A" for a name
// beginning with A, "O" for one beginning with O, "T0" ... "T9"; empty for
// any other name.
std::string cutreference(const std::string& name) {
    if (name.empty()) return "";
    if (name[0] == 'A' || name[0] == 'O') return name.substr(0, 1);
    if (name.size() == 2 && name[0] == 'T' && name[1] >= '0' && name[1] <= '9') return name;
    return "";
}

void setref(char* field, const std::string& name) {
    std::memset(field, ' ', 8);
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 8));
    field[8] = '\0';
}

// The current message, told on the library's error list after the text of
// the failure, and cleared.
void listMessage(const std::string& what, const char* fileName) {
    std::string text = what + fileName;
    const std::string why = messagetext();
    if (cmmsg.msgnum == 101 || cmmsg.msgnum == 108) {
        // The open failed: the system's reason, which the message gives in
        // parentheses after the name, or that the file does not exist.
        const std::size_t open = why.rfind('(');
        text += " (" + (cmmsg.msgnum == 108 ? std::string(std::strerror(ENOENT))
                        : open != std::string::npos ? why.substr(open + 1, why.size() - open - 2)
                                                    : why) + ")";
    } else if (!why.empty()) {
        text += " (ERROR " + std::to_string(cmmsg.msgnum) + ": " + why + ")";
    }
    listError(0, text);
    clrmsg();
}

// The file read as READ reads it, by READ's own reader, into the entry
// after the files in memory (whatever that entry held comes back after),
// through the window of a CUT whose references and offsets are given
// (none when kcut is null), under the CUTERR policy in force. Everything of
// memory the reader touches comes back as it was: the current header and
// file, the file count, the cut settings and the name list. The header
// arrives in *header with its text fields as ReadKEBheader gives them.
kebKEBdata* readAsRead(const char* fileName, KEBheader* header, const char (*kcut)[9], const double* ocut) {
    if (cmdfm.ndfl >= MDFL) {
        listError(0, std::string("Too many files in memory to read KEB file: ") + fileName);
        return nullptr;
    }
    const int n = cmdfm.ndfl + 1;
    const FileEntry held = takefileentry(n);
    const CmHdr numbers = cmhdr;
    const KmHdr texts = kmhdr;
    const int current = cmdfm.idflc;
    const int lcut = cmdfm.lcut;
    const double offsets[2] = {cmdfm.ocut[0], cmdfm.ocut[1]};
    char refs[2][9];
    std::memcpy(refs, kmdfm.kcut, sizeof refs);
    if (kcut != nullptr) {
        cmdfm.lcut = 1;
        std::memcpy(kmdfm.kcut, kcut, sizeof refs);
        cmdfm.ocut[0] = ocut[0];
        cmdfm.ocut[1] = ocut[1];
    } else {
        cmdfm.lcut = 0;
    }
    const std::string name = fileName;
    // The name is the file's while it is read, so that READ's messages name it.
    cmdfm.ndfl = n;
    int nerr = 0;
    putcl(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, &nerr);
    const bool named = nerr == 0 && dflname(n) == name;
    int nlen = 0, ndxh = 0, ndx1 = 0, ndx2 = 0;
    nerr = 0;
    rdkeb(n, name.c_str(), static_cast<int>(name.size()) + 1, 0, 1, &nlen, &ndxh, &ndx1, &ndx2, &nerr, false);
    kebKEBdata* d = nullptr;
    if (nerr != 0) {
        const bool window = nerr >= 1321 && nerr <= 1328;
        listMessage(nerr == 101 || nerr == 108 ? "Error opening KEB file: "
                    : window                   ? "No window of KEB file: "
                                               : "Invalid KEB file: ",
                    fileName);
    } else {
        HdrRecord record;
        savehdr(&record);
        std::memcpy(header, &record, kNumericBytes);
        char textPart[KEBCHDRBYTES];
        map_chdr_out(kmhdr.khdr[0], textPart);
        CopyStrings(header, textPart);
        if (header->idep == -12345) header->idep = 5;  // IUNKN
        const std::size_t count = nlen > 0 ? static_cast<std::size_t>(nlen) : 0;
        d = static_cast<kebKEBdata*>(std::malloc(sizeof(kebKEBdata)));
        if (d != nullptr) {
            d->dataType = header->iftype;
            d->blocks = false;
            d->xarray = nullptr;
            d->yarray = static_cast<float*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(float)));
            if (d->yarray != nullptr && Ncomp[n] >= 2)
                d->xarray = static_cast<float*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(float)));
        }
        if (d == nullptr || d->yarray == nullptr || (Ncomp[n] >= 2 && d->xarray == nullptr)) {
            releaseData(d);
            d = nullptr;
            listError(1, "Error allocating data struct for KEB data in kebInput.");
        } else if (count > 0) {
            std::memcpy(d->yarray, cmmem.kebmem[ndx1], count * sizeof(float));
            if (d->xarray != nullptr) std::memcpy(d->xarray, cmmem.kebmem[ndx2], count * sizeof(float));
        }
    }
    releasefileentry(takefileentry(n));
    putfileentry(n, held);
    if (named) fndelcl(kmdfm.kdfl, MDFLNAMES + 1, n);
    cmdfm.ndfl = n - 1;
    cmdfm.idflc = current;
    cmdfm.lcut = lcut;
    cmdfm.ocut[0] = offsets[0];
    cmdfm.ocut[1] = offsets[1];
    std::memcpy(kmdfm.kcut, refs, sizeof refs);
    cmhdr = numbers;
    kmhdr = texts;
    return d;
}

}  // namespace

kebKEBdata* kebInputList(const char* fileName, KEBheader* header, va_list options) {
    bool havePre = false, havePost = false;
    double pre = 0.0, post = 0.0;
    std::string cut;
    bool haveCut = false;
    for (int code = va_arg(options, int); code != 0; code = va_arg(options, int)) {
        if (code == PREPICK) {
            pre = std::fabs(va_arg(options, double));
            havePre = true;
        } else if (code == POSTPICK) {
            post = std::fabs(va_arg(options, double));
            havePost = true;
        } else if (code == CUTPOINT) {
            const char* name = va_arg(options, const char*);
            haveCut = name != nullptr;
            if (haveCut) cut = name;
        }
    }
    if (fileName == nullptr || *fileName == '\0') return nullptr;
    // The file the reader's steps hold open is let go: kebInput reads its
    // own way.
    closeInput();
    if (folderRefused(fileName)) return nullptr;
    if (!havePre && !havePost) return readAsRead(fileName, header, nullptr, nullptr);

    // The window is a CUT's: PREPICK seconds before the cut point and
    // POSTPICK after it, or, without a cut point, PREPICK and POSTPICK as
    // times on the file's clock (CUT's plain numbers); an end not given is
    // the file's own (B, E).
    const std::string ref = haveCut ? cutreference(cut) : "Z";
    if (ref.empty()) {
        listError(0, "Unknown cut point for KEB file: " + std::string(fileName) + " (" + cut + ")");
        return nullptr;
    }
    char kcut[2][9];
    setref(kcut[0], havePre ? ref : "B");
    setref(kcut[1], havePost ? ref : "E");
    const double ocut[2] = {havePre ? (haveCut ? -pre : pre) : 0.0, havePost ? post : 0.0};
    return readAsRead(fileName, header, kcut, ocut);
}

int kebLoadDataFromFiles(const char* pattern, int headersOnly, const char* worksetName, int trust) {
    if (pattern == nullptr || *pattern == '\0') return 0;
    glob_t found{};
    // The pattern is expanded here, never by a command interpreter; only
    // existing names match, in name order.
    if (glob(pattern, 0, nullptr, &found) != 0) {
        globfree(&found);
        return 0;
    }
    int count = 0;
    for (std::size_t k = 0; k < found.gl_pathc; ++k) {
        const char* name = found.gl_pathv[k];
        std::printf("%s \n", name);
        KEBheader header{};
        kebKEBdata* data = kebInput(name, &header, 0);
        if (data == nullptr) continue;
        if (kebLoadFromHeaderAndData(&header, headersOnly ? nullptr : data, worksetName, 0, -1, 1, trust) == 1)
            ++count;
        releaseData(data);
    }
    globfree(&found);
    return count;
}

// ---- Writing ------------------------------------------------------------------

void FillCharHeader(const KEBheader* header, char* textPart) {
    std::memset(textPart, ' ', KEBCHDRBYTES);
    for (int k = 0; k < kTextFields; ++k) {
        int width = 0;
        const char* field = textField(header, k, &width);
        std::memcpy(textPart + textOffset(k), field, strnlen(field, static_cast<std::size_t>(width)));
    }
}

int dirOK(const char* directory) {
    struct stat st {};
    if (directory == nullptr || stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    return access(directory, X_OK) == 0 ? 1 : 0;
}

std::string kebMakeFileName(DBelement element, const char* station, const char* channel) {
    const wfdisc& w = *static_cast<wfdiscList*>(element)->element;
    std::string name;
    if (StrDefined(station)) name += trimmed(station) + ".";
    if (StrDefined(channel)) name += trimmed(channel) + ".";
    name += tmListEpochTime(w.time, 0);
    name += ".KEB";
    return safeName(name);
}

std::string kebMakeCompleteName(DBelement element, const char* directory, const char* fileName, const char* station,
                                const char* channel) {
    std::string name;
    if (fileName != nullptr && *fileName != '\0') {
        name = fileName;
    } else {
        name = kebMakeFileName(element, station, channel);
        // A name made from the data never leads into another directory.
        if (name.empty() || name[0] == '.') return std::string();
    }
    std::string dir = directory != nullptr && *directory != '\0' && dirOK(directory) ? directory : ".";
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/" + name;
}

int kebWriteKebFile(DBlist tree, DBelement element, const char* directory, const char* fileName) {
    if (tree == nullptr || element == nullptr) return 0;
    // A folder named that cannot take the file is refused: the file does
    // not go to the working folder instead.
    if (directory != nullptr && *directory != '\0' && !dirOK(directory)) {
        struct stat st {};
        const std::string why = stat(directory, &st) != 0 ? std::strerror(errno)
                                : !S_ISDIR(st.st_mode) ? "not a directory"
                                                        : std::strerror(EACCES);
        listError(0, std::string("Cannot write KEB file into directory: ") + directory + " (" + why + ")");
        return 0;
    }
    KEBheader header{};
    double refTime = 0.0;
    kebHeaderFromCSS(tree, &header, element, 11, &refTime, Any);
    const std::string path = kebMakeCompleteName(element, directory, fileName, header.kstnm, header.kcmpnm);
    if (path.empty()) {
        listError(0, "Invalid KEB file name: " + kebMakeFileName(element, header.kstnm, header.kcmpnm));
        return 0;
    }
    const auto* w = static_cast<wfdiscList*>(element);
    const trace* s = w->seis;
    const int n = w->element->nsamp;
    if (n < 1 || s == nullptr || s->i == nullptr) {
        listError(0, "No samples for KEB file: " + path);
        return 0;
    }
    header.npts = n;
    // Written beside an older file of the name, which it replaces only
    // when whole. The failure goes to the library's error, with the
    // system's reason, not to the program's messages.
    BesideFile file;
    int nerr = 0;
    auto failed = [&](const char* what) {
        listError(0, what + path + " (" + std::strerror(file.reason()) + ")");
        clrmsg();
        return 0;
    };
    if (!file.open(path, &nerr)) return failed("Error opening KEB file: ");
    FILE* out = file.stream();
    unsigned char disk[KEBHDRBYTES];
    std::memcpy(disk, &header, kNumericBytes);
    swapwords(disk, MHDRWORDS);
    FillCharHeader(&header, reinterpret_cast<char*>(disk) + kNumericBytes);
    std::vector<uint32_t> buffer(static_cast<std::size_t>(n));
    auto putSamples = [&](const float* values) {
        swapcopy(buffer.data(), values, buffer.size());
        return std::fwrite(buffer.data(), 4, buffer.size(), out) == buffer.size();
    };
    // The parts in turn; the first that cannot be written names the failure.
    const char* last = "Error writing KEB file header: ";
    bool ok = std::fwrite(disk, 1, kNumericBytes, out) == static_cast<std::size_t>(kNumericBytes) &&
              std::fwrite(disk + kNumericBytes, 1, KEBCHDRBYTES, out) ==
                  static_cast<std::size_t>(KEBCHDRBYTES);
    if (ok) {
        last = "Error writing KEB file dependent data: ";
        ok = putSamples(s->i);
    }
    if (ok && s->Cmplx != 0 && s->r != nullptr) {
        last = "Error writing KEB file independent data: ";
        ok = putSamples(s->r);
    }
    // Bytes still buffered are written by the commit; its failure is that
    // of the last part.
    if (!ok) {
        file.finish(&nerr);
        return failed(last);
    }
    if (!file.commit(&nerr)) return failed(last);
    return 1;
}

// ---- Wftag lookups ----------------------------------------------------------

DBelement FindWftag(DBlist tree, int wfid) {
    for (wftagList* t = dblFirst<dbl_LIST_WFTAG>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid) return t;
    return nullptr;
}

DBelement FindWftagByWfidAndTagname(DBlist tree, int wfid, const char* tagname) {
    if (tagname == nullptr) return nullptr;
    for (wftagList* t = dblFirst<dbl_LIST_WFTAG>(tree); t != nullptr; t = t->next)
        if (t->element->wfid == wfid && std::strcmp(t->element->tagname, tagname) == 0) return t;
    return nullptr;
}

DBelement findArrivalWftag(DBlist tree, int arid) {
    for (wftagList* t = dblFirst<dbl_LIST_WFTAG>(tree); t != nullptr; t = t->next)
        if (t->element->tagid == arid && std::strcmp(t->element->tagname, "arid") == 0) return t;
    return nullptr;
}

}  // namespace keb
