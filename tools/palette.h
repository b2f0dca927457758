// The game's shared palette.  Every generated picture draws from these.
#pragma once
#include "image.h"

namespace kz::pal {

constexpr Rgb black = Rgb::hex(0x0a0a18);
constexpr Rgb night = Rgb::hex(0x141a33);
constexpr Rgb navy = Rgb::hex(0x1f2a55);
constexpr Rgb blue = Rgb::hex(0x2d4a9a);
constexpr Rgb sky = Rgb::hex(0x4a7fd6);
constexpr Rgb cyan = Rgb::hex(0x6fd0f0);
constexpr Rgb ice = Rgb::hex(0xc8f4ff);
constexpr Rgb white = Rgb::hex(0xffffff);
constexpr Rgb silver = Rgb::hex(0xc0c4d8);
constexpr Rgb grey = Rgb::hex(0x7a7f9a);
constexpr Rgb slate = Rgb::hex(0x44485e);
constexpr Rgb plum = Rgb::hex(0x2a1740);
constexpr Rgb purple = Rgb::hex(0x5a2a82);
constexpr Rgb violet = Rgb::hex(0x8a4fc8);
constexpr Rgb pink = Rgb::hex(0xe066c0);
constexpr Rgb blush = Rgb::hex(0xffc8f0);
constexpr Rgb maroon = Rgb::hex(0x6a1426);
constexpr Rgb red = Rgb::hex(0xc42a3a);
constexpr Rgb orange = Rgb::hex(0xf0702a);
constexpr Rgb amber = Rgb::hex(0xf8b030);
constexpr Rgb yellow = Rgb::hex(0xfff060);
constexpr Rgb cream = Rgb::hex(0xfff8c0);
constexpr Rgb forest = Rgb::hex(0x15402a);
constexpr Rgb green = Rgb::hex(0x2a8a3a);
constexpr Rgb lime = Rgb::hex(0x7ad64a);
constexpr Rgb mint = Rgb::hex(0xc8f080);
constexpr Rgb soil = Rgb::hex(0x3a2418);
constexpr Rgb brown = Rgb::hex(0x7a4a2a);
constexpr Rgb tan = Rgb::hex(0xc08a5a);

}  // namespace kz::pal
