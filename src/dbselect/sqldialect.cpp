/*
 * Rewrites one statement step by step: host variables first, then the NUMBER type, the work
 * table's CREATE, and last a trailing row limit. The variable count goes out with the text, and
 * the runtime compares it with the number of bound values before it executes anything.
 */
#include "dbselect/sqldialect.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <regex>

namespace keb {

namespace {

bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// ":name" outside quoted literals and outside "::" casts becomes "$n".
std::string host_variables(const std::string& in, int* count) {
    // Keyed by the lower-cased name, so ":a, :b, :A" becomes "$1, $2, $1" with a count of 2.
    std::map<std::string, int> numbers;
    std::string out;
    out.reserve(in.size());
    // A doubled quote inside a literal flips this twice, so the text after it still counts as
    // quoted.
    bool quoted = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        // Looking at both neighbours keeps either colon of "x::text" from starting a variable.
        if (!quoted && c == ':' && i + 1 < in.size() && (i == 0 || in[i - 1] != ':') && in[i + 1] != ':' &&
            (std::isalpha(static_cast<unsigned char>(in[i + 1])) || in[i + 1] == '_')) {
            std::size_t j = i + 1;
            while (j < in.size() && ident_char(in[j])) ++j;
            std::string name = in.substr(i + 1, j - i - 1);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto [it, added] = numbers.emplace(name, static_cast<int>(numbers.size()) + 1);
            (void)added;
            out += '$';
            out += std::to_string(it->second);
            // Stops on the name's last character, since the loop's ++i then steps past it.
            i = j - 1;
            continue;
        }
        out += c;
    }
    *count = static_cast<int>(numbers.size());
    return out;
}

}  // namespace

SqlDialectText sqlDialect(const std::string& text) {
    SqlDialectText r;
    std::string s = host_variables(text, &r.params);
    const auto icase = std::regex::icase | std::regex::ECMAScript;
    static const std::regex number_star(R"(\bNUMBER\s*\(\s*\*\s*\))", icase);
    s = std::regex_replace(s, number_star, "BIGINT");
    static const std::regex work_table(R"(^(\s*CREATE\s+)(TABLE\s+(KEB_TMP_\w+|TMP_\w*DELETE_WFID)\b))", icase);
    s = std::regex_replace(s, work_table, "$1TEMP $2", std::regex_constants::format_first_only);
    // A trailing row limit, alone after WHERE or joined by AND.
    static const std::regex rownum(R"(\s*(\bWHERE|\bAND)?\s*\brownum\s*<=\s*(\d+)\s*$)", icase);
    std::smatch m;
    if (std::regex_search(s, m, rownum)) {
        r.limit = std::strtol(m[2].str().c_str(), nullptr, 10);
        // The match includes the WHERE or AND before the limit: "WHERE A = 1 AND rownum <= 50"
        // becomes "WHERE A = 1", then "ORDER BY WFID LIMIT 50".
        std::string head = s.substr(0, static_cast<std::size_t>(m.position(0)));
        static const std::regex wfid_column(R"(\b(\w+)\.WFID\b)", icase);
        std::smatch c;
        // The first qualified WFID supplies the alias, without which the column would be ambiguous
        // in a join.
        std::string column = std::regex_search(head, c, wfid_column) ? c[1].str() + ".WFID" : "WFID";
        s = head + "\nORDER BY " + column + " LIMIT " + std::to_string(r.limit);
    }
    r.sql = s;
    return r;
}

}  // namespace keb
