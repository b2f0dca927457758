#include "draw/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

bool WriteFully(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFullyAt(int fd, const void* data, size_t size, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool WriteWholeFile(const char* path, const void* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!WriteFully(fd, data, size)) {
    int reason = errno;
    close(fd);
    errno = reason;
    return false;
  }
  return CloseFile(fd);
}

bool SyncFile(int fd) {
  if (fsync(fd) == 0) return true;
  // EINVAL: a pipe, socket or device; EROFS, ENOTSUP: nothing to sync to.
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == EOPNOTSUPP;
}

bool CloseFile(int fd) { return close(fd) == 0 || errno == EINTR; }

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool MakeFolder(const std::string& folder, mode_t mode) {
  if (!MakeFolders(folder + "/", mode)) return false;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

// Hands the system the folder's list of names, so that a file just renamed or
// linked into it stays there after a power cut.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

// Writes text into a new file beside target and puts it in target's place:
// replacing what is there, or only where nothing is. errno tells why when
// it cannot.
bool WriteBeside(const std::string& target, const std::string& text, bool replace) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  // The file keeps its permissions; a new one gets those the user's umask
  // gives.
  struct stat st;
  mode_t mode;
  if (replace && stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteFully(fd, text.data(), text.size()) && SyncFile(fd);
  int saved = errno;
  if (!CloseFile(fd) && ok) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    if (replace) {
      ok = rename(temp.c_str(), target.c_str()) == 0;
    } else {
      // A file that came meanwhile is the player's and stays. Where the file
      // system has no links, the file is moved in place after a last look.
      ok = link(temp.c_str(), target.c_str()) == 0 || errno == EEXIST;
      if (!ok && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
        ok = access(target.c_str(), F_OK) == 0 || rename(temp.c_str(), target.c_str()) == 0;
      }
    }
    saved = errno;
  }
  if (!ok || !replace) unlink(temp.c_str());
  if (ok && !SyncFolder(folder)) {
    ok = false;
    saved = errno;
  }
  errno = saved;
  return ok;
}
