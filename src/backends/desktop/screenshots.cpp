// Screenshots on F12: korvozap-NNNN.png in the screenshot folder the shell
// chose (made with its parents when missing), the first number from 0001 up
// whose file does not exist yet, never over an existing file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/desktop/desktop.h"
#include "backends/sdl/sdl_backend.h"
#include "draw/file_output.h"
#include "draw/png.h"

namespace {

uint8_t g_shot_pixels[kScreenWidth * kScreenHeight * 3];
int g_next_shot = 1;

bool WriteScreenPng(std::FILE* file, Error* error) {
  ScreenToRgb(g_shot_pixels);
  return WritePng(file, kScreenWidth, kScreenHeight, false, g_shot_pixels, error);
}

// Writes the screen as korvozap-NNNN.png; path receives the file's name
// either way.
bool SaveNumberedScreenshot(char* path, size_t size, Error* error) {
  const std::string& folder = DesktopOptions().screenshot_dir;
  std::snprintf(path, size, "%s/korvozap-%04d.png", folder.c_str(), g_next_shot);
  if (folder.empty()) return Fail(error, "no folder for screenshots (no home folder; the settings file can name one)");
  if (!MakeFolder(folder, 0755)) return Fail(error, "cannot make %s: %s", folder.c_str(), std::strerror(errno));
  for (int n = g_next_shot; n <= 9999; ++n) {
    std::snprintf(path, size, "%s/korvozap-%04d.png", DesktopOptions().screenshot_dir.c_str(), n);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(error, "%s", std::strerror(errno));
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
      Fail(error, "%s", std::strerror(errno));
      close(fd);
      unlink(path);
      return false;
    }
    bool ok = WriteScreenPng(file, error);
    if (std::fclose(file) != 0 && ok) ok = Fail(error, "%s", std::strerror(errno));
    if (!ok) {
      unlink(path);
      return false;
    }
    g_next_shot = n + 1;
    return true;
  }
  std::snprintf(path, size, "%s/korvozap-NNNN.png", DesktopOptions().screenshot_dir.c_str());
  return Fail(error, "korvozap-0001.png to korvozap-9999.png all exist already");
}

}  // namespace

void ScreenshotKey() {
  char path[PATH_MAX];
  Error error;
  if (SaveNumberedScreenshot(path, sizeof path, &error)) {
    std::fprintf(stderr, "korvozap: screenshot written to %s\n", path);
    // The notice names the file and its folder, the home folder as ~.
    char* slash = std::strrchr(path, '/');
    if (slash) *slash = '\0';
    const char* home = std::getenv("HOME");
    size_t home_length = home ? std::strlen(home) : 0;
    bool in_home = home_length > 1 && std::strncmp(path, home, home_length) == 0 && path[home_length] == '/';
    char notice[2 * PATH_MAX + 64];
    std::snprintf(notice, sizeof notice, "screenshot written \u00b7 %s \u00b7 in %s%s", slash ? slash + 1 : path,
                  in_home ? "~" : "", slash ? path + (in_home ? home_length : 0) : ".");
    ShowNotice(notice);
  } else {
    std::fprintf(stderr, "korvozap: cannot write %s: %s\n", path, error.text);  // and play goes on
    char notice[sizeof error.text + 32];
    std::snprintf(notice, sizeof notice, "no screenshot written \u00b7 %s", error.text);
    ShowNotice(notice);
  }
}
