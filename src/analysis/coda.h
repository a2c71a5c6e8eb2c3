// CODA (module 20): seismic moment, Mw, mb and radiated energy of an event
// from the coda envelopes of one station's record, band by band, with a
// calibrated parameter file.
//
// The stages, in the order the command runs them:
//   coda.cpp           the command (`xcoda`) and the parameter file (`get_input`)
//   coda_envelopes.cpp smoothed log10 envelopes per band, the named array
//                      operations and the coda band-pass design
//   coda_fits.cpp      window start, model trace and the amplitude fits
//   coda_moment.cpp    acceptance, moment, Mw, mb, energy and stress
//   coda_windows.cpp   the interactive review of the windows
//   coda_output.cpp    the result table, the spectrum file and plot
#pragma once

#include <string>
#include <vector>

namespace keb {

class BesideFile;

constexpr int MAXCODABANDS = 50;

// One frequency band: its parameter-file values and what the stages make
// of it. Envelope sample j lies at time B + j * env_delta.
struct coda_band {
    float low = 0.0f, high = 0.0f;  // band corners, Hz
    std::vector<float> env;         // log10 envelope, one sample per second
    int nenv = 0;
    int win_start_index = 0;  // predicted window start, in envelope samples from time 0
    int win_end_index = 0;    // win_start_index + win_len
    float win_start = 0.0f;   // window start, s after the reference time
    std::vector<float> model; // log10 coda model per second of lapse time
    float model_start = 0.0f;
    int model_len = 0;
    float env_delta = 1.0f;
    float b0 = 0.0f;
    float vel_order0 = 0.0f, vel_order1 = 0.0f, vel_order2 = 0.0f;
    float vel_slope = 0.0f;
    float dist_critical = 350.0f;
    float gamma = 1.0f;
    float min_length = 0.0f;
    float minimum_snr = 0.0f;
    float max_residual = 0.1f;
    float noise_thresh = 0.0f;  // read and kept; nothing uses it
    float b_slope = 0.0f;
    float dist_slope = 0.0f;
    float dist_order1 = 0.0f, dist_order2 = 0.0f;
    float moment_correction = 0.0f;
    int win_len = 0;    // window length in envelope samples
    int state = 0;      // 0 not fitted, 2 fitted, 1 window end picked, -1 not used
    float amplitude = 0.0f;
    float residual = 0.0f;
    float snr = 0.0f;
    float shape1 = 0.0f, shape2 = 0.0f;
    float log_moment = 0.0f;
    float mb_weight = 0.0f;
    char resid_mark[2] = {' ', '\0'};
    char snr_mark[2] = {' ', '\0'};
};

// The event results.
struct coda_summary {
    float Mb_scale = 0.0f, Mb_constant = 0.0f;
    float log_moment = 0.0f;
    float Mw = 0.0f;
    float mb = 0.0f;
    float observed_energy = 0.0f;
    float high_energy = 0.0f;
    float low_energy = 0.0f;
    float total_energy = 0.0f;
    float stress = 0.0f;
};

// The command (module 20, its only command; the index is not read).
void xcoda(int index, int* nerr);

// Reads the parameter file (the name ends at its first blank) into the
// bands: their count and the two mb constants. 0, or -1 when the file
// cannot be opened or a line cannot be used (a line naming the file and the
// line number is printed on standard error first).
int get_input(const std::string& file, std::vector<coda_band>& bands, int* nbands, coda_summary* summary);

// --- Envelopes -------------------------------------------------------------
void calc_envelopes(const float* trace1, const float* trace2, int n, bool twofiles, std::vector<coda_band>& bands,
                    int* nbands, float tbegin, float delta, const std::string& prefix);
// Named operations on the first *count samples of y; 0, or -1 for an
// unknown name (with a line on standard error). "interpolate" changes
// *count and *interval; it never writes more samples than *count.
int unary_op(float* y, int* count, const char* op, double value, float* interval);
int binary_op(float* a, float* b, int count, const char* op);
// Butterworth design of the coda band-pass ("BU" only) into sections
// sn, sd (30 each) and their count: the filter commands' design in double,
// and the same rounded to single precision; C_warp pre-warps a corner in
// single precision.
void C_design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl, double fh,
              double ts, double* sn, double* sd, int* nsects);
