// Text pixel-art sources.
//
// A file holds a palette and named images, one character per pixel:
//
//   # comment
//   colour k 0a0a18        palette entry: character, RGB in hex
//   image ship mirror      header; rows follow until a blank line
//   ......kk
//   .....kwl
//
// '.' is transparent unless redefined.  "mirror" appends the rows mirrored
// (even width), "mirror-odd" does the same but shares the middle column.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "image.h"

namespace kz {

class ArtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArtFile {
 public:
  static ArtFile load(const std::string& path);
  static ArtFile parse(const std::string& text, const std::string& name = "<text>");

  bool has(const std::string& name) const { return images_.count(name) != 0; }
  const Image& image(const std::string& name) const;
  Rgb colour(char c) const;
  const std::vector<std::string>& names() const { return order_; }

 private:
  std::map<char, Rgb> palette_;
  std::map<std::string, Image> images_;
  std::vector<std::string> order_;
  std::string source_;
};

}  // namespace kz
