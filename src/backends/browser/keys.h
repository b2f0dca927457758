// The keys the page reports, by the DOM's key codes ("ArrowUp"), each with
// the name SDL gives the key, which is how the settings and the bindings name
// keys on every machine. The index of a key is its number in kz_keys' masks.
#pragma once

struct BrowserKey {
  const char* code;  // KeyboardEvent.code
  const char* name;  // SDL's name of the key
};
extern const BrowserKey kBrowserKeys[];
extern const int kBrowserKeyCount;
