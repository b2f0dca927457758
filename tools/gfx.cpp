/*
 * Builds the game's pictures from five art files plus shapes computed here. make_pictures loads
 * the art, runs one builder per sheet and finally asks the art files whether all that was
 * requested existed. Animation frames are functions of the frame number: monsters follow sines
 * over one turn, while explosions restart a fixed random sequence for each frame so that their
 * particles keep their paths. The title cuts its monsters out of the finished sprite sheet, so the
 * sprites must be built first. Sheet positions come from the sheet constants, and sines, roots and
 * rounding from xm, which gives the same results on every machine.
 */
#include "gfx.h"

#include <algorithm>

#include "artfile.h"
#include "draw.h"
#include "exact_math.h"
#include "palette.h"
#include "rng.h"
#include "state/sheets.h"

namespace kz {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMonsterFrames = sheet::kMonsterFrames;

// Filled completely by make_pictures before drawing starts, then passed to the builders by const
// reference.
struct Art {
  ArtFile font9, big, ship, shots, monsters;
};

// Halves go away from zero, so 0.5 gives 1 and -0.5 gives -1; small swings therefore move by the
// same amount both ways.
int iround(double v) { return int(xm::lround(v)); }

// ---------------------------------------------------------------- lettering

BlockStyle fire_style(int bw, int bh) {
  // The ice and blood styles start from this one and replace colours, so a change to the gap or
  // the outline here reaches them too.
  BlockStyle st;
  st.bw = bw;
  st.bh = bh;
  st.gap = 2;
  st.ramp = {pal::cream, pal::yellow, pal::yellow, pal::amber, pal::amber, pal::orange, pal::orange, pal::red};
  st.light = pal::white;
  st.dark = pal::maroon;
  st.outline = pal::black;
  return st;
}

BlockStyle ice_style(int bw, int bh) {
  BlockStyle st = fire_style(bw, bh);
  st.ramp = {pal::ice, pal::ice, pal::cyan, pal::cyan, pal::sky, pal::sky, pal::blue};
  st.dark = pal::navy;
  return st;
}

BlockStyle blood_style(int bw, int bh) {
  BlockStyle st = fire_style(bw, bh);
  st.ramp = {pal::blush, pal::pink, pal::pink, pal::red, pal::red, pal::maroon};
  st.light = pal::white;
  st.dark = pal::plum;
  return st;
}

// ---------------------------------------------------------------- ship

Image ship_frame(const Art& art, int f) {
  // The flame goes on after the hull and covers it where the two overlap. Any f other than 0 shows
  // the second flame.
  Image img(32, 32);
  img.blit(art.ship.image("ship"), 0, 0);
  img.blit(art.ship.image(f == 0 ? "flame0" : "flame1"), 13, 26);
  return img;
}

// ---------------------------------------------------------------- monsters

Rgb cycle(const std::vector<Rgb>& ramp, double phase) {
  // phase in turns; a smooth back-and-forth walk along the ramp.
  double s = 0.5 - 0.5 * xm::cos(2 * kPi * phase);
  // Phase 0 gives the first colour. Phase 0.5 gives s = 1, which with four colours would be index
  // 4, so it is clamped to 3. The ramp must not be empty.
  int i = std::min(int(ramp.size()) - 1, int(s * ramp.size()));
  return ramp[size_t(i)];
}

enum class Mood { Plain, Grin, Guffaw };

// Draws back to front: antennae and legs, then the body art over their inner ends, then the face
// and lights, and last the outline. The motions run on whole multiples of one turn, so the frame
// after the last would equal frame 0 and the walk loops without a jump.
Image crab_frame(const Art& art, int f, Mood mood = Mood::Plain) {
  const ArtFile& a = art.monsters;
  const double t = double(f) / kMonsterFrames;
  const double th = 2 * kPi * t;
  Image img(32, 32);
  // The body rises one pixel while sin(2 th) is at least 0.625, which happens twice per cycle.
  // Legs, antennae and face are placed from by, so they rise with it.
  const int bx = 5, by = 10 + (iround(0.8 * xm::sin(2 * th)) > 0 ? -1 : 0);
  const Rgb leg = a.colour('g'), legdark = a.colour('D');

  // Antennae with glowing tips.
  for (int side = 0; side < 2; ++side) {
    int sx = side ? 20 : 11;
    int dir = side ? 1 : -1;
    // Adding side * kPi puts the two antennae half a cycle apart, so they do not sway as mirror
    // images.
    int tx = sx + dir * (2 + iround(1.2 * xm::sin(th + side * kPi)));
    int ty = by - 3 + iround(0.7 * xm::cos(th + side * kPi));
    draw_line(img, sx, by + 1, tx, ty + 1, legdark);
    fill_disc(img, tx + 0.5, ty + 0.5, 1.3,
              cycle({a.colour('r'), a.colour('o'), a.colour('y'), a.colour('w')}, t + side * 0.5));
  }
  // Three legs a side, stepping in turn.
  const int ax[3] = {3, 6, 9};
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i) {
      // Legs on one side are a third of a turn apart and the two sides half a turn apart, which
      // gives the stepping order.
      double ph = th + i * 2 * kPi / 3 + side * kPi;
      int x0 = bx + ax[i], y0 = by + 11;
      int kx = x0 - 2 - (2 - i) + iround(1.0 * xm::cos(ph));
      // The clamp holds the knee down for the half of the step where the sine is negative. At the
      // top of the swing 1.6 rounds to 2, so ky rises from y0 + 2 to y0.
      int ky = y0 + 2 - std::max(0, iround(1.6 * xm::sin(ph)));
      int fx = kx - 1 + iround(0.8 * xm::cos(ph));
      int fy = ky + 4;
      if (side) {
        // Both sides are worked out as left legs, then mirrored in the 32-pixel frame: x = 8
        // becomes 23.
        x0 = 31 - x0;
        kx = 31 - kx;
        fx = 31 - fx;
      }
      draw_line(img, x0, y0, kx, ky, leg);
      draw_line(img, kx, ky, fx, fy, legdark);
    }
  img.blit(a.image("crab"), bx, by);
  if (mood == Mood::Plain) {
    // Pupils look around.
    int px = iround(1.3 * xm::cos(th)), py = iround(0.9 * xm::sin(th));
    for (int side = 0; side < 2; ++side) {
      int ex = side ? bx + 14 : bx + 5;
      img.fill_rect(ex + px, by + 6 + py, 2, 2, pal::black);
    }
  } else {
    // Eyes screwed shut with laughter, mouth wide.
    const Rgb skin = a.colour('l');
    for (int side = 0; side < 2; ++side) {
      int ex = side ? bx + 13 : bx + 4;
      // Repaints just the pixels that have the eye-white colour, so the rest of the art in this
      // block survives. It must come before the black lid pixels, which are drawn over the filled
      // eye.
      for (int y = 5; y <= 8; ++y)
        for (int x = 0; x < 5; ++x)
          if (img.get(ex + x, by + y) == a.colour('w')) img.set(ex + x, by + y, skin);
      img.set(ex, by + 7, pal::black);
      img.set(ex + 1, by + 6, pal::black);
      img.set(ex + 2, by + 6, pal::black);
      img.set(ex + 3, by + 6, pal::black);
      img.set(ex + 4, by + 7, pal::black);
    }
    int open = mood == Mood::Guffaw ? 2 : 1;
    for (int x = bx + 7; x <= bx + 14; ++x) img.set(x, by + 9, pal::black);
    // The lowest row of the opening is red and any row above it black: a grin has one red row, a
    // guffaw a black row and then a red one.
    for (int y = 1; y <= open; ++y)
      for (int x = bx + 8; x <= bx + 13; ++x) img.set(x, by + 9 + y, y == open ? a.colour('r') : pal::black);
    for (int x = bx + 8; x <= bx + 13; x += 2) img.set(x, by + 9, pal::white);
    img.set(bx + 7, by + 10, pal::black);
    img.set(bx + 14, by + 10, pal::black);
  }
  // Glowing belly lights.
  Rgb glow = cycle({a.colour('m'), a.colour('r'), a.colour('o'), a.colour('y')}, t);
  img.set(bx + 10, by + 10, glow);
  img.set(bx + 11, by + 10, glow);
  // Outlining comes last so that limbs, body and face details share one edge.
  img.outline(pal::black, false);
  return img;
}

