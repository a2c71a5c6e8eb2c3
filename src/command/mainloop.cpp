#include "command/mainloop.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/execute.h"
#include "runtime/ending.h"
#include "runtime/exm.h"
#include "command/history.h"
#include "command/macro.h"
#include "command/macro_reader.h"
#include "command/startup.h"
#include "command/substitute.h"
#include "dbselect/dbselect.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/tokscan.h"

namespace keb {

namespace {

// The start-up macro: the first word of the joined arguments names the
// file, the rest are its arguments.
void startup_macro(char* line) {
    int n = indexb(line, MCMSGLINE);
    if (n == 0) return;
    std::string text(line, static_cast<size_t>(n));
    std::string::size_type b = text.find_first_not_of(' ');
    std::string::size_type e = text.find(' ', b);
    std::string name = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    std::string args;
    if (e != std::string::npos) {
        std::string::size_type a = text.find_first_not_of(' ', e);
        if (a != std::string::npos) args = text.substr(a);
    }
    setmsg("COMMANDS", 99);
    apcmsg("(INPUT LINE) MACRO");
    apcmsg(line, n + 1);
    outmsg();
    clrmsg();
    int nerr = 0;
    executemacro(name.c_str(), static_cast<int>(name.size()) + 1, args.c_str(),
                 static_cast<int>(args.size()), &nerr);
    if (nerr != 0) {
        reperr(nerr);
        proerr(&nerr);
    }
}
}  // namespace

int mainloop(int argc, char** argv) {
    static char kinputline[MCMSGLINE];
    static char kprocessed[MCMSGLINE];
    setfield(kinputline, MCMSGLINE, "");
    setfield(kprocessed, MCMSGLINE, "");
    // A write past the file-size limit then fails (EFBIG) and is reported
    // like a full disk, instead of the signal ending the session. The signal
    // is caught by a handler that does nothing rather than ignored: a caught
    // signal goes back to its default action in every program the session
    // starts, where an ignored one would stay ignored.
    struct sigaction fsize {};
    fsize.sa_handler = [](int) {};
    sigemptyset(&fsize.sa_mask);
    fsize.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &fsize, nullptr);
    // A signal that ends the session (the terminal closed, Ctrl-C, SIGQUIT,
    // SIGTERM, its output read no more) first puts each transcript CREATE
    // made in place and removes the temporaries of the writes under way.
    catchending();
    initkeb();

    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "gui", 3) == 0) {
            std::memset(argv[i], ' ', 3);
            gkeb(argc, argv);
            break;
        }
    }
    zgimsg(argc, argv, kinputline, MCMSGLINE);
    startup_macro(kinputline);

    // End of input reads as "quit" once. Meeting it again at this prompt
    // means that QUIT could not finish: the program ends with status 1
    // rather than read "quit" for ever. (End of input met by other prompts,
    // such as a paging prompt, does not count.)
    bool eof_seen = false;
    for (;;) {
        bool cut = false;
        std::string pending;
        if (mrterminal_take(&pending)) {
            // A line that a skipped IF block stopped at, typed already.
            setfield(kinputline, MCMSGLINE, pending);
        } else {
            int eofs_before = zgpmsg_eofs(), cuts_before = zgpmsg_cuts();
            zgpmsg(kmexm.kprompt, 13, kinputline, MCMSGLINE);
            if (zgpmsg_eofs() != eofs_before) {
                if (eof_seen) std::exit(1);
                eof_seen = true;
            }
            // A line longer than its field is refused whole, never run cut.
            cut = zgpmsg_cuts() != cuts_before;
        }
        // A line that recalls an earlier one ("!!", "!n", "!text") whose
        // event is not there runs nothing: it is refused with a number.
        int lead = 0;
        while (lead < MCMSGLINE - 1 && kinputline[lead] == ' ') ++lead;
        const bool recall = kinputline[lead] == '!' && kinputline[lead + 1] != ' ' && kinputline[lead + 1] != '\t' &&
                            kinputline[lead + 1] != '\0';
        const std::string recalled = recall ? fieldtext(kinputline + lead, MCMSGLINE - lead) : std::string();
        const bool none = AddToHistory(kinputline, MCMSGLINE).empty();
        int n = indexb(kinputline, MCMSGLINE);
        if (recall && none) {
            int nerr = 1126;
            setmsg("ERROR", nerr);
            apcmsg(recalled);
            reperr(nerr);
            proerr(&nerr);
            continue;
        }
        // A database password typed on the line is kept out of every echo
        // (and so of transcripts); the history keeps it masked too.
        const std::string shown_line = dbMaskConnectPassword(std::string(kinputline, static_cast<size_t>(n)));
        if (n >= MCMSGLINE - 1 || cut) {
            int nerr = 1048;
            setmsg("ERROR", nerr);
            apimsg(MCMSGLINE - 2);
            apcmsg("characters");
            reperr(nerr);
            proerr(&nerr);
            continue;
        }
        setmsg("COMMANDS", 99);
        apcmsg(shown_line.c_str(), static_cast<int>(shown_line.size()) + 1);
        outmsg();
        clrmsg();

        int nerr = 0;
        int nprocessed = 0;
        processline("terminal", kinputline, n, kprocessed, MCMSGLINE, &nprocessed, &nerr);
        if (nerr != 0) {
            reperr(nerr);
            proerr(&nerr);
            continue;
        }
        int shorter = n < nprocessed ? n : nprocessed;
        if (shorter == 0 || std::memcmp(kinputline, kprocessed, static_cast<size_t>(shorter)) != 0) {
            const std::string shown_processed =
                dbMaskConnectPassword(std::string(kprocessed, static_cast<size_t>(nprocessed)));
            setmsg("PROCESSED", 99);
            apcmsg(shown_processed.c_str(), static_cast<int>(shown_processed.size()) + 1);
            outmsg();
            clrmsg();
        }
        if (nprocessed > 0) kebcommands(kprocessed, nprocessed, &nerr);
    }
}

}  // namespace keb
