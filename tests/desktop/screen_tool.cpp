// Looks at pictures of the game's window for the real-window test.
//   screen_tool frame WINDOW.xwd SCALE OUT.png   the window must be the 320 x 240
//       picture at SCALE with square blocks of one colour; writes it at 1x
//   screen_tool screen PICTURE TITLE NEXT PLAY     prints which screen the picture
//       shows, "title", "next" (the next-world screen), "play" or "other", by
//       the parts that stay put on each of the three reference screens
//       (pictures are PNG or BMP files, all 320 x 240)
//   screen_tool distance A B X Y W H               prints the mean difference of
//       the two pictures' colour channels inside the rectangle (0 ... 255)
//   screen_tool differ A B X Y W H                 status 0 if the two pictures
//       differ inside the rectangle, 1 if not
//   screen_tool span A B X Y W H                   prints the first and last
//       column in which the two pictures differ inside the rectangle ("-1 -1"
//       if they do not)
//   screen_tool size PICTURE.png                   prints "WIDTH HEIGHT"
//   screen_tool pixel PICTURE X Y                  prints the pixel's "RRGGBB" in hex
//   screen_tool png WINDOW.xwd OUT.png              the whole dump as a PNG
// Status 2 with a message on standard error when something is wrong.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/png.h"
#include "support/bmp.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "screen_tool: %s\n", message.c_str());
  std::exit(2);
}

uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
  if (at + 4 > d.size()) Fail("the XWD file is cut short");
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  uint32_t v = (pixel & mask) >> Shift(mask);
  uint32_t max = mask >> Shift(mask);
  return static_cast<uint8_t>(v * 255 / max);
}

// An XWD window dump in a TrueColor visual of 24 or 32 bits per pixel.
Image LoadXwd(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) Fail("cannot read " + path);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  uint32_t header_size = Be32(d, 0);
  if (Be32(d, 4) != 7) Fail(path + " is not an XWD file");
  if (Be32(d, 8) != 2) Fail(path + ": not a ZPixmap");
  int width = static_cast<int>(Be32(d, 16)), height = static_cast<int>(Be32(d, 20));
  uint32_t byte_order = Be32(d, 28), bits_per_pixel = Be32(d, 44), bytes_per_line = Be32(d, 48);
  uint32_t red = Be32(d, 56), green = Be32(d, 60), blue = Be32(d, 64), ncolors = Be32(d, 76);
  if (bits_per_pixel != 32 && bits_per_pixel != 24) Fail(path + ": unexpected pixel size");
  size_t data = header_size + 12 * static_cast<size_t>(ncolors);
  if (data + static_cast<size_t>(bytes_per_line) * height > d.size()) Fail(path + ": pixel data cut short");
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  int bytes = static_cast<int>(bits_per_pixel / 8);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = d.data() + data + static_cast<size_t>(y) * bytes_per_line;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + x * bytes;
      uint32_t pixel = 0;
      for (int i = 0; i < bytes; ++i) {
        int shift = byte_order == 0 ? 8 * i : 8 * (bytes - 1 - i);
        pixel |= uint32_t{p[i]} << shift;
      }
      image.pixels[static_cast<size_t>(y) * width + x] =
          Rgb{Channel(pixel, red), Channel(pixel, green), Channel(pixel, blue)};
    }
  }
  return image;
}

Image LoadPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) Fail("cannot read " + path + ": " + png.message);
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr))
    Fail("cannot read " + path + ": " + png.message);
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  for (size_t i = 0; i + 2 < buffer.size(); i += 3)
    image.pixels.push_back(Rgb{buffer[i], buffer[i + 1], buffer[i + 2]});
  return image;
}

Image LoadPicture(const std::string& path) {
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0) {
    Image image;
    if (!LoadBmp(path, &image)) Fail("cannot read " + path);
    return image;
  }
  return LoadPng(path);
}

void SavePng(const Image& image, const std::string& path) {
  std::vector<uint8_t> bytes;
  for (const Rgb& p : image.pixels) {
    bytes.push_back(p.r);
    bytes.push_back(p.g);
    bytes.push_back(p.b);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path);
  Error error;
  bool ok = WritePng(f, image.width, image.height, false, bytes.data(), &error);
  std::fclose(f);
  if (!ok) Fail("cannot write " + path + ": " + error.text);
}