Image jelly_frame(const Art& art, int f) {
  const ArtFile& a = art.monsters;
  const double t = double(f) / kMonsterFrames;
  const double th = 2 * kPi * t;
  Image img(32, 32);
  // Body, tentacles and eyes hang from by, which bobs between 4 and 6.
  const int bx = 6, by = 5 + iround(1.0 * xm::sin(th));
  const Rgb cols[3] = {a.colour('u'), a.colour('v'), a.colour('p')};
  const int base[4] = {9, 13, 18, 22};
  for (int i = 0; i < 4; ++i) {
    // The two middle tentacles are 11 pixels long, the outer ones 9.
    int len = 9 + (i == 1 || i == 2 ? 2 : 0);
    for (int s = 0; s < len; ++s) {
      // The 0.6 per row delays the swing further down, so a wave runs along the tentacle, and the
      // factor grows from 0.4 at the root towards 2 at the tip. The 1.7 per tentacle keeps the
      // four out of step.
      double sway = xm::sin(th + s * 0.6 + i * 1.7) * (0.4 + 1.6 * s / len);
      int x = base[i] + iround(sway);
      int y = by + 11 + s;
      // Splits the length into thirds: with len = 9, rows 0 to 2 take the first colour, 3 to 5 the
      // second and 6 to 8 the third.
      Rgb c = cols[std::min(2, s * 3 / len)];
      img.set(x, y, c);
      if (s < len - 3) img.set(x + (i < 2 ? -1 : 1) * 0 + 1, y, c);
    }
  }
  img.blit(a.image("jelly"), bx, by);
  // Dome shimmer.
  Rgb shine = cycle({a.colour('p'), a.colour('P'), a.colour('w')}, t);
  img.set(bx + 6, by + 2, shine);
  img.set(bx + 13, by + 2, shine);
  // Pupils glance left and right.
  int px = iround(0.6 * xm::sin(th)) >= 0 ? 1 : 0;
  img.set(bx + 7 + px, by + 7, pal::black);
  img.set(bx + 11 + px, by + 7, pal::black);
  img.outline(pal::black, false);
  return img;
}

