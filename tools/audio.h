// Sound synthesis: effects from parameter sets, music from note text.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/error.h"

namespace kz {

// The band-limiting correction for a step at phase 0 of an oscillator whose
// phase advances dt per sample (keeps square and saw waves free of aliasing).
double polyblep(double t, double dt);

constexpr int kRate = 44100;

// Interleaved stereo, nominal range -1..1.
struct Stereo {
  std::vector<float> l, r;
  size_t frames() const { return l.size(); }
};

// Sound effects --------------------------------------------------------------

// One oscillator layer of an effect.
struct SfxVoice {
  std::string wave = "square";  // square, saw, triangle, sine, noise
  double freq = 440;            // start frequency, Hz
  double sweep = 0;             // pitch glide, octaves per second
  double sweep_accel = 0;       // change of sweep, octaves per second squared
  double duty = 0.5, duty_sweep = 0;
  double vibrato_depth = 0, vibrato_rate = 0;  // semitones, Hz
  std::vector<double> arp;                     // semitone steps applied in turn
  double arp_step = 0.05;                      // seconds per arpeggio step
  double delay = 0;                            // start offset, seconds
  double attack = 0.002, sustain = 0.05, decay = 0.1;
  double punch = 0;  // extra level at the start of the sustain
  double volume = 1;
  double lowpass = 0;  // one-pole cutoff in Hz, 0 = off
  double pan = 0;      // -1 left .. 1 right
};

struct SfxParams {
  double level_db = -4;  // peak level of the finished sound, dBFS
  std::vector<SfxVoice> voices;
};

// False with "NAME:LINE: reason" (or "NAME: reason") when the text is not a
// well-formed effect.
bool parse_sfx(const std::string& text, const std::string& name, SfxParams* out, Error* error);
Stereo render_sfx(const SfxParams& p);

// Music ----------------------------------------------------------------------

struct Song {
  bool loop = false;
  double tail = 0.5;  // seconds of release kept after the last note (jingles)
  Stereo audio;
};

// False with "NAME:LINE: reason", "NAME voice V: reason at column C" or
// "NAME: reason" when the text is not a well-formed tune.
bool render_song(const std::string& text, const std::string& name, Song* out, Error* error);

// Finishing -----------------------------------------------------------------

// Removes any DC offset and scales the peak to level_db.
void finish_sfx(Stereo& s, double level_db);
// Sets loudness to rms_db, never letting the peak pass peak_db.
void set_level(Stereo& s, double rms_db, double peak_db);

double peak_of(const Stereo& s);
double rms_of(const Stereo& s);

std::vector<uint8_t> encode_wav(const Stereo& s);
// Ogg Vorbis, VBR at the given quality; serial fixes the stream id so output
// is repeatable. False when the encoder refuses the settings.
bool encode_ogg(const Stereo& s, float quality, int serial, std::vector<uint8_t>* out, Error* error);

}  // namespace kz
