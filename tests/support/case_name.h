// Names for the cases of parameterised tests, made from their values. The
// test framework takes letters, digits and underscores only; these names show
// the values themselves and are the same on every run, so a case keeps its
// name in ctest's list and in its history.
#pragma once

#include <cctype>
#include <charconv>
#include <string>

// A whole number; a minus sign is written "Minus": -2 gives "Minus2".
inline std::string CaseNumber(long long v) { return v < 0 ? "Minus" + std::to_string(-v) : std::to_string(v); }

// A float in its shortest exact form, the point written "_": 100.9f gives
// "100_9", -0.25f "Minus0_25".
inline std::string CaseFloat(float v) {
  char buf[32];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  std::string name;
  for (const char* p = buf; p != r.ptr; ++p) {
    if (*p == '-') {
      name += "Minus";
    } else if (*p == '.') {
      name += '_';
    } else {
      name += *p;
    }
  }
  return name;
}

// A text: letters and digits as they are; a run of blanks, a point or a
// slash as "_"; any other sign spelled out: "1 UP+X\n" gives
// "1_UPPlusXNewline", "gfx/title.bmp" "gfx_title_bmp". An empty text is
// "Empty".
inline std::string CaseText(const std::string& text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) {
      name += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case ' ':
        if (name.empty() || name.back() != '_') name += '_';
        break;
      case '_':
      case '.':
      case '/': name += '_'; break;
      case '-': name += "Minus"; break;
      case '+': name += "Plus"; break;
      case ':': name += "Colon"; break;
      case '=': name += "Equals"; break;
      case '#': name += "Hash"; break;
      case '\'': name += "Quote"; break;
      case '\n': name += "Newline"; break;
      case '\r': name += "Return"; break;
      case '\t': name += "Tab"; break;
      default: name += "Char" + std::to_string(c); break;
    }
  }
  return name;
}
