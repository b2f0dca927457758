// libFuzzer target: the input-script parser. Whatever the bytes, it either
// accepts them with runs that make sense (and that read back the same once
// written out again) or refuses them with a short one-line "NAME:LINE:
// reason" message; fed in pieces, as a file is read, it does the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "harness/input_script.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint32_t kButtons = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 14);

// The same script fed in pieces of a size chosen by its first byte.
void CheckPieces(const std::string& text, bool accepted, const InputScript& whole, const std::string& whole_error) {
  const size_t piece = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 61;
  InputScript script;
  InputScriptReader reader("fuzz", &script);
  Error error;
  bool ok = true;
  for (size_t at = 0; ok && at < text.size(); at += piece) {
    ok = reader.Feed(text.data() + at, std::min(piece, text.size() - at), &error);
  }
  ok = ok && reader.Finish(&error);
  Check(ok == accepted);
  if (!ok) {
    Check(whole_error == error.text);
    return;
  }
  Check(script.runs.size() == whole.runs.size() && script.total_passes == whole.total_passes);
  for (size_t i = 0; i < script.runs.size(); ++i) {
    Check(script.runs[i].count == whole.runs[i].count && script.runs[i].mask == whole.runs[i].mask);
  }
  Check(script.checks.size() == whole.checks.size() && script.recorded_by == whole.recorded_by);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  InputScript script;
  Error reason;
  bool accepted = ParseInputScript(text, "fuzz", &script, &reason);
  const std::string error = reason.text;
  CheckPieces(text, accepted, script, error);
  if (!accepted) {
    Check(error.rfind("fuzz:", 0) == 0);
    Check(error.find(": ", 5) != std::string::npos);
    // The offending text is quoted short, with its control bytes escaped.
    Check(error.size() <= 160);
    for (char c : error) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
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
  Check(ParseInputScript(written, "again", &again, &reason));
  Check(again.runs.size() == script.runs.size());
  for (size_t i = 0; i < again.runs.size(); ++i) {
    Check(again.runs[i].count == script.runs[i].count && again.runs[i].mask == script.runs[i].mask);
  }
  return 0;
}
