/*
 * Builds the web site's pages as HTML strings. LoadSiteArt turns the game's pictures into a
 * SiteArt, which Site takes over at construction and afterwards only reads, so the page methods
 * are const and share no changing state. A page is Head, usually a Heading, a body made from the
 * view it is given, then Foot, joined in that order because Head leaves elements open that Foot
 * closes. Text such as names goes through EscapeHtml where it is inserted. The script from
 * Script() finishes the page in the browser, through the time elements, the "mine" paragraph and
 * the board key left in the HTML.
 */
#include "board/site.h"

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "board/html.h"
#include "draw/png.h"
#include "harness/hall_of_fame.h"
#include "state/palette.h"
#include "state/sheets.h"

namespace {

// A decoded picture: rows from the top, three bytes a pixel, no padding between rows. stb
// allocated the bytes, so stbi_image_free must release them.
struct Pixels {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> rgb{nullptr, stbi_image_free};
  // Packs a pixel as 0xRRGGBB: bytes f8, 00, f8 give 0xf800f8. x and y must lie inside the
  // picture; callers rely on ReadPicture's minimum size or loop up to w and h.
  uint32_t At(int x, int y) const {
    const unsigned char* p = rgb.get() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

// Loads a picture and insists on a minimum size, not an exact one: a larger picture passes. On
// false, *out may still hold a picture that is too small.
bool ReadPicture(const std::string& path, int min_w, int min_h, Pixels* out, Error* error) {
  int channels = 0;
  // The final 3 makes stb convert to RGB whatever the file stores, which the offsets in At depend
  // on. The file's own channel count lands in channels and is not needed.
  out->rgb.reset(stbi_load(path.c_str(), &out->w, &out->h, &channels, 3));
  if (!out->rgb)
    return Fail(error, "cannot read %s: %s (give --assets the built assets' folder)", path.c_str(),
                stbi_failure_reason());
  // Later code reads fixed rectangles of the sheets, so a short picture has to be turned away
  // here, before a read could run past its pixels.
  if (out->w < min_w || out->h < min_h) {
    return Fail(error, "%s is %dx%d, smaller than the %dx%d the game's layout needs", path.c_str(), out->w, out->h,
                min_w, min_h);
  }
  return true;
}

// The game's transparent colour (magenta), after the sheet's 5-6-5 pixels
// were widened to 8 bits a channel.
bool Transparent(uint32_t rgb) { return (rgb & 0xf8fcf8) == 0xf800f8; }

// Eight bytes hold '#', six digits and the final zero. The mask keeps a value with bits above the
// colour from needing more digits: 0x00ff00 gives "#00ff00".
std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
  return text;
}

// The result is only digits and perhaps a minus sign, so the pages insert it without EscapeHtml.
std::string Num(long long v) { return std::to_string(v); }

// A cell of a table, right-aligned (numbers), optionally hidden on a phone.
std::string NumCell(const std::string& text, bool wide = false) {
  // The text goes in as HTML, so the caller escapes it first. The "wide" class does nothing by
  // itself; the media query in Style hides it on narrow screens.
  return std::string("<td class=\"n") + (wide ? " wide" : "") + "\">" + text + "</td>";
}

// Both arguments are written unescaped and are meant to be literals. An empty cls leaves the class
// attribute out.
std::string Th(const char* text, const char* cls = "") {
  return std::string("<th scope=\"col\"") + (*cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + text + "</th>";
}

// The datetime attribute is what the site's script parses to add the relative date; the visible
// text is the same instant in UTC, cut to the minute.
std::string TimeTag(long long seconds) {
  return "<time datetime=\"" + EscapeHtml(IsoDate(seconds)) + "\">" + EscapeHtml(SiteDate(seconds)) + "</time>";
}

std::string PlayerLink(const std::string& name) {
  return "<a href=\"/players/" + EscapeHtml(name) + "\">" + EscapeHtml(name) + "</a>";
}

std::string RunLink(long long run) { return "<a href=\"/runs/" + Num(run) + "\">run " + Num(run) + "</a>"; }

// The palette's colours become CSS variables, and the rules below refer to those, so a colour
// changes in one place. Class names here must match the ones the page methods write: "wide" drops
// a column on narrow screens, while "sr" hides words from the eye but keeps them for screen
// readers.
std::string Style() {
  using namespace palette;
  return "<style>:root{color-scheme:dark;--bg:" + Hex(kBlack) + ";--panel:" + Hex(kNight) + ";--line:" + Hex(kNavy) +
         ";--text:" + Hex(kIce) + ";--muted:" + Hex(kSilver) + ";--link:" + Hex(kCyan) + ";--accent:" + Hex(kAmber) +
         ";--good:" + Hex(kLime) + ";--bad:" + Hex(kOrange) + ";--focus:" + Hex(kYellow) +
         "}\n"
         "*{box-sizing:border-box}html{background:var(--bg);color:var(--text);"
         "font:16px/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Noto Sans\",\"DejaVu Sans\",sans-serif}\n"
         "body{margin:0 auto;max-width:62rem;padding:.75rem}header{text-align:center}\n"
         ".logo{display:block;margin:.5rem auto;width:100%;max-width:576px;height:auto;image-rendering:pixelated}\n"
         ".brand{font-size:2rem;font-weight:bold;color:var(--accent);margin:.5rem}\n"
         "nav{margin:.5rem 0}nav a{display:inline-block;margin:0 .6rem;padding:.2rem}\n"
         "h1{margin:1rem 0 .5rem;color:var(--accent);font-size:1.6rem}h2{color:var(--accent);font-size:1.2rem}\n"
         ".pix{display:block;height:2.25rem;width:auto;max-width:100%;shape-rendering:crispEdges}\n"
         ".sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}\n"
         "a{color:var(--link)}a:focus-visible{outline:3px solid var(--focus);outline-offset:2px}\n"
         "table{width:100%;border-collapse:collapse;background:var(--panel);margin:.5rem 0 1rem}\n"
         "caption{text-align:left;color:var(--muted);padding:.3rem 0}\n"
         "th,td{padding:.4rem .5rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}\n"
         "thead th{color:var(--accent)}tbody th{font-weight:normal}.n{text-align:right;"
         "font-variant-numeric:tabular-nums}\n"
         ".name{overflow-wrap:anywhere}.rel{display:block;color:var(--muted);font-size:.85em}\n"
         ".verified{color:var(--good)}.refused{color:var(--bad)}.muted{color:var(--muted)}\n"
         "#mine{border-left:4px solid var(--bad);padding:.3rem .6rem;background:var(--panel);overflow-wrap:anywhere}\n"
         "footer{color:var(--muted);font-size:.9em;margin-top:2rem;text-align:center}\n"
         "@media (max-width:600px){.wide{display:none}th,td{padding:.3rem .25rem}body{padding:.4rem}"
         "h1{font-size:1.3rem}.pix{height:1.7rem}}\n"
         "</style>";
}

}  // namespace

std::string IsoDate(long long seconds) {
  time_t t = static_cast<time_t>(seconds);
  tm utc;
  // gmtime_r fills the caller's own tm, where gmtime would share one static buffer between the
  // threads that answer requests.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string SiteDate(long long seconds) {
  // The hall of fame's way: the date and the minute.
  std::string iso = IsoDate(seconds);
  // Cuts by position in IsoDate's fixed layout: "1970-01-01T00:00:00Z" gives "1970-01-01" from 0
  // and "00:00" from 11. A change to that format must be matched here.
  return iso.substr(0, 10) + " " + iso.substr(11, 5);
}

// Nothing is written to *art until both pictures are read and the logo is encoded, so a failure
// leaves it as it was.
bool LoadSiteArt(const std::string& dir, SiteArt* art, Error* error) {
  Pixels title, font;
  if (!ReadPicture(dir + "/gfx/title.bmp", sheet::kTitle.w, sheet::kTitle.h, &title, error)) return false;
  if (!ReadPicture(dir + "/gfx/font9.bmp", sheet::kFont9Sheet.w, sheet::kFont9Sheet.h, &font, error)) return false;
  // The logo, cut once from the title picture.
  const SheetRect r = sheet::kTitleLogo;
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(r.w * r.h * 3));
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      uint32_t c = title.At(x, y);
      // At holds red in the high byte, so these shifts lay the bytes down as red, green, blue.
      rgb.push_back(static_cast<uint8_t>(c >> 16));
      rgb.push_back(static_cast<uint8_t>(c >> 8));
      rgb.push_back(static_cast<uint8_t>(c));
    }
  }
  char* data = nullptr;
  size_t size = 0;
  // WritePng writes to a FILE, and a memory stream lets it produce the PNG without a temporary
  // file. The buffer is allocated by the C library and is ours to free.
  std::FILE* memory = open_memstream(&data, &size);
  if (!memory) return Fail(error, "no memory for the logo");
  bool ok = WritePng(memory, r.w, r.h, false, rgb.data(), error);
  // Closing flushes the stream and settles data and size, so it must come before they are read.
  std::fclose(memory);
  if (ok) art->logo_png.assign(data, size);
  // Freed whether or not the encoding worked, hence before the early return.
  std::free(data);
  if (!ok) return false;
  art->logo_w = r.w;
  art->logo_h = r.h;
  art->font_w = font.w;
  art->font_h = font.h;
  // The whole font sheet is kept, one colour a pixel, at index y * font_w + x. Heading finds its
  // cells with the same formula.
  art->font.resize(static_cast<size_t>(font.w) * static_cast<size_t>(font.h));
  for (int y = 0; y < font.h; ++y) {
    for (int x = 0; x < font.w; ++x) {
      // Transparent ignores the low bits, so 0xff00ff and 0xf800f8 both become kClear. Heading
      // then needs a single comparison, and differing shades of magenta cannot split a run.
      uint32_t c = font.At(x, y);
      art->font[static_cast<size_t>(y) * static_cast<size_t>(font.w) + static_cast<size_t>(x)] =
          Transparent(c) ? SiteArt::kClear : c;
    }
  }
  return true;
}

