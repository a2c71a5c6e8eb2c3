/*
 * Passes graphics operations on to the devices that are on, in slot order, and keeps the shared
 * state in cmgdm. begindevices starts the layer when needed, matches names to slots, turns slots
 * on and off and begins the current window; beginframe and endframe then bracket the drawing.
 * Lgdon says which slots are on, and calstatus derives the status flags and the cursor device from
 * it, so it has to run after a slot changes. A driver error stops the loop over the slots and goes
 * back in nerr. cursoron and cursoroff swap the set of devices for a while and record the change
 * in Iflcur.
 */
#include "graphics/gdm.h"

#include <cctype>
#include <cfloat>
#include <cstring>
#include <string>

#include <unistd.h>

#include "graphics/ctable.h"
#include "graphics/drivers.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/kgf.h"
#include "graphics/print.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/heldsettings.h"

namespace keb {

// Static storage starts at zero, so lginit is 0 and the first begindevices initialises the layer.
CmGdm cmgdm;
KmGdm kmgdm;

namespace {

// VSPACE's choice and the view space it makes, WINDOW's rectangles.
const HoldSettings vspaceheld{3, 4, {settingsspan(cmgdm, &CmGdm::lvsful, &CmGdm::lvsclp)}};
// The spans are given by members of CmGdm, so the order of its members decides what belongs to
// which group; moving a member there can change its group.
const HoldSettings windowheld{4, 41, {settingsspan(cmgdm, &CmGdm::xwindowmin, &CmGdm::lvsful)}};

// The devices, frame and window in use, the drawing state, the colour
// table and the stroke font loaded.
const NotSettings gdmstate{{settingsspan(cmgdm, &CmGdm::lgdon, &CmGdm::xwindowmin),
                            settingsspan(cmgdm, &CmGdm::lvsclp, &CmGdm::lforcehw), settingsfrom(cmgdm, &CmGdm::icolor),
                            settingsof(kmgdm)}};
// GTEXT FORCE.
const HoldSettings forceheld{4, 35, {settingsof(cmgdm.lforcehw)}};
}  // namespace
char kdefdev[10];
int icolmode = 0;
int bellON = 1;

namespace {

// SETDEVICE's device; the image colour mode follows the colour maps the
// plots load.
const HoldSettings defaultdeviceheld{5, 9, {settingsof(kdefdev)}};
const NotSettings colourmode{{settingsof(icolmode)}};
}  // namespace

namespace {

const GdDevice* const builtin[MGDSLOTS] = {&placeholderdevice, &kgfdevice, &x11device, &nulldevice,
                                           &guidevice};
// The records in force, which setgddevice exchanges. The table holds addresses only, so it is
// valid even before the records themselves are constructed.
const GdDevice* slots[MGDSLOTS] = {&placeholderdevice, &kgfdevice, &x11device, &nulldevice, &guidevice};

int frameopen() { return cmgdm.lframe; }

// The significant text of a name field: leading blanks skipped, up to the
// last non-blank, upper-cased.
std::string nameword(const char* name, int size) {
    // The field may be full and have no NUL, so size bounds the search.
    int n = 0;
    while (n < size && name[n] != '\0') ++n;
    std::string s(name, static_cast<size_t>(n));
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    s = s.substr(a, s.find_last_not_of(' ') - a + 1);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The slot whose device name the word names (exactly, or abbreviated; the
// first slot in order wins); 0 when none. A blank word names no device.
int matchdevice(const std::string& word) {
    if (word.empty()) return 0;
    // An exact name in a later slot beats an abbreviation found earlier, so the first prefix match
    // is only remembered until all slots have been compared.
    int prefix = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        std::string dev = nameword(kmgdm.kgdnam[n - 1], MGDNAME);
        if (dev.empty()) continue;
        if (dev == word) return n;
        if (prefix == 0 && dev.compare(0, word.size(), word) == 0 && word.size() <= dev.size()) prefix = n;
    }
    return prefix;
}

// Turns slot n on with its driver's begin entry and the settings that
// beginning the device makes.
void beginslot(int n, int* nerr) {
    // Callers run calstatus afterwards, as the status flags are not touched here. The slot counts
    // as on only once the driver has begun without error.
    const GdDevice& d = gddevice(n);
    if (d.begindevice) {
        d.begindevice(nerr);
        if (*nerr != 0) return;
    }
    Lgdon(n) = 1;
    if (d.widunit > 0.0f) cmgem.widunit = d.widunit;
    if (d.textslot > 0) cmgdm.igdtxt = d.textslot;
}

// A device that fails to end stays on. The line-width unit and text slot that beginslot set are
// left as they are.
void endslot(int n, int* nerr) {
    const GdDevice& d = gddevice(n);
    if (d.enddevice) {
        d.enddevice(nerr);
        if (*nerr != 0) return;
    }
    Lgdon(n) = 0;
}

}  // namespace

// The slot number is not checked: it must be 1 to 5.
const GdDevice& gddevice(int slot) { return *slots[slot - 1]; }

void setgddevice(int slot, const GdDevice* device) {
    if (slot < 1 || slot > MGDSLOTS) return;
    // The pointer is kept, not a copy, so the caller's record must live as long as it is in the
    // slot.
    slots[slot - 1] = device ? device : builtin[slot - 1];
}

void resetgddevices() {
    for (int n = 1; n <= MGDSLOTS; ++n) slots[n - 1] = builtin[n - 1];
}

void begingraphics(int* nerr) {
    *nerr = 0;
    // The hooks are set before inigdm runs, so they stay set even when it fails.
    runtimehooks.endgraphics = endgraphics;
    runtimehooks.getalphainfo = getalphainfo;
    runtimehooks.frameopen = frameopen;
    inigtm();
    inigdm(nerr);
}

void inigdm(int* nerr) {
    *nerr = 0;
    // Devices still on are ended first, because the loop below clears Lgdon without calling a
    // driver.
    if (cmgdm.lginit) {
        endgraphics(nerr);
        if (*nerr != 0) return;
    }
    for (int n = 1; n <= MGDSLOTS; ++n) {
        Lgdon(n) = 0;
        Iflcur(n) = 0;
        cmgdm.iflhc[n - 1] = 0;
    }
    cmgdm.igdcur = 3;
    cmgdm.igdhc = 2;
    cmgdm.igdtxt = 3;
    cmgdm.lframe = 0;
    for (int i = 1; i <= MWINDOWS; ++i) {
        // Each window lies 0.02 further right and up than the one before: window 3 gets x 0.09 to
        // 0.89 and y 0.44 to 0.99. Window 10 would reach x 1.03, which createwindow cuts back to
        // 1.
        const float off = 0.02f * static_cast<float>(i - 1);
        Xwindowmin(i) = 0.05f + off;
        Xwindowmax(i) = 0.85f + off;
        Ywindowmin(i) = 0.40f + off;
        Ywindowmax(i) = 0.95f + off;
    }
    cmgdm.iwindow = 1;
    cmgdm.lvsful = 1;
    cmgdm.vsrat = 0.75f;
    cmgdm.lvsclp = 1;
    cmgdm.lsofttx = 1;
    cmgdm.txhgt = 0.02f;
    cmgdm.txwid = cmgdm.txhgt * 0.667f;
    cmgdm.txang = 0.0f;

    static const char* const fonts[4] = {"simplx", "duplex", "complx", "triplx"};
    for (int i = 0; i < 4; ++i) setfield(kmgdm.kfont[i], MFONTNAME, fonts[i]);
    cmgdm.ifont = -1;
    settextfont(1);
    cmgdm.iline = 1;

    int count = 0;
    initctable("default", 8, &count, nerr);
    if (*nerr != 0) return;
    // The image colour table is optional: its error goes into a variable of its own, the message
    // is cleared and 237 entries are assumed.
    int e = 0;
    inipsct();
    loadctable("color.tbl1.keb", nullptr, &count, &e);
    if (e != 0) {
        clrmsg();
        cmgdm.npsct = 237;
    }

    // Types for devices without a getdeviceinfo entry; the entries called below may replace those
    // of slots 1 to 4.
    Igdtyp(1) = 3;
    Igdtyp(2) = 1;
    Igdtyp(3) = 3;
    Igdtyp(4) = 0;
    Igdtyp(5) = 0;
    for (int n = 2; n <= 4; ++n)
        if (gddevice(n).initdevice) gddevice(n).initdevice();
    for (int n = 1; n <= 4; ++n)
        if (gddevice(n).getdeviceinfo) gddevice(n).getdeviceinfo(kmgdm.kgdnam[n - 1], MGDNAME, &Igdtyp(n));
    // Outside front-end mode slot 5 has an empty name, which matchdevice skips, so it cannot be
    // begun by name.
    setfield(kmgdm.kgdnam[4], MGDNAME, cmgdm.lgui ? "GUI" : "");
    // Every name blank-filled to its twelfth character.
    for (int n = 1; n <= MGDSLOTS; ++n) setfield(kmgdm.kgdnam[n - 1], MGDNAME, nameword(kmgdm.kgdnam[n - 1], MGDNAME));
    // Set last, so that a failure above leaves the layer uninitialised and the next begindevices
    // starts again.
    cmgdm.lginit = 1;
    calstatus();
}

void endgraphics(int* nerr) {
    *nerr = 0;
    // After an error lginit is still 1 and the slots already ended are off, so a second call goes
    // on with the rest.
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        endslot(n, nerr);
        if (*nerr != 0) return;
    }
    cmgdm.lginit = 0;
    calstatus();
}

void begindevices(const char* names, int namesize, int count, int* nerr) {
    *nerr = 0;
    if (!cmgdm.lginit) {
        begingraphics(nerr);
        if (*nerr != 0) return;
    }
    // The names give the whole set wanted, not an addition: with slot 3 on and a name for slot 2
    // alone, slot 2 is begun and slot 3 ended.
    int wanted[MGDSLOTS] = {0, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        std::string word = nameword(names + static_cast<size_t>(i) * static_cast<size_t>(namesize), namesize);
        // In front-end mode a word starting with X means the front end's windows, the name slot 5
        // was given in inigdm.
        if (cmgdm.lgui && !word.empty() && word[0] == 'X') word = "GUI";
        const int n = matchdevice(word);
        if (n > 0) wanted[n - 1] = 1;
    }
    // A temporary KGF file left from printing is ended before the slots change; its error does not
    // stop the command.
    if (cmgem.printtemp) {
        int e = 0;
        endKGFtemp(&e);
    }
    // Slot 1, the placeholder, is left out and so is not turned on here.
    for (int n = 2; n <= MGDSLOTS; ++n) {
        if (wanted[n - 1] && !Lgdon(n)) beginslot(n, nerr);
        else if (!wanted[n - 1] && Lgdon(n)) endslot(n, nerr);
        if (*nerr != 0) return;
    }
    if (cmgdm.lgui) cmgdm.iwindow = 1;
    beginwindow(cmgdm.iwindow, nerr);
    calstatus();
}

void begindevice(const char* name, int namesize, int* nerr) { begindevices(name, namesize, 1, nerr); }

// No error does not mean that a device is on: a blank kdefdev matches no slot and begindevices
// still succeeds.
void begindefaultdevice(int* nerr) {
    *nerr = 0;
    int any = 0;
    getstatus("ANY", &any);
    if (!any) begindevice(kdefdev, sizeof kdefdev, nerr);
}

void enddevice(const char* name, int namesize, int* nerr) {
    *nerr = 0;
    // The frame is closed while the device is still on, since endframe skips slots that are off.
    if (cmgdm.lframe) {
        endframe(0, nerr);
        if (*nerr != 0) return;
    }
    const std::string word = nameword(name, namesize);
    if (word.compare(0, 3, "ALL") == 0) {
        endgraphics(nerr);
        return;
    }
    const int n = matchdevice(word);
    if (n == 0) {
        *nerr = 201;
        setmsg("ERROR", *nerr);
        apcmsg(name, namesize);
        return;
    }
    if (Lgdon(n)) {
        endslot(n, nerr);
        if (*nerr != 0) return;
    }
    calstatus();
}

void beginframe(int printflag, int* nerr) {
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    // An open frame must be ended before printreq is set below, because endframe acts on that flag
    // and clears it; in the other order the old frame would use up the new request.
    if (cmgdm.lframe) {
        endframe(0, nerr);
        if (*nerr != 0) return;
    }
    if (printflag) {
        cmgem.printreq = 1;
        // Printing needs a KGF file. With slot 2 off a temporary one is begun, and printtemp tells
        // endframe to end it.
        if (!Lgdon(2)) {
            beginKGFtemp(nerr);
            if (*nerr != 0) return;
            cmgem.printtemp = 1;
        }
    }
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        const GdDevice& d = gddevice(n);
        if (d.beginframe) {
            d.beginframe(nerr);
            if (*nerr != 0) return;
        }
        if (d.frameattributes) {
            if (d.setcolor) d.setcolor(cmgdm.icolor);
            // The address is passed because the device may replace a style it cannot draw, which
            // then becomes the current style.
            if (d.setlinestyle) d.setlinestyle(&cmgdm.iline);
            if (d.settextsize) d.settextsize(cmgdm.txwid, cmgdm.txhgt);
        }
    }
    calvspace();
    // Set last, so a frame that failed to begin does not count as open.
    cmgdm.lframe = 1;
}

