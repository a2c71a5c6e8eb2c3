// A fresh vars store, block memory and blackboard in a private working
// directory, shared by the tests of the vars lists, vars files, iteration
// and the blackboard.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/vars.h"

namespace keb {
namespace {

// Each test starts in an empty directory with freshly initialised stores, then works through
// static helpers that hide the length arguments and out parameters of the C-style routines. File
// names are relative, so the helpers and the vars routines meet in the same private directory. The
// stores and the working directory belong to the whole process, so tests of this fixture cannot
// run side by side in threads.
class VarsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kebvarsXXXXXX";
        // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy of
        // the template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        std::filesystem::current_path(dir_);
        // Five bytes: the four letters and their terminating NUL.
        std::memcpy(kmvars.varsidcode, "VARS", 5);
        inivars();
        iniam(&cmmem);
        inibbs();
        int nerr = 0;
        createbbs(&nerr);
        ASSERT_EQ(nerr, 0);
        // Cleared last, so a message a test finds was not left by the set-up.
        clrmsg();
    }
    void TearDown() override {
        // Step out first, so that the process is not left in a deleted directory.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static std::string slurp(const std::string& path) {
        // A file that cannot be opened gives an empty string, the same as an empty file.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void spit(const std::string& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before a test reads the file back. An existing file is truncated.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // Bytes as "od -t x1" shows them: two hex digits each, blank-separated.
    static std::string hexbytes(const std::string& bytes) {
        std::string out;
        char b[4];
        // Unsigned, because a negative char would be widened with sign bits and print as more than
        // two digits.
        for (unsigned char c : bytes) {
            std::snprintf(b, sizeof b, "%02x", c);
            if (!out.empty()) out += ' ';
            out += b;
        }
        return out;
    }
    // The bytes of an "od -t x1" style text.
    static std::string frombytes(const std::string& hex) {
        std::string out;
        std::istringstream in(hex);
        std::string tok;
        while (in >> tok) out += static_cast<char>(std::stoi(tok, nullptr, 16));
        return out;
    }

    // Message line i (0-based) up to its last non-blank.
    static std::string msgline(int i) {
        std::string s(kmmsg.kmsglines[i]);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // A text variable through the C-style routines.
    static int puttext(const std::string& list, const std::string& name, const std::string& value) {
        int nerr = 0;
        // Field sizes count the terminating NUL, so "walk" is passed as 5; the length of the value
        // itself is passed without it.
        putvvstring(list.c_str(), static_cast<int>(list.size()) + 1, name.c_str(),
                    static_cast<int>(name.size()) + 1, static_cast<int>(value.size()), value.c_str(),
                    static_cast<int>(value.size()) + 1, &nerr);
        return nerr;
    }
    static std::string gettext(const std::string& list, const std::string& name, int* nerr) {
        char text[1001];
        int length = 0;
        getvvstring(list.c_str(), static_cast<int>(list.size()) + 1, name.c_str(),
                    static_cast<int>(name.size()) + 1, &length, text, sizeof text, nerr);
        // An empty result may be an empty text or an error; only nerr tells them apart.
        return *nerr == 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    }
    static int create(const std::string& list, int length) {
        int node = 0, nerr = 0;
        createvlist(list.c_str(), static_cast<int>(list.size()) + 1, length, &node, &nerr);
        return nerr;
    }
    static int node_of(const std::string& list) {
        // Stays 0 for a list that is not in memory, which tests use as the check for absence.
        int node = 0;
        existsvlist(list.c_str(), static_cast<int>(list.size()) + 1, "MEMORY", &node);
        return node;
    }
    // Writes the list to its own file.
    static int save(const std::string& list) {
        int nerr = 0;
        // The blank file name makes the list's own name the file name.
        writevfile(list.c_str(), static_cast<int>(list.size()) + 1, " ", &nerr);
        return nerr;
    }
    static int drop(const std::string& list, const char* mode = "MEMORY") {
        int nerr = 0;
        deletevlist(list.c_str(), static_cast<int>(list.size()) + 1, mode, &nerr);
        return nerr;
    }
    static int load(const std::string& list, int* node = nullptr) {
        int n = 0, nerr = 0;
        std::string abs = "#" + list;
        readvfile(abs.c_str(), static_cast<int>(abs.size()) + 1, &n, &nerr);
        // Handed over on failure too, so tests can check the node of a refused file.
        if (node) *node = n;
        return nerr;
    }
    // Stores integer-sized words of any type.
    static int putwords(const std::string& list, const std::string& name, int type,
                        const std::vector<uint32_t>& words) {
        int index = 0, nerr = 0;
        putventry(list.c_str(), static_cast<int>(list.size()) + 1, name.c_str(),
                  static_cast<int>(name.size()) + 1, type, static_cast<int>(words.size()), &index,
                  &nerr);
        // putventry only makes room for the entry; the words are then copied to the place it
        // reports, which means something only when nerr is 0.
        if (nerr == 0) std::memcpy(vvaluewords(index), words.data(), words.size() * 4);
        return nerr;
    }
    static std::vector<uint32_t> getwords(const std::string& list, const std::string& name, int type,
                                          int* nerr) {
        int index = 0, n = 0;
        getventry(list.c_str(), static_cast<int>(list.size()) + 1, name.c_str(),
                  static_cast<int>(name.size()) + 1, type, &n, &index, nerr);
        if (*nerr != 0) return {};
        const uint32_t* w = vvaluewords(index);
        // A copy, so it stays valid when the list is later changed, grown or dropped.
        return std::vector<uint32_t>(w, w + n);
    }
    static std::vector<uint32_t> listwords(const std::string& list) {
        int node = node_of(list);
        // A missing list gives an empty vector, so two snapshots of a missing list compare equal.
        if (node == 0) return {};
        const uint32_t* w = vlistwords(node);
        return std::vector<uint32_t>(w, w + cmvars.varslength[node]);
    }

    // Saved before anything in SetUp can fail, so TearDown can return to it.
    std::filesystem::path old_;
    std::string dir_;
};

}  // namespace
}  // namespace keb
