// Notices over the picture the window shows: the volume, a screenshot
// written, full screen refused, and where the replay player or frame advance
// stands, in the game's 9 x 9 font on a backing of the game's night blue
// framed in its blue, in the bottom-right corner (clear of the formation and
// the status line) for two seconds. They are drawn into the window's surface after the game's
// screen was copied into it, never into the game's screen: screenshots,
// exported frames, traces and the harness's --screenshot stay as they are.
#include <cstdio>
#include <cstring>

#include "backends/desktop/desktop.h"
#include "backends/sdl/sdl_backend.h"
#include "draw/picture.h"
#include "state/game.h"
#include "state/palette.h"
#include "state/sheets.h"

namespace {

constexpr long long kShownNs = 2000000000LL;  // how long a notice stays
constexpr int kMaxLines = 4;
constexpr int kLineChars = 34;  // what fits across the screen beside the margins
constexpr int kStyle = 2;       // the status line's style
constexpr int kMargin = 2;      // between the box and the screen's edges, and between boxes
constexpr int kPadding = 3;     // between the box's frame and the text

struct Notice {
  char lines[kMaxLines][kLineChars + 1] = {};
  int count = 0;
  long long until = 0;  // 0: not shown
};

Notice g_notice;  // a one-off notice (volume, screenshot, full screen)
Notice g_player;  // the replay player's or frame advance's place
char g_player_text[200] = "";

// The font holds the characters 32 to 95: small letters become capitals, the
// few signs of the window's title outside it become the nearest inside.
// Returns the bytes of text consumed.
int FontChars(const char* text, char* out, int* n) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  auto put = [&](const char* s) {
    for (; *s; ++s) out[(*n)++] = *s;
  };
  if (t[0] == 0xC2 && t[1] == 0xBD) {  // one half
    put("1/2");
    return 2;
  }
  if (t[0] == 0xC3 && t[1] == 0x97) {  // times
    put("X");
    return 2;
  }
  if (t[0] >= 0x80) {  // any other sign outside ASCII: left out
    int len = 1;
    while ((t[len] & 0xC0) == 0x80) ++len;
    return len;
  }
  char c = static_cast<char>(t[0]);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == '{' || c == '}') c = c == '{' ? '(' : ')';
  if (c == '|') c = '/';
  if (c == '~' || c == '`') c = '-';
  if (c < 32 || c > 95) c = ' ';
  char s[2] = {c, 0};
  put(s);
  return 1;
}

// A text becomes lines at each " · " (the separator of the window's title)
// and at each newline; a line too long is wrapped at its spaces onto the
// lines left (a board's refusal reads from its start), and what still does
// not fit keeps its end.
void SetLines(Notice* notice, const char* text) {
  notice->count = 0;
  const char* p = text;
  while (*p && notice->count < kMaxLines) {
    char line[256];
    int n = 0;
    while (*p && *p != '\n' && std::strncmp(p, " \u00b7 ", 4) != 0 && n < 240) p += FontChars(p, line, &n);
    if (*p == '\n') {
      ++p;
    } else if (std::strncmp(p, " \u00b7 ", 4) == 0) {
      p += 4;
    }
    while (n > 0 && line[n - 1] == ' ') --n;
    if (n == 0) continue;
    const char* at = line;
    while (n > kLineChars && notice->count < kMaxLines - 1) {
      int cut = kLineChars;  // the last space that leaves a line that fits
      while (cut > 0 && at[cut] != ' ') --cut;
      if (cut == 0) cut = kLineChars;  // a word longer than a line
      int length = cut;
      while (length > 0 && at[length - 1] == ' ') --length;
      std::memcpy(notice->lines[notice->count], at, length);
      notice->lines[notice->count][length] = '\0';
      ++notice->count;
      at += cut;
      n -= cut;
      while (n > 0 && *at == ' ') ++at, --n;
    }
    int from = n > kLineChars ? n - kLineChars : 0;
    std::memcpy(notice->lines[notice->count], at + from, n - from);
    notice->lines[notice->count][n - from] = '\0';
    if (from > 0) std::memcpy(notice->lines[notice->count], "...", 3);
    ++notice->count;
  }
}