Image saucer_frame(const Art& art, int f) {
  const ArtFile& a = art.monsters;
  const double t = double(f) / kMonsterFrames;
  const double th = 2 * kPi * t;
  Image img(32, 32);
  const int bx = 3, by = 7;
  // Thruster jets under the hull.
  const int jets[3] = {9, 15, 21};
  for (int i = 0; i < 3; ++i) {
    // Jet length runs from 2 to 5 pixels. The 2.1 offset is about a third of a turn, so the three
    // jets pulse one after another, twice per cycle.
    int len = 2 + iround(1.5 + 1.5 * xm::sin(th * 2 + i * 2.1));
    for (int s = 0; s < len; ++s) {
      Rgb c = s == 0 ? a.colour('y') : s < 2 ? a.colour('O') : a.colour('o');
      img.set(bx + jets[i], by + 13 + s, c);
      img.set(bx + jets[i] + 1, by + 13 + s, c);
    }
  }
  img.blit(a.image("saucer"), bx, by);
  // The eye: orange iris and pupil orbiting.
  int ex = bx + 12 + iround(1.4 * xm::cos(th)), ey = by + 3 + iround(0.8 * xm::sin(th));
  img.fill_rect(ex - 1, ey - 1, 4, 4, a.colour('o'));
  img.fill_rect(ex, ey - 1, 2, 4, a.colour('O'));
  img.fill_rect(ex, ey, 2, 2, pal::black);
  // Rim lights chase round the hull.
  const int lx[7] = {2, 5, 8, 11, 14, 17, 20};
  // The bright lamp moves on by one each frame and wraps after seven. Its two neighbours glow
  // dimmer, found modulo 7 so that the ends join: with lamp 0 lit, lamps 6 and 1 are the dim ones.
  int lit = f % 7;
  for (int i = 0; i < 7; ++i) {
    Rgb c = i == lit ? a.colour('y') : ((i + 1) % 7 == lit || (lit + 1) % 7 == i) ? a.colour('o') : a.colour('m');
    img.set(bx + 2 + lx[i], by + 9, c);
  }
  img.outline(pal::black, false);
  return img;
}

// ---------------------------------------------------------------- bottom panel

Image make_panel() {
  Image p(sheet::kBottomPanel.w, sheet::kBottomPanel.h);
  // Windows, craters and specks all draw from this one sequence. Adding, removing or reordering a
  // call changes everything random that is painted after it.
  Rng rng(0x4b5a0001);
  // Far ridge of crystal mountains.
  for (int x = 0; x < 320; ++x) {
    // The three waves add up to at most 8.8 either way, so h lies between 0.2 and 17.8; the clamp
    // below then leaves at least two clear rows above the ridge.
    double h = 9 + 4.5 * xm::sin(x * 0.043 + 1.0) + 3.0 * xm::sin(x * 0.117 + 2.0) + 1.3 * xm::sin(x * 0.31);
    int top = std::max(2, iround(h));
    for (int y = top; y < 96; ++y) p.set(x, y, y == top ? pal::purple : pal::plum);
  }
  // Near hills.
  std::vector<int> near(320);
  for (int x = 0; x < 320; ++x) {
    double h = 22 + 3.0 * xm::sin(x * 0.061 + 0.4) + 1.6 * xm::sin(x * 0.19 + 1.1);
    // The hill line is kept because domes and towers stand on it and the ground shading starts
    // from it. It lies between rows 17 and 27.
    near[size_t(x)] = iround(h);
    for (int y = near[size_t(x)]; y < 96; ++y) p.set(x, y, y == near[size_t(x)] ? pal::navy : pal::night);
  }
  // Colony domes with lit windows.
  const int domes[][2] = {{34, 9}, {52, 6}, {130, 11}, {151, 7}, {232, 10}, {253, 6}, {300, 8}};
  for (auto& d : domes) {
    int cx = d[0], r = d[1];
    // One row below the hill line, so the dome sits in the hill with no gap. The centre column
    // indexes near and must stay within 0 to 319.
    int base = near[size_t(cx)] + 1;
    for (int y = base - r; y <= base; ++y)
      for (int x = cx - r; x <= cx + r; ++x) {
        double dx = x + 0.5 - (cx + 0.5), dy = y + 0.5 - base;
        double rr = dx * dx + dy * dy;
        if (rr > r * r) continue;
        // The rim is the outer 1.2 pixels of the radius. Its upper left part gets the lighter
        // blue, as if lit from that side.
        bool rim = rr > (r - 1.2) * (r - 1.2);
        p.set(x, y, rim ? (dx < 0 && dy < -r * 0.3 ? pal::sky : pal::blue) : pal::navy);
      }
    for (int i = 0; i < r / 2; ++i) {
      int wx = cx - r / 2 + rng.below(r), wy = base - 1 - rng.below(std::max(1, r / 2));
      p.set(wx, wy, rng.below(3) ? pal::amber : pal::yellow);
    }
  }
  // Antenna towers with beacon lights.
  const int towers[][2] = {{90, 16}, {196, 12}, {278, 14}};
  for (auto& t : towers) {
    int x = t[0], base = near[size_t(x)];
    for (int y = base - t[1]; y < base; ++y) {
      p.set(x, y, pal::slate);
      // Crossbars follow the panel row, not the tower's own height, so they line up between
      // towers.
      if ((y & 3) == 0) {
        p.set(x - 1, y, pal::navy);
        p.set(x + 1, y, pal::navy);
      }
    }
    p.set(x, base - t[1] - 1, pal::red);
  }
  // Ground: fade to black below the horizon, a few craters, then calm.
  for (int y = 28; y < 96; ++y)
    for (int x = 0; x < 320; ++x) {
      // Leaves the hill line and the two rows under it as they were painted.
      if (y < near[size_t(x)] + 3) continue;
      // The share of black grows from none at row 30 to all at row 44. At row 37 fade is 0.5,
      // which 8 of the 16 dither thresholds are below.
      double fade = (y - 30) / 14.0;
      p.set(x, y, bayer4(x, y) < fade ? pal::black : pal::night);
    }
  // Craters: a dark bowl whose far wall catches the light, seen at a low angle.
  for (int i = 0; i < 11; ++i) {
    double cx = 12 + rng.below(296), cy = 31 + rng.below(9);
    // Craters are about 0.3 times as tall as wide, with a floor of 1.5 so that the smallest still
    // show: w = 3.5 would give 1.05.
    double w = 3.5 + rng.below(5), h = std::max(1.5, w * 0.3);
    for (int y = int(cy - h) - 1; y <= int(cy + h) + 1; ++y)
      for (int x = int(cx - w) - 1; x <= int(cx + w) + 1; ++x) {
        double dx = (x + 0.5 - cx) / w, dy = (y + 0.5 - cy) / h;
        // q is the squared distance with the crater's edge at 1. Inside, the lower edge is lit and
        // the rest is black; just outside, up to 1.6, the upper side gets a thin lit lip.
        double q = dx * dx + dy * dy;
        if (q <= 1)
          p.set(x, y, dy > 0.2 && q > 0.35 ? pal::navy : pal::black);
        else if (q <= 1.6 && dy < -0.3)
          p.set(x, y, pal::navy);
      }
  }
  // Dark specks; the row is drawn before the column (the order the numbers
  // were always taken in).
  for (int i = 0; i < 40; ++i) {
    int y = 46 + rng.below(50);
    int x = rng.below(320);
    p.set(x, y, pal::night);
  }
  return p;
}

