// libFuzzer target: the input-script parser. Whatever the bytes, it either
// accepts them with runs that make sense (and that read back the same once
// written out again) or refuses them with a "NAME:LINE: reason" message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/input_script.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint32_t kButtons = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 14);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  InputScript script;
  std::string error;
  if (!ParseInputScript(text, "fuzz", &script, &error)) {
    Check(error.rfind("fuzz:", 0) == 0);
    Check(error.find(": ", 5) != std::string::npos);
    return 0;
  }
  long long total = 0;
  std::string written;
  for (const InputRun& run : script.runs) {
    Check(run.count >= 1);
    Check((run.mask & ~kButtons) == 0);
    total += run.count;
    written += std::to_string(run.count) + " " + FormatButtons(run.mask) + "\n";
  }
  Check(total == script.total_passes);
  for (size_t i = 1; i < script.checks.size(); ++i) Check(script.checks[i - 1].pass <= script.checks[i].pass);

  InputScript again;
  Check(ParseInputScript(written, "again", &again, &error));
  Check(again.runs.size() == script.runs.size());
  for (size_t i = 0; i < again.runs.size(); ++i) {
    Check(again.runs[i].count == script.runs[i].count && again.runs[i].mask == script.runs[i].mask);
  }
  return 0;
}
