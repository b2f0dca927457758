// The machine the game runs on, seen from the game: what a backend
// (src/backends/<machine>/) does for it. The game draws into its own screen
// picture and keeps its own records of pictures and sounds; a backend loads
// the files, shows the screen, reads the controls, paces the passes and
// plays the sounds. Only the backends talk to SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/bindings.h"
#include "draw/picture.h"
#include "state/error.h"

// The mixer's chunk, in samples at 44100 a second: how much sound it mixes
// at a time. A smaller chunk plays a sound sooner after the pass that asks
// for it; a slow machine may need a larger one to play without crackles.
constexpr int kMinAudioChunk = 256;
constexpr int kMaxAudioChunk = 8192;
constexpr int kDefaultAudioChunk = 1024;

struct BackendOptions {
  bool headless = false;             // no window, no sound device, no pacing
  bool pads = false;                 // read game pads beside the keyboard (desktop)
  int scale = 0;                     // window scale; 0 = the largest whole scale that fits the desktop
  bool fullscreen = false;           // start in full screen (desktop)
  std::string screenshot_dir = ".";  // where F12 writes its pictures, made when missing (desktop)
  bool unpaced = false;              // a window build runs as fast as it can (--timedemo)
  // The player's settings (desktop; the handheld takes the volumes only).
  int volume_music = kMaxVolume;         // 0 to kMaxVolume
  int volume_effects = kMaxVolume;       // 0 to kMaxVolume
  bool pause_on_focus_loss = true;       // freeze the loop while the window has no focus
  int audio_chunk = kDefaultAudioChunk;  // a power of two, kMinAudioChunk to kMaxAudioChunk (desktop)
  Bindings bindings = DefaultBindings();
  // Asked now and then while the loop is frozen: true ends the freeze, so
  // that the program can stop (a stop signal came). Null: never.
  bool (*stop_requested)() = nullptr;
};

// What the player may change while playing and would expect kept for the
// next run (the settings file saves it).
struct PlayerChoices {
  int volume_music = kMaxVolume;  // as set with - and +; muting leaves them
  int volume_effects = kMaxVolume;
  bool fullscreen = false;  // as switched with F11 or Alt+Enter
};

// What the program does when the connection to its window's display is lost
// (the X server went away): called once, from inside the call that noticed,
// with the reason. It must end the process without returning and without
// shutting the machine down, which would wait forever on the dead
// connection. Without one the backend prints the reason and ends with status
// 1.
using DisplayLostHandler = void (*)(const char* reason);

// The keys of the replay player and of frame advance, as the machine reports
// them (draw/backend.h's next_command). None is a button of the game.
enum class PlayerCommand {
  kNone,
  kPauseResume,   // replay: pause and go on
  kStep,          // replay: one pass on (pausing first)
  kBack,          // replay: 10 seconds back
  kForward,       // replay: 10 seconds on
  kToStart,       // replay: the first pass
  kToEnd,         // replay: the last pass
  kSlower,        // replay: half speed on and off
  kTakeOver,      // replay: the player's controls from this pass on
  kFrameAdvance,  // a live game: freeze the loop, then one pass per press
  kFrameRun,      // a live game: run freely again
  kHallOfFame,    // a live game: open and close the hall of fame
};

struct Backend {
  // ---- start-up and shut-down
  // Brings the machine up. On failure nothing is printed.
  bool (*init)(const BackendOptions& options, Error* error);
  // The 320 x 240 screen: a window, or the whole display.
  bool (*open_screen)(Error* error);
  // The sound device; on failure the game runs silently.
  bool (*open_audio)(Error* error);
  // The controls (a missing joystick or pad is fine).
  void (*open_controls)();
  // Closes what init and the opens opened; safe to call more than once.
  void (*quit)();
  // True on the handheld, whose EXIT starts the console's launcher.
  bool has_launcher;
  // The names keys can be bound by, as the machine names its keys ("up",
  // "left ctrl", "[+]", ...). Known before init.
  std::vector<std::string> (*key_names)();
  void (*set_display_lost_handler)(DisplayLostHandler handler);

  // ---- files
  // A picture of the game made from a BMP file.
  Picture* (*load_picture)(const char* path, Error* error);
  // The mixer's handle of a WAV sound or an OGG piece of music, or null
  // (and true) when there is no sound device.
  bool (*load_sound)(const char* path, void** device, Error* error);
  bool (*load_music)(const char* path, void** device, Error* error);
  void (*free_sound)(void* device);
  void (*free_music)(void* device);

  // ---- sound: an effect on the first free channel, once; music with a loop
  // count (-1 forever, 0 once); the music stopped.
  void (*play_sound)(void* device);
  void (*play_music)(void* device, int loops);
  void (*halt_music)();

  // ---- the pass
  // Waits for the next step of a paced machine; returns at once otherwise.
  // Returns the time the pass is let through, in nanoseconds on the
  // monotonic clock.
  long long (*pace)();
  // Shows `screen`, takes the machine's events and refreshes the controls.
  // False when the window was closed.
  bool (*present)();
  // Before the buttons of the next pass are read from the machine: a paced
  // machine waits until the pass, begun then, has just the time it needs
  // before its present is due, then takes its events and refreshes the
  // controls, so that the pass answers the newest press. Returns at once
  // elsewhere.
  void (*await_buttons)() = [] {};
  // The buttons held on the machine's controls: bit n = button n.
  uint32_t (*buttons)();
  // Writes `screen` to a BMP file.
  bool (*save_screen_bmp)(const char* path, Error* error);
  // The window's icon from a region of a sprite sheet's file.
  void (*set_icon)(const char* sheet_path, int x, int y, int w, int h);

  // ---- the player's choices
  // The choices as they are now: those the machine was brought up with,
  // changed by what the player did while playing. Null on a machine where
  // nothing can be changed.
  void (*player_choices)(PlayerChoices* choices) = nullptr;
  // ---- the replay player and frame advance; a machine without them keeps
  // these defaults (no keys, no title, music from its start)
  // The next command key pressed since the last call; kNone when none is left.
  PlayerCommand (*next_command)() = [] { return PlayerCommand::kNone; };
  // True while the fast-forward key is held.
  bool (*fast_forward_held)() = [] { return false; };
  // The window's title.
  void (*set_title)(const char* text) = [](const char*) {};
  // A short notice over the picture the window shows (never on the game's
  // screen), for a moment; nothing where there is no window.
  void (*show_notice)(const char* text) = [](const char*) {};
  // Music started `seconds` into the piece (0: from its start), with a loop
  // count as play_music's.
  void (*play_music_at)(void* device, int loops, double seconds) = [](void*, int, double) {};
  // While the program is busy before it can show a pass (the replay player
  // reading its recording ahead): shows what it does and how far it has come
  // (done of total), and takes the window's events. False when the window
  // was closed.
  bool (*show_busy)(const char* what, long long done, long long total) = [](const char*, long long, long long) {
    return true;
  };
};

// The backend of the machine the program is built for, defined by the
// backend library it is linked with.
const Backend& BuiltInBackend();

// The backend the game uses: none at first (nothing is shown, no button is
// held, no file can be loaded, sounds are only noted), then the one the
// shell or a test chooses.
void UseBackend(const Backend& backend);
const Backend& Machine();