// ---------------------------------------------------------------- banners

Image make_pause(const Art& art) {
  Image img(sheet::kPauseBanner.w, sheet::kPauseBanner.h);
  // Rounded panel.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      // dx and dy measure how far the pixel lies beyond the straight parts of the frame, so both
      // are non-zero in the corners alone. There they form an arc of radius 4: (0, 0) gives 32 and
      // is left transparent, (0, 4) gives 16 and is kept. The numbers assume a 96 by 64 banner.
      int dx = std::max({0, 4 - x, x - 91}), dy = std::max({0, 4 - y, y - 59});
      if (dx * dx + dy * dy > 16) continue;
      bool edge = x < 2 || y < 2 || x > 93 || y > 61 || dx * dx + dy * dy > 6;
      bool inner = x < 4 || y < 4 || x > 91 || y > 59;
      img.set(x, y, edge ? pal::sky : inner ? pal::navy : pal::night);
    }
  // With 4-pixel blocks the letters are 28 rows high plus a one-pixel outline on both sides, 30 in
  // all, so the text starts at row 17.
  Image txt = block_text(art.big, "PAUSE", ice_style(3, 4));
  img.blit(txt, (96 - txt.width()) / 2, (64 - txt.height()) / 2);
  return img;
}

Image make_world_caption(const Art& art) {
  Image img(sheet::kWorldCaption.w, sheet::kWorldCaption.h);
  Image txt = block_text(art.big, "WORLD", fire_style(4, 4));
  img.blit(txt, (96 - txt.width()) / 2, 0);
  return img;
}

// ---------------------------------------------------------------- sheets

// Puts a picture at a region's place on a sheet.
void place(Image& s, const Image& img, const SheetRect& at) { s.blit(img, at.x, at.y); }

Image make_sprites(const Art& art) {
  Image s(sheet::kSprites.w, sheet::kSprites.h);
  place(s, make_panel(), sheet::kBottomPanel);
  place(s, art.shots.image("monster0"), sheet::kMonsterShot.Frame(0));
  place(s, art.shots.image("monster1"), sheet::kMonsterShot.Frame(1));
  place(s, art.shots.image("player0"), sheet::kPlayerShot.Frame(0));
  place(s, art.shots.image("player1"), sheet::kPlayerShot.Frame(1));
  place(s, make_pause(art), sheet::kPauseBanner);
  place(s, make_world_caption(art), sheet::kWorldCaption);
  place(s, ship_frame(art, 0), sheet::kShip.Frame(0));
  place(s, ship_frame(art, 1), sheet::kShip.Frame(1));
  // The crab, the jelly and the saucer, each on its own line.
  const int* lines = sheet::kMonsterStripLines;
  for (int f = 0; f < kMonsterFrames; ++f) {
    place(s, crab_frame(art, f), sheet::MonsterStrip(lines[0]).Frame(f));
    place(s, jelly_frame(art, f), sheet::MonsterStrip(lines[1]).Frame(f));
    place(s, saucer_frame(art, f), sheet::MonsterStrip(lines[2]).Frame(f));
  }
  place(s, art.ship.image("life"), sheet::kLifeIcon);
  return s;
}

Image make_font9(const Art& art) {
  const SheetFont& font = sheet::kFont9;
  Image img(sheet::kFont9Sheet.w, sheet::kFont9Sheet.h);
  struct Style {
    std::vector<Rgb> ramp;
    Rgb edge;
    bool outline;
  };
  // Each ramp has seven colours, one per glyph row, and is indexed by y below. font.styles may not
  // exceed the three entries.
  const Style styles[3] = {
      {{pal::white, pal::white, pal::white, pal::silver, pal::silver, pal::silver, pal::grey}, pal::navy, false},
      {{pal::cream, pal::yellow, pal::yellow, pal::amber, pal::amber, pal::orange, pal::orange}, pal::maroon, true},
      {{pal::ice, pal::cyan, pal::cyan, pal::cyan, pal::sky, pal::sky, pal::sky}, pal::black, false},
  };
  for (int s = 0; s < font.styles; ++s)
    for (int c = font.first; c < font.first + font.band / font.h * font.per_row; ++c) {
      // Glyphs are named by their number in decimal, so c = 65 asks for "65". The loop's end comes
      // from the layout: rows per band times characters per row.
      const Image& g = art.font9.image(std::to_string(c));
      // The 7x7 glyph is set one pixel in from the left and top, which leaves room for the outline
      // there and for the shadow at right and bottom.
      Image cell(font.w, font.h);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
          if (g.opaque(x, y)) cell.set(x + 1, y + 1, styles[s].ramp[size_t(y)]);
      if (styles[s].outline)
        cell.outline(styles[s].edge, true);
      else
        cell.shadow(styles[s].edge, 1, 1);
      img.blit(cell, font.CellX(c), font.CellY(c, s));
    }
  return img;
}

