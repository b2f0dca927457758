/*
 * Streams 8-bit RGB or RGBA rows through libpng into a file that the caller opened and still has
 * to close. Errors raised by libpng and failed writes share one path: the error callback stores
 * the reason in the caller's Error and jumps back into WritePng, which frees the libpng structs
 * and returns false.
 */
#include "draw/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Must not return: libpng does not expect its error handler to come back.
void OnPngError(png_structp png, png_const_charp message) {
  Fail(static_cast<Error*>(png_get_error_ptr(png)), "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's own writer gives only "Write Error"; this one gives the system's
// reason.
void WriteData(png_structp png, png_bytep data, size_t size) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  // Cleared so that a stale errno is not reported; if the failed write sets none, EIO stands in.
  errno = 0;
  if (std::fwrite(data, 1, size, file) != size) png_error(png, std::strerror(errno != 0 ? errno : EIO));
}

void FlushData(png_structp png) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fflush(file) != 0) png_error(png, std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace

bool WritePng(std::FILE* file, int width, int height, bool alpha, const uint8_t* pixels, Error* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) return Fail(error, "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail(error, "out of memory");
  }
  // Set before the calls below, since an error in them jumps back here. png and info are not
  // reassigned afterwards, so both can still be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, file, WriteData, FlushData);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * (alpha ? 4 : 3);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + stride * static_cast<size_t>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file)) return Fail(error, "%s", std::strerror(errno != 0 ? errno : EIO));
  return true;
}
