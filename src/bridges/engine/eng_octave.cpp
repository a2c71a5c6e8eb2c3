// KEB's engine library over GNU Octave: octave-cli runs as a child process
// on two pipes. Each evaluation is wrapped so that its text output is
// captured and followed by a sentinel line; arrays cross through files in a
// private temporary directory, written and read by small Octave functions
// defined when the engine starts. The engine ends with the program that
// started it, however that ends (see engOpen and kebEngEnd).
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridges/engine/mxapi.h"

extern char** environ;

extern "C" void kebEngEnd(void);
extern "C" void kebEngInterrupt(int script);

struct engine_tag {
    pid_t pid = -1;
    int pidfd = -1;       // readable once the child has ended (-1: none)
    int slot = -1;        // its entry in the list of engines (-1: none)
    FILE* in = nullptr;   // to Octave's standard input
    int out = -1;         // from Octave's standard output
    std::string pending;  // read from it, not yet taken
    std::string dir;      // private directory of the array files
    std::string sentinel;
    char* buf = nullptr;
    int bufsize = 0;
};

namespace {

// Octave functions that read and write arrays in KEB's transfer format: per
// array four doubles (class 0 double, 1 other numeric, 2 char, 3 struct;
// rows; columns; complex flag or field count), then the data as doubles;
// a struct gives each field name (length, then its characters) and then
// every element's field values in turn. An array put into the engine is a
// global declared in the base workspace too, so that scripts run there see
// it whether or not the exchange declares it global.
const char* const kDefinitions = R"(
function x = kebeng_read(fid)
  h = fread(fid, 4, 'double');
  m = h(2); n = h(3);
  if h(1) <= 1
    if m*n > 0
      x = fread(fid, [m n], 'double');
      if h(4), x = complex(x, fread(fid, [m n], 'double')); end
    else
      x = zeros(m, n);
    end
    if h(1) == 1, x = single(x); end
  elseif h(1) == 2
    x = char(reshape(fread(fid, m*n, 'double'), m, n));
  else
    nf = h(4); names = cell(nf, 1);
    for k = 1:nf
      L = fread(fid, 1, 'double'); names{k} = char(fread(fid, L, 'double')');
    end
    if nf == 0
      x = repmat(struct(), m, n);
    else
      x = repmat(cell2struct(cell(nf, 1), names, 1), m, n);
    end
    for e = 1:m*n
      for k = 1:nf
        x(e).(names{k}) = kebeng_read(fid);
      end
    end
  end
end
function kebeng_write(fid, x)
  if isstruct(x)
    f = fieldnames(x);
    fwrite(fid, [3 size(x,1) numel(x)/max(size(x,1),1) numel(f)], 'double');
    for k = 1:numel(f), fwrite(fid, [numel(f{k}) double(f{k})], 'double'); end
    for e = 1:numel(x)
      for k = 1:numel(f), kebeng_write(fid, x(e).(f{k})); end
    end
  elseif ischar(x)
    fwrite(fid, [2 size(x,1) numel(x)/max(size(x,1),1) 0], 'double');
    fwrite(fid, double(x(:)), 'double');
  elseif isnumeric(x) || islogical(x)
    fwrite(fid, [~isa(x, 'double') size(x,1) numel(x)/max(size(x,1),1) ~isreal(x)], 'double');
    if isa(x, 'double') && isreal(x)
      fwrite(fid, x, 'double');
    else
      fwrite(fid, real(double(x(:))), 'double');
      if ~isreal(x), fwrite(fid, imag(double(x(:))), 'double'); end
    end
  else
    fwrite(fid, [0 0 0 0], 'double');
  end
end
function kebeng_load(file, name)
  fid = fopen(file, 'r'); x = kebeng_read(fid); fclose(fid);
  kebeng_put(name, x);
  printf('kebeng_transferred\n');
end
function kebeng_loadtext(file, name)
  s = load('-text', file); x = s.kebeng_x;
  kebeng_put(name, x);
  printf('kebeng_transferred\n');
end
function kebeng_put(name, x)
  evalin('base', ['global ' name ';']);
  eval(['global ' name ';']); eval([name ' = x;']);
end
function kebeng_save(file, name)
  if evalin('base', ['exist(''' name ''', ''var'')'])
    kebeng_x = evalin('base', name);
    if isstruct(kebeng_x) || ischar(kebeng_x)
      save('-text', [file '.txt'], 'kebeng_x');
    else
      fid = fopen(file, 'w'); kebeng_write(fid, kebeng_x); fclose(fid);
    end
  end
  printf('kebeng_transferred\n');
end
)";

std::string quoted(const std::string& text) {
    std::string q;
    for (char c : text) {
        if (c == '\'') q += "''";
        else if (c == '\n' || c == '\r') q += ' ';
        else q += c;
    }
    return q;
}

// Writes to a child that has died fail with EPIPE instead of ending the
// program: SIGPIPE is blocked while the guard lives and a signal raised
// meanwhile is taken off the pending set (the process's own disposition,
// which its other children inherit, is left alone).
class PipeGuard {
public:
    PipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
    }
    ~PipeGuard() {
        sigset_t pipe, pending;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&saved_, SIGPIPE)) {
            const timespec none{0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

private:
    sigset_t saved_;
};

// Whether what a transfer function said ends with its last step: one cut
// short (an interrupt the engine was sent) says nothing.
bool transferred(const std::string& said) {
    static const std::string word = "kebeng_transferred";
    const size_t end = said.find_last_not_of('\n') + 1;  // 0 for none
    return end >= word.size() && said.compare(end - word.size(), word.size(), word) == 0;
}

// The interrupts passed on to the engines (kebEngInterrupt), counted: a
// wait for an engine that sees the count change gives it kAnswerMillis to
// answer.
volatile sig_atomic_t interruptsgiven = 0;

// How long an engine is given to answer once it was told to stop: one that
// lets an interrupt pass (Octave does while a program it started runs, and
// goes on afterwards), or does not get to an exit (stopped, or busy), is
// ended.
constexpr int kAnswerMillis = 5000;

long millis_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Ends the engine and every program it started and has not let go of: its
// process group, which it leads and which is its own as long as the child
// is not reaped. Safe in a signal handler.
void endgroup(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Sends one block of Octave input, then prints the sentinel; collects the
// output up to it. False when the child is gone, or was ended because it
// did not answer within kAnswerMillis of an interrupt. The child's end is
// seen as such even while a program it started holds its output open.
bool run(Engine* ep, const std::string& code, std::string* output) {
    PipeGuard guard;
    const sig_atomic_t seen = interruptsgiven;
    if (std::fprintf(ep->in, "%s\nprintf('\\n%s\\n'); fflush(stdout);\n", code.c_str(), ep->sentinel.c_str()) < 0 ||
        std::fflush(ep->in) != 0)
        return false;
    const std::string last = ep->sentinel + "\n";
    std::string text;
    bool done = false, ended = false;
    timespec interrupted{};
    bool counting = false;
    while (!done) {
        size_t at;
        while (!done && (at = ep->pending.find('\n')) != std::string::npos) {
            if (ep->pending.compare(0, at + 1, last) == 0) done = true;
            else text.append(ep->pending, 0, at + 1);
            ep->pending.erase(0, at + 1);
        }
        if (done) break;
        int timeout = -1;
        if (!ended && interruptsgiven != seen) {
            if (!counting) {
                clock_gettime(CLOCK_MONOTONIC, &interrupted);
                counting = true;
            }
            const long left = kAnswerMillis - millis_since(interrupted);
            if (left <= 0) {
                endgroup(ep->pid);
                ended = true;
            } else {
                timeout = static_cast<int>(left);
            }
        }
        pollfd p[2] = {{ep->out, POLLIN, 0}, {ep->pidfd, POLLIN, 0}};
        const int n = poll(p, ep->pidfd >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (p[0].revents != 0) {
            char chunk[65536];
            const ssize_t got = read(ep->out, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // its side closed
            ep->pending.append(chunk, static_cast<size_t>(got));
        } else if (p[1].revents != 0) {
            break;  // it ended, and nothing it wrote is left to read
        }
    }
    // The sentinel is printed after a newline of its own.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (output != nullptr) *output = text;
    return done;
}

void write_array(FILE* f, const mxArray* a) {
    auto put = [f](double v) { std::fwrite(&v, sizeof v, 1, f); };
    const int cls = a != nullptr ? mxKebClass(a) : 0;
    const int m = a != nullptr ? mxGetM(a) : 0, n = a != nullptr ? mxGetN(a) : 0;
    const size_t count = static_cast<size_t>(m) * static_cast<size_t>(n);
    if (cls == 3) {
        const int nf = mxGetNumberOfFields(a);
        for (double v : {3.0, double(m), double(n), double(nf)}) put(v);
        for (int k = 0; k < nf; ++k) {
            const char* name = mxGetFieldNameByNumber(a, k);
            put(double(std::strlen(name)));
            for (const char* p = name; *p != '\0'; ++p) put(static_cast<unsigned char>(*p));
        }
        for (size_t e = 0; e < count; ++e)
            for (int k = 0; k < nf; ++k) write_array(f, mxGetField(a, static_cast<int>(e), mxGetFieldNameByNumber(a, k)));
    } else if (cls == 2) {
        for (double v : {2.0, double(m), double(n), 0.0}) put(v);
        std::vector<char> text(count + 1);
        mxGetString(a, text.data(), static_cast<int>(count + 1));
        for (size_t i = 0; i < count; ++i) put(static_cast<unsigned char>(text[i]));
    } else {
        const bool cplx = a != nullptr && mxIsComplex(a);
        for (double v : {double(cls), double(m), double(n), cplx ? 1.0 : 0.0}) put(v);
        if (count > 0) {
            std::fwrite(mxGetPr(a), sizeof(double), count, f);
            if (cplx) std::fwrite(mxGetPi(a), sizeof(double), count, f);
        }
    }
}

// Octave's own text format, which its load command parses quickly: used
// for struct arrays and texts, whose many small values would otherwise
// each cost an interpreted call.
void put_number(FILE* f, double v) {
    if (std::isnan(v)) std::fputs("NaN", f);
    else if (std::isinf(v)) std::fputs(v > 0 ? "Inf" : "-Inf", f);
    else std::fprintf(f, "%.17g", v);
}

void write_text(FILE* f, const char* name, const mxArray* a) {
    std::fprintf(f, "# name: %s\n", name);
    const int m = a != nullptr ? mxGetM(a) : 0, n = a != nullptr ? mxGetN(a) : 0;
    const int cls = a != nullptr ? mxKebClass(a) : 0;
    if (cls == 3) {
        const int nf = mxGetNumberOfFields(a);
        std::fprintf(f, "# type: struct\n# ndims: 2\n %d %d\n# length: %d\n", m, n, nf);
        for (int k = 0; k < nf; ++k) {
            const char* field = mxGetFieldNameByNumber(a, k);
            std::fprintf(f, "# name: %s\n# type: cell\n# rows: %d\n# columns: %d\n", field, m, n);
            for (int e = 0; e < m * n; ++e) write_text(f, "<cell-element>", mxGetField(a, e, field));
            std::fputs("\n", f);
        }
        return;
    }
    if (cls == 2) {
        std::vector<char> text(static_cast<size_t>(m) * n + 1);
        mxGetString(a, text.data(), static_cast<int>(text.size()));
        std::fprintf(f, "# type: sq_string\n# elements: %d\n", m);
        for (int i = 0; i < m; ++i) {
            std::fprintf(f, "# length: %d\n", n);
            for (int j = 0; j < n; ++j) std::fputc(text[static_cast<size_t>(j) * m + i], f);
            std::fputs("\n", f);
        }
        std::fputs("\n", f);
        return;
    }
    if (m == 0 || n == 0) {
        std::fprintf(f, "# type: %smatrix\n# rows: %d\n# columns: %d\n\n", cls == 1 ? "float " : "", m, n);
        return;
    }
    const bool cplx = mxIsComplex(a) != 0;
    const double* re = mxGetPr(a);
    const double* im = mxGetPi(a);
    std::fprintf(f, "# type: %s%smatrix\n# rows: %d\n# columns: %d\n", cls == 1 ? "float " : "",
                 cplx ? "complex " : "", m, n);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            const size_t at = static_cast<size_t>(j) * m + i;
            std::fputc(' ', f);
            if (cplx) {
                std::fputc('(', f);
                put_number(f, re[at]);
                std::fputc(',', f);
                put_number(f, im[at]);
                std::fputc(')', f);
            } else {
                put_number(f, re[at]);
            }
        }
        std::fputc('\n', f);
    }
    std::fputs("\n", f);
}

// Reads what Octave's "save -text" writes: numbers, texts, ranges, structs
// and cells (read over, see read_text_value). Other types make the whole
// array unreadable.
class TextReader {
public:
    explicit TextReader(FILE* f) : f_(f) {}

    // The next "# key: value" line, blank lines and the maker's own
    // comment lines skipped.
    bool header(const char* key, std::string* value) {
        const std::string want = std::string("# ") + key + ":";
        for (;;) {
            int c;
            while ((c = std::fgetc(f_)) == '\n' || c == ' ') {
            }
            if (c == EOF) return false;
            std::string line(1, static_cast<char>(c));
            while ((c = std::fgetc(f_)) != EOF && c != '\n') line += static_cast<char>(c);
            if (line.compare(0, want.size(), want) == 0) {
                *value = line.substr(want.size());
                if (!value->empty() && value->front() == ' ') value->erase(0, 1);
                return true;
            }
            if (line.rfind("# Created by", 0) != 0) return false;
        }
    }
    bool count(const char* key, long* v) {
        std::string text;
        if (!header(key, &text)) return false;
        char* end = nullptr;
        *v = std::strtol(text.c_str(), &end, 10);
        return end != text.c_str() && *v >= 0 && *v < 1000000000L;
    }
    // One number; a complex one as (re,im).
    bool number(double* re, double* im) {
        std::string tok;
        int c;
        while ((c = std::fgetc(f_)) == ' ' || c == '\n') {
        }
        while (c != EOF && c != ' ' && c != '\n') {
            tok += static_cast<char>(c);
            c = std::fgetc(f_);
        }
        if (tok.empty()) return false;
        if (tok.front() == '(') {
            const size_t comma = tok.find(',');
            if (comma == std::string::npos || tok.back() != ')') return false;
            *re = value(tok.substr(1, comma - 1));
            if (im != nullptr) *im = value(tok.substr(comma + 1, tok.size() - comma - 2));
            return true;
        }
        *re = value(tok);
        if (im != nullptr) *im = 0;
        return true;
    }
    // Passes over the rest of a line (the column names of a range).
    void skipline() {
        int c;
        while ((c = std::fgetc(f_)) == '\n' || c == ' ') {
        }
        while (c != EOF && c != '\n') c = std::fgetc(f_);
    }
    // n characters and the newline after them.
    bool chars(long n, std::string* text) {
        text->clear();
        for (long i = 0; i < n; ++i) {
            const int c = std::fgetc(f_);
            if (c == EOF) return false;
            *text += static_cast<char>(c);
        }
        return std::fgetc(f_) == '\n';
    }

private:
    static double value(const std::string& t) {
        if (t == "NA") return std::nan("");
        return std::strtod(t.c_str(), nullptr);
    }
    FILE* f_;
};

mxArray* read_text(TextReader& r, std::string* name);

mxArray* read_text_value(TextReader& r, const std::string& type) {
    const bool single = type.rfind("float ", 0) == 0 || type.find("int") != std::string::npos;
    const bool cplx = type.find("complex") != std::string::npos;
    const bool isstruct = type.find("struct") != std::string::npos;
    const bool scalar = !isstruct && type.size() >= 6 && type.compare(type.size() - 6, 6, "scalar") == 0;
    if (scalar || type == "bool") {
        mxArray* a = single ? mxKebCreateSingleMatrix(1, 1, cplx) : mxCreateDoubleMatrix(1, 1, cplx);
        if (a != nullptr && !r.number(mxGetPr(a), cplx ? mxGetPi(a) : nullptr)) {
            mxDestroyArray(a);
            return nullptr;
        }
        return a;
    }
    if (!isstruct && type.find("matrix") != std::string::npos && type.find("diagonal") == std::string::npos &&
        type.find("permutation") == std::string::npos && type.find("sparse") == std::string::npos) {
        long m, n;
        if (!r.count("rows", &m) || !r.count("columns", &n) || m * n > 100000000L) return nullptr;
        mxArray* a = single ? mxKebCreateSingleMatrix(static_cast<int>(m), static_cast<int>(n), cplx)
                            : mxCreateDoubleMatrix(static_cast<int>(m), static_cast<int>(n), cplx);
        if (a == nullptr) return nullptr;
        for (long i = 0; i < m; ++i)
            for (long j = 0; j < n; ++j) {
                const size_t at = static_cast<size_t>(j) * m + i;
                if (!r.number(mxGetPr(a) + at, cplx ? mxGetPi(a) + at : nullptr)) {
                    mxDestroyArray(a);
                    return nullptr;
                }
            }
        return a;
    }
    if (type.size() >= 5 && type.compare(type.size() - 5, 5, "range") == 0) {
        // base, limit and increment: a row of the values they span.
        double base, limit, inc;
        r.skipline();
        if (!r.number(&base, nullptr) || !r.number(&limit, nullptr) || !r.number(&inc, nullptr)) return nullptr;
        const double steps = inc != 0 ? std::floor((limit - base) / inc + 1e-10) + 1 : 0;
        if (!(steps >= 0 && steps <= 100000000.0)) return nullptr;
        const int n = static_cast<int>(steps);
        mxArray* a = mxCreateDoubleMatrix(1, n, 0);
        for (int i = 0; a != nullptr && i < n; ++i) mxGetPr(a)[i] = base + i * inc;
        return a;
    }
    if (type == "sq_string" || type == "string") {
        long rows, len;
        if (!r.count("elements", &rows)) return nullptr;
        std::vector<std::string> lines;
        for (long i = 0; i < rows; ++i) {
            std::string text;
            if (!r.count("length", &len) || !r.chars(len, &text)) return nullptr;
            lines.push_back(text);
        }
        if (rows == 0) return mxCreateString("");
        if (rows == 1) return mxKebCreateText(lines[0].data(), static_cast<int>(lines[0].size()));
        std::vector<const char*> p;
        for (auto& l : lines) p.push_back(l.c_str());
        return mxCreateCharMatrixFromStrings(static_cast<int>(rows), p.data());
    }
    if (type == "cell") {
        // KEB takes no cell: one is read over whole and stands as a struct
        // without fields, which no field of KEB's takes, so that the one
        // value is refused and the rest of its variable read.
        long m, n;
        if (!r.count("rows", &m) || !r.count("columns", &n) || m * n > 100000000L) return nullptr;
        for (long e = 0; e < m * n; ++e) {
            std::string ename;
            mxArray* v = read_text(r, &ename);
            if (v == nullptr) return nullptr;
            mxDestroyArray(v);
        }
        const int dims[2] = {1, 1};
        return mxCreateStructArray(2, dims, 0, nullptr);
    }
    if (isstruct) {
        long nd, nf;
        double d0, d1;
        if (!r.count("ndims", &nd) || nd != 2 || !r.number(&d0, nullptr) || !r.number(&d1, nullptr) ||
            !r.count("length", &nf) || d0 < 0 || d1 < 0 || d0 * d1 > 100000000.0)
            return nullptr;
        const int m = static_cast<int>(d0), n = static_cast<int>(d1);
        const int dims[2] = {m, n};
        mxArray* a = mxCreateStructArray(2, dims, 0, nullptr);
        if (a == nullptr) return nullptr;
        for (long k = 0; k < nf; ++k) {
            std::string field;
            if (type == "scalar struct") {
                mxArray* v = read_text(r, &field);
                if (v == nullptr) {
                    mxDestroyArray(a);
                    return nullptr;
                }
                mxAddField(a, field.c_str());
                mxSetField(a, 0, field.c_str(), v);
                continue;
            }
            std::string ctype;
            long cm, cn;
            if (!r.header("name", &field) || !r.header("type", &ctype) || ctype != "cell" || !r.count("rows", &cm) ||
                !r.count("columns", &cn) || cm * cn != static_cast<long>(m) * n) {
                mxDestroyArray(a);
                return nullptr;
            }
            mxAddField(a, field.c_str());
            for (long e = 0; e < cm * cn; ++e) {
                std::string ename;
                mxArray* v = read_text(r, &ename);
                if (v == nullptr) {
                    mxDestroyArray(a);
                    return nullptr;
                }
                mxSetField(a, static_cast<int>(e), field.c_str(), v);
            }
        }
        return a;
    }
    return nullptr;
}

// One named value, or null when it cannot be read.
mxArray* read_text(TextReader& r, std::string* name) {
    name->clear();
    std::string type;
    if (!r.header("name", name) || !r.header("type", &type)) return nullptr;
    return read_text_value(r, type);
}

bool get(FILE* f, double* v, size_t n = 1)
 { return std::fread(v, sizeof(double), n, f) == n; }

mxArray* read_array(FILE* f) {
    double h[4];
    if (!get(f, h, 4) || h[1] < 0 || h[2] < 0 || h[1] > 1e9 || h[2] > 1e9) return nullptr;
    const int m = static_cast<int>(h[1]), n = static_cast<int>(h[2]);
    const size_t count = static_cast<size_t>(m) * static_cast<size_t>(n);
    if (h[0] <= 1) {
        mxArray* a = h[0] == 0 ? mxCreateDoubleMatrix(m, n, h[3] != 0) : mxKebCreateSingleMatrix(m, n, h[3] != 0);
        if (a == nullptr) return nullptr;
        if (count > 0 && (!get(f, mxGetPr(a), count) || (h[3] != 0 && !get(f, mxGetPi(a), count)))) {
            mxDestroyArray(a);
            return nullptr;
        }
        return a;
    }
    if (h[0] == 2) {
        std::vector<double> codes(count);
        if (count > 0 && !get(f, codes.data(), count)) return nullptr;
        if (m <= 1) {
            std::string text;
            for (double c : codes) text += static_cast<char>(static_cast<int>(c));
            return mxKebCreateText(text.data(), static_cast<int>(text.size()));
        }
        std::vector<std::string> rows(static_cast<size_t>(m));
        for (size_t i = 0; i < count; ++i) rows[i % m] += static_cast<char>(static_cast<int>(codes[i]));
        std::vector<const char*> p;
        for (auto& r : rows) p.push_back(r.c_str());
        return mxCreateCharMatrixFromStrings(m, p.data());
    }
    const int nf = static_cast<int>(h[3]);
    if (nf < 0 || nf > 100000) return nullptr;
    std::vector<std::string> names(static_cast<size_t>(nf));
    for (auto& name : names) {
        double len;
        if (!get(f, &len) || len < 0 || len > 100000) return nullptr;
        std::vector<double> codes(static_cast<size_t>(len));
        if (len > 0 && !get(f, codes.data(), codes.size())) return nullptr;
        for (double c : codes) name += static_cast<char>(static_cast<int>(c));
    }
    std::vector<const char*> p;
    for (auto& name : names) p.push_back(name.c_str());
    const int dims[2] = {m, n};
    mxArray* a = mxCreateStructArray(2, dims, nf, p.data());
    if (a == nullptr) return nullptr;
    for (size_t e = 0; e < count; ++e)
        for (int k = 0; k < nf; ++k) {
            mxArray* v = read_array(f);
            if (v == nullptr) {
                mxDestroyArray(a);
                return nullptr;
            }
            mxSetField(a, static_cast<int>(e), names[static_cast<size_t>(k)].c_str(), v);
        }
    return a;
}

// Closes a file of the private directory written whole, or removes it and
// gives false with errno the system's reason: a write the system refused
// (a full disk, a size limit) leaves the stream's error set, which a close
// alone does not report, and Octave must never read a file cut short.
bool closewhole(FILE* f, const std::string& path) {
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    int err = written ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err == 0) return true;
    std::remove(path.c_str());
    errno = err;
    return false;
}

const char* const kFunctions[] = {"kebeng_read", "kebeng_write", "kebeng_load", "kebeng_loadtext", "kebeng_put", "kebeng_save"};

// The files the private directory may hold besides the functions.
const char* const kTransfers[] = {"/put.bin", "/put.txt", "/get.bin", "/get.bin.txt"};

// The engines running, as plain data that kebEngEnd reads from a signal
// handler without taking memory or a lock: the child (0 until it is made),
// the process that started it, and every path to remove, from the root.
// An engine is listed from the making of its private directory, so that
// a signal that ends the program while the engine starts leaves nothing.
constexpr int kMaxEngines = 8;
constexpr int kPaths = 4 + 6 + 1;  // transfers, functions, the directory last
struct Live {
    volatile sig_atomic_t on;
    volatile pid_t pid;
    pid_t owner;
    char path[kPaths][PATH_MAX];
};
Live live[kMaxEngines];

static_assert(sizeof kTransfers / sizeof kTransfers[0] + sizeof kFunctions / sizeof kFunctions[0] + 1 == kPaths);

// The entry of an engine whose private directory is dir; -1 when the list
// is full.
int enlist(const std::string& dir) {
    for (int slot = 0; slot < kMaxEngines; ++slot) {
        Live& l = live[slot];
        if (l.on) continue;
        int k = 0;
        auto add = [&](const std::string& p) {
            std::snprintf(l.path[k++], PATH_MAX, "%s", p.size() < PATH_MAX ? p.c_str() : "");
        };
        for (const char* file : kTransfers) add(dir + file);
        for (const char* name : kFunctions) add(dir + "/" + name + ".m");
        add(dir);
        l.pid = 0;
        l.owner = getpid();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        l.on = 1;
        return slot;
    }
    return -1;
}

void delist(const Engine* ep) {
    if (ep->slot >= 0) live[ep->slot].on = 0;
}

// The program ends without closing an engine (exit without engClose):
// each one it still runs ends, and its directory goes.
struct AtEnd {
    ~AtEnd() { kebEngEnd(); }
} atend;

// The path of octave-cli as the PATH search finds it, worked out before
// the child is made (between fork and exec the child only calls what is
// safe there); empty when there is none.
std::string enginepath() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t colon = dirs.find(':', start);
        // An empty entry is the working folder.
        std::string file = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (file.empty()) file.push_back('.');
        file.append("/octave-cli");
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string::npos) return {};
        start = colon + 1;
    }
}

// Each function of the transfer format in a file of its own name in the
// private directory, which is then put on Octave's path.
bool define(Engine* ep) {
    const std::string defs = kDefinitions;
    for (const char* name : kFunctions) {
        const size_t start = defs.find(std::string("function ") + (std::strcmp(name, "kebeng_read") == 0 ? "x = " : "") + name);
        if (start == std::string::npos) return false;
        const size_t next = defs.find("\nfunction ", start + 1);
        const std::string body = defs.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
        const std::string path = ep->dir + "/" + name + ".m";
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) return false;
        std::fputs(body.c_str(), f);
        if (!closewhole(f, path)) return false;
    }
    return true;
}

// Waits for the child to end, no longer than kAnswerMillis, nor past an
// interrupt: true when it ended. It is not reaped, so that its process
// group stays its own until shutdown has let go of it.
bool ended_in_time(const Engine* ep) {
    const sig_atomic_t seen = interruptsgiven;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        siginfo_t info{};
        const int got = waitid(P_PID, static_cast<id_t>(ep->pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((got == 0 && info.si_pid == ep->pid) || (got < 0 && errno != EINTR)) return true;
        const long spent = millis_since(start);
        if (spent >= kAnswerMillis || interruptsgiven != seen) return false;
        // The child's descriptor is readable once it has ended; without
        // one (an older kernel) the wait goes in short steps.
        if (ep->pidfd >= 0) {
            pollfd p{ep->pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(kAnswerMillis - spent));
        } else {
            const timespec step{0, 5000000L};
            nanosleep(&step, nullptr);
        }
    }
}

// Tells the engine to exit; one that does not within kAnswerMillis (it is
// stopped, or busy), or while an interrupt comes, is ended with what it
// started. Then its private directory goes.
void shutdown(Engine* ep) {
    if (ep->in != nullptr) {
        PipeGuard guard;
        std::fputs("\nexit\n", ep->in);
        std::fclose(ep->in);
    }
    if (ep->out >= 0) close(ep->out);
    if (ep->pid > 0) {
        if (!ended_in_time(ep)) endgroup(ep->pid);
        delist(ep);
        int status;
        while (waitpid(ep->pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        delist(ep);
    }
    if (ep->pidfd >= 0) close(ep->pidfd);
    if (!ep->dir.empty()) {
        for (const char* file : kTransfers) std::remove((ep->dir + file).c_str());
        for (const char* name : kFunctions) std::remove((ep->dir + "/" + name + ".m").c_str());
        rmdir(ep->dir.c_str());
    }
    delete ep;
}

}  // namespace

extern "C" {

Engine* engOpen(const char*) {
    auto* ep = new Engine;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kebeng.XXXXXX";
    std::vector<char> t(templ.begin(), templ.end());
    t.push_back('\0');
    {
        // No signal comes between the making of the directory and its
        // listing.
        sigset_t all, mask;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &mask);
        const bool made = mkdtemp(t.data()) != nullptr;
        if (made) {
            ep->dir = t.data();
            ep->slot = enlist(ep->dir);
        }
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        if (!made) {
            delete ep;
            return nullptr;
        }
    }
    ep->sentinel = "__kebeng_done_" + std::to_string(getpid()) + "__";
    int toc[2], fromc[2];
    if (pipe2(toc, O_CLOEXEC) != 0) {
        shutdown(ep);
        return nullptr;
    }
    if (pipe2(fromc, O_CLOEXEC) != 0) {
        close(toc[0]);
        close(toc[1]);
        shutdown(ep);
        return nullptr;
    }
    const std::string program = enginepath();
    if (program.empty()) {
        for (int fd : {toc[0], toc[1], fromc[0], fromc[1]}) close(fd);
        shutdown(ep);
        return nullptr;
    }
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--quiet"), const_cast<char*>("--norc"),
                    const_cast<char*>("--no-history"), const_cast<char*>("--no-line-editing"),
                    const_cast<char*>("--no-window-system"), nullptr};
    // The engine ends when the program does, whatever ends it: the child
    // asks the system for SIGKILL when its parent goes (a signal Octave
    // cannot catch, so that it writes nothing on its way out), and ends at
    // once when the parent went before it asked. Only calls safe between
    // fork and exec are made in the child. Signals wait until the child has
    // set every handler of the program back to the default action, so that
    // none of them runs in the child.
    const pid_t parent = getpid();
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &mask);
    const pid_t pid = fork();
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction now {};
            if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
                sigaction(sig, &dfl, nullptr);
        }
        // A process group of its own: Ctrl-C at the terminal reaches the
        // program alone, which passes it on while an M-file runs
        // (kebEngInterrupt). Writing to the terminal from that group never
        // stops it.
        setpgid(0, 0);
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGTTOU, &ign, nullptr);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        if (dup2(toc[0], 0) < 0 || dup2(fromc[1], 1) < 0) _exit(127);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        execve(argv[0], argv, environ);
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);  // whichever of the two comes first
        ep->pid = pid;
        if (ep->slot >= 0) live[ep->slot].pid = pid;
    }
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    close(toc[0]);
    close(fromc[1]);
    ep->out = fromc[0];
    if (pid < 0) {
        close(toc[1]);
        shutdown(ep);
        return nullptr;
    }
    ep->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ep->in = fdopen(toc[1], "w");
    if (ep->in == nullptr) close(toc[1]);
    if (ep->in == nullptr || !define(ep) ||
        !run(ep, "addpath('" + quoted(ep->dir) + "');", nullptr)) {
        shutdown(ep);
        return nullptr;
    }
    return ep;
}

int engEvalString(Engine* ep, const char* text) {
    if (ep == nullptr || text == nullptr) return 1;
    std::string output;
    const std::string code = "try, kebeng_o = evalc('" + quoted(text) +
                             "'); catch kebeng_e, kebeng_o = ['error: ' kebeng_e.message]; end; "
                             "printf('%s', kebeng_o); clear kebeng_o kebeng_e;";
    if (!run(ep, code, &output)) return 1;
    if (ep->buf != nullptr && ep->bufsize > 0) {
        const size_t take = std::min(output.size(), static_cast<size_t>(ep->bufsize - 1));
        std::memcpy(ep->buf, output.data(), take);
        ep->buf[take] = '\0';
    }
    return 0;
}

int engPutArray(Engine* ep, const mxArray* a) {
    if (ep == nullptr || a == nullptr) return 1;
    // Numbers cross in binary; structs and texts in Octave's text format.
    const bool text = mxIsStruct(a) || mxIsChar(a);
    const std::string file = ep->dir + (text ? "/put.txt" : "/put.bin");
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return 1;
    errno = 0;
    if (text) write_text(f, "kebeng_x", a);
    else write_array(f, a);
    // A put that cannot be written whole fails, errno the reason.
    if (!closewhole(f, file)) return 1;
    std::string said;
    const bool ok = run(ep, std::string(text ? "kebeng_loadtext('" : "kebeng_load('") + quoted(file) + "', '" +
                                quoted(mxGetName(a)) + "');",
                        &said);
    std::remove(file.c_str());
    if (!ok) return 1;
    // One the engine did not take whole (interrupted, or it could not
    // read the file) fails too.
    if (!transferred(said)) {
        errno = ECANCELED;
        return 1;
    }
    return 0;
}

// Null with errno 0: the workspace holds no variable of the name (or one
// KEB cannot read); null with errno set: the engine did not give it (it
// ended, or was interrupted while it wrote the variable out).
mxArray* engGetArray(Engine* ep, const char* name) {
    if (ep == nullptr || name == nullptr) return nullptr;
    const std::string file = ep->dir + "/get.bin";
    std::remove(file.c_str());
    std::remove((file + ".txt").c_str());
    std::string said;
    if (!run(ep, "kebeng_save('" + quoted(file) + "', '" + quoted(name) + "');", &said)) {
        errno = EPIPE;
        return nullptr;
    }
    if (!transferred(said)) {
        std::remove(file.c_str());
        std::remove((file + ".txt").c_str());
        errno = ECANCELED;
        return nullptr;
    }
    mxArray* a = nullptr;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        a = read_array(f);
        std::fclose(f);
        std::remove(file.c_str());
    } else if (FILE* t = std::fopen((file + ".txt").c_str(), "rb")) {
        TextReader r(t);
        std::string saved;
        a = read_text(r, &saved);
        std::fclose(t);
        std::remove((file + ".txt").c_str());
    }
    if (a != nullptr) mxSetName(a, name);
    errno = 0;
    return a;
}

int engOutputBuffer(Engine* ep, char* buf, int size) {
    if (ep == nullptr) return 1;
    ep->buf = buf;
    ep->bufsize = buf != nullptr ? size : 0;
    return 0;
}

int engClose(Engine* ep) {
    if (ep == nullptr) return 1;
    shutdown(ep);
    return 0;
}

// Ends every engine this process started, with every program it started
// (its process group), and removes its private directory, with nothing but
// kill, unlink and rmdir: a signal handler of the program calls it when a
// signal ends the program, and it runs when the library is unloaded or the
// program exits with engines still open. An engine still starting has its
// directory removed too. A child between fork and exec, which shares the
// list, does nothing.
void kebEngEnd(void) {
    const pid_t self = getpid();
    for (Live& l : live) {
        if (!l.on || l.owner != self) continue;
        l.on = 0;
        endgroup(l.pid);
        for (int k = 0; k + 1 < kPaths; ++k)
            if (l.path[k][0] != '\0') unlink(l.path[k]);
        if (l.path[kPaths - 1][0] != '\0') rmdir(l.path[kPaths - 1]);
    }
}

// An interrupt typed while the program waits on its engines, with only
// kill (safe in a signal handler): each engine this process started is
// sent SIGINT when an M-file runs (script non-zero), which ends the
// M-file, and SIGCONT, so that a stopped engine goes on and answers; both
// go to its whole process group, so that a program the M-file started
// (system) is interrupted, and set going, too. The wait for the engine
// then gives it kAnswerMillis to answer (see run), and one told to exit
// is ended at once (see shutdown).
void kebEngInterrupt(int script) {
    interruptsgiven = interruptsgiven + 1;
    const pid_t self = getpid();
    for (Live& l : live) {
        const pid_t pid = l.pid;
        if (!l.on || l.owner != self || pid <= 0) continue;
        if (script != 0) kill(-pid, SIGINT);
        kill(-pid, SIGCONT);
    }
}

}  // extern "C"