Image make_font25(const Art& art) {
  const SheetFont& font = sheet::kFont25;
  Image img(sheet::kFont25Sheet.w, sheet::kFont25Sheet.h);
  for (int d = 0; d < 10; ++d) {
    const char digit = char('0' + d);
    Image g = block_text(art.big, std::string(1, digit), fire_style(4, 4));
    // Digits differ in width, so each is centred in its cell.
    img.blit(g, font.CellX(digit) + (font.w - g.width()) / 2, font.CellY(digit, 0));
  }
  return img;
}

Image make_clear(const Art& art) {
  Image img(sheet::kClear.w, sheet::kClear.h);
  Image a = block_text(art.big, "WORLD", fire_style(4, 4));
  Image b = block_text(art.big, "CLEAR", fire_style(4, 4));
  // A word is 7 * 4 + 2 = 30 rows tall, so the first covers rows 4 to 33 and the second 44 to 73.
  img.blit(a, (160 - a.width()) / 2, 4);
  img.blit(b, (160 - b.width()) / 2, 44);
  // Little twinkles around the words.
  const int tw[][2] = {{10, 10}, {148, 16}, {14, 62}, {144, 70}, {80, 38}};
  for (auto& p : tw) {
    img.set(p[0], p[1], pal::white);
    img.set(p[0] - 1, p[1], pal::cyan);
    img.set(p[0] + 1, p[1], pal::cyan);
    img.set(p[0], p[1] - 1, pal::cyan);
    img.set(p[0], p[1] + 1, pal::cyan);
  }
  return img;
}

Image make_gameover(const Art& art) {
  Image img(sheet::kGameOver.w, sheet::kGameOver.h);
  for (int f = 0; f < sheet::kGameOverBanner.frames; ++f) {
    // Frame 0 grins and later frames laugh, using another walking pose so that the legs change as
    // well. At three times 32 the crab is 96 pixels square, the size copied below.
    Image m = crab_frame(art, f ? 7 : 0, f ? Mood::Guffaw : Mood::Grin).scaled(3);
    const SheetRect at = sheet::kGameOverBanner.Frame(f);
    // Laughing frames sit three pixels higher, which is one pixel of the unscaled crab.
    img.blit_rect(m, 0, 0, 96, 96, at.x + 8, at.y + (f ? -3 : 0));
  }
  const SheetRect& caption = sheet::kGameOverCaption;
  Image cap = block_text(art.big, "GAME OVER", blood_style(3, 4));
  img.blit(cap, caption.x + (caption.w - cap.width()) / 2, caption.y + (caption.h - cap.height()) / 2);
  return img;
}

// ---------------------------------------------------------------- explosions

struct Ball {
  // Position is in pixels and velocity in pixels per whole explosion, since t runs from 0 to 1.
  // For a fire ball r is the radius; for a spark it scales the pull of gravity.
  double x, y, vx, vy, r, heat;
};

// Heat of 0.12 or less returns kKey, which callers treat as nothing to draw. Heat may exceed 1 and
// is then white, so a hot start stays white for longer.
Rgb heat_colour(double h) {
  if (h > 0.92) return pal::white;
  if (h > 0.80) return pal::cream;
  if (h > 0.66) return pal::yellow;
  if (h > 0.52) return pal::amber;
  if (h > 0.38) return pal::orange;
  if (h > 0.24) return pal::red;
  if (h > 0.12) return pal::maroon;
  return kKey;
}

// Renders blobs of heat into a size x size frame, plus sparks.
Image render_fire(int size, const std::vector<Ball>& balls, const std::vector<Ball>& sparks, double t, Rng& noise) {
  Image img(size, size);
  std::vector<double> heat(size_t(size) * size, 0.0);
  for (const Ball& b : balls) {
    double cx = b.x + b.vx * t, cy = b.y + b.vy * t;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        // Distance as a share of the radius, so b.r must not be zero; burst_frame gives dead balls
        // 0.01 for this reason.
        double d = xm::sqrt(dx * dx + dy * dy) / b.r;
        if (d >= 1) continue;
        double h = b.heat * (1 - d * d);
        double& cell = heat[size_t(y) * size + x];
        // Overlapping balls keep the hottest value instead of adding up, so a crowded centre does
        // not turn white by number alone.
        cell = std::max(cell, h);
      }
  }
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double h = heat[size_t(y) * size + x];
      // Cells no ball has reached are skipped before the noise is added, which would otherwise
      // speckle the empty background.
      if (h <= 0) continue;
      h += (bayer4(x, y) - 0.5) * 0.10 + (noise.unit() - 0.5) * 0.06;
      img.set(x, y, heat_colour(h));
    }
  for (const Ball& s : sparks) {
    // Gravity adds 18 t^2 r. With the factor 0.6 that burst_frame sets, a spark has fallen 10.8
    // pixels at t = 1.
    double cx = s.x + s.vx * t, cy = s.y + s.vy * t + 18 * t * t * s.r;
    Rgb c = heat_colour(s.heat);
    if (c == kKey) continue;
    img.set(int(cx), int(cy), c);
    // short trail
    double tx = s.x + s.vx * (t - 0.08), ty = s.y + s.vy * (t - 0.08) + 18 * (t - 0.08) * (t - 0.08) * s.r;
    Rgb tc = heat_colour(s.heat - 0.3);
    // The trail runs from where the spark was 0.08 earlier and is skipped while that lies before
    // the start. It is 0.3 cooler, so sparks at 0.42 or less have none. The head is set again
    // because the line paints over it.
    if (tc != kKey && t > 0.08) draw_line(img, int(tx), int(ty), int(cx), int(cy), tc), img.set(int(cx), int(cy), c);
  }
  return img;
}

