#include "command/history.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "dbselect/dbselect.h"
#include "runtime/fixedtext.h"

namespace keb {

namespace {

struct Entry {
    int number;
    std::string text;
};

// Oldest entry first; the front is `head`, the back `tail`.
std::deque<Entry> entries;
int Nevents = 0;  // lines recorded in the run

[[noreturn]] void out_of_memory() {
    std::fputs("malloc failed in history \n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

std::string RemoveLeadingBlanks(const std::string& text) {
    std::string::size_type b = text.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b);
}

std::string RemoveTrailingBlanks(const std::string& text) {
    std::string::size_type e = text.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : text.substr(0, e + 1);
}

void clearhistory() {
    entries.clear();
    Nevents = 0;
}

std::string AddToList(const std::string& text) {
    try {
        ++Nevents;
        int next = entries.empty() ? 1 : entries.back().number + 1;
        if (static_cast<int>(entries.size()) >= MHISTORY) {
            // The oldest entry is reused as the newest.
            Entry e = std::move(entries.front());
            entries.pop_front();
            e.number = next;
            e.text = text;
            entries.push_back(std::move(e));
        } else {
            entries.push_back(Entry{next, text});
        }
        return entries.back().text;
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

void PrintHistory() {
    std::fputs(" \n", stdout);
    for (const Entry& e : entries) std::printf("%6i  %s \n", e.number, e.text.c_str());
    std::fflush(stdout);
}

bool getCmdString(int number, std::string* text) {
    for (const Entry& e : entries) {
        if (e.number == number) {
            *text = e.text;
            return true;
        }
    }
    return false;
}

int getCmdMatch(const std::string& prefix) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->text.compare(0, prefix.size(), prefix) == 0) return it->number;
    return -1;
}

// The number is read with the integer syntax that takes a sign, octal and
// hexadecimal; then the leading run of digits and minus signs becomes
// blanks and the blanks after that run are removed, so that what follows
// the number keeps one blank per character of the number before it.
int getCmdNum(std::string* text) {
    const char* start = text->c_str();
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(start, &end, 0);
    if (end == start) {
        std::fputs("Invalid! \n", stdout);
        return 0;
    }
    std::string::size_type run = 0;
    while (run < text->size() && (std::isdigit(static_cast<unsigned char>((*text)[run])) ||
                                  (*text)[run] == '-'))
        ++run;
    std::string::size_type after = run;
    while (after < text->size() && (*text)[after] == ' ') ++after;
    *text = std::string(run, ' ') + text->substr(after);
    if (value > 0x7fffffffL || value < -0x7fffffffL) return 0;  // names no entry
    int number = static_cast<int>(value);
    if (number < 1) number += (entries.empty() ? 0 : entries.back().number) + 1;
    return number;
}

std::string RepeatCommand(const std::string& rest) {
    if (entries.empty()) return rest;
    return entries.back().text + rest;
}

std::string RepeatNumberedCommand(const std::string& rest) {
    if (entries.empty()) {
        std::fputs("No Commands in list! \n", stdout);
        return std::string();
    }
    if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        int number = getCmdMatch(rest);
        std::string text;
        if (number < 0 || !getCmdString(number, &text)) {
            std::fputs("Event not found \n", stdout);
            return std::string();
        }
        return text;
    }
    std::string left = rest;
    int number = getCmdNum(&left);
    std::string text;
    if (!getCmdString(number, &text)) {
        std::fputs("Command not found! \n", stdout);
        return std::string();
    }
    return text + left;
}

std::string AddToHistory(char* line, int size) {
    // The line comes blank-padded to its field's size: trim it in place
    // rather than through copies of the whole field.
    std::size_t end = size > 0 ? static_cast<std::size_t>(indexb(line, size)) : 0;
    std::size_t begin = 0;
    while (begin < end && line[begin] == ' ') ++begin;
    while (end > begin && line[end - 1] == ' ') --end;  // blanks before a NUL
    std::string text(line + begin, end - begin);
    std::string result;
    if (text.empty()) {
        result.clear();
    } else {
        bool record = true;
        if (text.compare(0, 2, "!!") == 0) {
            result = RepeatCommand(text.substr(2));
            if (result.empty()) record = false;
            else std::printf("%s \n ", result.c_str());
        } else if (text[0] == '!' && text.size() > 1 && text[1] != ' ' && text[1] != '\t') {
            // "!" alone or before a blank is the shell's negation, no event.
            result = RepeatNumberedCommand(text.substr(1));
            if (result.empty()) record = false;
        } else {
            result = text;
        }
        if (record) {
            if (result.compare(0, 7, "history") == 0) {
                PrintHistory();
                AddToList(result);
                result = "       ";
            } else {
                // A database password on the line is recorded masked; the
                // line still runs as typed.
                std::string shown = dbMaskConnectPassword(result);
                std::string recorded = AddToList(shown);
                if (shown == result) result = recorded;
            }
        }
    }
    // A repeated command's text (or why there is none) is shown before it
    // runs.
    if (!text.empty() && text[0] == '!') std::fflush(stdout);
    if (size > 0) {
        if (static_cast<int>(result.size()) > size - 1) result.resize(static_cast<size_t>(size - 1));
        setfield(line, size, result);
    }
    return result;
}

}  // namespace keb
