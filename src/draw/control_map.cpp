/*
 * Turns the bindings into a key table and a list of pad controls, which the two Mapped functions
 * then only read. MapControls has to run first; until then both tables are empty and no button is
 * reported.
 */
#include "draw/control_map.h"

namespace {

uint32_t g_key_buttons[kMaxMachineKeys];

struct PadBinding {
  const PadControl* control;
  uint32_t button;  // the game's button mask
};
// One entry per control bound, with every button it gives.
constexpr int kMaxPadBindings = 64;
PadBinding g_pad_bindings[kMaxPadBindings];
int g_pad_binding_count = 0;

}  // namespace

void MapControls(const Bindings& bindings, int key_count, const char* (*key_name)(int key)) {
  if (key_count > kMaxMachineKeys) key_count = kMaxMachineKeys;
  // Both tables are emptied first, so a second call replaces the old bindings.
  for (uint32_t& b : g_key_buttons) b = 0;
  g_pad_binding_count = 0;
  for (int i = 0; i < kBoundButtons; ++i) {
    uint32_t button = 1u << kBoundButtonInfo[i].number;
    for (const std::string& name : bindings.keys[i]) {
      for (int key = 0; key < key_count; ++key) {
        const char* machine_name = key_name(key);
        // OR keeps earlier bindings: a key bound to up and fire gives 1 + 16384 = 16385.
        if (machine_name && *machine_name && SameKeyName(name, machine_name)) g_key_buttons[key] |= button;
      }
    }
    for (const std::string& name : bindings.pad[i]) {
      const PadControl* control = FindPadControl(name);
      if (!control) continue;
      // Comparing addresses is enough, since FindPadControl returns pointers into one table.
      int at = 0;
      while (at < g_pad_binding_count && g_pad_bindings[at].control != control) ++at;
      if (at == g_pad_binding_count) {
        if (at == kMaxPadBindings) continue;
        g_pad_bindings[g_pad_binding_count++] = {control, 0};
      }
      g_pad_bindings[at].button |= button;
    }
  }
}

uint32_t MappedKeyButtons(int key) { return key >= 0 && key < kMaxMachineKeys ? g_key_buttons[key] : 0; }

uint32_t MappedPadButtons(const void* pad, const PadReader& reader) {
  uint32_t mask = 0;
  for (int i = 0; i < g_pad_binding_count; ++i) {
    const PadControl& c = *g_pad_bindings[i].control;
    bool held;
    if (c.axis) {
      int value = reader.axis(pad, c.index);
      // The threshold itself counts: for direction -1, -16384 is held and -16383 is not.
      held = c.direction < 0 ? value <= -kStickThreshold : value >= kStickThreshold;
    } else {
      held = reader.button(pad, c.index);
    }
    if (held) mask |= g_pad_bindings[i].button;
  }
  return mask;
}
