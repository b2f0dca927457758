/*
 * Folds the game's state into one 64-bit FNV-1a hash, which the harness writes into recordings as
 * checks and compares during a replay. Wider values are split into bytes, low byte first, so the
 * sum does not depend on the machine's byte order. The hash also depends on the order of the
 * fields: adding, dropping or moving one changes the sums, and recordings made before then no
 * longer match.
 */
#include "shell/checksum.h"

#include <cstring>
#include <initializer_list>

#include "draw/input.h"
#include "state/game.h"

namespace {

class Fnv1a {
 public:
  void Byte(uint8_t b) {
    hash_ ^= b;
    // The multiplication wraps modulo 2^64, which unsigned arithmetic guarantees.
    hash_ *= 0x100000001b3ULL;
  }
  void U32(uint32_t v) {
    // 0x01020304 goes in as the bytes 04, 03, 02, 01.
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(long long v) {
    // The low half goes first. Converting to unsigned before the shift makes a negative value
    // plain bits: -1 gives 0xffffffff twice.
    U32(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    U32(static_cast<uint32_t>(static_cast<unsigned long long>(v) >> 32));
  }
  void F32(float v) {
    uint32_t bits;
    // Hashes the exact bits, not the number, so the smallest rounding difference shows, and 0.0
    // and -0.0 give different sums.
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Anim(const AnimState& a) {
    I32(a.last_tick);
    I32(a.frame_no);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

void AddPlayContext(Fnv1a& h, const PlayContext& pc) {
  h.I32(pc.world);
  h.I32(pc.score);
  h.I32(pc.lives);
  h.I32(pc.bonus_lives);
  for (uint8_t cell : pc.grid) h.Byte(cell);
  h.I32(pc.cols);
  h.I32(pc.rows);
  h.I32(pc.alive);
  h.I32(pc.form_x);
  h.I32(pc.form_y);
  h.I32(pc.form_dir);
  h.I32(pc.march_tick);
  h.I32(pc.march_speed);
  h.I32(pc.grid_min_col);
  h.I32(pc.grid_min_row);
  h.I32(pc.grid_max_col);
  h.I32(pc.grid_max_row);
  h.F32(pc.ship_x);
  h.F32(pc.ship_vx);
  h.I32(pc.ship_dead);
  h.I32(pc.respawn_timer);
  h.I32(pc.landed);
  // Slots count whether active or not, so coordinates left behind in an idle slot are part of the
  // sum too.
  for (const PlayerShot& s : pc.shots) {
    h.I32(s.x);
    h.I32(s.y);
    h.I32(s.active);
  }
  h.I32(pc.max_shots);
  h.I32(pc.rapid_fire);
  h.I32(pc.shot_tick);
  for (const EnemyShot& s : pc.enemy_shots) {
    h.F32(s.x);
    h.F32(s.y);
    h.F32(s.speed);
    h.I32(s.active);
  }
  h.I32(pc.max_enemy_shots);
  h.I32(pc.enemy_fire_rate);
  h.I32(pc.world_cleared);
  h.I32(pc.clear_timer);
  h.I32(pc.intro_timer);
  h.I32(pc.over_timer);
  // text_buf is scratch for the status line, rewritten before every use.
}

}  // namespace

uint64_t StateChecksum() {
  Fnv1a h;
  AddPlayContext(h, play);
  h.I32(gamestate);
  for (int latch : {play_menu, play_ingame, play_clear, play_sound, play_ohno, play_okay}) h.I32(latch);
  h.I32(old_key);
  h.I32(old_start);
  h.I32(draw);
  h.I32(Sprite[0].x);
  h.I32(Sprite[0].y);
  h.I32(title_view.selected);
  h.I32(title_view.cursor_y);
  h.I32(title_view.credit_on);
  h.I32(title_view.credit_x);
  // Walks pointers, so the list holds no copies of the animation states.
  for (const AnimState* a : {&Ship, &Monster, &Player_Shoot, &Monster_Shoot, &Artifice}) h.Anim(*a);
  for (const ExplosionSlot& e : explosion) {
    h.I32(e.x);
    h.I32(e.y);
    h.I32(e.dx);
    h.I32(e.dy);
    h.I32(e.kind);
    h.I32(e.active);
    h.I32(e.last_tick);
    h.I32(e.frame_no);
  }
  for (int32_t star : stars) h.I32(star);
  h.I32(m);
  // The number of random calls is hashed too, so a run that drew one number more differs even
  // where the rest of the state still agrees.
  h.I64(RandCalls());
  // The harness takes its check before it calls CountPresent; swapping the two would change the
  // sums.
  h.I64(PresentCount());
  h.I32(GetTicks());
  return h.value();
}
