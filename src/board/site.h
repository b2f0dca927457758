// The board's own web site: its HTML pages (the board with its pages, a
// run, a player, not found), in the game's look: the game's palette
// (state/palette.h), its title logo cut from the built title picture, and
// headings drawn from the game's 9 x 9 font as inline SVG (each with its
// text beside it for readers and search). Every text from outside is
// escaped (board/html.h). The pages take nothing from elsewhere: one style
// sheet inline, one small script of the board's own (SiteScript: relative
// dates, and a refused run's reason for the player who sent it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/records.h"
#include "state/error.h"

// The pictures the site takes from the game's built assets (--assets DIR,
// e.g. build/assets): the logo as PNG, and the 9 x 9 font's heading style.
struct SiteArt {
  std::string logo_png;  // empty: none (the heading is then the font's, or text)
  int logo_w = 0, logo_h = 0;
  // The font sheet as 0xRRGGBB, or kClear for a transparent pixel; empty: none.
  std::vector<uint32_t> font;
  int font_w = 0, font_h = 0;
  static constexpr uint32_t kClear = 0xffffffffu;
};

// Reads DIR/gfx/title.bmp and DIR/gfx/font9.bmp; false with the reason.
bool LoadSiteArt(const std::string& dir, SiteArt* art, Error* error);

// A run as its page shows it.
struct RunView {
  RunRecord run;
  long long submitted = 0;  // seconds since 1970 (UTC)
  // Each game's place on the board now (verified, not hidden): 1 + the
  // other players whose best is ahead of it.
  std::vector<long long> ranks;
};

// A player as their page shows them.
struct PlayerView {
  std::string name;
  bool has_best = false;
  BoardEntry best;
  long long rank = 0;
  struct Game {
    long long run = 0;
    BoardGame game;
    long long submitted = 0;
    bool tools = false;  // on the tools board
  };
  std::vector<Game> games;  // verified games on the board, best first (at most kPlayerGames)
  static constexpr long long kPlayerGames = 200;
};

class Site {
 public:
  // play: the board serves the browser page at /play/ (watch links).
  Site(SiteArt art, bool play, std::string board_key);

  // The entries per page of the board (the first page is the cached one).
  static constexpr long long kPerPage = 100;
  // The board's page `page` (from 1); entries of that page, more: a next
  // page exists; tools: the board of runs made by tools (records.h).
  std::string BoardPage(const std::vector<BoardEntry>& entries, long long page, bool more, bool tools = false) const;
  std::string RunPage(const RunView& view) const;
  std::string PlayerPage(const PlayerView& view) const;
  std::string NotFoundPage(const std::string& what) const;
  std::string UnavailablePage() const;

  const std::string& LogoPng() const { return art_.logo_png; }
  // The site's script (text/javascript).
  static const std::string& Script();

 private:
  std::string Head(const std::string& title) const;
  std::string Heading(const std::string& text) const;
  std::string Foot() const;
  std::string Watch(long long run, long long first_pass) const;

  SiteArt art_;
  bool play_;
  std::string board_key_;
};

// Date as the game writes it (UTC): 2026-12-16 17:05; and as <time datetime>
// takes it: 2026-12-16T17:05:12Z.
std::string SiteDate(long long seconds);
std::string IsoDate(long long seconds);
