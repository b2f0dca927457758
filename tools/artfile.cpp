/*
 * Reads text pixel art line by line into a palette and a set of named images, then answers lookups
 * by name. load hands the whole text to parse, which builds its own ArtFile and copies it to the
 * caller after the last line has passed, so a fault leaves the caller's object as it was. A lookup
 * that finds nothing does not stop the caller: the first such miss is kept, and complete reports
 * it once the lookups are done.
 */
#include "artfile.h"

#include <fstream>
#include <sstream>

namespace kz {

namespace {

// Drops the carriage return of CRLF files too. A line of nothing but blanks becomes empty, and so
// ends an image.
std::string trim_right(const std::string& s) {
  size_t e = s.find_last_not_of(" \t\r\n");
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace

bool ArtFile::load(const std::string& path, ArtFile* out, Error* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open %s", path.c_str());
  std::stringstream ss;
  ss << in.rdbuf();
  return parse(ss.str(), path, out, error);
}

bool ArtFile::parse(const std::string& text, const std::string& name, ArtFile* out, Error* error) {
  ArtFile art;
  art.source_ = name;
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  // The first fault ends the reading: fail notes it and leaves through Stop,
  // caught below, so that the steps need not each pass a result up.
  struct Stop {};
  auto fail = [&](const std::string& msg) {
    Fail(error, "%s:%d: %s", name.c_str(), lineno, msg.c_str());
    throw Stop{};
  };
  try {
    std::string cur;  // image being read
    std::string mode;
    int cur_line = 0;
    std::vector<std::string> rows;

    // Turns the collected rows into an image. It runs at a blank line and once more at the end of
    // the text, because the last image may have no blank line after it. With no image open it does
    // nothing.
    auto finish = [&]() {
      if (cur.empty()) return;
      if (rows.empty()) {
        lineno = cur_line;
        fail("image '" + cur + "' has no rows");
      }
      size_t w = rows[0].size();
      for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() != w) {
          lineno = cur_line + 1 + int(r);
          fail("row width " + std::to_string(rows[r].size()) + " differs from " + std::to_string(w) + " in image '" +
               cur + "'");
        }
      if (mode == "mirror" || mode == "mirror-odd") {
        for (auto& r : rows) {
          // For the row "abc", mirror gives "abccba"; mirror-odd drops the copy's first character
          // and gives "abcba".
          std::string m(r.rbegin(), r.rend());
          if (mode == "mirror-odd") m.erase(0, 1);
          r += m;
        }
        w = rows[0].size();
      }
      Image img(int(w), int(rows.size()));
      for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < w; ++x) {
          char c = rows[y][x];
          // Characters are looked up when the image ends, so its colours must be defined above its
          // header.
          auto it = art.palette_.find(c);
          if (it == art.palette_.end()) {
            lineno = cur_line + 1 + int(y);
            fail(std::string("character '") + c + "' not in palette");
          }
          img.set(int(x), int(y), it->second);
        }
      if (art.images_.count(cur)) {
        lineno = cur_line;
        fail("duplicate image '" + cur + "'");
      }
      art.images_[cur] = img;
      art.order_.push_back(cur);
      // An empty cur sends the next line back to the directives.
      cur.clear();
      rows.clear();
    };

    art.palette_['.'] = kKey;
    while (std::getline(in, line)) {
      ++lineno;
      line = trim_right(line);
      // Inside an image even a line starting with '#' or "colour" is taken as a row.
      if (!cur.empty()) {
        if (line.empty()) {
          finish();
        } else {
          rows.push_back(line);
        }
        continue;
      }
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      std::string word;
      ls >> word;
      if (word == "colour") {
        std::string ch, hex;
        ls >> ch >> hex;
        if (ch.size() != 1) fail("palette entry needs one character");
        if (hex == "key") {
          art.palette_[ch[0]] = kKey;
          continue;
        }
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          fail("colour must be 6 hex digits");
        Rgb c = Rgb::hex(uint32_t(std::stoul(hex, nullptr, 16)));
        // An opaque pixel of this value could not be told from a transparent one.
        if (c == kKey) fail("opaque colour may not be the transparent key; use 'key'");
        art.palette_[ch[0]] = c;
      } else if (word == "image") {
        ls >> cur;
        mode.clear();
        ls >> mode;
        if (cur.empty()) fail("image needs a name");
        if (!mode.empty() && mode != "mirror" && mode != "mirror-odd") fail("unknown image mode " + mode);
        cur_line = lineno;
      } else {
        fail("unknown directive '" + word + "'");
      }
    }
    finish();
  } catch (const Stop&) {
    return false;
  }
  *out = art;
  return true;
}

const Image& ArtFile::image(const std::string& name) const {
  // Static, because the reference returned must outlive the call.
  static const Image kNone;
  auto it = images_.find(name);
  if (it != images_.end()) return it->second;
  if (!missed_) Fail(&missing_, "%s: no image '%s'", source_.c_str(), name.c_str());
  missed_ = true;
  return kNone;
}

Rgb ArtFile::colour(char c) const {
  auto it = palette_.find(c);
  if (it != palette_.end()) return it->second;
  if (!missed_) Fail(&missing_, "%s: no colour '%c'", source_.c_str(), c);
  missed_ = true;
  return Rgb();
}

bool ArtFile::complete(Error* error) const {
  if (!missed_) return true;
  return Fail(error, "%s", missing_.text);
}

}  // namespace kz
