// The player's settings: the window's scale and full screen, the volumes,
// the sound's chunk, pausing when the window loses the focus, and the keys and pad controls of
// the game's buttons. They live in a text file of "name = value" lines,
// read when the game starts in a window (never headless) and written with
// commented defaults where there is none yet. Saving keeps the player's
// comments and any lines the game does not know, and rewrites only the lines
// of the settings that changed.
//
// The text is parsed and made by pure functions; the file functions around
// them report failures as one-line messages and never stop the game.
#pragma once

#include <string>
#include <vector>

#include "draw/backend.h"
#include "draw/bindings.h"
#include "state/error.h"

struct Settings {
  int scale = 0;  // 1 to kMaxScale; 0 = the largest that fits the desktop ("auto")
  bool fullscreen = false;
  int volume_music = kMaxVolume;  // 0 to kMaxVolume
  int volume_effects = kMaxVolume;
  bool pause_on_focus_loss = true;
  int audio_chunk = kDefaultAudioChunk;  // the mixer's chunk in samples: a power of two, 256 to 8192
  Bindings bindings = DefaultBindings();
  // Where F12 writes its screenshots: an absolute path or one beginning with
  // "~/"; empty ("auto") = the Korvo Zap folder among the player's pictures.
  std::string screenshot_folder;
  // The score board runs are submitted to (korvozap --submit): its address
  // (empty: none, nothing is ever sent), the player's name there, and
  // whether new personal bests are submitted when a game ends.
  std::string board_url;
  std::string board_name;
  bool board_submit_best = false;
  // The certificate authorities an https:// board's certificate is checked
  // against: a file of PEM certificates (absolute, or beginning with "~/"),
  // for a board whose certificate a private authority signed; empty
  // ("auto") = the system's.
  std::string board_ca_file;
};

// The longest board address a setting takes.
constexpr size_t kMaxBoardUrl = 200;

// Where the file is looked for, below $XDG_CONFIG_HOME or ~/.config.
constexpr const char* kSettingsFolder = "korvozap";
constexpr const char* kSettingsFile = "korvozap.cfg";
// The largest settings file read; a real one is about 4 KB.
constexpr long long kMaxSettingsBytes = 64 << 10;

// $XDG_CONFIG_HOME/korvozap/korvozap.cfg, or $HOME/.config/korvozap/korvozap.cfg
// when XDG_CONFIG_HOME is unset, empty or not an absolute path. Empty when
// neither gives an absolute path.
std::string SettingsPath(const char* xdg_config_home, const char* home);
// The same from the environment; without HOME, the home folder of the user
// from the password database.
std::string SettingsPath();

// The folder F12's screenshots go to: the setting's folder (with "~/" made
// the home folder), else kScreenshotFolder in the player's pictures folder:
// $XDG_PICTURES_DIR when it is an absolute path, else the XDG_PICTURES_DIR
// line of user-dirs.dirs in the configuration folder ($XDG_CONFIG_HOME or
// ~/.config) as xdg-user-dirs writes it, else ~/Pictures. Empty when no
// absolute path can be made (no home folder).
constexpr const char* kScreenshotFolder = "Korvo Zap";
std::string ScreenshotFolder(const std::string& setting, const char* home, const char* xdg_config_home,
                             const char* xdg_pictures_dir);
// The same from the environment.
std::string ScreenshotFolder(const std::string& setting);

// A line of the file that was not taken.
struct SettingsProblem {
  long line;           // from 1
  std::string reason;  // one line, quoting at most kMaxQuoted characters of the text
};

// Reads the text of a settings file into *settings, which holds the values
// to keep where the text says nothing. Lines are "name = value", with spaces
// anywhere around the name and the value; a line whose first character other
// than a space is '#' is a comment, and blank lines are ignored. A line that
// cannot be taken (no '=', an unknown name, a bad value) is left out and
// reported in *problems; when a name is given more than once, its last good
// line counts. Keys are given by the names in key_names (any case).
void ParseSettings(const std::string& text, const std::vector<std::string>& key_names, Settings* settings,
                   std::vector<SettingsProblem>* problems);

// A settings file with every setting at its default, each with a comment
// telling what it does and which values it takes.
std::string DefaultSettingsText();

// A setting and its new value as the file writes it.
struct SettingChange {
  std::string name;
  std::string value;
};
// The settings whose values differ, with their values in now.
std::vector<SettingChange> SettingsChanges(const Settings& was, const Settings& now);
// The text with each changed setting's line rewritten as "name = value" (the
// last line of that name, which is the one that counts), or appended when
// the text has none; every other line is kept as it is.
std::string UpdateSettingsText(const std::string& text, const std::vector<SettingChange>& changes);

// ---- the file ----------------------------------------------------------------

enum class SettingsRead {
  kRead,     // the file was read (bad lines are left out and reported)
  kMissing,  // there is no file: the defaults hold, and a file of them may be written
  kFailed,   // the file is there but could not be read: the defaults hold
};
// Reads the file at path into *settings. Each problem is one message
// ("PATH:LINE: reason", or "cannot read PATH: reason" for the whole file).
SettingsRead LoadSettings(const std::string& path, const std::vector<std::string>& key_names, Settings* settings,
                          std::vector<std::string>* messages);
// Writes the commented defaults where no file is yet, making its folders
// (an existing file is never replaced). False with "cannot write PATH:
// reason".
bool WriteDefaultSettings(const std::string& path, Error* error);
// Saves the settings that changed from was to now into the file, keeping the
// rest of it (a file that is gone is made again from the defaults). The new
// text is written to a temporary file beside it, which then replaces it.
// False with "cannot write PATH: reason"; nothing is written when
// nothing changed, or when the file cannot be read.
bool SaveSettings(const std::string& path, const Settings& was, const Settings& now, Error* error);
