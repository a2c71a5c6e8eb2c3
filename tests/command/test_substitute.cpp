#include <string>

#include "command/test_substitute_fixture.h"
#include "cmdline/runningline.h"
#include "runtime/textmarks.h"
#include "runtime/terminal_input.h"
#include "datafile/header.h"
#include "runtime/vars.h"

namespace keb {
namespace {

TEST_F(Substitution, ReferencesAndFunctionsInOnePass) {
    setbb("MYVAR", "abc  ");
    setbb("PCT", "%myvar%");  // inserted values are not scanned again
    addfile("one", 1, 10, [] { *delta = 0.5f; });
    int node = 0, nerr = 0;
    createvlist("macro001", 9, 200, &node, &nerr);
    ASSERT_EQ(nerr, 0);
    putvvstring("macro001", 9, "1", 2, 1, "a", 2, &nerr);
    putvvstring("macro001", 9, "file", 5, 3, "x y", 4, &nerr);
    ASSERT_EQ(nerr, 0);

    struct Case {
        const char* line;
        const char* processed;
        const char* context;
    } cases[] = {
        {"echo %myvar% done", "echo abc done", "terminal"},
        {"echo %myvar", "echo abc", "terminal"},
        {"echo %myvar %myvar%x", "echo abc abcx", "terminal"},
        {"say %pct%", "say %myvar%", "terminal"},
        // A mark that ends the line opens no reference: it stays.
        {"drop %", "drop %", "terminal"},
        {"drop &", "drop &", "terminal"},
        {"drop $", "drop $", "terminal"},
        // In a line bound for the shell a "$" word that names no macro
        // argument (at the prompt: any) is the shell's.
        {"cp a.txt b.txt $DEST", "cp a.txt b.txt $DEST", "terminal"},
        {"sh \"$HOME\" ${HOME} $1$ $x", "sh \"$HOME\" ${HOME} $1$ $x", "terminal"},
        {"ls $1$ $nosuch $file$", "ls a $nosuch x y", "macro001"},
        {"a @% b @& @$ @@", "a % b & $ @", "terminal"},
        {"title 'a @(x@)'", "title 'a (x)'", "terminal"},
        {"(add 1 2)", "3.0000000E+00", "terminal"},
        {"v (ADD 1 (MULTIPLY 2 3)) w", "v 7.0000000E+00 w", "terminal"},
        {"(1 + 2 * 3)", "9", "terminal"},
        {"(2 ** 3)", "8", "terminal"},
        {"(1 +)", "1", "terminal"},
        {"((((((((((1 + 1))))))))))", "2", "terminal"},
        {"KEB> echo on", "echo on", "terminal"},
        {"dt &1,DELTA& b", "dt 5.000000e-01 b", "terminal"},
        {"st &1,KSTNM&", "st UNDEFINED", "terminal"},
        {"bad &9,DELTA&", "bad ERROR", "terminal"},
        {"$1$ $file$ end", "a x y end", "macro001"},
        {"(concatenate $1$ $file$)", "axy", "macro001"},
    };
    for (const Case& c : cases) {
        nerr = -1;
        EXPECT_EQ(sub(c.line, &nerr, c.context), c.processed) << c.line;
        EXPECT_EQ(nerr, 0) << c.line;
        std::string last = c.processed;
        EXPECT_EQ(fieldtext(kmcpf.klastline, MCPFLINE), last.erase(last.find_last_not_of(' ') + 1))
            << c.line;
    }
}

TEST_F(Substitution, ErrorsEndThePass) {
    struct Case {
        const char* line;
        int nerr;
        const char* first;   // first message line
        const char* second;  // second message line, when there is one
    } cases[] = {
        {"x %nosuch% y", 1201, "Variable not found: blackboard NOSUCH", ""},
        {"title 'a (x)'", 1020, "Unknown inline function: X",
         "in the quoted text, (x) is read as an inline function; write @( and @) for parentheses that are to stay in "
         "the text"},
        {"(((((((((((1)))))))))))", 1018, "Too many nested parentheses; limit is 10", ""},
        {"a )", 1019, "Unbalanced parentheses: too many RIGHT parentheses.", ""},
        {"(1 + (2)", 1019, "Unbalanced parentheses: too many LEFT parentheses.", ""},
        {"(1 / 0)", 1022, "Arithmetic error: division by zero.", "1 / 0"},
        // A result that is no number is an arithmetic error too.
        {"(exp 100)", 1022, "Arithmetic error: result beyond the range of single precision.", "exp 100"},
        {"(multiply 1e38 10)", 1022, "Arithmetic error: result beyond the range of single precision.",
         "multiply 1e38 10"},
        {"(alog -1)", 1022, "Arithmetic error: result is not a number.", "alog -1"},
        {"(arcsine 2)", 1022, "Arithmetic error: result is not a number.", "arcsine 2"},
        {"(-2 ** 0.5)", 1022, "Arithmetic error: result is not a number.", "-2 ** 0.5"},
        {"(1 x 2)", 1024, "Illegal operator: x", "1 x 2"},
        {"(1 + y)", 1025, "Operand is not a number: y", "1 + y"},
        {"()", 1020, "Unknown inline function:", ""},
    };
    setfield(kmcpf.klastline, MCPFLINE, "before");
    for (const Case& c : cases) {
        int nerr = 0;
        sub(c.line, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.line;
        EXPECT_EQ(line(0), c.first) << c.line;
        EXPECT_EQ(line(1), c.second) << c.line;
        EXPECT_EQ(fieldtext(kmcpf.klastline, MCPFLINE), "before") << c.line;
        clrmsg();
    }
    std::string pairs = "(0";
    for (int i = 0; i < 50; ++i) pairs += " + 1";
    int nerr = 0;
    EXPECT_EQ(sub(pairs + ")", &nerr), "50");
    EXPECT_EQ(nerr, 0);
    sub(pairs + " + 1)", &nerr);
    EXPECT_EQ(nerr, 1026);
}

TEST_F(Substitution, MissingMacroArgumentsAreAskedForAndKept) {
    int node = 0, nerr = 0;
    createvlist("macro001", 9, 200, &node, &nerr);
    putvvstring("macro001", 9, "gain", 5, 8, "NO VALUE", 9, &nerr);
    ASSERT_EQ(nerr, 0);
    TerminalInput typed("2.5\nsta one  \n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(sub("mul $gain$", &nerr, "macro001"), "mul 2.5");
    EXPECT_EQ(nerr, 0);
    // At the terminal the answers go to a list of their own, kept for later
    // lines. (The first word of these lines tells only after substitution
    // where they go: "$" words in them are asked for.)
    setbb("VERB", "st");
    EXPECT_EQ(sub("%verb% $name$ x", &nerr), "st sta one x");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(sub("%verb% again $name$", &nerr), "st again sta one");
    EXPECT_EQ(sub("mul $gain$", &nerr, "macro001"), "mul 2.5");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gain?  name?  ");
    EXPECT_TRUE(existsvlist("terminal", 9, "MEMORY", &node));
}

// The steps of a line are kept by its text and read again for the same
// text only: lines alike in length and in their first and last characters,
// a line read again under another prompt or other reference characters,
// and lines too long to be kept, each give their own text, pass after pass.
TEST_F(Substitution, LinesReadAgainGiveTheirOwnText) {
    setbb("A", "one");
    setbb("B", "two");
    const std::string longline = "x %a% " + std::string(300, 'y') + " (add 1 2) %b%";
    const std::string longdone = "x one " + std::string(300, 'y') + " 3.0000000E+00 two";
    struct Case {
        const char* line;
        const char* processed;
    } cases[] = {
        {"message %a% %b% (add 1 2) end of line", "message one two 3.0000000E+00 end of line"},
        {"message %b% %a% (add 2 2) end of line", "message two one 4.0000000E+00 end of line"},
        {"message @%a@% %b% (add 1 2 end", ""},  // its error, below
        {"KEB> message %a%", "message one"},
    };
    int nerr = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (const Case& c : cases) {
            const std::string out = sub(c.line, &nerr);
            if (c.processed[0] == '\0') {
                EXPECT_EQ(nerr, 1019) << c.line;
                clrmsg();
                continue;
            }
            EXPECT_EQ(nerr, 0) << c.line;
            EXPECT_EQ(out, c.processed) << c.line;
        }
        EXPECT_EQ(sub(longline, &nerr), longdone);
        EXPECT_EQ(nerr, 0);
    }
    // Another prompt: the line keeps what the old one would have taken off.
    setfield(kmexm.kprompt, sizeof kmexm.kprompt, "X> $");
    EXPECT_EQ(sub("KEB> message %a%", &nerr), "KEB> message one");
    EXPECT_EQ(sub("X> message %a%", &nerr), "message one");
    // Other reference characters read the same text otherwise.
    setfield(kmcpf.kbbvar, 2, "!");
    EXPECT_EQ(sub("message %a% %b% (add 1 2) end", &nerr), "message %a% %b% 3.0000000E+00 end");
    EXPECT_EQ(sub("message !a! !b! (add 1 2) end", &nerr), "message one two 3.0000000E+00 end");
    EXPECT_EQ(nerr, 0);
}

// A line that outgrows the line limit is refused, never run cut; so is an
// inline function whose text outgrows it, before it is evaluated.
TEST_F(Substitution, TextBeyondTheLineIsRefused) {
    setbb("LONG", std::string(900, 'x'));
    for (const char* text : {"a %long% %long% b", "a (substring 1 3 %long% %long%)"}) {
        int nerr = 0;
        sub(text, &nerr);
        EXPECT_EQ(nerr, 1033) << text;
        EXPECT_EQ(line(0), "Line too long after substitution; limit is 1001 characters") << text;
        clrmsg();
    }
    int nerr = 0;
    EXPECT_EQ(sub(("a %long%" + std::string(99, 'y')).c_str(), &nerr).size(), 1001u);
    EXPECT_EQ(nerr, 0);
}

// Every character that a blackboard value or a macro argument puts in is
// marked data where it stands, whatever the value's length and its place
// in it, but the apostrophes and double quotes of a macro argument typed
// with MACRO, which keep their meaning; the characters typed around it
// are typed. A line with nothing put in has no marks.
TEST_F(Substitution, InsertedCharactersMarkedAtEveryPlace) {
    int node = 0, nerr = 0;
    createvlist("macro001", 9, 200, &node, &nerr);
    ASSERT_EQ(nerr, 0);
    const char cases[] = {';', '\'', '"', '%', '&', 'x', '\t'};
    for (const char mark : cases) {
        for (int length = 1; length <= 40; ++length) {
            for (int at = 0; at < length; ++at) {
                // The mark at `at` and at its mirror place.
                std::string value(static_cast<size_t>(length), 'v');
                value[static_cast<size_t>(at)] = mark;
                value[static_cast<size_t>(length - 1 - at)] = mark;
                for (const bool argument : {false, true}) {
                    std::string line;
                    if (argument) {
                        putvvstring("macro001", 9, "a", 2, length, value.c_str(), length + 1, &nerr);
                        ASSERT_EQ(nerr, 0);
                        line = "m $a$ z";
                    } else {
                        setbb("V", value);
                        line = "m %v% z";
                    }
                    const std::string done = sub(line, &nerr, argument ? "macro001" : "terminal");
                    ASSERT_EQ(nerr, 0) << line << " " << value;
                    ASSERT_EQ(done, "m " + value + " z");
                    // (No marks: every character is typed.)
                    const unsigned char* marks = processedmarks(done.c_str(), static_cast<int>(done.size()));
                    for (size_t k = 0; k < done.size(); ++k) {
                        const bool inserted = k >= 2 && k < 2 + value.size();
                        const bool typedquote = argument && (done[k] == '\'' || done[k] == '"');
                        EXPECT_EQ(marks != nullptr ? marks[k] : MARKTYPED, inserted && !typedquote ? MARKDATA : MARKTYPED)
                            << mark << " " << length << " " << at << " " << argument << " at " << k;
                    }
                }
            }
        }
    }
    const std::string plain = sub("m plain @% z", &nerr);
    ASSERT_EQ(plain, "m plain % z");
    const unsigned char* marks = processedmarks(plain.c_str(), static_cast<int>(plain.size()));
    ASSERT_NE(marks, nullptr);
    for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(marks[k], k == 8 ? MARKLITERAL : MARKTYPED) << k;
    const std::string typed = sub("m typed z", &nerr);
    EXPECT_EQ(processedmarks(typed.c_str(), static_cast<int>(typed.size())), nullptr);
}

// An inline function's result is data, and the text after it keeps its
// own marks: the marks stand where the characters stand after every
// rewriting of the line, however long the result against its text.
TEST_F(Substitution, FunctionResultsAreDataAndTheTextAfterThemTyped) {
    setbb("F", "station01.keb");
    setbb("Q", "ab\"keep");
    setbb("G", "a;b\tc");
    struct Case {
        std::string line, done;
        std::string data;  // the characters marked data, as 'd', others '.'
    };
    const std::vector<Case> cases = {
        {"x (before . %f%) 'out file'", "x station01 'out file'", "..ddddddddd..........."},
        {"x (concatenate 'a b' c) 'y'", "x a bc 'y'", "..dddd...."},
        {"x (concatenate %q%) \"z\"", "x ab\"keep \"z\"", "..ddddddd...."},
        {"x (concatenate %g%)", "x a;bc", "..dddd"},
        {"x (substring 1 3 (concatenate %f% %f%))", "x sta", "..ddd"},
        {"(concatenate %q%) @% %f%", "ab\"keep % station01.keb", "ddddddd...ddddddddddddd"},
    };
    for (const Case& c : cases) {
        int nerr = 0;
        const std::string done = sub(c.line, &nerr);
        ASSERT_EQ(nerr, 0) << c.line;
        EXPECT_EQ(done, c.done) << c.line;
        const unsigned char* marks = processedmarks(done.c_str(), static_cast<int>(done.size()));
        ASSERT_NE(marks, nullptr) << c.line;
        std::string seen;
        for (size_t k = 0; k < done.size(); ++k) seen += marks[k] == MARKDATA ? 'd' : '.';
        EXPECT_EQ(seen, c.data) << c.line;
    }
    // A value holding each class of character, at each place, through a
    // function and back: the result is the value, all of it data, and the
    // quoted text after it typed.
    const char classes[] = {';', '\'', '"', '%', '&', '@', '$', '(', ')', ' ', '\t', '\n', '\r', '\\'};
    for (const char c : classes) {
        for (int length = 3; length <= 24; ++length) {
            for (int at = 1; at + 1 < length; ++at) {
                std::string value(static_cast<size_t>(length), 'v');
                value[static_cast<size_t>(at)] = c;
                setbb("V", value);
                int nerr = 0;
                const std::string done = sub("x (concatenate \"%v%\") 'y;z'", &nerr);
                ASSERT_EQ(nerr, 0) << value;
                ASSERT_EQ(done, "x " + value + " 'y;z'");
                const unsigned char* marks = processedmarks(done.c_str(), static_cast<int>(done.size()));
                ASSERT_NE(marks, nullptr) << value;
                for (size_t k = 0; k < done.size(); ++k)
                    ASSERT_EQ(marks[k], k >= 2 && k < 2 + value.size() ? MARKDATA : MARKTYPED) << value << " at " << k;
            }
        }
    }
}

}  // namespace
}  // namespace keb