void endframe(int pauseflag, int* nerr) {
    *nerr = 0;
    if (!cmgdm.lframe) return;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n) || !gddevice(n).endframe) continue;
        gddevice(n).endframe(nerr);
        if (*nerr != 0) return;
    }
    // Printing comes after every device has ended its frame, and the temporary file is ended only
    // after printkgf has been called with the file's name.
    if (cmgem.printreq) {
        printkgf(lastkgffile(), kmgem.kprinter);
        if (pauseflag) {
            int ms = 6000;
            zsleep(&ms);
        }
        if (cmgem.printtemp) {
            int e = 0;
            endKGFtemp(&e);
        }
    }
    cmgdm.lframe = 0;
    // A print request and its printer name last for one frame. Both records are cleared so that
    // neither carries them into the next one.
    for (CmGem* g : {&cmgem, &cmgemsav}) {
        g->autoframe = 1;
        g->printreq = 0;
    }
    kmgem.kprinter[0] = '\0';
    kmgemsav.kprinter[0] = '\0';
}

void beginwindow(int window, int* nerr) {
    *nerr = 0;
    // Out-of-range numbers go to the nearest window: 0 gives 1 and 14 gives 10.
    cmgdm.iwindow = window < 1 ? 1 : (window > MWINDOWS ? MWINDOWS : window);
    if (cmgdm.lgui) cmgdm.iwindow = 1;
    int exists = 0;
    getwindowstatus(&cmgdm.iwindow, &exists);
    const int w = cmgdm.iwindow;
    if (!exists) {
        float r = 1.0f;
        getdeviceratio(&r);
        int unit = 0;
        for (int n = 1; n <= MGDSLOTS; ++n)
            if (Lgdon(n) && gddevice(n).unitwindows) unit = 1;
        // Window y extents are fractions of the screen height. With a device ratio of 0.75, 0.40
        // to 0.95 becomes 0.30 to 0.7125; a device with unitwindows takes them unscaled.
        const float scale = unit ? 1.0f : r;
        createwindow(&cmgdm.iwindow, Xwindowmin(w), Xwindowmax(w), Ywindowmin(w) * scale, Ywindowmax(w) * scale,
                     nerr);
        if (*nerr != 0) return;
        // A new window has no colours yet, so it gets the whole table, nctmax + 1 entries as the
        // index starts at 0. When several devices set a colour mode, the highest slot decides.
        for (int n = 1; n <= MGDSLOTS; ++n) {
            if (!Lgdon(n)) continue;
            const GdDevice& d = gddevice(n);
            if (d.setctable) d.setctable(w, cmgdm.nctmax + 1, cmgdm.ctred, cmgdm.ctgreen, cmgdm.ctblue);
            if (d.ctablemode >= 0) icolmode = d.ctablemode;
        }
    }
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n) || !gddevice(n).beginwindow) continue;
        gddevice(n).beginwindow(w, nerr);
        if (*nerr != 0) return;
    }
    // Sent after the beginwindow entries, so that the colour reaches the window just begun.
    if (!exists) setcolor(cmgdm.nctmax);
    calstatus();
}

