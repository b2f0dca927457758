// Music from note text.
//
//   tempo 132                    quarter notes per minute
//   loop                         the piece repeats; release tails wrap round to the start
//   tail 1.5                     (jingles) seconds kept after the last note
//   voice lead square duty 0.25 volume 0.3 attack 0.01 decay 0.1 sustain 0.6 release 0.08 pan -0.2 vibrato 0.2 5.5 0.2
//   voice kit drums volume 0.5
//   pattern riff: o4 l8 c e g > c <
//   lead: $riff [ e g a ]2 r4 |
//
// Notes: a-g with + or # (sharp) or - (flat), then a length (1 2 4 8 16 32,
// default from 'l') and dots.  r rest, ^len tie, o octave, > and < octave up and
// down, v volume 0-15, q gate in eighths of the note, [ ... ]N repeat, | ignored.
// The drums voice plays k (kick) s (snare) h (hat) x (open hat) instead of notes.
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "audio.h"
#include "exact_math.h"
#include "rng.h"

namespace kz {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWhole = 192;  // ticks per whole note

struct Voice {
  std::string name, wave = "square";
  double duty = 0.5, volume = 0.3;
  double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.05;
  double pan = 0;
  double vib_depth = 0, vib_rate = 5, vib_delay = 0.2;
  double slide = 0;  // semitones glided into each note over its first 30 ms
  std::string text;
};

struct Event {
  int64_t tick, len;  // len: gate length in ticks
  int64_t full;       // written length in ticks, ties included
  int note;           // MIDI note, or drum letter for the kit
  double vel;
};

// The first fault in a tune's text: the parser below reads the notes by
// descending through their parts, and a fault anywhere ends the reading at
// once through this, caught where the tune is rendered (render_song), which
// reports it as the game's tools report every failure.
struct ParseStop {
  std::string reason;
};

struct Parser {
  Parser(const std::string& text, std::string w, std::vector<Event>* o) : s(text), where(std::move(w)), out(o) {}
  const std::string& s;
  size_t i = 0;
  std::string where;
  int octave = 4, deflen = 4, gate = 7;
  double vel = 1.0;
  int64_t tick = 0;
  bool drums = false;
  std::vector<Event>* out = nullptr;

