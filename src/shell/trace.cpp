/*
 * Writes a snapshot of the global game state and the audio request log as one line of JSON, piece
 * by piece, straight to the stream. WriteTraceLine opens the object with the pass and the loop;
 * each later field brings its own leading comma, so a field can be added or left out anywhere
 * after those two.
 */
#include "shell/trace.h"

#include "draw/audio.h"
#include "draw/input.h"
#include "state/game.h"

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Loop value; the last return covers values outside the enum.
const char* LoopName(Loop loop) {
  switch (loop) {
    case Loop::kFrame: return "frame";
    case Loop::kTitle: return "title";
    case Loop::kPause: return "pause";
  }
  return "frame";
}

void WriteJsonString(std::FILE* out, const char* s) {
  std::fputc('"', out);
  for (; *s; ++s) {
    // Where char is signed, a byte such as 0xe9 would otherwise be negative and print as ffffffe9.
    unsigned char c = static_cast<unsigned char>(*s);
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

void Int(std::FILE* out, const char* name, long long value) { std::fprintf(out, ",\"%s\":%lld", name, value); }
void Float(std::FILE* out, const char* name, float value) {
  // Nine significant digits are enough to read the same 32-bit float back.
  std::fprintf(out, ",\"%s\":%.9g", name, static_cast<double>(value));
}

}  // namespace

void WriteTraceLine(std::FILE* out, long long pass, Loop loop, int ticks) {
  const PlayContext& pc = play;
  std::fprintf(out, "{\"pass\":%lld,\"loop\":\"%s\"", pass, LoopName(loop));
  Int(out, "ticks", ticks);
  Int(out, "rand_calls", RandCalls());
  Int(out, "gamestate", gamestate);
  Int(out, "world", pc.world);
  Int(out, "score", pc.score);
  Int(out, "lives", pc.lives);
  Int(out, "bonus_lives", pc.bonus_lives);
  std::fputs(",\"grid\":\"", out);
  // Cells go out column by column without padding, though the array's columns are kGridRows apart:
  // with 3 columns of 2 rows, column 2, row 1 is character 5. The constant bounds keep the reads
  // inside the grid.
  for (int c = 0; c < pc.cols && c < kGridCols; ++c) {
    for (int r = 0; r < pc.rows && r < kGridRows; ++r) std::fputc(pc.grid[c * kGridRows + r] ? '1' : '0', out);
  }
  std::fputc('"', out);
  Int(out, "cols", pc.cols);
  Int(out, "rows", pc.rows);
  Int(out, "alive", pc.alive);
  Int(out, "form_x", pc.form_x);
  Int(out, "form_y", pc.form_y);
  Int(out, "form_dir", pc.form_dir);
  Int(out, "march_tick", pc.march_tick);
  Int(out, "march_speed", pc.march_speed);
  Int(out, "grid_min_col", pc.grid_min_col);
  Int(out, "grid_min_row", pc.grid_min_row);
  Int(out, "grid_max_col", pc.grid_max_col);
  Int(out, "grid_max_row", pc.grid_max_row);
  Float(out, "ship_x", pc.ship_x);
  Float(out, "ship_vx", pc.ship_vx);
  Int(out, "ship_dead", pc.ship_dead);
  Int(out, "respawn_timer", pc.respawn_timer);
  Int(out, "landed", pc.landed);
  std::fputs(",\"shots\":[", out);
  bool first = true;
  // Inactive slots are skipped, so each entry starts with its slot number, and the comma depends
  // on what was already written, not on i: slot 0 may be empty.
  for (int i = 0; i < kPlayerShotSlots; ++i) {
    const PlayerShot& s = pc.shots[i];
    if (!s.active) continue;
    std::fprintf(out, "%s[%d,%d,%d]", first ? "" : ",", i, s.x, s.y);
    first = false;
  }
  std::fputc(']', out);
  Int(out, "max_shots", pc.max_shots);
  Int(out, "rapid_fire", pc.rapid_fire);
  Int(out, "shot_tick", pc.shot_tick);
  std::fputs(",\"enemy_shots\":[", out);
  first = true;
  for (int i = 0; i < kEnemyShotSlots; ++i) {
    const EnemyShot& s = pc.enemy_shots[i];
    if (!s.active) continue;
    std::fprintf(out, "%s[%d,%.9g,%.9g,%.9g]", first ? "" : ",", i, static_cast<double>(s.x), static_cast<double>(s.y),
                 static_cast<double>(s.speed));
    first = false;
  }
  std::fputc(']', out);
  Int(out, "max_enemy_shots", pc.max_enemy_shots);
  Int(out, "enemy_fire_rate", pc.enemy_fire_rate);
  Int(out, "world_cleared", pc.world_cleared);
  Int(out, "clear_timer", pc.clear_timer);
  Int(out, "intro_timer", pc.intro_timer);
  Int(out, "over_timer", pc.over_timer);
  std::fputs(",\"text_buf\":", out);
  // One byte longer than text_buf, so that the text ends even when the buffer is full and holds no
  // terminator.
  char text[sizeof pc.text_buf + 1];
  for (size_t i = 0; i < sizeof pc.text_buf; ++i) text[i] = pc.text_buf[i];
  text[sizeof pc.text_buf] = '\0';
  WriteJsonString(out, text);
  Int(out, "marker_x", Sprite[0].x);
  Int(out, "marker_y", Sprite[0].y);
  Int(out, "play_menu", play_menu);
  Int(out, "play_ingame", play_ingame);
  Int(out, "play_clear", play_clear);
  Int(out, "play_sound", play_sound);
  Int(out, "play_ohno", play_ohno);
  Int(out, "play_okay", play_okay);
  Int(out, "old_key", old_key);
  Int(out, "old_start", old_start);
  Int(out, "draw", draw);
  // These keys appear only on title lines, so a reader must not expect them on the others.
  if (loop == Loop::kTitle) {
    Int(out, "selected", title_view.selected);
    Int(out, "credit_x", title_view.credit_x);
    Int(out, "credit_on", title_view.credit_on);
  }
  std::fputs(",\"explosions\":[", out);
  first = true;
  for (int i = 0; i < kExplosionSlots; ++i) {
    const ExplosionSlot& e = explosion[i];
    // Only the value 1 counts here; a slot with any other active value is left out.
    if (e.active != 1) continue;
    std::fprintf(out, "%s[%d,%d,%d,%d,%d]", first ? "" : ",", i, e.x, e.y, e.kind, e.frame_no);
    first = false;
  }
  std::fputs("],\"audio\":[", out);
  for (int i = 0; i < AudioLogCount(); ++i) {
    const AudioRequest& a = AudioLogEntry(i);
    if (i) std::fputc(',', out);
    // A null name stands for a halt and must be tested first, since the other branches print the
    // name. A sound is its bare name; any other entry adds its loops value after a colon.
    if (!a.name) {
      std::fputs("\"halt\"", out);
    } else if (a.loops == kIsSound) {
      std::fprintf(out, "\"%s\"", a.name);
    } else {
      std::fprintf(out, "\"%s:%d\"", a.name, a.loops);
    }
  }
  std::fputs("]}\n", out);
}