void createwindow(int* window, float xmin, float xmax, float ymin, float ymax, int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        const GdDevice& d = gddevice(n);
        float r = 1.0f;
        if (d.getdevicerat) d.getdevicerat(&r);
        // The window is cut to each device's own screen, so one request can give different sizes:
        // an upper y of 0.8 stays 0.8 on a unitwindows device and becomes 0.75 at ratio 0.75.
        const float ylimit = d.unitwindows ? 1.0f : r;
        const float x0 = xmin < 0.0f ? 0.0f : xmin, x1 = xmax > 1.0f ? 1.0f : xmax;
        const float y0 = ymin < 0.0f ? 0.0f : ymin, y1 = ymax > ylimit ? ylimit : ymax;
        if (d.createwindow) {
            d.createwindow(*window, x0, x1, y0, y1, nerr);
            if (*nerr != 0) return;
        }
    }
}

void erase(int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n) || !gddevice(n).erase) continue;
        gddevice(n).erase(nerr);
        if (*nerr != 0) return;
    }
}

void flushbuffer(int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n) || !gddevice(n).flushbuffer) continue;
        gddevice(n).flushbuffer(nerr);
        if (*nerr != 0) return;
    }
}

void calstatus() {
    cmgdm.lactive = 0;
    cmgdm.lpassive = 0;
    cmgdm.lcursor = 0;
    cmgdm.igdcur = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        if (Igdtyp(n) <= 1) cmgdm.lpassive = 1;
        else cmgdm.lactive = 1;
        // The lowest slot that is on with type 3 or more becomes the cursor device; with none,
        // igdcur stays 0.
        if (Igdtyp(n) >= 3 && cmgdm.igdcur == 0) {
            cmgdm.lcursor = 1;
            cmgdm.igdcur = n;
        }
    }
}