  [[noreturn]] void fail(const std::string& msg) {
    throw ParseStop{where + ": " + msg + " at column " + std::to_string(i + 1)};
  }
  void skip() {
    while (i < s.size() && (std::isspace(uint8_t(s[i])) || s[i] == '|')) ++i;
  }
  bool number(int& v) {
    skip();
    size_t st = i;
    while (i < s.size() && std::isdigit(uint8_t(s[i]))) ++i;
    if (st == i) return false;
    v = std::stoi(s.substr(st, i - st));
    return true;
  }
  int64_t length() {
    int l = deflen;
    size_t save = i;
    if (!number(l)) i = save;
    if (l <= 0 || kWhole % l != 0) fail("bad note length " + std::to_string(l));
    int64_t t = kWhole / l, add = t;
    while (i < s.size() && s[i] == '.') {
      add /= 2;
      t += add;
      ++i;
    }
    return t;
  }
  void run(bool nested) {
    for (;;) {
      skip();
      if (i >= s.size()) {
        if (nested) fail("missing ']'");
        return;
      }
      char c = char(std::tolower(uint8_t(s[i++])));
      if (c == ']') {
        if (!nested) fail("unexpected ']'");
        return;
      }
      if (c == '[') {
        size_t body = i;
        // Find the matching bracket by parsing once, then repeat.
        run(true);
        int n = 2;
        size_t save = i;
        if (!number(n)) i = save;
        size_t after = i;
        for (int k = 1; k < n; ++k) {
          i = body;
          run(true);
        }
        i = after;
        continue;
      }
      int v;
      switch (c) {
        case 'o':
          if (!number(v)) fail("octave needs a number");
          octave = v;
          break;
        case '>': ++octave; break;
        case '<': --octave; break;
        case 'l':
          if (!number(v) || v <= 0 || kWhole % v) fail("bad default length");
          deflen = v;
          break;
        case 'v':
          if (!number(v) || v > 15) fail("volume is 0-15");
          vel = v / 15.0;
          break;
        case 'q':
          if (!number(v) || v < 1 || v > 8) fail("gate is 1-8");
          gate = v;
          break;
        case 'r': tick += length(); break;
        case '^': {
          int64_t t = length();
          if (out->empty()) fail("tie with no note");
          Event& e = out->back();
          e.full += t;
          e.len = drums ? e.full : std::max<int64_t>(1, e.full * gate / 8);
          tick += t;
          break;
        }
        default: {
          int note;
          if (drums) {
            if (c != 'k' && c != 's' && c != 'h' && c != 'x') fail(std::string("unknown drum '") + c + "'");
            note = c;
          } else {
            static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
            if (c < 'a' || c > 'g') fail(std::string("unexpected '") + c + "'");
            note = base[c - 'a'] + 12 * (octave + 1);
            while (i < s.size() && (s[i] == '+' || s[i] == '#' || s[i] == '-')) note += s[i++] == '-' ? -1 : 1;
          }
          int64_t t = length();
          int64_t g = drums ? t : std::max<int64_t>(1, t * gate / 8);
          out->push_back({tick, g, t, note, vel});
          tick += t;
        }
      }
    }
  }
};

std::string expand(const std::string& text, const std::map<std::string, std::string>& pats, int depth,
                   const std::string& where) {
  if (depth > 8) throw ParseStop{where + ": patterns nested too deeply"};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    size_t j = ++i;
    while (j < text.size() && (std::isalnum(uint8_t(text[j])) || text[j] == '_')) ++j;
    std::string name = text.substr(i, j - i);
    auto it = pats.find(name);
    if (it == pats.end()) throw ParseStop{where + ": unknown pattern '$" + name + "'"};
    out += " " + expand(it->second, pats, depth + 1, where) + " ";
    i = j;
  }
  return out;
}

double midi_freq(int n) { return 440.0 * xm::exp2((n - 69) / 12.0); }

