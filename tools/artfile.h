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
#include <string>
#include <vector>

#include "image.h"
#include "state/error.h"

namespace kz {

class ArtFile {
 public:
  // A file, or text held in memory (named for messages). False with
  // "NAME:LINE: reason" when the text is not a well-formed art file.
  static bool load(const std::string& path, ArtFile* out, Error* error);
  static bool parse(const std::string& text, const std::string& name, ArtFile* out, Error* error);

  bool has(const std::string& name) const { return images_.count(name) != 0; }
  // An image or a colour of the file. One it does not hold gives an empty
  // image (black), and is noted: complete() then says which was missing.
  const Image& image(const std::string& name) const;
  Rgb colour(char c) const;
  const std::vector<std::string>& names() const { return order_; }
  // False, with the first name asked for that the file does not hold.
  bool complete(Error* error) const;

 private:
  std::map<char, Rgb> palette_;
  std::map<std::string, Image> images_;
  std::vector<std::string> order_;
  std::string source_;
  mutable Error missing_;
  mutable bool missed_ = false;
};

}  // namespace kz