void getstatus(const char* keyword, int* result) {
    *result = 0;
    if (keyword == nullptr || keyword[0] == '\0') return;
    const char a = keyword[0], b = keyword[1];
    // Two letters are needed here to tell ANY from ACTIVE, while one is enough for PASSIVE and
    // CURSOR. Other words give 0.
    if ((a == 'A' && b == 'N') || (a == 'a' && b == 'n')) *result = cmgdm.lactive || cmgdm.lpassive;
    else if ((a == 'A' && b == 'C') || (a == 'a' && b == 'c')) *result = cmgdm.lactive;
    else if (a == 'P' || a == 'p') *result = cmgdm.lpassive;
    else if (a == 'C' || a == 'c') *result = cmgdm.lcursor;
}

namespace {
// The lowest answer of the devices that are on; 1.0 when none answers.
void lowestratio(void (*GdDevice::*entry)(float*), float* ratio) {
    // The lowest ratio is the height that fits on all the devices: 0.75 and 0.6 give 0.6.
    float low = FLT_MAX;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        const GdDevice& d = gddevice(n);
        if (!(d.*entry)) continue;
        // Starting from the lowest so far means that an entry which writes nothing changes
        // nothing.
        float r = low;
        (d.*entry)(&r);
        if (r < low) low = r;
    }
    *ratio = low == FLT_MAX ? 1.0f : low;
}
}  // namespace