Image burst_frame(uint64_t seed, int size, int f, int frames, int nballs, double spread, double rmax, int nsparks,
                  double sparkspeed) {
  // The same seed is used for all frames of an explosion, so ball i gets the same angle, speed and
  // life each time and f changes nothing but t. The number of draws must therefore not depend on
  // f.
  Rng rng(seed);
  // Time is taken at the middle of the frame: with 8 frames it runs from 0.0625 to 0.9375, so no
  // frame shows the bare start or the very end.
  const double t = (f + 0.5) / frames;
  const double cx = size / 2.0, cy = size / 2.0;
  std::vector<Ball> balls, sparks;
  for (int i = 0; i < nballs; ++i) {
    double ang = rng.range(0, 2 * kPi);
    double sp = rng.range(0.2, 1.0) * spread;
    double r0 = rng.range(0.45, 1.0) * rmax;
    Ball b;
    b.x = cx;
    b.y = cy;
    b.vx = xm::cos(ang) * sp;
    b.vy = xm::sin(ang) * sp;
    // radius grows then shrinks; heat falls with age
    double life = rng.range(0.55, 1.0);
    double age = t / life;
    // The ball reaches full growth at age 0.4, where the shrink factor is still 0.904, and is down
    // to 0.4 of r0 just before it dies.
    b.r = r0 * (age < 1 ? xm::sqrt(std::min(1.0, age * 2.5)) * (1.0 - 0.6 * age * age) : 0.01);
    b.heat = age < 1 ? 1.15 - 0.95 * age : 0;
    // One extra hot ball in the first frame makes the opening flash.
    if (i == 0 && f == 0) b.heat = 1.3;
    balls.push_back(b);
  }
  for (int i = 0; i < nsparks; ++i) {
    double ang = rng.range(0, 2 * kPi);
    double sp = rng.range(0.6, 1.0) * sparkspeed;
    Ball s;
    s.x = cx;
    s.y = cy;
    s.vx = xm::cos(ang) * sp;
    s.vy = xm::sin(ang) * sp;
    s.r = 0.6;  // gravity factor
    s.heat = 1.1 - 1.0 * t * rng.range(0.8, 1.2);
    sparks.push_back(s);
  }
  // The grain uses its own generator, seeded by frame, so it flickers from frame to frame without
  // disturbing the particle draws above.
  Rng noise(seed ^ uint64_t(f + 1) * 0x1234567ull);
  return render_fire(size, balls, sparks, t, noise);
}

// A shell hitting the ground: a flash, a rising plume of fire and smoke, and
// clods of earth thrown out in arcs.
Image ground_frame(int f) {
  const int frames = 8;
  // Restarted for each frame, so fire lobes and clods keep their paths as t advances.
  Rng rng(0x93);
  const double t = (f + 0.5) / frames;
  Image img(32, 32);
  std::vector<double> heat(32 * 32, 0.0), smoke(32 * 32, 0.0);
  for (int i = 0; i < 7; ++i) {
    double dx = rng.range(-6, 6), up = rng.range(8, 16), r0 = rng.range(4.0, 6.5);
    // The square root makes the plume shoot up and then slow down: a quarter of the way through,
    // it has made half its climb.
    double cx = 16 + dx * t, cy = 27 - up * xm::sqrt(t);
    double r = r0 * (0.8 + 0.6 * t);
    double h = 1.3 - 1.15 * t + rng.range(-0.1, 0.1);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
        double d = xm::sqrt(ex * ex + ey * ey) / r;
        if (d >= 1) continue;
        heat[size_t(y) * 32 + x] = std::max(heat[size_t(y) * 32 + x], h * (1 - d * d));
        // Smoke thickens with t while h falls, so it takes over where the fire has cooled.
        smoke[size_t(y) * 32 + x] = std::max(smoke[size_t(y) * 32 + x], t * (1 - d));
      }
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double h = heat[size_t(y) * 32 + x] + (bayer4(x, y) - 0.5) * 0.12;
      Rgb c = heat_colour(h);
      // Smoke is considered only where the fire left the pixel transparent, so it cannot hide a
      // flame. The thin brown smoke is left out of the last frame, where t = 0.9375.
      if (c == kKey) {
        double sm = smoke[size_t(y) * 32 + x] + (bayer4(x, y) - 0.5) * 0.2;
        if (sm > 0.45)
          c = pal::slate;
        else if (sm > 0.3 && t < 0.9)
          c = pal::soil;
      }
      if (c != kKey) img.set(x, y, c);
    }
  // Clods of earth.
  for (int i = 0; i < 10; ++i) {
    double vx = rng.range(-16, 16), vy = rng.range(-34, -18);
    // With vy = -34 a clod peaks at t = 0.425, near row 21, and then falls. Clods below the frame
    // are skipped after both of their draws, which keeps the others on the same numbers.
    double x = 16 + vx * t, y = 28 + vy * t + 40 * t * t;
    if (y > 31) continue;
    Rgb c = i % 3 ? pal::brown : pal::tan;
    img.set(int(x), int(y), c);
    img.set(int(x) + 1, int(y), pal::soil);
    if (i % 2) img.set(int(x), int(y) + 1, pal::soil);
  }
  return img;
}

