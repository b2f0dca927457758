// The PNG writer of the screenshots: a file that cannot be written is
// reported with the system's reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draw/png.h"
#include "support/run.h"

namespace {

TEST(WritePng, AFullDiskIsReportedWithTheSystemsReason) {
  // Noise, so that the picture does not compress to less than a buffer.
  std::vector<uint8_t> pixels(320 * 240 * 3);
  uint32_t x = 12345;
  for (uint8_t& p : pixels) {
    x = x * 1103515245u + 12345u;
    p = static_cast<uint8_t>(x >> 24);
  }
  Error error;
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(WritePng(full, 320, 240, false, pixels.data(), &error));
  std::fclose(full);
  EXPECT_STREQ(error.text, "No space left on device");

  TempDir dir;
  std::FILE* file = std::fopen(dir.File("ok.png").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(WritePng(file, 320, 240, false, pixels.data(), &error)) << error.text;
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_GT(ReadText(dir.File("ok.png")).size(), 100000u);
}

}  // namespace
