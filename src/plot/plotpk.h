// PLOTPK's inner parts, shared by the command and its cursor loop
// (plotpk.cpp) and the pick keys (plotpk_keys.cpp).
#pragma once

#include <string>
#include <vector>

namespace keb {

// Settings and state kept between PLOTPK commands; inippk gives them their
// start values.
struct PpkKept {
    int lppkabs;      // ABSOLUTE (1) or RELATIVE (0) time alignment
    int nsavelocs;    // locations saved to the blackboard by the last command
    char ktype;       // onset type of the next P or S identifier
    char kdir;        // first motion
    char kqual;       // quality
    char kndate[25];  // the last date listed by L
    char kntime[17];  // the last time listed by L
};
extern PpkKept ppkkept;

// One PLOTPK command: the files, the frame on the plot, the cursor and
// the card being built.
struct PpkRun {
    int nfiles = 0;
    int per = 1;  // slots per frame
    int nframes = 1;
    int frame = 1;
    int first = 1, last = 1;  // files of the frame
    std::vector<double> toff;  // 1-based: toff[i]
    std::vector<char> dated;  // reference date and time defined
    std::vector<float> ymin, ymax;
    std::vector<char> written;  // the file's card is in the HYPO pick file
    // The time window and the zoom stack in double: the window of a long
    // file (a day at 200 samples a second) in single precision starts and
    // stops away from its samples.
    double xmin = 0.0, xmax = 0.0;
    double stack[6][2] = {};  // window stack, entries 1..5
    int level = 1;
    int titleon = 0;  // the title switch when the command began

    // The frame's geometry in view space.
    float yvsmax = 0.0f;
    float top = 0.0f, slot = 0.0f;  // T and H
    float left = 0.0f, right = 0.0f;  // viewport edges
    double xmul = 1.0, xadd = 0.0;    // world x to view x
    int xlog = 0;
    float txh = 0.0f, txw = 0.0f;  // text of messages, listings and cards
    float xtext = 0.0f, ytext = 0.0f;
    int nlabels = 0;  // labelled picks placed in the frame

    // The cursor and the key.
    float x = 0.0f, y = 0.0f;
    char key = ' ';
    int file = 0;     // the file under the cursor
    int current = 0;  // the file made current (0: none yet)
    int kslot = 0;    // its slot, from 0
    int mfirst = 1, mlast = 1;  // marking range: files
    int sfirst = 1, slast = 1;  // ... and slots
    double t = 0.0;   // cursor time in the file's own time
    float amp = 0.0f; // amplitude under the cursor

    // Pending keys and card requests.
    int lint = 0;    // a T was typed: the digit is next
    int lnewxw = 0;  // an X was typed: the other window edge is next
    double edge = 0.0;
    int lhltrm = 0;   // show the card after this key
    int lhlhyp = 0;   // write the card after this key
    int newcard = 0;  // the next key starts a new card
    double tp = 0.0, ts = 0.0, tf = 0.0;
};

// Text on the plot at the text position, which then moves down one line.
void ppktext(PpkRun& r, const std::string& line);
// The current message (type output unless set otherwise) printed and
// written on the plot below the previous text.
void ppkmessage(PpkRun& r);
// The view x of a time of file i (its own time).
float ppkxview(const PpkRun& r, double t);

// Loads the card state from the header of the file just made current.
void ppkloadcard(PpkRun& r);
// Clears the card state (P, S, F and amplitude items).
void ppkclearcard();
// A pick key, with the file under the cursor current with its samples.
// False when the key is no pick key. An error of making a file current
// or storing it back sets nerr.
bool ppkpickkey(PpkRun& r, int* nerr);
// The digit after T.
void ppkdigit(PpkRun& r);
// After every key: the pick line and the phase card when due.
void ppkafterkey(PpkRun& r);
// The card of file i (current) shown when its frame is drawn.
void ppkframecard(PpkRun& r, int i);

}  // namespace keb