// Renders one note (or drum hit) into buf starting at frame 'at'.
void render_note(const Voice& v, const Event& e, double gate_s, std::vector<float>& buf, size_t at, Rng& rng) {
  if (v.wave == "drums") {
    const double dur = e.note == 'k' ? 0.28 : e.note == 's' ? 0.22 : e.note == 'x' ? 0.30 : 0.07;
    size_t n = size_t(dur * kRate);
    double ph = 0.25, prev = 0;  // kick starts its triangle at the zero crossing
    for (size_t i = 0; i < n && at + i < buf.size(); ++i) {
      double t = double(i) / kRate;
      double y = 0;
      double noise = rng.range(-1, 1);
      if (e.note == 'k') {
        double f = 48 + 110 * xm::exp(-t / 0.03);
        ph += f / kRate;
        double fr = ph - xm::floor(ph);
        y = (fr < 0.5 ? 4 * fr - 1 : 3 - 4 * fr) * xm::exp(-t / 0.11) * 1.1;
      } else if (e.note == 's') {
        ph += 185.0 / kRate;
        y = noise * 0.55 * xm::exp(-t / 0.06) + (ph - xm::floor(ph) < 0.5 ? 1 : -1) * 0.25 * xm::exp(-t / 0.04);
      } else {
        double hp = noise - prev;
        prev = noise;
        y = hp * 0.3 * xm::exp(-t / (e.note == 'x' ? 0.08 : 0.014));
      }
      double edge = std::min({1.0, t / 0.001, (dur - t) / 0.01});
      buf[at + i] += float(y * edge * e.vel * v.volume);
    }
    return;
  }
  const double f0 = midi_freq(e.note);
  const double total = gate_s + v.release;
  size_t n = size_t(total * kRate);
  double phase = 0, noise = 0;
  const double mean = v.wave == "square" ? 2 * v.duty - 1 : 0;
  for (size_t i = 0; i < n && at + i < buf.size(); ++i) {
    double t = double(i) / kRate;
    double semis = 0;
    if (v.slide != 0 && t < 0.03) semis -= v.slide * (1 - t / 0.03);
    if (v.vib_depth > 0 && t > v.vib_delay)
      semis +=
          v.vib_depth * std::min(1.0, (t - v.vib_delay) / 0.15) * xm::sin(2 * kPi * v.vib_rate * (t - v.vib_delay));
    double f = semis == 0 ? f0 : f0 * xm::exp2(semis / 12.0);
    double dt = f / kRate;
    double y;
    if (v.wave == "square") {
      y = (phase < v.duty ? 1.0 : -1.0) + polyblep(phase, dt);
      double p2 = phase - v.duty;
      if (p2 < 0) p2 += 1;
      y -= polyblep(p2, dt);
      y -= mean;
    } else if (v.wave == "triangle") {
      y = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    } else {
      y = noise;
    }
    phase += dt;
    while (phase >= 1) {
      phase -= 1;
      noise = rng.range(-1, 1);
    }
    double env;
    auto held = [&](double tt) {
      if (tt < v.attack) return tt / v.attack;
      double d = (tt - v.attack) / std::max(1e-6, v.decay);
      return d < 1 ? 1 - (1 - v.sustain) * d : v.sustain;
    };
    if (t < gate_s)
      env = held(t);
    else
      env = held(gate_s) * std::max(0.0, 1 - (t - gate_s) / v.release);
    buf[at + i] += float(y * env * e.vel * v.volume);
  }
}

}  // namespace