// An empty art is accepted: Head then writes the name as text and Heading a plain h1. play only
// decides whether the navigation links to /play/.
Site::Site(SiteArt art, bool play, std::string board_key)
    : art_(std::move(art)), play_(play), board_key_(std::move(board_key)) {}

// Leaves body and main open for the caller's content. The title is escaped here, so callers pass
// plain text.
std::string Site::Head(const std::string& title) const {
  std::string html = "<!doctype html>\n<html lang=\"en\" data-board-key=\"" + EscapeHtml(board_key_) +
                     "\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>" +
                     EscapeHtml(title) + " \xe2\x80\x94 Korvo Zap board</title>\n" + Style() +
                     "\n<script src=\"/site/site.js\" defer></script></head>\n<body>\n<header>";
  if (!art_.logo_png.empty()) {
    // Shown at twice its size; the style keeps the pixels sharp and lets the logo shrink on a
    // narrow screen.
    html += "<a href=\"/\"><img class=\"logo\" src=\"/site/logo.png\" width=\"" + Num(art_.logo_w * 2) +
            "\" height=\"" + Num(art_.logo_h * 2) + "\" alt=\"Korvo Zap\"></a>";
  } else {
    html += "<p class=\"brand\"><a href=\"/\">Korvo Zap</a></p>";
  }
  html += "\n<nav aria-label=\"Site\"><a href=\"/\">The board</a><a href=\"/?board=tools\">Tools board</a>";
  if (play_) html += "<a href=\"/play/\">Play in the browser</a>";
  html += "</nav></header>\n<main>\n";
  return html;
}