void getratio(float* ratio) { lowestratio(&GdDevice::getratio, ratio); }

void getdeviceratio(float* ratio) { lowestratio(&GdDevice::getdevicerat, ratio); }

// The same variable goes to each device in turn, so the last one that writes it decides.
void getwindowstatus(int* window, int* exists) {
    *exists = 0;
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).getwindowstat) gddevice(n).getwindowstat(*window, exists);
}

void getalphainfo(int* nlines, char* kfill, int kfill_s) {
    *nlines = 23;
    if (kfill_s > 0) setfield(kfill, kfill_s, " ");
    // A listing that goes to a file or a pipe, or whose replies would come
    // from one, is printed whole.
    if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) {
        *nlines = MUNLIMITEDPAGE;
        return;
    }
    // The text slot is asked even when its device is off, so the page size does not depend on a
    // window being open.
    const int n = cmgdm.igdtxt;
    if (n >= 2 && n <= MGDSLOTS && gddevice(n).getalphainfo) gddevice(n).getalphainfo(nlines, kfill, kfill_s);
}

void getdevicename(int slot, char* name, int size) {
    if (size < 1) return;
    if (slot < 1 || slot > MGDSLOTS) {
        setfield(name, size, "");
        return;
    }
    setfield(name, size, nameword(kmgdm.kgdnam[slot - 1], MGDNAME));
}