bool render_song(const std::string& text, const std::string& name, Song* out, Error* error) {
  try {
    Song song;
    double tempo = 120;
    std::vector<Voice> voices;
    std::map<std::string, std::string> pats;
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    auto fail = [&](const std::string& msg) { throw ParseStop{name + ":" + std::to_string(lineno) + ": " + msg}; };
    while (std::getline(in, line)) {
      ++lineno;
      auto hash = line.find('#');
      // '#' is also a sharp sign; it starts a comment only at the line start or after a space.
      while (hash != std::string::npos && hash > 0 && !std::isspace(uint8_t(line[hash - 1])))
        hash = line.find('#', hash + 1);
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream ls(line);
      std::string word;
      if (!(ls >> word)) continue;
      if (word == "tempo") {
        if (!(ls >> tempo) || tempo < 20 || tempo > 400) fail("tempo must be 20-400");
      } else if (word == "loop") {
        song.loop = true;
      } else if (word == "tail") {
        if (!(ls >> song.tail) || song.tail < 0) fail("bad tail");
      } else if (word == "voice") {
        Voice v;
        if (!(ls >> v.name >> v.wave)) fail("voice needs a name and a wave");
        if (v.wave != "square" && v.wave != "triangle" && v.wave != "noise" && v.wave != "drums")
          fail("unknown wave '" + v.wave + "'");
        std::string key;
        while (ls >> key) {
          auto num = [&]() {
            double d;
            if (!(ls >> d)) fail("'" + key + "' needs a number");
            return d;
          };
          if (key == "duty")
            v.duty = num();
          else if (key == "volume")
            v.volume = num();
          else if (key == "attack")
            v.attack = std::max(0.001, num());
          else if (key == "decay")
            v.decay = num();
          else if (key == "sustain")
            v.sustain = num();
          else if (key == "release")
            v.release = std::max(0.002, num());
          else if (key == "pan")
            v.pan = num();
          else if (key == "slide")
            v.slide = num();
          else if (key == "vibrato") {
            v.vib_depth = num();
            v.vib_rate = num();
            v.vib_delay = num();
          } else
            fail("unknown voice setting '" + key + "'");
        }
        voices.push_back(v);
      } else if (word == "pattern") {
        std::string rest;
        std::getline(ls, rest);
        auto colon = rest.find(':');
        if (colon == std::string::npos) fail("pattern needs 'name: notes'");
        std::string pname;
        std::istringstream(rest.substr(0, colon)) >> pname;
        pats[pname] += " " + rest.substr(colon + 1);
      } else if (word.back() == ':' || line.find(':') != std::string::npos) {
        auto colon = line.find(':');
        std::string vname;
        std::istringstream(line.substr(0, colon)) >> vname;
        auto it = std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.name == vname; });
        if (it == voices.end()) fail("unknown voice '" + vname + "'");
        it->text += " " + line.substr(colon + 1);
      } else {
        fail("unknown line '" + word + "'");
      }
    }
    if (voices.empty()) throw ParseStop{name + ": no voices"};

    // Parse every voice.
    std::vector<std::vector<Event>> events(voices.size());
    int64_t end_tick = 0;
    for (size_t k = 0; k < voices.size(); ++k) {
      std::string full = expand(voices[k].text, pats, 0, name + " voice " + voices[k].name);
      Parser p(full, name + " voice " + voices[k].name, &events[k]);
      p.drums = voices[k].wave == "drums";
      p.run(false);
      end_tick = std::max(end_tick, p.tick);
    }
    if (end_tick == 0) throw ParseStop{name + ": no notes"};

    // tick -> frame, exactly: frames per tick = rate * 60 / (tempo * kWhole / 4)
    const double frames_per_tick = kRate * 60.0 / (tempo * (kWhole / 4));
    auto frame_of = [&](int64_t tick) { return size_t(xm::llround(double(tick) * frames_per_tick)); };
    const size_t body = frame_of(end_tick);
    const size_t extra = size_t(2.0 * kRate) + size_t(song.tail * kRate);
    Stereo mix;
    mix.l.assign(body + extra, 0.f);
    mix.r.assign(body + extra, 0.f);
    for (size_t k = 0; k < voices.size(); ++k) {
      const Voice& v = voices[k];
      std::vector<float> mono(body + extra, 0.f);
      Rng rng(0xa11 + k);
      for (const Event& e : events[k]) {
        size_t at = frame_of(e.tick);
        double gate_s = double(frame_of(e.tick + e.len) - at) / kRate;
        render_note(v, e, gate_s, mono, at, rng);
      }
      double gl = xm::sqrt(0.5 * (1 - v.pan)) * xm::sqrt(2.0), gr = xm::sqrt(0.5 * (1 + v.pan)) * xm::sqrt(2.0);
      for (size_t i = 0; i < mono.size(); ++i) {
        mix.l[i] += float(mono[i] * gl);
        mix.r[i] += float(mono[i] * gr);
      }
    }
    if (song.loop) {
      // Fold everything that rings past the end back onto the start, so the
      // loop point sounds exactly like continuous playback.
      for (size_t i = body; i < mix.frames(); ++i) {
        mix.l[i - body] += mix.l[i];
        mix.r[i - body] += mix.r[i];
      }
      mix.l.resize(body);
      mix.r.resize(body);
    } else {
      size_t len = std::min(mix.frames(), body + size_t(song.tail * kRate));
      mix.l.resize(len);
      mix.r.resize(len);
      // Make sure the very end is at rest.
      const size_t fade = std::min(len, size_t(0.05 * kRate));
      for (size_t i = 0; i < fade; ++i) {
        float g = float(i) / float(fade);
        mix.l[len - 1 - i] *= g;
        mix.r[len - 1 - i] *= g;
      }
    }
    song.audio = std::move(mix);
    *out = std::move(song);
    return true;
  } catch (const ParseStop& stop) {
    return Fail(error, "%s", stop.reason.c_str());
  }
}

}  // namespace kz
