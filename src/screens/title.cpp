/*
 * Shows the title menu in a loop of its own, where each pass reads the buttons, acts on them,
 * draws and presents. title_screen resets title_view and enters TitleMenuLoop, which keeps the
 * selection and the credit's position there. Choosing PLAY sets gamestate and returns to the
 * caller.
 */
#include "screens/title.h"

#include <cstring>

#include "draw/audio.h"
#include "draw/blit.h"
#include "draw/input.h"
#include "draw/loop.h"
#include "draw/text.h"

namespace {

struct MenuItem {
  const char* text;
  int y;
};
// Entry 0 is a filler, so selected, kept within 1 to 3 by the two move tests, indexes the table
// directly.
constexpr MenuItem kItems[4] = {{"", 0}, {"PLAY", 180}, {"CREDIT", 198}, {"EXIT", 216}};
constexpr const char* kCursor = ">       <";
constexpr const char* kCredit = "KORVO ZAP V1.0, BY TORLE";

}  // namespace

void title_screen() {
  TitleView& v = title_view;
  v.selected = 1;
  v.cursor_y = 180;
  v.credit_on = 0;
  v.credit_x = 329;  // Kept on purpose: off screen, like 489 below (NOT-BUGS.md).
  TitleMenuLoop();
}

void TitleMenuLoop() {
  TitleView& v = title_view;
  const int credit_length = static_cast<int>(std::strlen(kCredit));
  for (;;) {
    DrawBg(title, 0, 0, 0);
    // Kept on purpose: UP on PLAY takes no press, so UP and DOWN together move
    // down there (NOT-BUGS.md).
    if (keys(kButtonUp) && v.selected > 1 && old_key == 0) {
      v.selected -= 1;
      old_key = 1;
      PlaySound(sfx_move);
    }
    if (keys(kButtonDown) && v.selected <= 2 && old_key == 0) {
      v.selected += 1;
      old_key = 1;
      PlaySound(sfx_move);
    }
    // A move taken above has already set old_key, so a START in the same pass is ignored.
    if ((keys(kButtonStart) || keys(kButtonX)) && old_key == 0) {
      switch (v.selected) {
        case 1:
          PlaySound(sfx_select);
          HaltMusic();
          play_ingame = 1;
          // PLAY goes through the next-world screen, because InitWorld at its end sets up the
          // formation and starts play.
          gamestate = kStateNextWorld;
          old_key = 1;
          // Kept on purpose: the frame loop presents this frame with only the
          // title picture on it (NOT-BUGS.md).
          return;
        case 2:
          v.credit_x = 489;
          v.credit_on = 1;
          PlaySound(sfx_select);
          old_key = 1;
          break;
        case 3:
          PlaySound(sfx_select);
          old_key = 1;
          ExitToLauncher();
        default: break;
      }
    }
    for (int i = 1; i <= 3; ++i) DrawText9_center_x(font9, kItems[i].text, static_cast<uint16_t>(kItems[i].y), 0);
    DrawText9_center_x(font9, kItems[v.selected].text, static_cast<uint16_t>(kItems[v.selected].y), 1);
    v.cursor_y = kItems[v.selected].y;
    DrawText9_center_x(font9, kCursor, static_cast<uint16_t>(v.cursor_y), 0);
    if (v.credit_on) {
      v.credit_x -= 1;
      // The 24 characters count 9 pixels each, 216 in all, so the text wraps at x -226 back to
      // 329.
      if (v.credit_x + 9 * credit_length < -9) v.credit_x = 329;
    }
    DrawText9(font9, kCredit, v.credit_x, 231, 2);
    // The latch opens only when all four buttons are up, so rolling from one to another gives no
    // second action.
    if (!keys(kButtonX) && !keys(kButtonStart) && !keys(kButtonUp) && !keys(kButtonDown)) old_key = 0;
    Present(Loop::kTitle);
  }
}