// Twisted hull plates flying from the ship.
void add_debris(Image& img, int f, int frames) {
  Rng rng(0xdeb);
  const double t = (f + 0.5) / frames;
  for (int i = 0; i < 9; ++i) {
    double ang = rng.range(0, 2 * kPi), sp = rng.range(18, 30);
    double x = 32 + xm::cos(ang) * sp * t, y = 32 + xm::sin(ang) * sp * t + 10 * t * t;
    // Each plate turns one step per frame, starting from its own index, so neighbours tumble out
    // of step. Steps 0 and 1 lay its two body pixels side by side, 2 and 3 stack them.
    int spin = (f + i) % 4;
    const Rgb body = i % 3 == 0 ? pal::silver : pal::grey;
    // The test comes after the random draws, so later plates keep their paths.
    if (t < 0.15) continue;  // hidden in the flash
    img.set(int(x), int(y), body);
    img.set(int(x) + (spin < 2 ? 1 : 0), int(y) + (spin < 2 ? 0 : 1), body);
    img.set(int(x) - (spin % 2), int(y) + 1 - (spin % 2) * 2, pal::slate);
    // A glowing pixel trails two pixels back towards the centre until the last two frames, when
    // the plates have cooled.
    if (f < frames - 2) img.set(int(x) - int(xm::cos(ang) * 2), int(y) - int(xm::sin(ang) * 2), pal::orange);
  }
}

Image firework_frame(int f) {
  Image img(64, 64);
  Rng rng(0xf1e3u);
  // Written for four frames: t goes 0.25, 0.5, 0.75, 1, and the tests for f == 3 pick the fading
  // look of the last one.
  const double t = (f + 1) / 4.0;
  const Rgb heads[3] = {pal::white, pal::cream, pal::ice};
  const Rgb trails[3][2] = {{pal::pink, pal::purple}, {pal::yellow, pal::orange}, {pal::cyan, pal::blue}};
  const int n = 28;
  for (int i = 0; i < n; ++i) {
    // The 28 rays are evenly spaced with a jitter of a quarter step at most, so neighbours never
    // swap places.
    double ang = 2 * kPi * (i + rng.range(-0.25, 0.25)) / n;
    double sp = (i % 2 ? 26.0 : 19.0) * rng.range(0.92, 1.05);
    int kind = i % 3;
    // Fast at first, then slowing: the first frame already covers 0.4375 of the distance, the last
    // all of it.
    double r = sp * (1 - (1 - t) * (1 - t));
    double droop = 4.0 * t * t;
    double hx = 32 + xm::cos(ang) * r, hy = 32 + xm::sin(ang) * r + droop;
    double tail = r * (f == 3 ? 0.35 : 0.55);
    double bx = 32 + xm::cos(ang) * (r - tail), by = 32 + xm::sin(ang) * (r - tail) + droop * 0.5;
    // The last frame drops every third trail, and the others are shorter and in the darker colour,
    // so the burst thins out.
    if (f < 3 || i % 3 != 0) draw_line(img, int(bx), int(by), int(hx), int(hy), trails[kind][f == 3 ? 1 : 0]);
    Rgb head = f == 3 ? trails[kind][0] : heads[kind];
    img.set(int(hx), int(hy), head);
    if (f == 0) img.set(int(hx) + 1, int(hy), head);
  }
  if (f == 0) fill_disc(img, 32, 32, 3.5, pal::white);
  return img;
}

Image make_explosion() {
  // Kinds 1 to 4: a monster, the ship, a ground burst, a firework.
  const SheetStrip* kind = sheet::kExplosionKinds;
  Image img(sheet::kExplosions.w, sheet::kExplosions.h);
  for (int f = 0; f < kind[1].frames; ++f) {
    place(img, burst_frame(0xe1, kind[1].w, f, kind[1].frames, 9, 16, 15, 22, 30), kind[1].Frame(f));
  }
  for (int f = 0; f < kind[2].frames; ++f) {
    Image fr = burst_frame(0xe2, kind[2].w, f, kind[2].frames, 16, 22, 20, 34, 34);
    // Plates go on after the fire so that they stay visible over it. add_debris places them around
    // (32, 32), the centre of a 64-pixel frame.
    add_debris(fr, f, kind[2].frames);
    place(img, fr, kind[2].Frame(f));
  }
  for (int f = 0; f < kind[3].frames; ++f) place(img, ground_frame(f), kind[3].Frame(f));
  for (int f = 0; f < kind[4].frames; ++f) place(img, firework_frame(f), kind[4].Frame(f));
  return img;
}

// ---------------------------------------------------------------- title

void draw_planet(Image& img, double cx, double cy, double r) {
  // The direction of the light: upper left and towards the viewer. Its length is about 1, so l
  // below stays within about 0 to 1.
  const double lx = -0.55, ly = -0.45, lz = 0.70;
  const Rgb shades[2][5] = {{pal::black, pal::plum, pal::purple, pal::violet, pal::pink},
                            {pal::black, pal::plum, pal::purple, pal::pink, pal::blush}};
  for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
    for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
      double nx = (x + 0.5 - cx) / r, ny = (y + 0.5 - cy) / r;
      double q = nx * nx + ny * ny;
      if (q > 1) continue;
      double nz = xm::sqrt(1 - q);
      double l = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // Stripes follow the height on the disc, bent by the inner sine so that they are not
      // straight; the stripe picks one of two colour ramps.
      double band = xm::sin(ny * 11 + 0.8 * xm::sin(nx * 5));
      int pal_i = band > 0.35 ? 1 : 0;
      // Dither moves the level by up to 0.42, which blurs the steps between shades: l = 0.5 gives
      // 2.1, so v falls between 1.68 and 2.52 and the pixel takes shade 1 or 2.
      double v = l * 4.2 + (bayer4(x, y) - 0.5) * 0.9;
      int idx = std::max(0, std::min(4, int(v)));
      img.set(x, y, shades[pal_i][idx]);
    }
}