void C_design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl, double fh,
              double ts, float* sn, float* sd, int* nsects);
float C_warp(float f, float t);

// --- Fits -------------------------------------------------------------------
// Window start in seconds after the origin for a band at distance dist.
float coda_window_start(const coda_band& band, float dist);
// The envelope sample at which the band's window (from win_start) begins,
// for traces that begin at tbegin, and that sample's time: every fit of the
// window compares the model with the envelope from that sample on, so the
// fit traces written and drawn begin there.
int coda_window_first(const coda_band& band, float tbegin);
float coda_fit_begin(const coda_band& band, float tbegin);
void calc_coda_amplitudes(std::vector<coda_band>& bands, int nbands, float dist, float tbegin,
                          const std::string& prefix, bool calibrate);
// Fits the amplitude alone over the band's window (win_start, win_len),
// rewrites its fit trace and recomputes its signal-to-noise value.
void refit_amplitude(coda_band& band, float tbegin, const std::string& prefix);
void calc_codaGF(coda_band& band, float dist);
void fit_coda_amp(coda_band& band, float tbegin);
float fit_amplitude_only(float step);
void fit_coda_params(coda_band& band, float tbegin, float dist);
float ampresid(float* x);
float ampresidp(float* x);
// Downhill simplex over the misfit: p holds ndim + 1 vertices of ndim
// coordinates (row-major), y their values.
using CodaMisfit = float (*)(float*);
void amoeba(float* p, float* y, int nvert, int ndim, float tolerance, CodaMisfit misfit);
// The band and begin time the misfits read.
void coda_fit_globals(coda_band* band, float tbegin, float dist);

// The interactive review (INTERACTIVE): the windows shown and picked, the
// picked bands refitted, the result shown and picked again. A band whose
// window a review moved without the refit of a picked end is fitted again
// in amplitude over the window it then has. The device layer's error ends
// it.
void coda_review(std::vector<coda_band>& bands, int nbands, float dist, float tbegin, const std::string& prefix,
                 bool calibrate, int* nerr);

// --- Moment and energy ---------------------------------------------------------
void calc_moment_magnitude(std::vector<coda_band>& bands, int nbands, coda_summary* summary);
void calc_energy(std::vector<coda_band>& bands, int nbands, coda_summary* summary);

// --- Review and output ---------------------------------------------------------
void pickwindows(std::vector<coda_band>& bands, int nbands, float tbegin, int* nerr);
// Forgets a zoom begun in an earlier command.
void coda_review_reset();
// Prints the results and writes them to "<prefix>.out" and "<prefix>.spec",
// each beside an older file of the name; the two and the envelope and fit
// files of the command replace older files only together, when all are
// whole. 0, or -1 with error 101, 115 or 1315 naming the file (and the
// system's reason) in nerr (the older files stay as they were).
int send_output(const std::vector<coda_band>& bands, int nbands, const std::string& prefix, bool calibrate,
                const coda_summary& summary, int* nerr);
// Writes a trace file of the bands (an envelope or a fit) of n samples
// from begin at interval delta, beside an older file of the name, to go in
// place with the results (send_output). True when it was written whole; the
// first failure since coda_write_reset is kept with its message (101 or 115
// naming the file and the reason) for coda_write_failure, which gives its
// number and makes it current again (0 when every file was written).
bool coda_writetrace(const std::string& name, const float* y, int n, float begin, float delta);
// A band without a trace file of the name: the file an earlier CODA of
// this run wrote under it goes, while it is unchanged, once the results are
// in place; no other file does.
void coda_removetrace(const std::string& name);
// Drops what the last command left unwritten.
void coda_write_reset();
// Puts the trace files written since coda_write_reset in place together
// with the files `with` (the results), as one set, then removes the files
// of coda_removetrace. False, with the set's error in nerr and every older
// file as it was, when the set cannot go in whole.
bool coda_placefiles(const std::vector<BesideFile*>& with, int* nerr);
int coda_write_failure();
void plotspec(const std::vector<coda_band>& bands, int nbands, const std::string& prefix, int* nerr);

// File names built from the prefix.
std::string coda_env_name(const std::string& prefix, const coda_band& band);
std::string coda_fit_name(const std::string& prefix, const coda_band& band);

}  // namespace keb
