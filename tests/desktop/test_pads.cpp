// Game pads through the SDL 1.2 compatibility layer's game-controller mode:
// a virtual pad is plugged in while the game runs, read by the role of each
// button, and unplugged again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "backends/desktop/pads.h"
#include "draw/backend.h"
#include "support/virtual_pad.h"

namespace {

constexpr uint32_t Bit(int button) { return 1u << button; }
constexpr uint32_t kUp = Bit(0), kLeft = Bit(2), kDown = Bit(4), kRight = Bit(6), kStart = Bit(8), kSelect = Bit(9),
                   kFire = Bit(14);

class VirtualPad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dummy window never has the keyboard focus, and SDL ignores pads
    // while the program's windows are in the background unless told not to.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    BackendOptions options;
    options.headless = true;  // the dummy video driver; pads are still read
    options.pads = true;
    Bind(&options.bindings);
    Error error;
    ASSERT_TRUE(machine_.init(options, &error)) << error.text;
    ASSERT_TRUE(machine_.open_screen(&error)) << error.text;
    machine_.open_controls();
    ASSERT_EQ(OpenPadCount(), 0);
    if (!AttachVirtualPad()) GTEST_SKIP() << "the SDL layer offers no virtual pads";
    attached_ = true;
    machine_.present();  // the present step notices the new pad
  }
  void TearDown() override {
    if (attached_) DetachVirtualPad();
    machine_.quit();
  }
  // The pad controls of the game's buttons: the defaults, unless changed.
  virtual void Bind(Bindings*) {}
  // The buttons the game reads after one present.
  uint32_t Read() {
    machine_.present();
    return machine_.buttons();
  }
  const Backend& machine_ = BuiltInBackend();
  bool attached_ = false;
};

TEST_F(VirtualPad, PluggedInWhilePlayingIsReadAndUnpluggedIsDropped) {
  EXPECT_EQ(OpenPadCount(), 1);
  SetVirtualPadButton(kPadStart, true);
  EXPECT_EQ(Read(), kStart);
  DetachVirtualPad();
  attached_ = false;
  EXPECT_EQ(Read(), 0u);
  EXPECT_EQ(OpenPadCount(), 0);
}

struct ButtonCase {
  PadButton button;
  uint32_t game_buttons;
};

TEST_F(VirtualPad, ButtonsAreReadByTheirRole) {
  const ButtonCase cases[] = {
      {kPadUp, kUp},       {kPadDown, kDown},   {kPadLeft, kLeft},  {kPadRight, kRight},
      {kPadStart, kStart}, {kPadBack, kSelect}, {kPadSouth, kFire}, {kPadWest, kFire},
      {kPadEast, 0},       {kPadNorth, 0},      {kPadGuide, 0},     {kPadLeftShoulder, 0},
  };
  for (const ButtonCase& c : cases) {
    SetVirtualPadButton(c.button, true);
    EXPECT_EQ(Read(), c.game_buttons) << "pad button " << c.button;
    SetVirtualPadButton(c.button, false);
    EXPECT_EQ(Read(), 0u) << "pad button " << c.button << " released";
  }
  SetVirtualPadButton(kPadLeft, true);
  SetVirtualPadButton(kPadSouth, true);
  EXPECT_EQ(Read(), kLeft | kFire);
}

struct StickCase {
  PadAxis axis;
  int value;
  uint32_t game_buttons;
};

TEST_F(VirtualPad, LeftStickSteersOnlyWhenPushedHalfWay) {
  const StickCase cases[] = {
      {kPadLeftX, -32768, kLeft}, {kPadLeftX, 32767, kRight}, {kPadLeftY, -32768, kUp}, {kPadLeftY, 32767, kDown},
      {kPadLeftX, -16384, kLeft}, {kPadLeftX, -16000, 0},     {kPadLeftY, 9000, 0},     {kPadRightX, 32767, 0},
  };
  for (const StickCase& c : cases) {
    SetVirtualPadAxis(c.axis, c.value);
    EXPECT_EQ(Read(), c.game_buttons) << "axis " << c.axis << " at " << c.value;
    SetVirtualPadAxis(c.axis, 0);
    EXPECT_EQ(Read(), 0u);
  }
}

// Presents until the game is told to close, for at most limit_ms; the time
// that took, or -1 when it was not told.
long long MsUntilClosed(const Backend& machine, int limit_ms) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (!machine.present()) return ms;
    if (ms > limit_ms) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The way out without a keyboard: Back and Start held together for a second
// close the game, as a closed window does; either alone, or the two let go
// before the second is up, do not.
TEST_F(VirtualPad, BackAndStartHeldASecondCloseTheGame) {
  SetVirtualPadButton(kPadBack, true);
  EXPECT_EQ(MsUntilClosed(machine_, 1300), -1) << "Back alone closed the game";
  SetVirtualPadButton(kPadStart, true);
  EXPECT_EQ(Read(), kStart | kSelect);  // the game still sees both
  EXPECT_EQ(MsUntilClosed(machine_, 500), -1) << "closed before a second";
  SetVirtualPadButton(kPadBack, false);
  EXPECT_EQ(MsUntilClosed(machine_, 1300), -1) << "Start alone closed the game";
  SetVirtualPadButton(kPadBack, true);
  long long ms = MsUntilClosed(machine_, 3000);
  EXPECT_GE(ms, 1000) << "the chord closed the game too soon";
  EXPECT_NE(ms, -1) << "the chord held did not close the game";
}

// The player's own pad controls, as a settings file gives them.
class ReboundPad : public VirtualPad {
 protected:
  void Bind(Bindings* b) override {
    b->pad[kBindFire] = {"B", "rightshoulder"};
    b->pad[kBindSelect] = {};
    b->pad[kBindUp] = {"leftx+", "y"};
    b->pad[kBindStart] = {"start", "y"};
  }
};

TEST_F(ReboundPad, GivesTheButtonsBoundToItsControls) {
  const ButtonCase cases[] = {
      {kPadEast, kFire},         {kPadRightShoulder, kFire}, {kPadSouth, 0}, {kPadWest, 0},         {kPadBack, 0},
      {kPadNorth, kUp | kStart}, {kPadStart, kStart},        {kPadUp, 0},    {kPadLeftShoulder, 0},
  };
  for (const ButtonCase& c : cases) {
    SetVirtualPadButton(c.button, true);
    EXPECT_EQ(Read(), c.game_buttons) << "pad button " << c.button;
    SetVirtualPadButton(c.button, false);
    EXPECT_EQ(Read(), 0u) << "pad button " << c.button << " released";
  }
  SetVirtualPadAxis(kPadLeftX, 32767);
  EXPECT_EQ(Read(), kRight | kUp);
  SetVirtualPadAxis(kPadLeftX, 0);
}

}  // namespace