// The heading drawn with the game's 9 x 9 font (its amber style), each
// colour one path of the pixels' runs; its words beside it for readers.
std::string Site::Heading(const std::string& text) const {
  if (art_.font.empty()) return "<h1>" + EscapeHtml(text) + "</h1>\n";
  const SheetFont& f = sheet::kFont9;
  constexpr int kStyle = 1;
  // Keyed by colour, so each colour ends up as one path however many letters use it. A pixel has
  // one colour, so paths never overlap and their order does not matter.
  std::map<uint32_t, std::string> paths;
  int n = 0;
  for (char ch : text) {
    int code = static_cast<unsigned char>(ch);
    // Small letters are drawn with the capitals' cells: 'a' (97) becomes 'A' (65). The hidden
    // words keep the original case.
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    // Codes outside the four rows used here are drawn as '?', which keeps the cell lookup within
    // those rows. The text is walked byte by byte, so a multi-byte UTF-8 character takes several
    // cells.
    if (code < f.first || code >= f.first + 4 * f.per_row) code = '?';
    int cx = f.CellX(code), cy = f.CellY(code, kStyle);
    for (int y = 0; y < f.h; ++y) {
      // The loop has no step of its own: x moves on by the length of each run, which is at least
      // 1.
      for (int x = 0; x < f.w;) {
        uint32_t c =
            art_.font[static_cast<size_t>(cy + y) * static_cast<size_t>(art_.font_w) + static_cast<size_t>(cx + x)];
        int run = 1;
        // Stops at the cell's right edge, so a run never reaches into the neighbouring glyph on
        // the sheet.
        while (x + run < f.w && art_.font[static_cast<size_t>(cy + y) * static_cast<size_t>(art_.font_w) +
                                          static_cast<size_t>(cx + x + run)] == c) {
          ++run;
        }
        if (c != SiteArt::kClear) {
          // Draws the run as a rectangle one pixel high. In the second letter (n = 1) of a 9-wide
          // font, a run of 4 at x = 2, y = 3 adds "M11 3h4v1h-4z".
          paths[c] += "M" + Num(n * f.w + x) + " " + Num(y) + "h" + Num(run) + "v1h-" + Num(run) + "z";
        }
        x += run;
      }
    }
    ++n;
  }
  // The viewBox counts font pixels, so the paths need no scaling. The width and height attributes
  // give four times that, but the style's "pix" height takes precedence where it applies. The
  // drawing is hidden from screen readers because the span after it carries the words.
  std::string svg =
      "<svg class=\"pix\" aria-hidden=\"true\" focusable=\"false\" xmlns=\"http://www.w3.org/2000/svg\" "
      "viewBox=\"0 0 " +
      Num(n * f.w) + " " + Num(f.h) + "\" width=\"" + Num(n * f.w * 4) + "\" height=\"" + Num(f.h * 4) + "\">";
  for (const auto& [colour, d] : paths) svg += "<path fill=\"" + Hex(colour) + "\" d=\"" + d + "\"/>";
  svg += "</svg>";
  return "<h1>" + svg + "<span class=\"sr\">" + EscapeHtml(text) + "</span></h1>\n";
}

