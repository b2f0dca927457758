// The title menu: PLAY, CREDIT and EXIT.
#pragma once

// What one visit of the title shows; kept in a global so that the harness
// can report it.
struct TitleView {
  int selected;  // 1 PLAY, 2 CREDIT, 3 EXIT
  int cursor_y;
  int credit_on;  // the credit line scrolls
  int credit_x;
};
extern TitleView title_view;

// Runs the title's own loop until PLAY is chosen (EXIT leaves the program).
void title_screen();
