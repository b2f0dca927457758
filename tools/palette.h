// The game's shared palette (its one home: src/state/palette.h).  Every
// generated picture draws from these.
#pragma once
#include "image.h"
#include "state/palette.h"

namespace kz::pal {

// Each colour is converted from its shared palette constant while compiling, so Rgb::hex has to
// stay constexpr, and a value changed in state/palette.h reaches the tools on their next build.
// Namespace-scope constexpr gives every source file that includes this header its own copy, so no
// separate definition is needed to link.
constexpr Rgb black = Rgb::hex(palette::kBlack);
constexpr Rgb night = Rgb::hex(palette::kNight);
constexpr Rgb navy = Rgb::hex(palette::kNavy);
constexpr Rgb blue = Rgb::hex(palette::kBlue);
constexpr Rgb sky = Rgb::hex(palette::kSky);
constexpr Rgb cyan = Rgb::hex(palette::kCyan);
constexpr Rgb ice = Rgb::hex(palette::kIce);
constexpr Rgb white = Rgb::hex(palette::kWhite);
constexpr Rgb silver = Rgb::hex(palette::kSilver);
constexpr Rgb grey = Rgb::hex(palette::kGrey);
constexpr Rgb slate = Rgb::hex(palette::kSlate);
constexpr Rgb plum = Rgb::hex(palette::kPlum);
constexpr Rgb purple = Rgb::hex(palette::kPurple);
constexpr Rgb violet = Rgb::hex(palette::kViolet);
constexpr Rgb pink = Rgb::hex(palette::kPink);
constexpr Rgb blush = Rgb::hex(palette::kBlush);
constexpr Rgb maroon = Rgb::hex(palette::kMaroon);
constexpr Rgb red = Rgb::hex(palette::kRed);
constexpr Rgb orange = Rgb::hex(palette::kOrange);
constexpr Rgb amber = Rgb::hex(palette::kAmber);
constexpr Rgb yellow = Rgb::hex(palette::kYellow);
constexpr Rgb cream = Rgb::hex(palette::kCream);
constexpr Rgb forest = Rgb::hex(palette::kForest);
constexpr Rgb green = Rgb::hex(palette::kGreen);
constexpr Rgb lime = Rgb::hex(palette::kLime);
constexpr Rgb mint = Rgb::hex(palette::kMint);
constexpr Rgb soil = Rgb::hex(palette::kSoil);
constexpr Rgb brown = Rgb::hex(palette::kBrown);
// This shares its name with the C maths function. Qualify it as pal::tan: with a using-directive
// for kz::pal at global scope, a bare tan there is ambiguous wherever the global function is
// declared too.
constexpr Rgb tan = Rgb::hex(palette::kTan);

}  // namespace kz::pal