// Closes what Head opened, so it comes last on a page.
std::string Site::Foot() const {
  return "</main>\n<footer><p>Every score here was reached by its run, played again by the board with the game's "
         "own rules.</p></footer>\n</body></html>\n";
}

// The input path is relative to /play/, so "../api" reaches /api. first_pass makes a run with
// several games open at the chosen one. Escaping turns each & of the query into &amp; for the
// attribute.
std::string Site::Watch(long long run, long long first_pass) const {
  // The page replays the run at the game's pace from the game's first pass.
  std::string watch = "/play/?input=../api/runs/" + Num(run) + "/recording&sound=1&start=" + Num(first_pass);
  return "<a href=\"" + EscapeHtml(watch) + "\">watch</a>";
}

// entries is already the slice for this page, in rank order; page counts from 1, and more says
// whether another page follows.
std::string Site::BoardPage(const std::vector<BoardEntry>& entries, long long page, bool more, bool tools) const {
  // Ranks come from the position, not from the entries: page 3 starts at 2 * kPerPage + 1.
  long long first = (page - 1) * kPerPage + 1;
  const std::string name = tools ? "The tools board" : "The board";
  const std::string query = tools ? "/?board=tools" : "/";
  std::string html = Head(page == 1 ? name : name + ", page " + Num(page));
  html += Heading(page == 1 ? name : name + " " + Num(page));
  if (tools) {
    html +=
        "<p>Runs that carry no sign of having been played through the game (no recorder's header and checks): "
        "written by hand or made by a tool. Each score was reached by its inputs; nothing says a person "
        "pressed them. <a href=\"/\">The board</a> ranks the games played.</p>\n";
  }
  html += "<table>\n<caption>Each player's best verified game, best first";
  // With no entries the range would run backwards, from first to first - 1, so it is left out.
  if (!entries.empty()) {
    html += " (ranks " + Num(first) + " to " + Num(first + static_cast<long long>(entries.size()) - 1) + ")";
  }
  html += "</caption>\n<thead><tr>" + Th("Rank", "n") + Th("Player") + Th("Score", "n") + Th("World", "n wide") +
          Th("Time", "n wide") + Th("Date") + Th("Run") + "</tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const BoardEntry& e = entries[i];
    // Both passes belong to the game, hence the + 1: passes 100 to 159 are 60 passes.
    html += "<tr>" + NumCell(Num(first + static_cast<long long>(i))) + "<th scope=\"row\" class=\"name\">" +
            PlayerLink(e.player) + "</th>" + NumCell(Num(e.score)) + NumCell(Num(e.world), true) +
            NumCell(EscapeHtml(PlayTime(e.last_pass - e.first_pass + 1)), true) + "<td>" + TimeTag(e.date) +
            "</td><td>" + RunLink(e.run) + "<br>" + Watch(e.run, e.first_pass) + "</td></tr>\n";
  }
  // The colspan must equal the number of headings above.
  if (entries.empty()) html += "<tr><td colspan=\"7\">No verified game here yet.</td></tr>\n";
  html += "</tbody></table>\n";
  if (page > 1 || more) {
    // Already written as HTML, with &amp;, because it goes into the href without further escaping.
    const std::string pages = tools ? "/?board=tools&amp;page=" : "/?page=";
    html += "<nav aria-label=\"Pages of the board\">";
    if (page > 1) {
      // Going back from page 2 uses the plain address, so the first page has no page number in its
      // link.
      html += "<a rel=\"prev\" href=\"" + std::string(page == 2 ? query : pages + Num(page - 1)) +
              "\">\xe2\x86\x90 Page " + Num(page - 1) + "</a>";
    }
    if (more)
      html += "<a rel=\"next\" href=\"" + pages + Num(page + 1) + "\">Page " + Num(page + 1) + " \xe2\x86\x92</a>";
    html += "</nav>\n";
  }
  return html + Foot();
}

