#include "harness/checksum.h"

#include <cstring>

#include "draw/input.h"
#include "state/fields.h"
#include "state/game.h"

namespace {

// FNV-1a over the checked fields of the game record (state/fields.h), each
// fed byte by byte in a fixed order, lowest byte first.
class Fnv1a {
 public:
  void Byte(uint8_t b) {
    hash_ ^= b;
    hash_ *= 0x100000001b3ULL;
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  uint64_t value() const { return hash_; }

  // ---- one feeder per kind of field
  void Int(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Count(long long v) {
    U32(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    U32(static_cast<uint32_t>(static_cast<unsigned long long>(v) >> 32));
  }
  void Ticks(long long presents) { Int(TicksAfter(presents)); }
  void Float(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  // Every cell, also those outside the formation in use.
  void Grid(const PlayContext& pc) {
    for (uint8_t cell : pc.grid) Byte(cell);
  }
  void Text(const char (&buffer)[256]) {
    for (char c : buffer) Byte(static_cast<uint8_t>(c));
  }
  // Every slot, in use or not.
  void Shots(const PlayerShot (&shots)[kPlayerShotSlots]) {
    for (const PlayerShot& s : shots) {
      Int(s.x);
      Int(s.y);
      Int(s.active);
    }
  }
  void EnemyShots(const EnemyShot (&shots)[kEnemyShotSlots]) {
    for (const EnemyShot& s : shots) {
      Float(s.x);
      Float(s.y);
      Float(s.speed);
      Int(s.active);
    }
  }
  void Explosions(const ExplosionSlot (&pool)[kExplosionSlots]) {
    for (const ExplosionSlot& e : pool) {
      Int(e.x);
      Int(e.y);
      Int(e.dx);
      Int(e.dy);
      Int(e.kind);
      Int(e.active);
      Int(e.last_tick);
      Int(e.frame_no);
    }
  }
  void Anim(const AnimState& a) {
    Int(a.last_tick);
    Int(a.frame_no);
  }
  void Stars(const int32_t (&rows)[kStarColumns]) {
    for (int32_t row : rows) Int(row);
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

uint64_t StateChecksum() {
  Fnv1a h;
#define KZ_FIELD(NAME, VALUE, KIND, USE) \
  if ((USE)&kCheck) h.KIND(VALUE);
  KZ_GAME_FIELDS(KZ_FIELD)
#undef KZ_FIELD
  return h.value();
}
