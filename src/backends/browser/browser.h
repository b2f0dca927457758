// The browser machine: the game's own 320 x 240 5-6-5 screen shown on a
// canvas, the keyboard and game pads from the page, sound through Web Audio,
// 60 passes a second from the page's animation frames. What the backend asks
// of the page (korvozap.js, linked as a JavaScript library); private to
// src/backends/browser.
#pragma once

#include <cstdint>

extern "C" {
// The canvas and the page's controls are ready; unpaced: a harness run.
void kz_open_screen(int unpaced);
// Waits (giving the page its turn) until the next pass is due; returns the
// page's clock in milliseconds. An unpaced run gives the page its turn only
// now and then.
double kz_pace(int unpaced);
// Shows the screen: w x h 5-6-5 pixels, and takes the page's events.
void kz_show(const uint16_t* pixels, int w, int h);
// The keys held and tapped since the last call, by the numbers of
// kBrowserKeys, as a mask per word of 32 keys (words) ...
void kz_keys(uint32_t* held, int words);
// ... and the game pads: for each (up to pads) `buttons` buttons (0 or 1)
// then `axes` axes (-32768 to 32767), in the order of draw/bindings.h's
// PadButton and PadAxis. Returns the number of pads connected.
int kz_pads(int32_t* state, int pads, int buttons, int axes);
// Sound (the page keeps kEffectChannels channels): the page decodes a file's bytes (a WAV effect or OGG music) and
// returns its handle (0 when it cannot); then plays it.
int kz_audio_open(int channels);
int kz_load_audio(const uint8_t* bytes, int size, int music);
void kz_play_sound(int handle);
// loops as the game asked (for the page's log); plays: MusicPlays(loops).
void kz_play_music(int handle, int loops, int plays);
void kz_halt_music();
void kz_quit();
}