std::string Site::RunPage(const RunView& view) const {
  const RunRecord& r = view.run;
  std::string html = Head("Run " + Num(r.id)) + Heading("Run " + Num(r.id));
  html += "<p>Sent by " + PlayerLink(r.player) + " on " + TimeTag(view.submitted) + "</p>\n";
  // Hidden is tested before the plain verified case, so a hidden run shows neither its games nor
  // its download link. For any other status the hidden flag has no effect here.
  if (r.status == "verified" && r.hidden) {
    html += "<p><strong>Hidden:</strong> the board's operator took this run off the board.</p>\n";
  } else if (r.status == "verified") {
    size_t n = r.games.size();
    const bool tools = r.board == kToolsBoard;
    html += "<p class=\"verified\"><strong>Verified:</strong> the board played it and found " + Num(n) +
            (n == 1 ? " game" : " games") + (tools ? ", on <a href=\"/?board=tools\">the tools board</a>" : "") +
            ".</p>\n";
    html += "<table>\n<caption>The games of run " + Num(r.id) + " and their places on the " +
            (tools ? "tools board" : "board") + "</caption>\n<thead><tr>" + Th("Game", "n") + Th("Score", "n") +
            Th("World", "n") + Th("Ended", "wide") + Th("Time", "n") + Th("Rank", "n") + Th("Watch") +
            "</tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < n; ++i) {
      const BoardGame& g = r.games[i];
      // ranks runs parallel to games but may be shorter; a missing rank counts as 0, and 0 is
      // shown as "-".
      long long rank = i < view.ranks.size() ? view.ranks[i] : 0;
      html += "<tr><th scope=\"row\" class=\"n\">" + Num(static_cast<long long>(i) + 1) + "</th>" +
              NumCell(Num(g.score)) + NumCell(Num(g.world)) + "<td class=\"wide\">" + EscapeHtml(g.ended) + "</td>" +
              NumCell(EscapeHtml(PlayTime(g.last_pass - g.first_pass + 1))) + NumCell(rank ? Num(rank) : "-") + "<td>" +
              Watch(r.id, g.first_pass) + "</td></tr>\n";
    }
    html += "</tbody></table>\n<p><a href=\"/api/runs/" + Num(r.id) + "/recording\" download=\"korvozap-run-" +
            Num(r.id) + ".txt\">Download the recording</a> (play it with <code>korvozap --replay FILE</code>)</p>\n";
  } else if (r.status == "queued") {
    html += "<p><strong>Waiting:</strong> the board has not played this run yet.</p>\n";
  } else {
    // Any status not named in these branches falls through to "Refused".
    html += r.status == "unverified"
                ? "<p class=\"refused\"><strong>Not verified:</strong> the board could not finish playing it.</p>\n"
                : "<p class=\"refused\"><strong>Refused.</strong></p>\n";
    // The reason itself is not put in the page, which reads the same for everyone. The paragraph
    // stays hidden until the script has fetched the verdict with the player's token; it finds the
    // run and the player in the data attributes.
    html +=
        "<p class=\"muted\">Only the player who sent it sees why, in the browser they play in.</p>\n"
        "<p id=\"mine\" hidden aria-live=\"polite\" data-run=\"" +
        Num(r.id) + "\" data-player=\"" + EscapeHtml(r.player) + "\"></p>\n";
  }
  return html + Foot();
}

