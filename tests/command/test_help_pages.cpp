// The help pages of the auxiliary directory: every command word of the
// command tables has a help item whose page exists, and the contents file
// and pages keep the form the page display reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const fs::path aux = KEB_AUX_DIR;

// The contents as the display scans it: item -> page, up to the first line
// that does not hold two words.
std::map<std::string, std::string> contents() {
    std::map<std::string, std::string> items;
    std::ifstream in(aux / "help" / "contents");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string item, page;
        if (!(words >> item >> page)) break;
        items.emplace(item, page);
    }
    return items;
}

// The command words of the three tables.
std::vector<std::string> commandwords() {
    std::vector<std::string> words;
    for (const char* table : {"clstd", "clspe", "clsss"}) {
        std::ifstream in(aux / table);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string number, word;
            if (fields >> number >> word) words.push_back(word);
        }
    }
    return words;
}

TEST(HelpPageFiles, EveryCommandHasAPage) {
    const auto items = contents();
    const auto words = commandwords();
    ASSERT_FALSE(words.empty());
    std::string missing;
    for (const auto& word : words) {
        std::string item = word;
        std::transform(item.begin(), item.end(), item.begin(), [](unsigned char c) { return std::tolower(c); });
        auto it = items.find(item);
        if (it == items.end()) missing += " " + word;
        else EXPECT_TRUE(fs::is_regular_file(aux / "help" / it->second)) << "no page " << it->second << " for " << word;
    }
    EXPECT_EQ(missing, "") << "commands without a help item";
}

// HELP without an item shows the introductory page: it names every command
// word of the tables, so that a command can be found from HELP alone.
TEST(HelpPageFiles, TheOverviewNamesEveryCommand) {
    const auto items = contents();
    ASSERT_EQ(items.count("HLPINTRO"), 1u);
    std::ifstream in(aux / "help" / items.at("HLPINTRO"));
    std::set<std::string> named;
    std::string word;
    char c;
    while (in.get(c)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else {
            named.insert(word);
            word.clear();
        }
    }
    named.insert(word);
    std::string missing;
    for (const auto& w : commandwords())
        if (named.count(w) == 0) missing += " " + w;
    EXPECT_EQ(missing, "") << "commands the overview does not name (tools/mkhelpindex.py writes the list)";
}

TEST(HelpPageFiles, ContentsAndPagesAreReadable) {
    std::ifstream in(aux / "help" / "contents");
    std::string line;
    std::set<std::string> pages;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        std::istringstream words(line);
        std::string item, page;
        // No line ends the scan early: every item stays reachable.
        ASSERT_TRUE(words >> item >> page) << "line " << lines << " does not hold two words";
        EXPECT_LE(item.size(), 29u) << item;
        EXPECT_LE(page.size(), 30u) << page;
        pages.insert(page);
    }
    EXPECT_EQ(contents().count("HLPINTRO"), 1u);
    for (const auto& page : pages) {
        std::ifstream p(aux / "help" / page);
        ASSERT_TRUE(p.good()) << page;
        std::string text;
        int n = 0;
        while (std::getline(p, text)) {
            ++n;
            EXPECT_LE(text.size(), 1001u) << page << " line " << n;
        }
        EXPECT_GT(n, 0) << page;
    }
    // Every page file is listed.
    for (const auto& entry : fs::directory_iterator(aux / "help")) {
        const std::string name = entry.path().filename();
        if (name == "contents" || name == "README.md") continue;
        EXPECT_EQ(pages.count(name), 1u) << "page " << name << " is not in the contents";
    }
}

}  // namespace
