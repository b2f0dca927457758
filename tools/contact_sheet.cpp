// korvozap-contact-sheet [--scale N] [--crop X Y W H] OUT.png IMAGE.bmp...
//
// Lays every picture out at 2x (or N x) on one PNG for review; the transparent
// colour is shown as a grey checkerboard so holes are easy to spot.  --crop
// takes the same rectangle from every picture, for a close look.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image.h"

namespace {

// Sends the picture through libpng as 8-bit RGB, refilling one row buffer for each line. Returns
// false if the file cannot be opened, libpng fails or the close fails.
bool write_png(const std::string& path, const kz::Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so a failure in the calls below ends
  // up here. The null tests run first because png_jmpbuf needs a live struct.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(img.width()) * 3);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      kz::Rgb c = img.get(x, y);
      row[size_t(x) * 3] = c.r;
      row[size_t(x) * 3 + 1] = c.g;
      row[size_t(x) * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may not reach the disk until the close, so a full disk can first show up here.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 2;
  const int kGap = 12, kMaxWidth = 1400;
  int crop[4] = {0, 0, 0, 0};
  int arg = 1;
  while (arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-') {
    std::string opt = argv[arg++];
    if (opt == "--scale" && arg < argc) {
      // atoi gives 0 for text that is not a number, which becomes a scale of 1.
      scale = std::max(1, std::atoi(argv[arg++]));
    } else if (opt == "--crop" && arg + 3 < argc) {
      for (int k = 0; k < 4; ++k) crop[k] = std::atoi(argv[arg++]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: %s [--scale N] [--crop X Y W H] OUT.png IMAGE.bmp...\n", argv[0]);
    return 2;
  }
  const std::string out = argv[arg++];
  std::vector<kz::Image> pics;
  for (int i = arg; i < argc; ++i) {
    kz::Image img;
    Error err;
    if (!kz::read_bmp(argv[i], img, &err)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], err.text);
      return 1;
    }
    // Without --crop the width and height stay 0 and the whole picture is kept.
    if (crop[2] > 0 && crop[3] > 0) img = img.crop(crop[0], crop[1], crop[2], crop[3]);
    pics.push_back(img);
  }
  // Shelf packing, in the order given.
  struct Place {
    int x, y;
  };
  std::vector<Place> at;
  int x = kGap, y = kGap, shelf = 0, width = 0;
  for (const auto& p : pics) {
    int w = p.width() * scale, h = p.height() * scale;
    // A new shelf starts when the picture would pass 1400. Of three 640-wide pictures, two sit at
    // x = 12 and 664; for the third, 1316 + 640 + 12 is too wide, so it wraps. The x > kGap test
    // stops an over-wide picture from leaving an empty shelf behind.
    if (x > kGap && x + w + kGap > kMaxWidth) {
      x = kGap;
      y += shelf + kGap;
      shelf = 0;
    }
    at.push_back({x, y});
    x += w + kGap;
    shelf = std::max(shelf, h);
    width = std::max(width, x);
  }
  kz::Image sheet(width, y + shelf + kGap, kz::Rgb(40, 40, 48));
  for (size_t i = 0; i < pics.size(); ++i)
    for (int py = 0; py < pics[i].height() * scale; ++py)
      for (int px = 0; px < pics[i].width() * scale; ++px) {
        kz::Rgb c = pics[i].get(px / scale, py / scale);
        // px is used before the division by scale, so the squares stay 8 sheet pixels wide at any
        // scale.
        if (c == kz::kKey) c = ((px / 8 + py / 8) & 1) ? kz::Rgb(96, 96, 104) : kz::Rgb(128, 128, 136);
        sheet.set(at[i].x + px, at[i].y + py, c);
      }
  if (!write_png(out, sheet)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