std::string Site::PlayerPage(const PlayerView& view) const {
  std::string html = Head("Player " + view.name) + Heading("Player " + view.name);
  // best and rank are read only when has_best is set. The table below does not depend on it, and
  // can list games from the tools board too.
  if (view.has_best) {
    const BoardEntry& b = view.best;
    html += "<p>Best: <strong>" + Num(b.score) + "</strong> in world " + Num(b.world) + ", rank <strong>" +
            Num(view.rank) + "</strong> on the board (" + RunLink(b.run) + ", " + TimeTag(b.date) + ")</p>\n";
  } else {
    html += "<p>No verified game on the board yet.</p>\n";
  }
  html += "<table>\n<caption>" + EscapeHtml(view.name) + "'s verified games, best first";
  // A list of exactly the limit is taken as possibly cut short, so the caption says it holds the
  // best ones.
  if (static_cast<long long>(view.games.size()) == PlayerView::kPlayerGames) {
    html += " (the best " + Num(PlayerView::kPlayerGames) + ")";
  }
  html += "</caption>\n<thead><tr>" + Th("Score", "n") + Th("World", "n") + Th("Ended", "wide") + Th("Time", "n wide") +
          Th("Date") + Th("Run") + "</tr></thead>\n<tbody>\n";
  for (const PlayerView::Game& g : view.games) {
    html += "<tr><th scope=\"row\" class=\"n\">" + Num(g.game.score) + "</th>" + NumCell(Num(g.game.world)) +
            "<td class=\"wide\">" + EscapeHtml(g.game.ended) + "</td>" +
            NumCell(EscapeHtml(PlayTime(g.game.last_pass - g.game.first_pass + 1)), true) + "<td>" +
            TimeTag(g.submitted) + "</td><td>" + RunLink(g.run) + (g.tools ? " (tools board)" : "") + "<br>" +
            Watch(g.run, g.game.first_pass) + "</td></tr>\n";
  }
  if (view.games.empty()) html += "<tr><td colspan=\"6\">None yet.</td></tr>\n";
  html += "</tbody></table>\n";
  return html + Foot();
}

