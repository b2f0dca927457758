// The game's palette: every picture of the game draws from these colours
// (the asset generator's tools/palette.h), and so do the parts drawn around
// the game (the hall of fame's panel, the notices), so that they look like
// the game's own. Each as 0xRRGGBB.
#pragma once

#include <cstdint>

namespace palette {

constexpr uint32_t kBlack = 0x0a0a18;
constexpr uint32_t kNight = 0x141a33;
constexpr uint32_t kNavy = 0x1f2a55;
constexpr uint32_t kBlue = 0x2d4a9a;
constexpr uint32_t kSky = 0x4a7fd6;
constexpr uint32_t kCyan = 0x6fd0f0;
constexpr uint32_t kIce = 0xc8f4ff;
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kSilver = 0xc0c4d8;
constexpr uint32_t kGrey = 0x7a7f9a;
constexpr uint32_t kSlate = 0x44485e;
constexpr uint32_t kPlum = 0x2a1740;
constexpr uint32_t kPurple = 0x5a2a82;
constexpr uint32_t kViolet = 0x8a4fc8;
constexpr uint32_t kPink = 0xe066c0;
constexpr uint32_t kBlush = 0xffc8f0;
constexpr uint32_t kMaroon = 0x6a1426;
constexpr uint32_t kRed = 0xc42a3a;
constexpr uint32_t kOrange = 0xf0702a;
constexpr uint32_t kAmber = 0xf8b030;
constexpr uint32_t kYellow = 0xfff060;
constexpr uint32_t kCream = 0xfff8c0;
constexpr uint32_t kForest = 0x15402a;
constexpr uint32_t kGreen = 0x2a8a3a;
constexpr uint32_t kLime = 0x7ad64a;
constexpr uint32_t kMint = 0xc8f080;
constexpr uint32_t kSoil = 0x3a2418;
constexpr uint32_t kBrown = 0x7a4a2a;
constexpr uint32_t kTan = 0xc08a5a;

}  // namespace palette
