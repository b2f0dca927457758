// How the game is shown on every machine: its name, its pace, and the whole
// steps its window is scaled by. The browser's page takes these numbers from
// here too: the build writes them into the page's facts.js
// (src/backends/browser/CMakeLists.txt reads each `constexpr` line below,
// so keep them one to a line, each a plain number or string).
#pragma once

// The name in the window's title and the page's.
constexpr char kGameName[] = "Korvo Zap";

// The passes a second: the game's clock, the pacing of every machine that
// paces, the passes played unseen, exported videos and the replay player's
// seconds all count in these.
constexpr int kPassesPerSecond = 60;

// The largest whole scale a player may choose for the window or the page.
constexpr int kMaxScale = 16;
// Room left around a scaled window for its frame and title bar and for the
// desktop's panels (the page's: for its bar and margins), so that the window
// manager need not shrink it.
constexpr int kWindowRoomAcross = 16;
constexpr int kWindowRoomDown = 80;

// The hall of fame's place in the window's title ("Korvo Zap · hall of fame ·
// 1 of 2"); its table shows which row it is on itself, so no notice over the
// picture repeats it.
constexpr char kHallOfFameName[] = "hall of fame";
