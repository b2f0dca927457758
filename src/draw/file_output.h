// Writing files with every step checked: the recordings, the screenshots.
// Each function returns false with errno telling why when the system refuses.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Writes all of data to fd at its file position, going on after partial
// writes and interruptions.
bool WriteFully(int fd, const void* data, size_t size);
// The same at a given offset, leaving the file position alone.
bool WriteFullyAt(int fd, const void* data, size_t size, off_t offset);
// Creates or replaces the file at path with data, and closes it.
bool WriteWholeFile(const char* path, const void* data, size_t size);
// Has the system put fd's data on the disk. Outputs that cannot be synced
// (a pipe, a terminal, a file system that keeps nothing) count as synced.
bool SyncFile(int fd);
// Closes fd; an interrupted close has closed it all the same.
bool CloseFile(int fd);

// Makes the folders above path that are missing, as private ones (or with
// mode, as mkdir takes it: the umask applies).
bool MakeFolders(const std::string& path, mode_t mode = 0700);
// Makes folder itself and the folders above it that are missing; ENOTDIR
// when a file other than a folder has its name.
bool MakeFolder(const std::string& folder, mode_t mode);
// Writes text into a new file beside target and puts it in target's place
// (the settings file, the hall of fame's index): with replace, replacing what
// is there; without, only where nothing is. The new file is synced before it
// takes the place, so the target is whole, old or new, whatever happens.
bool WriteBeside(const std::string& target, const std::string& text, bool replace);

// path made absolute against the working directory now (as it is when the
// working directory cannot be told, or path is empty or absolute already).
std::string AbsolutePath(const std::string& path);
