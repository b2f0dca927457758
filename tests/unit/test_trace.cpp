// The trace's keys: written in the order of the game record's field list,
// and the same, in the same order, as docs/harness.md lists them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness/trace.h"

namespace {

// The keys of one trace line, in order.
std::vector<std::string> TraceKeys(Loop loop) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_NE(out, nullptr);
  WriteTraceLine(out, 7, loop);
  std::fclose(out);
  std::string line(text, size);
  std::free(text);
  EXPECT_EQ(line.back(), '\n');
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The keys docs/harness.md lists for the trace: the names in backquotes of
// the paragraph that introduces them.
std::vector<std::string> DocumentedKeys() {
  std::ifstream file(KZ_SOURCE_DIR "/docs/harness.md");
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  size_t start = all.find("The trace (`--trace FILE`) has one JSON object per line");
  EXPECT_NE(start, std::string::npos) << "docs/harness.md no longer describes the trace";
  if (start == std::string::npos) return {};
  const std::string paragraph = all.substr(start, all.find("\n\n", start) - start);
  std::vector<std::string> keys;
  for (size_t open = paragraph.find('`'); open != std::string::npos; open = paragraph.find('`', open + 1)) {
    size_t close = paragraph.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string quoted = paragraph.substr(open + 1, close - open - 1);
    if (!quoted.empty() && quoted.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos) {
      keys.push_back(quoted);
    }
    open = close;
  }
  return keys;
}

TEST(Trace, TheHarnessDocListsEveryKeyInTheOrderTheTraceWritesThem) {
  EXPECT_EQ(DocumentedKeys(), TraceKeys(Loop::kTitle));
}

TEST(Trace, TitlePassesAloneShowTheTitleMenu) {
  std::vector<std::string> title = TraceKeys(Loop::kTitle);
  std::vector<std::string> others;
  for (const std::string& key : title) {
    if (key != "selected" && key != "credit_x" && key != "credit_on") others.push_back(key);
  }
  EXPECT_EQ(others.size() + 3, title.size());
  EXPECT_EQ(TraceKeys(Loop::kFrame), others);
  EXPECT_EQ(TraceKeys(Loop::kPause), others);
}

}  // namespace