void getmaxdevices(int* count) { *count = MGDSLOTS; }

void getdeviceinfo1(char* name, int size, int* type) {
    if (size > 0) setfield(name, size, "");
    *type = 3;
}

// Cursor input. Only the cursor device is on while the cursor is read;
// cursoroff puts back exactly the devices that were on. Beginning a device
// here leaves the others on, and ending one ends an open frame first, as
// ending a device always does. Errors are not reported.
namespace {
void cursorend(int n) {
    int e = 0;
    // The frame has to end while the slot is still on; if that fails, the slot is not ended.
    if (cmgdm.lframe) endframe(0, &e);
    if (e == 0) endslot(n, &e);
    if (e != 0) clrmsg();
    calstatus();
}

void cursorbegin(int n) {
    int e = 0;
    if (!cmgdm.lginit) begingraphics(&e);
    if (e == 0) beginslot(n, &e);
    if (e == 0) beginwindow(cmgdm.iwindow, &e);
    if (e != 0) clrmsg();
    calstatus();
}

// The lowest slot that is on; 0 when none.
int firston() {
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n)) return n;
    return 0;
}
}  // namespace

// With slots 2 and 3 on, of types 1 and 3, igdcur is 3: slot 2 is ended and marked -1, slot 3
// stays with 0, and cursoroff later begins slot 2 again.
void cursoron() {
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (Lgdon(n) && n != cmgdm.igdcur) {
            cursorend(n);
            Iflcur(n) = -1;
        } else if (!Lgdon(n) && n == cmgdm.igdcur) {
            cursorbegin(n);
            Iflcur(n) = 1;
        } else {
            Iflcur(n) = 0;
        }
    }
}

void cursoroff() {
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (Iflcur(n) == -1) cursorbegin(n);
        else if (Iflcur(n) == 1) cursorend(n);
        // Clearing the mark makes a second cursoroff do nothing.
        Iflcur(n) = 0;
    }
}

void begincursor(const char* command, int* nerr) {
    *nerr = 0;
    begindefaultdevice(nerr);
    if (*nerr == 0) {
        cursoron();
        // On success the cursor stays on, and the caller has to call cursoroff when done. With
        // file devices alone cursoron has turned them all off, so lcursor is 0 and they are begun
        // again before the error.
        if (cmgdm.lcursor) return;
        cursoroff();
    }
    // The display's own hint (a file device instead) does not serve a
    // command that needs keys from a window.
    *nerr = 203;
    setmsg("ERROR", *nerr);
    apcmsg("-");
    apcmsg(command);
    apcmsg("needs a graphics window to read the cursor in");
}

void cursor0(float* x, float* y, char* key) {
    // After cursoron the cursor device is the only one on, so the lowest slot is the right one.
    // With no device on, the arguments keep their values.
    const int n = firston();
    if (n == 0) return;
    const GdDevice& d = gddevice(n);
    if (d.move) d.move(*x, *y);
    if (d.cursor) d.cursor(x, y, key);
}

void cursortext(float* x, float* y, char* ktext, int size) {
    const int n = firston();
    if (n == 0) return;
    const GdDevice& d = gddevice(n);
    // The current point is moved to the caller's x and y before the device reads the text.
    if (d.move) d.move(*x, *y);
    if (d.cursortext) d.cursortext(x, y, ktext, size);
}

}  // namespace keb