// One glyph of the font's sheet onto the surface, its colour key left out.
void DrawGlyph(SDL_Surface* s, const Picture* font, char c, int x, int y) {
  const SheetFont& f = sheet::kFont9;
  int cx = f.CellX(c), cy = f.CellY(c, kStyle);
  for (int j = 0; j < f.h; ++j) {
    if (y + j < 0 || y + j >= s->h || cy + j >= font->h) continue;
    Uint16* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + (y + j) * s->pitch);
    for (int i = 0; i < f.w; ++i) {
      int at = (cy + j) * font->w + cx + i;
      if (x + i < 0 || x + i >= s->w || cx + i >= font->w || (font->clear && font->clear[at])) continue;
      row[x + i] = font->pixels[at];
    }
  }
}

void FillBox(SDL_Surface* s, int left, int top, int w, int h, uint32_t rgb) {
  const Uint16 pixel = NarrowPixel(rgb);
  for (int y = top < 0 ? 0 : top; y < top + h && y < s->h; ++y) {
    Uint16* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = left < 0 ? 0 : left; x < left + w && x < s->w; ++x) row[x] = pixel;
  }
}

// The notice's box, right-aligned, its bottom at y bottom; returns the y
// above it.
int DrawNotice(SDL_Surface* s, const Picture* font, const Notice& notice, int bottom) {
  const SheetFont& f = sheet::kFont9;
  int widest = 0;
  for (int i = 0; i < notice.count; ++i) {
    int w = static_cast<int>(std::strlen(notice.lines[i])) * f.w;
    if (w > widest) widest = w;
  }
  int box_w = widest + 2 * (kPadding + 1);
  int box_h = notice.count * (f.h + 1) - 1 + 2 * (kPadding + 1);
  int left = s->w - kMargin - box_w;
  int top = bottom - box_h;
  FillBox(s, left, top, box_w, box_h, palette::kBlue);  // the frame
  FillBox(s, left + 1, top + 1, box_w - 2, box_h - 2, palette::kNight);
  for (int i = 0; i < notice.count; ++i) {
    int w = static_cast<int>(std::strlen(notice.lines[i])) * f.w;
    int x = left + 1 + kPadding + widest - w;  // each line right-aligned
    for (const char* c = notice.lines[i]; *c; ++c, x += f.w) {
      DrawGlyph(s, font, *c, x, top + 1 + kPadding + i * (f.h + 1));
    }
  }
  return top - kMargin;
}

}  // namespace

void ClearNotices() {
  g_notice = Notice();
  g_player = Notice();
  g_player_text[0] = '\0';
}

void ShowNotice(const char* text) {
  SetLines(&g_notice, text);
  g_notice.until = g_notice.count > 0 ? MonotonicNs() + kShownNs : 0;
}

void SetPlayerNotice(const char* text) {
  bool was_shown = g_player_text[0] != '\0';
  std::snprintf(g_player_text, sizeof g_player_text, "%s", text ? text : "");
  SetLines(&g_player, g_player_text);
  if (g_player.count == 0) {
    g_player.until = 0;
  } else if (!was_shown) {
    PlayerNoticeAgain();  // the player begins: shown for a moment
  }
}

void PlayerNoticeAgain() {
  if (g_player_text[0]) g_player.until = MonotonicNs() + kShownNs;
}

void DrawNotices(SDL_Surface* surface) {
  if (!font9 || !surface || surface->format->BytesPerPixel != 2) return;
  long long now = 0;
  bool player = g_player.until != 0 && (now = MonotonicNs()) < g_player.until;
  bool notice = g_notice.until != 0 && (now ? now : (now = MonotonicNs())) < g_notice.until;
  if (!player && !notice) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int y = surface->h - kMargin;
  if (player) y = DrawNotice(surface, font9, g_player, y);
  if (notice) DrawNotice(surface, font9, g_notice, y);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}
