// The platform layer: everything the rest of the game needs from the machine.
// Only the files of this folder talk to SDL; the rest of the game sees the
// opaque handles and plain functions declared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Picture;  // a sprite sheet or the screen
struct Sound;    // a short sound effect
struct Music;    // a music piece or jingle

// ---- start-up and shut-down ------------------------------------------------

struct PlatformOptions {
  bool headless = false;             // dummy video and audio, no pacing
  bool pads = false;                 // read game pads beside the keyboard (desktop)
  int scale = 0;                     // window scale; 0 = the largest whole scale that fits the desktop
  bool fullscreen = false;           // start in full screen (desktop)
  std::string screenshot_dir = ".";  // where F12 writes its pictures (desktop)
  bool unpaced = false;              // a window build runs as fast as it can (--timedemo)
};

// Brings up video, audio and the controls, and has SDL shut down at exit.
// Returns false when the platform cannot be initialised at all (nothing is
// printed in that case).
bool PlatformInit(const PlatformOptions& options);
// Opens the 320 x 240, 16-bit screen. Returns false and leaves the reason in
// PlatformError() when no video mode can be set.
bool PlatformOpenScreen();
// Opens the sound device. On failure the game runs silently: returns false
// with the reason in PlatformError().
bool PlatformOpenAudio();
bool AudioAvailable();
// Opens the controls (a missing joystick or pad is fine).
void PlatformOpenControls();
// True on the handheld, whose EXIT starts the console's launcher; on the
// desktop EXIT simply ends the program.
bool PlatformHasLauncher();
// Shuts SDL down if it is still up (registered with atexit by PlatformInit).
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

// Shows the screen (SDL_Flip), pumps the window's events and refreshes the
// controls. On the desktop the events include F11 and Alt+Enter (full screen
// on and off), F12 (a screenshot) and game pads coming and going. Returns
// false if the window was closed.
bool FlipScreen();
// Waits for the next 1/60 s step of a window build; returns at once headless
// and on the handheld.
void PaceFrame();
// The buttons held on the machine's own controls, as a bit mask of button
// numbers (bit n = button n): the keyboard and every game pad on the desktop,
// joystick 0's buttons by number on the handheld.
uint32_t ControlButtons();
// The keyboard's part of ControlButtons (none on the handheld).
uint32_t KeyboardButtons();
bool SaveScreenBmp(const char* path);
// The screen's 320 x 240 pixels as R, G, B bytes, top row first: the colours
// the screenshots hold.
void ReadScreenRgb(uint8_t* rgb);
// The screen as a 320 x 240 PNG (desktop builds).
bool SaveScreenPng(const char* path);
// Writes the screen as korvozap-NNNN.png in the screenshot folder, with the
// first number from 0001 up whose file does not exist yet; never overwrites.
// Returns false with the reason in PlatformError(); path receives the file's
// name either way.
bool SaveNumberedScreenshot(char* path, size_t size);
// Sets the window's icon from a region of a sprite sheet (magenta is clear).
void SetWindowIcon(Picture* sheet, int x, int y, int w, int h);

// ---- test support ---------------------------------------------------------

// A virtual game pad (desktop builds, through the SDL layer underneath the
// 1.2 interface): plugged in while the game runs, so it also exercises the
// hot-plugging. Buttons are named by their place on the pad.
enum PadButton : int {
  kPadSouth = 0,
  kPadEast = 1,
  kPadWest = 2,
  kPadNorth = 3,
  kPadBack = 4,
  kPadGuide = 5,
  kPadStart = 6,
  kPadLeftShoulder = 9,
  kPadRightShoulder = 10,
  kPadUp = 11,
  kPadDown = 12,
  kPadLeft = 13,
  kPadRight = 14,
};
enum PadAxis : int { kPadLeftX = 0, kPadLeftY = 1, kPadRightX = 2, kPadRightY = 3 };
// Returns false when the SDL layer offers no virtual pads.
bool AttachVirtualPad();
void SetVirtualPadButton(PadButton button, bool held);
void SetVirtualPadAxis(PadAxis axis, int value);  // -32768 ... 32767
void DetachVirtualPad();
// The number of game pads being read.
int OpenPadCount();

// A blank picture of the given depth (8, 16, 24 or 32 bits per pixel).
Picture* CreatePicture(int width, int height, int bits_per_pixel);
uint32_t ReadPixel(const Picture* picture, int x, int y);
int BytesPerPixel(const Picture* picture);
uint32_t MapRGB(const Picture* picture, uint8_t r, uint8_t g, uint8_t b);
void GetRGB(const Picture* picture, uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
