// libFuzzer target: the settings file's text. Whatever the bytes, every line
// that is not taken gives one short one-line reason with its line number,
// the settings stay in range, and what was taken reads back the same once
// written into the text again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/settings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::vector<std::string> kKeyNames = {"up", "down", "x", "left ctrl", "[+]", "f11", "m", "#", "=", ","};

void CheckInRange(const Settings& s) {
  Check(s.scale >= 0 && s.scale <= kMaxScale);
  Check(s.volume_music >= 0 && s.volume_music <= kMaxVolume);
  Check(s.volume_effects >= 0 && s.volume_effects <= kMaxVolume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Settings settings;
  std::vector<SettingsProblem> problems;
  ParseSettings(text, kKeyNames, &settings, &problems);
  CheckInRange(settings);
  const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const SettingsProblem& p : problems) {
    Check(p.line >= 1 && p.line <= lines);
    Check(!p.reason.empty() && p.reason.size() < 200);
    Check(p.reason.find('\n') == std::string::npos && p.reason.find('\r') == std::string::npos);
  }
  // Saving what was taken and reading it again gives the same settings.
  const std::string saved = UpdateSettingsText(text, SettingsChanges(Settings{}, settings));
  Settings again;
  std::vector<SettingsProblem> ignored;
  ParseSettings(saved, kKeyNames, &again, &ignored);
  Check(SettingsChanges(settings, again).empty());
  return 0;
}