// what completes the sentence "has no such ..." and is escaped here, so it is passed as plain
// text.
std::string Site::NotFoundPage(const std::string& what) const {
  return Head("Not found") + Heading("Not found") + "<p>This board has no such " + EscapeHtml(what) +
         ".</p>\n<p><a href=\"/\">Back to the board</a></p>\n" + Foot();
}

// Needs nothing but what Site already holds, so it can be built while the database is down.
std::string Site::UnavailablePage() const {
  return Head("Unavailable") + Heading("Unavailable") +
         "<p>The board's database is not available; try again in a minute.</p>\n" + Foot();
}

// The script is loaded with defer, so the document is parsed before it looks for elements. Units
// are tried from the largest down: a date 7200 seconds ago is under a day but over an hour, and
// reads "2 hours ago". If localStorage has no entry, JSON.parse yields null and the script stops
// quietly, as it does when the stored name differs from the run's player, ignoring case. The
// reason is set through textContent, so markup in it is shown as text.
const std::string& Site::Script() {
  // Relative dates beside the board's absolute ones (so the page kept in
  // memory never goes stale), and a refused run's reason for the player who
  // sent it: the browser page keeps {name, token} in localStorage under the
  // key in <html data-board-key>; the token goes in a header, never a URL.
  static const std::string kScript = R"js('use strict';
(function () {
  const format = new Intl.RelativeTimeFormat('en', {numeric: 'auto'});
  const units = [['year', 31536000], ['month', 2592000], ['week', 604800], ['day', 86400], ['hour', 3600],
                 ['minute', 60], ['second', 1]];
  function relative(date) {
    const s = (date.getTime() - Date.now()) / 1000;
    for (const [unit, size] of units) {
      if (Math.abs(s) >= size || unit === 'second') return format.format(Math.round(s / size), unit);
    }
    return '';
  }
  for (const t of document.querySelectorAll('time[datetime]')) {
    const date = new Date(t.getAttribute('datetime'));
    if (isNaN(date.getTime())) continue;
    const span = document.createElement('span');
    span.className = 'rel';
    span.textContent = relative(date);
    t.after(span);
  }

  const mine = document.getElementById('mine');
  if (!mine) return;
  let player = null;
  try {
    player = JSON.parse(localStorage.getItem(document.documentElement.dataset.boardKey));
  } catch (e) {
    return;
  }
  if (!player || typeof player.name !== 'string' || typeof player.token !== 'string' ||
      player.name.toLowerCase() !== mine.dataset.player.toLowerCase()) {
    return;
  }
  fetch('/api/runs/' + encodeURIComponent(mine.dataset.run) + '/verdict',
        {headers: {Authorization: 'Bearer ' + player.token}, cache: 'no-store'})
      .then((r) => (r.ok ? r.json() : null))
      .then((verdict) => {
        if (!verdict || typeof verdict.reason !== 'string') return;
        mine.textContent = 'You sent this run. The board says: ' + verdict.reason;
        mine.hidden = false;
      })
      .catch(() => {});
})();
)js";
  // The string is built once, on the first call, and lives until the program ends, so callers may
  // keep the reference.
  return kScript;
}
