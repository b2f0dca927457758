// The calls the browser backend makes of its page (browser.h), linked into
// the program with --js-library. Each hands over to the page's own object,
// Module.kz (page/korvozap.js); the two that wait for the page (the pace and
// the decoding of a sound) sleep through Asyncify, so the game's loops keep
// their shape.
mergeInto(LibraryManager.library, {
  kz_key_code: function (index, code) {
    Module.kz.keyCode(index, UTF8ToString(code));
  },
  kz_open_screen: function (unpaced) {
    Module.kz.openScreen(unpaced !== 0);
  },
  kz_pace__deps: ['$Asyncify'],
  kz_pace: function (unpaced) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.kz.pace(unpaced !== 0, wakeUp);
    });
  },
  kz_show: function (pixels, w, h) {
    Module.kz.show(HEAPU16.subarray(pixels >> 1, (pixels >> 1) + w * h), w, h);
  },
  kz_keys: function (held, words) {
    Module.kz.keys(HEAPU32.subarray(held >> 2, (held >> 2) + words));
  },
  kz_pads: function (state, pads, buttons, axes) {
    return Module.kz.pads(HEAP32.subarray(state >> 2, (state >> 2) + pads * (buttons + axes)), pads, buttons, axes);
  },
  kz_audio_open: function (channels) {
    return Module.kz.audioOpen(channels) ? 1 : 0;
  },
  kz_load_audio__deps: ['$Asyncify'],
  kz_load_audio: function (bytes, size, music) {
    var copy = HEAPU8.slice(bytes, bytes + size);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.kz.loadAudio(copy.buffer, music !== 0, wakeUp);
    });
  },
  kz_play_sound: function (handle) {
    Module.kz.playSound(handle);
  },
  kz_play_music: function (handle, loops, plays) {
    Module.kz.playMusic(handle, loops, plays);
  },
  kz_halt_music: function () {
    Module.kz.haltMusic();
  },
  kz_quit: function () {
    Module.kz.quit();
  },
});
