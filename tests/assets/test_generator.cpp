// The generator as a program: repeatable output and clean failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "asset_files.h"
#include "image.h"
#include "state/assets.h"

namespace fs = std::filesystem;

namespace {

// Runs the asset generator as a child process through the shell and judges it by its exit code,
// its log and the files it writes. run_tool launches one run with both output streams sent to a
// log, and slurp brings files and logs back as strings to compare or search. One test builds twice
// from the same sources and compares bytes; the other feeds bad input. Both clear their folder
// under the temporary directory before they start.
int run_tool(const std::string& args, const std::string& log) {
  std::string cmd = std::string("\"") + KZ_ASSET_TOOL + "\" " + args + " > \"" + log + "\" 2>&1";
  int rc = std::system(cmd.c_str());
  // A tool killed by a signal gives -1, which matches none of the expected codes 0, 1 and 2.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string slurp(const std::string& path) {
  std::vector<uint8_t> v;
  kz::read_file(path, v);
  return std::string(v.begin(), v.end());
}

TEST(Generator, SameSourcesGiveTheSameBytes) {
  const fs::path base = fs::path(::testing::TempDir()) / "kz_assets_twice";
  fs::remove_all(base);
  const std::string a = (base / "a").string(), b = (base / "b").string();
  // The log lies beside the removed folder, because the shell opens it before the tool starts.
  ASSERT_EQ(run_tool("\"" + a + "\" \"" + std::string(KZ_ASSET_SOURCES) + "\"", (base.string() + ".log")), 0);
  ASSERT_EQ(run_tool("\"" + b + "\" \"" + std::string(KZ_ASSET_SOURCES) + "\"", (base.string() + ".log")), 0);
  for (const AssetInfo& asset : kAssetList) {
    const char* f = asset.path;
    std::string first = slurp(a + "/" + f), second = slurp(b + "/" + f);
    // Two empty strings would compare equal, so emptiness is ruled out first.
    ASSERT_FALSE(first.empty()) << f;
    EXPECT_TRUE(first == second) << f << " differs between runs";
    EXPECT_TRUE(first == slurp(kzt::asset_path(f))) << f << " differs from the build's copy";
  }
  fs::remove_all(base);
}

TEST(Generator, FailsCleanlyOnMissingOrBrokenSources) {
  const fs::path base = fs::path(::testing::TempDir()) / "kz_assets_broken";
  fs::remove_all(base);
  fs::create_directories(base);
  const std::string log = (base / "log").string();

  EXPECT_EQ(run_tool("", log), 2) << "no arguments: usage";
  EXPECT_EQ(run_tool("\"" + (base / "out").string() + "\" \"" + (base / "nowhere").string() + "\"", log), 1);
  EXPECT_NE(slurp(log).find("cannot open"), std::string::npos) << slurp(log);

  // A copy of the sources with one broken art file names the file and line.
  const fs::path src = base / "src";
  fs::copy(KZ_ASSET_SOURCES, src, fs::copy_options::recursive);
  {
    std::string ship = slurp((src / "art/ship.txt").string());
    // The marker is 18 characters long with its newline, so this overwrites the first pixel of the
    // first row.
    ship.replace(ship.find("image ship mirror\n") + 18, 1, "Q");
    std::vector<uint8_t> bytes(ship.begin(), ship.end());
    ASSERT_TRUE(kz::write_file((src / "art/ship.txt").string(), bytes));
  }
  EXPECT_EQ(run_tool("\"" + (base / "out").string() + "\" \"" + src.string() + "\"", log), 1);
  EXPECT_NE(slurp(log).find("ship.txt:"), std::string::npos) << slurp(log);
  EXPECT_NE(slurp(log).find("'Q' not in palette"), std::string::npos) << slurp(log);
  fs::remove_all(base);
}

}  // namespace