void draw_ring(Image& img, double cx, double cy, double r, bool front) {
  // At the outer radius, 34 * 1.85 = 63 pixels, a step of 0.002 moves about an eighth of a pixel,
  // so the curve has no breaks along its length.
  for (double a = 0; a < 2 * kPi; a += 0.002) {
    const double ca = xm::cos(a), sa = xm::sin(a);
    for (double k = 1.45; k <= 1.85; k += 0.05) {
      double x = cx + ca * r * k, y = cy + sa * r * k * 0.28;
      bool is_front = sa > 0;
      // The lower half of the ellipse counts as the front. Two calls, one before the planet and
      // one after it, make the ring pass behind and then across it.
      if (is_front != front) continue;
      double dx = (x - cx) / r, dy = (y - cy) / r;
      if (!front && dx * dx + dy * dy < 1) continue;
      Rgb c = k < 1.6 ? pal::silver : k < 1.7 ? pal::grey : pal::slate;
      if (ca > 0.3 && k < 1.6) c = pal::white;
      img.set(int(x), int(y), c);
    }
  }
}

Image make_title(const Art& art, const Image& sprites) {
  Image img(sheet::kTitle.w, sheet::kTitle.h, pal::black);
  Rng rng(0x7171e);
  // Stars in the sky above the menu area.
  for (int i = 0; i < 150; ++i) {
    int x = rng.below(320), y = rng.below(170);
    int k = rng.below(10);
    Rgb c = k < 5 ? pal::navy : k < 8 ? pal::grey : k < 9 ? pal::silver : pal::white;
    img.set(x, y, c);
    // The second draw happens for the brightest stars alone, so changing the k limits above also
    // moves the stars that follow.
    if (k == 9 && rng.below(2)) {
      img.set(x - 1, y, pal::grey);
      img.set(x + 1, y, pal::grey);
      img.set(x, y - 1, pal::grey);
      img.set(x, y + 1, pal::grey);
    }
  }
  // Planet with rings.
  draw_ring(img, 262, 128, 34, false);
  draw_planet(img, 262, 128, 34);
  draw_ring(img, 262, 128, 34, true);
  // Monsters in formation, the ship rising to meet them.
  auto monster = [&sprites](int line, int f) {
    const SheetRect r = sheet::MonsterStrip(sheet::kMonsterStripLines[line]).Frame(f);
    return sprites.crop(r.x, r.y, r.w, r.h);
  };
  // Different frames are picked so that the three kinds are caught in different poses; the strips
  // must have at least seven frames.
  Image crab = monster(0, 0), jelly = monster(1, 3), saucer = monster(2, 6);
  img.blit(saucer, 120, 84);
  img.blit(crab, 152, 96);
  img.blit(jelly, 184, 84);
  img.blit(crab, 104, 116);
  img.blit(jelly, 200, 116);
  img.blit(art.shots.image("player0"), 160, 132);
  img.blit(art.shots.image("monster0"), 120, 144);
  Image ship = ship_frame(art, 0).scaled(2);
  img.blit(ship, 24, 104);
  // Logo.
  BlockStyle st = fire_style(7, 9);
  st.gap = 3;
  st.outline_px = 2;
  st.shadow = true;
  st.shadow_colour = pal::maroon;
  st.shadow_dx = 3;
  st.shadow_dy = 3;
  Image logo = block_text(art.big, "KORVO ZAP", st);
  // Inside sheet::kTitleLogo, which the board's web site cuts out.
  img.blit(logo, (320 - logo.width()) / 2, 10);
  // Calm strip for the menu and credit line.
  for (int y = 172; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      Rgb c = y == 172                                      ? pal::blue
              : y == 173                                    ? pal::navy
              : (y < 178 && bayer4(x, y) < (178 - y) / 5.0) ? pal::night
                                                            : pal::black;
      img.set(x, y, c);
    }
  return img;
}

}  // namespace

bool make_pictures(const std::string& art_dir, Pictures* out, Error* error) {
  Art art;
  // Loading stops at the first failure, so error describes that file and out is untouched.
  if (!ArtFile::load(art_dir + "/font9.txt", &art.font9, error) ||
      !ArtFile::load(art_dir + "/bigfont.txt", &art.big, error) ||
      !ArtFile::load(art_dir + "/ship.txt", &art.ship, error) ||
      !ArtFile::load(art_dir + "/shots.txt", &art.shots, error) ||
      !ArtFile::load(art_dir + "/monsters.txt", &art.monsters, error)) {
    return false;
  }
  Pictures& p = *out;
  // Must run before make_title, which crops its monsters from p.sprites.
  p.sprites = make_sprites(art);
  p.title = make_title(art, p.sprites);
  p.font9 = make_font9(art);
  p.font25 = make_font25(art);
  p.clear = make_clear(art);
  p.explosion = make_explosion();
  p.gameover = make_gameover(art);
  // Every image and colour the pictures asked for must have been there.
  for (const ArtFile* file : {&art.font9, &art.big, &art.ship, &art.shots, &art.monsters}) {
    // The check has to follow the drawing, because drawing is what asks for the names. By then out
    // is filled, so its contents count only when the result is true.
    if (!file->complete(error)) return false;
  }
  return true;
}

}  // namespace kz
