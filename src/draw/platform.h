// The platform layer: everything the rest of the game needs from the machine.
// Only the files of this folder talk to SDL; the rest of the game sees the
// opaque handles and plain functions declared here.
#pragma once

#include <cstdint>

struct Picture;  // a sprite sheet or the screen
struct Sound;    // a short sound effect
struct Music;    // a music piece or jingle

// ---- start-up and shut-down ------------------------------------------------

struct PlatformOptions {
  bool headless = false;  // dummy video and audio, no pacing
};

// Brings up video, audio and the controls. Returns false when the platform
// cannot be initialised at all (nothing is printed in that case).
bool PlatformInit(const PlatformOptions& options);
// Opens the 320 x 240, 16-bit screen. Returns false and leaves the reason in
// PlatformError() when no video mode can be set.
bool PlatformOpenScreen();
// Opens the sound device. On failure the game runs silently: returns false
// with the reason in PlatformError().
bool PlatformOpenAudio();
bool AudioAvailable();
// Opens the controls (a missing joystick is fine).
void PlatformOpenControls();
// For atexit: shuts SDL down if it is still up.
void PlatformQuitAtExit();
const char* PlatformError();
void PlatformQuit();

// ---- assets ----------------------------------------------------------------

// Each loader returns null on failure, with the reason in PlatformError().
Picture* LoadPicture(const char* path);
Sound* LoadSound(const char* path, const char* name);
Music* LoadMusic(const char* path, const char* name);
void FreePicture(Picture* picture);
void FreeSound(Sound* sound);
void FreeMusic(Music* music);
int PictureWidth(const Picture* picture);
int PictureHeight(const Picture* picture);

// ---- audio -----------------------------------------------------------------

// A sound effect on the first free channel, once, no time limit.
void PlaySound(Sound* sound);
// Music with a loop count: -1 repeats forever, 0 plays once.
void PlayMusic(Music* music, int loops);
void HaltMusic();

// The mixer requests made since the last call to ClearAudioLog, in order.
struct AudioRequest {
  const char* name;  // the asset's global name, or null for a halt
  int loops;         // for music; kIsSound for a sound effect
};
constexpr int kIsSound = -1000;
int AudioLogCount();
const AudioRequest& AudioLogEntry(int i);
void ClearAudioLog();

// ---- the screen and the frame ---------------------------------------------

extern Picture* screen;

// Shows the screen (SDL_Flip) and pumps the window's events. Returns false if
// the window was closed.
bool FlipScreen();
// Waits for the next 1/60 s step of a window build; returns at once headless.
void PaceFrame();
// The keyboard's buttons, as a bit mask of button numbers (bit n = button n).
uint32_t KeyboardButtons();
bool SaveScreenBmp(const char* path);

// ---- test support ---------------------------------------------------------

// A blank picture of the given depth (8, 16, 24 or 32 bits per pixel).
Picture* CreatePicture(int width, int height, int bits_per_pixel);
uint32_t ReadPixel(const Picture* picture, int x, int y);
int BytesPerPixel(const Picture* picture);
uint32_t MapRGB(const Picture* picture, uint8_t r, uint8_t g, uint8_t b);
void GetRGB(const Picture* picture, uint32_t pixel, uint8_t* r, uint8_t* g,
            uint8_t* b);
