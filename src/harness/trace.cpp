/*
 * Turns the state at one present into a single line of JSON. WriteTraceLine opens the object,
 * expands the field list of state/fields.h into a writer call for each field wanted on this pass,
 * then adds the audio requests and closes the line. The writers append straight to the stream, so
 * the order of the list is the order of the keys.
 */
#include "harness/trace.h"

#include "draw/audio.h"
#include "draw/input.h"
#include "state/fields.h"
#include "state/game.h"

namespace {

const char* LoopName(Loop loop) {
  switch (loop) {
    case Loop::kFrame: return "frame";
    case Loop::kTitle: return "title";
    case Loop::kPause: return "pause";
  }
  return "frame";
}

// The comma comes first, so the object must already hold a member. The name is written unescaped
// and must need no escaping.
void Key(std::FILE* out, const char* name) { std::fprintf(out, ",\"%s\":", name); }

// ---- one writer per kind of field (state/fields.h) ----------------------------

void TraceInt(std::FILE* out, const char* name, long long value) {
  Key(out, name);
  std::fprintf(out, "%lld", value);
}

void TraceCount(std::FILE* out, const char* name, long long value) { TraceInt(out, name, value); }

// The count of presents goes through TicksAfter first, so the trace shows ticks and not the raw
// count.
void TraceTicks(std::FILE* out, const char* name, long long presents) { TraceInt(out, name, TicksAfter(presents)); }

// Floats with %.9g read back as the same single-precision values.
void TraceFloat(std::FILE* out, const char* name, float value) {
  Key(out, name);
  std::fprintf(out, "%.9g", static_cast<double>(value));
}

// The cells in use, column by column, as a string of 0 and 1.
void TraceGrid(std::FILE* out, const char* name, const PlayContext& pc) {
  Key(out, name);
  std::fputc('"', out);
  // The stride is kGridRows, whatever pc.rows is. With 2 columns and 3 rows in use, characters 0
  // to 2 are column 0 and 3 to 5 are column 1.
  for (int c = 0; c < pc.cols && c < kGridCols; ++c) {
    for (int r = 0; r < pc.rows && r < kGridRows; ++r) std::fputc(pc.grid[c * kGridRows + r] ? '1' : '0', out);
  }
  std::fputc('"', out);
}

void TraceText(std::FILE* out, const char* name, const char (&buffer)[256]) {
  Key(out, name);
  std::fputc('"', out);
  for (size_t i = 0; i < sizeof buffer && buffer[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (c == '"' || c == '\\') {
      std::fputc('\\', out);
      std::fputc(c, out);
    } else if (c < 0x20 || c >= 0x7f) {
      std::fprintf(out, "\\u%04x", c);
    } else {
      std::fputc(c, out);
    }
  }
  std::fputc('"', out);
}

// The slots in use: [slot, x, y].
void TraceShots(std::FILE* out, const char* name, const PlayerShot (&shots)[kPlayerShotSlots]) {
  Key(out, name);
  std::fputc('[', out);
  // The loop index can't decide the comma, since slot 0 may be empty: with slots 1 and 3 in use,
  // slot 1 must come without one.
  bool first = true;
  for (int i = 0; i < kPlayerShotSlots; ++i) {
    const PlayerShot& s = shots[i];
    if (!s.active) continue;
    std::fprintf(out, "%s[%d,%d,%d]", first ? "" : ",", i, s.x, s.y);
    first = false;
  }
  std::fputc(']', out);
}

// The slots in use: [slot, x, y, speed].
void TraceEnemyShots(std::FILE* out, const char* name, const EnemyShot (&shots)[kEnemyShotSlots]) {
  Key(out, name);
  std::fputc('[', out);
  bool first = true;
  for (int i = 0; i < kEnemyShotSlots; ++i) {
    const EnemyShot& s = shots[i];
    if (!s.active) continue;
    std::fprintf(out, "%s[%d,%.9g,%.9g,%.9g]", first ? "" : ",", i, static_cast<double>(s.x), static_cast<double>(s.y),
                 static_cast<double>(s.speed));
    first = false;
  }
  std::fputc(']', out);
}

// The explosions playing: [slot, x, y, kind, frame_no].
void TraceExplosions(std::FILE* out, const char* name, const ExplosionSlot (&pool)[kExplosionSlots]) {
  Key(out, name);
  std::fputc('[', out);
  bool first = true;
  for (int i = 0; i < kExplosionSlots; ++i) {
    const ExplosionSlot& e = pool[i];
    if (e.active != 1) continue;
    std::fprintf(out, "%s[%d,%d,%d,%d,%d]", first ? "" : ",", i, e.x, e.y, e.kind, e.frame_no);
    first = false;
  }
  std::fputc(']', out);
}

void TraceAnim(std::FILE* out, const char* name, const AnimState& a) {
  Key(out, name);
  std::fprintf(out, "[%d,%d]", a.last_tick, a.frame_no);
}

void TraceStars(std::FILE* out, const char* name, const int32_t (&rows)[kStarColumns]) {
  Key(out, name);
  // The opening bracket stands in for the comma of the first entry, so this needs at least one
  // column.
  for (int i = 0; i < kStarColumns; ++i) std::fprintf(out, "%c%d", i ? ',' : '[', rows[i]);
  std::fputc(']', out);
}

// The mixer requests since the previous present: "sfx_hit", "music_menu:-1",
// "halt".
void TraceAudio(std::FILE* out) {
  Key(out, "audio");
  std::fputc('[', out);
  for (int i = 0; i < AudioLogCount(); ++i) {
    const AudioRequest& a = AudioLogEntry(i);
    if (i) std::fputc(',', out);
    // A null name means a halt and has to be tested before the branches that print the name.
    if (!a.name) {
      std::fputs("\"halt\"", out);
    } else if (a.loops == kIsSound) {
      std::fprintf(out, "\"%s\"", a.name);
    } else {
      std::fprintf(out, "\"%s:%d\"", a.name, a.loops);
    }
  }
  std::fputc(']', out);
}

}  // namespace

void WriteTraceLine(std::FILE* out, long long pass, Loop loop) {
  std::fprintf(out, "{\"pass\":%lld,\"loop\":\"%s\"", pass, LoopName(loop));
  const bool title_pass = loop == Loop::kTitle;
// KIND is pasted into the writer's name, so Int calls TraceInt, and a new kind needs a matching
// function above. A kTrace field is written on every pass, a kTitleTrace field on title passes, so
// lines of different loops can differ in their keys.
#define KZ_FIELD(NAME, VALUE, KIND, USE) \
  if (((USE)&kTrace) || (((USE)&kTitleTrace) && title_pass)) Trace##KIND(out, #NAME, VALUE);
  KZ_GAME_FIELDS(KZ_FIELD)
#undef KZ_FIELD
  TraceAudio(out);
  std::fputs("}\n", out);
}
