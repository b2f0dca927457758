/*
 * Loads the listed asset files into handles in the game record and later frees them by kind.
 * kHandles and kAssetList are walked with the same index, and a row's kind decides which pointer
 * type its handle is cast to, so order and kinds must agree. LoadAssets stops at the first failure
 * and leaves the earlier assets in their handles, where FreeAssets finds them.
 */
#include "shell/assets.h"

#include <cstdio>
#include <utility>

#include "draw/backend.h"

namespace {

// Where each file of the list goes: the address of its handle in the game
// record.
void* const kHandles[kAssetCount] = {
#define KZ_ASSET(HANDLE, KIND, PATH, PROGRESS, MIN_W, MIN_H) static_cast<void*>(&game.HANDLE),
    KZ_ASSET_FILES(KZ_ASSET)
#undef KZ_ASSET
};

}  // namespace

bool LoadAssets(Error* error) {
  const Backend& machine = Machine();
  for (int i = 0; i < kAssetCount; ++i) {
    const AssetInfo& row = kAssetList[i];
    void* handle = kHandles[i];
    std::fputs(row.progress, stdout);
    Error reason;
    switch (row.kind) {
      case AssetKind::Picture: {
        Picture* p = machine.load_picture(row.path, &reason);
        *static_cast<Picture**>(handle) = p;
        // The handle is already stored at this point, so a picture refused for its size still
        // belongs to the record and FreeAssets can release it. The test of p keeps a failed load
        // away from the size calls; it is reported just below.
        if (p && (PictureWidth(p) < row.min_width || PictureHeight(p) < row.min_height)) {
          return Fail(error, "%s is %d x %d pixels, smaller than the %d x %d its layout needs", row.path,
                      PictureWidth(p), PictureHeight(p), row.min_width, row.min_height);
        }
        if (!p) return Fail(error, "cannot load %s: %s", row.path, reason.text);
        break;
      }
      case AssetKind::Sound: {
        void* device = nullptr;
        if (!machine.load_sound(row.path, &device, &reason)) {
          return Fail(error, "cannot load %s: %s", row.path, reason.text);
        }
        Sound* s = NewSound(row.handle, device);
        *static_cast<Sound**>(handle) = s;
        if (!s) {
          // No Sound took the device over, so no handle leads to it and it must be released here;
          // the music case does the same.
          if (device) machine.free_sound(device);
          return Fail(error, "cannot load %s: too many sounds", row.path);
        }
        break;
      }
      case AssetKind::Music: {
        void* device = nullptr;
        if (!machine.load_music(row.path, &device, &reason)) {
          return Fail(error, "cannot load %s: %s", row.path, reason.text);
        }
        Music* mu = NewMusic(row.handle, device);
        *static_cast<Music**>(handle) = mu;
        if (!mu) {
          if (device) machine.free_music(device);
          return Fail(error, "cannot load %s: too many music pieces", row.path);
        }
        break;
      }
    }
  }
  return true;
}

void FreeAssets() {
  // Music is halted by the caller first; then pictures, music, sounds.
  for (AssetKind kind : {AssetKind::Picture, AssetKind::Music, AssetKind::Sound}) {
    for (int i = 0; i < kAssetCount; ++i) {
      if (kAssetList[i].kind != kind) continue;
      switch (kind) {
        // The exchange empties the handle as it frees, so a second FreeAssets cannot pass the old
        // pointer again.
        case AssetKind::Picture: FreePicture(std::exchange(*static_cast<Picture**>(kHandles[i]), nullptr)); break;
        case AssetKind::Sound: FreeSound(std::exchange(*static_cast<Sound**>(kHandles[i]), nullptr)); break;
        case AssetKind::Music: FreeMusic(std::exchange(*static_cast<Music**>(kHandles[i]), nullptr)); break;
      }
    }
  }
}