// The window must show the picture scaled by whole steps with square pixels.
int Frame(const std::string& xwd, int scale, const std::string& out) {
  Image window = LoadXwd(xwd);
  if (window.width != 320 * scale || window.height != 240 * scale) {
    std::fprintf(stderr, "screen_tool: the window is %d x %d, not %d x %d\n", window.width, window.height, 320 * scale,
                 240 * scale);
    return 1;
  }
  Image small;
  small.width = 320;
  small.height = 240;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb& first = window.At(x * scale, y * scale);
      for (int j = 0; j < scale; ++j) {
        for (int i = 0; i < scale; ++i) {
          if (!(window.At(x * scale + i, y * scale + j) == first)) {
            std::fprintf(stderr, "screen_tool: the block of pixel %d,%d is not of one colour: not sharp\n", x, y);
            return 1;
          }
        }
      }
      small.pixels.push_back(first);
    }
  }
  SavePng(small, out);
  return 0;
}

double Distance(const Image& a, const Image& b, int x0 = 0, int y0 = 0, int w = 320, int h = 240) {
  if (a.width != b.width || a.height != b.height) Fail("pictures of different sizes");
  double sum = 0;
  long count = 0;
  for (int y = y0; y < y0 + h && y < a.height; ++y) {
    for (int x = x0; x < x0 + w && x < a.width; ++x) {
      const Rgb &p = a.At(x, y), &q = b.At(x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      ++count;
    }
  }
  return count ? sum / (3.0 * count) : 0;
}

// Pictures of the same screen match to the colour in the parts that do not
// move; 6 allows for a few stars and shots passing.
constexpr double kSame = 6.0;

const char* WhichScreen(const std::string& picture, const std::string& title, const std::string& next,
                        const std::string& play) {
  Image image = LoadPicture(picture);
  // The title picture covers the whole screen.
  if (Distance(image, LoadPicture(title)) < kSame) return "title";
  // The next-world caption and number.
  if (Distance(image, LoadPicture(next), 80, 96, 162, 30) < kSame) return "next";
  // Play: the bottom panel above the ship, without the caption.
  if (Distance(image, LoadPicture(play), 0, 150, 320, 40) < kSame) return "play";
  return "other";
}

int Differ(const std::string& a_path, const std::string& b_path, int x0, int y0, int w, int h) {
  Image a = LoadPicture(a_path), b = LoadPicture(b_path);
  if (a.width != b.width || a.height != b.height) Fail("pictures of different sizes");
  for (int y = y0; y < y0 + h && y < a.height; ++y) {
    for (int x = x0; x < x0 + w && x < a.width; ++x) {
      if (!(a.At(x, y) == b.At(x, y))) return 0;
    }
  }
  return 1;
}

int Span(const std::string& a_path, const std::string& b_path, int x0, int y0, int w, int h) {
  Image a = LoadPicture(a_path), b = LoadPicture(b_path);
  if (a.width != b.width || a.height != b.height) Fail("pictures of different sizes");
  int first = -1, last = -1;
  for (int x = x0; x < x0 + w && x < a.width; ++x) {
    for (int y = y0; y < y0 + h && y < a.height; ++y) {
      if (!(a.At(x, y) == b.At(x, y))) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  std::printf("%d %d\n", first, last);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "frame" && argc == 5) return Frame(argv[2], std::atoi(argv[3]), argv[4]);
  if (command == "screen" && argc == 6) {
    std::printf("%s\n", WhichScreen(argv[2], argv[3], argv[4], argv[5]));
    return 0;
  }
  if (command == "differ" && argc == 8) {
    return Differ(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
  }
  if (command == "distance" && argc == 8) {
    std::printf("%.2f\n", Distance(LoadPicture(argv[2]), LoadPicture(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                   std::atoi(argv[6]), std::atoi(argv[7])));
    return 0;
  }
  if (command == "span" && argc == 8) {
    return Span(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
  }
  if (command == "png" && argc == 4) {
    SavePng(LoadXwd(argv[2]), argv[3]);
    return 0;
  }
  if (command == "pixel" && argc == 5) {
    Image image = LoadPicture(argv[2]);
    int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) Fail("the pixel is outside the picture");
    const Rgb& p = image.At(x, y);
    std::printf("%02x%02x%02x\n", p.r, p.g, p.b);
    return 0;
  }
  if (command == "size" && argc == 3) {
    Image image = LoadPng(argv[2]);
    std::printf("%d %d\n", image.width, image.height);
    return 0;
  }
  Fail("usage: screen_tool frame|screen|distance|differ|span|size|png ...");
}
