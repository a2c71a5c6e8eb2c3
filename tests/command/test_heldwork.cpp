// The commands that may reconcile memory with the workset, roll it back,
// recall it or empty it are held by the dispatch (a failure gives memory's
// files and the workset's rows back): every command whose help page gives
// it a reconciliation word, every reader whose MORE keeps the files in
// memory, and the commands that reconcile by themselves. The commands are
// found from the help pages and the command tables, so that a new command
// of this kind left out of the rule fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/commandlists.h"
#include "command/comlists.h"
#include "command/startup.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"

namespace keb {
namespace {

namespace fs = std::filesystem;

// Every entry of the three command tables: name to (module, index).
std::multimap<std::string, std::pair<int, int>> tableentries() {
    std::multimap<std::string, std::pair<int, int>> entries;
    for (int list = 1; list <= MCOMLISTS; ++list) {
        const int start = Icomliststart(list);
        for (int k = 0; k < Ncomlistentries(list); ++k)
            entries.emplace(fieldtext(Kcomname(start + k), MCOMNAME), std::pair{Icommodule(start + k), Icomindex(start + k)});
    }
    return entries;
}

// A help page's section (the lines after its heading up to the next one).
std::string section(const std::string& page, const std::string& heading) {
    std::istringstream in(page);
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ') {
            inside = line == heading;
            continue;
        }
        if (inside) text += line + "\n";
    }
    return text;
}

// What the page says of one option: its paragraph in OPTIONS (the line
// that begins with the word, and those after it up to the next option).
std::string optiontext(const std::string& options, const std::string& word) {
    std::istringstream in(options);
    std::string line, text;
    bool inside = false;
    const std::regex head("^  [A-Z].*");
    while (std::getline(in, line)) {
        if (std::regex_match(line, head)) inside = line.rfind("  " + word, 0) == 0;
        if (inside) text += line + "\n";
    }
    return text;
}

// The commands that may reconcile, by the help pages: name and why.
std::map<std::string, std::string> reconcilers() {
    std::map<std::string, std::string> found;
    const std::regex modeword(R"(\b(COMMIT|RECALLTRACE|ROLLBACK)\b)");
    const std::regex more(R"(\[MORE\])");
    for (const auto& entry : fs::directory_iterator(fs::path(KEB_AUX_DIR) / "help")) {
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string page = buffer.str();
        const std::string syntax = section(page, "SYNTAX");
        std::istringstream words(syntax);
        std::string name;
        words >> name;
        // The reconciliations themselves keep their own rule.
        if (name.empty() || name == "COMMIT" || name == "RECALLTRACE" || name == "ROLLBACK" || name == "RECALL")
            continue;
        if (std::regex_search(syntax, modeword)) found[name] = "takes a reconciliation word";
        else if (std::regex_search(syntax, more) &&
                 optiontext(section(page, "OPTIONS"), "MORE").find("memory") != std::string::npos)
            found[name] = "reads MORE into memory";
    }
    for (const char* name : {"READDB", "CUTIM", "SORT", "MERGE", "WRITECSS", "WRITEGSE"})
        found.emplace(name, "reconciles by itself");
    return found;
}

TEST(HeldWork, EveryCommandThatMayReconcileIsHeld) {
    setenv("KEBAUX", KEB_AUX_DIR, 1);
    int nerr = 0;
    initcomlists(&nerr);
    ASSERT_EQ(nerr, 0);
    const auto entries = tableentries();
    const auto commands = reconcilers();
    // The pages name the readers and writers this rule is for.
    for (const char* name : {"READ", "READCSS", "READGSE", "READSUDS", "WRITE", "DATAGEN"})
        EXPECT_TRUE(commands.contains(name)) << name;
    for (const auto& [name, why] : commands) {
        // READDB is a whole-line command, in no table.
        if (name == "READDB") {
            EXPECT_TRUE(holdswork(WHOLELINE, WHOLE_READDB)) << "READDB " << why;
            continue;
        }
        // The tables keep a word's first eight letters, as the command line
        // reads it.
        const auto [first, last] = entries.equal_range(name.substr(0, MCOMNAME - 1));
        EXPECT_NE(first, last) << name << " " << why << ", but no command table has it";
        for (auto it = first; it != last; ++it)
            EXPECT_TRUE(holdswork(it->second.first, it->second.second))
                << name << " (" << it->second.first << "." << it->second.second << ") " << why
                << ", but no HoldWork names it";
    }
}

TEST(HeldWork, ReconciliationsAndOtherCommandsAreNotHeld) {
    setenv("KEBAUX", KEB_AUX_DIR, 1);
    int nerr = 0;
    initcomlists(&nerr);
    ASSERT_EQ(nerr, 0);
    const auto entries = tableentries();
    // A command that never touches the workset pays nothing for the rule.
    for (const std::string name : {"MUL", "LISTHDR", "CUT", "LOWPASS", "SETMACRO", "TRAVELTIME"}) {
        const auto [first, last] = entries.equal_range(name.substr(0, MCOMNAME - 1));
        ASSERT_NE(first, last) << name;
        for (auto it = first; it != last; ++it) EXPECT_FALSE(holdswork(it->second.first, it->second.second)) << name;
    }
    for (int whole : {WHOLE_COMMIT, WHOLE_RECALL, WHOLE_ROLLBACK}) EXPECT_FALSE(holdswork(WHOLELINE, whole));
}

}  // namespace
}  // namespace keb
