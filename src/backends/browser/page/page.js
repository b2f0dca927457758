// The page around the game: the canvas and its scale, full screen, the start
// gate (the game runs behind it from the start, its title on the canvas,
// unheard and deaf to the controls until the gate is passed), the keyboard
// and game pads, Web Audio, the pacing, and the harness
// that tests and tools drive by the page's query:
//   index.html?input=PATH&frames=N&shots=A,B,C&trace=1&autostart=1&sound=1&start=N
// input: an input script fetched relative to the page, replayed as --input
// does, unpaced and without the start gate; frames: end after pass N; trace:
// the desktop's --trace lines; shots: the screens of those passes as PNG; the
// results go into <pre id="harness">, ending with "DONE STATUS". A replay is
// silent and unpaced unless sound=1, which plays it at the game's pace with
// its sound (a score board's watch links); start: with input, the passes
// before N are played unseen and unheard, as --start-at does.
'use strict';

(function () {
  // The facts the page shares with the game (facts.js, written by the build
  // from src/state/display.h).
  const facts = window.kzFacts;
  const kPassMs = 1000 / facts.kPassesPerSecond;
  const kMaxScale = facts.kMaxScale;
  const kRoomAcross = facts.kWindowRoomAcross, kRoomDown = facts.kWindowRoomDown;
  document.title = facts.kGameName;
  const kYieldMs = 50;  // an unpaced run gives the page its turn this often
  const kScaleKey = 'korvozap-scale';

  const query = new URLSearchParams(location.search);
  const harness = {
    input: query.get('input'),
    frames: query.get('frames'),
    shots: (query.get('shots') || '').split(',').filter((s) => s !== ''),
    trace: query.get('trace') === '1',
    autostart: query.get('autostart') === '1',
    sound: query.get('sound') === '1',
    start: query.get('start'),
  };
  const replay = harness.input !== null;
  // Harness runs and autostart have no gate.
  let gatePassed = false;
  const harnessRun = replay || harness.frames !== null || harness.trace || harness.shots.length > 0;
  gatePassed = harnessRun || harness.autostart;
  const $ = (id) => document.getElementById(id);
  const out = $('harness');
  const canvas = $('screen');
  const g = canvas.getContext('2d', { alpha: false });
  const image = g.createImageData(320, 240);
  const rgba = new Uint32Array(image.data.buffer);

  // 5-6-5 to the canvas's bytes (R, G, B, A in memory), each channel widened
  // as the desktop's screenshots widen it: v * 255 / (2^n - 1), rounded down.
  const widen = new Uint32Array(65536);
  for (let v = 0; v < 65536; ++v) {
    const r = Math.floor(((v >> 11) * 255) / 31);
    const gr = Math.floor((((v >> 5) & 63) * 255) / 63);
    const b = Math.floor(((v & 31) * 255) / 31);
    widen[v] = (0xff000000 | (b << 16) | (gr << 8) | r) >>> 0;
  }

  function log(text) {
    $('log').textContent += text + '\n';
  }

  // ---- scale and full screen ----------------------------------------------------

  function fittingScale(w, h) {
    return Math.max(1, Math.min(Math.floor(w / 320), Math.floor(h / 240)));
  }
  let scale = parseInt(localStorage.getItem(kScaleKey), 10);
  if (!(scale >= 1 && scale <= kMaxScale)) scale = 0;  // 0: the largest that fits
  function applyScale() {
    let s = scale || fittingScale(window.innerWidth - kRoomAcross, window.innerHeight - kRoomDown);
    if (document.fullscreenElement) s = fittingScale(screen.width, screen.height);
    canvas.style.width = 320 * s + 'px';
    canvas.style.height = 240 * s + 'px';
    $('scale-text').textContent = s + '\u00d7';
  }
  function changeScale(step) {
    const now = scale || fittingScale(window.innerWidth - kRoomAcross, window.innerHeight - kRoomDown);
    scale = Math.max(1, Math.min(kMaxScale, now + step));
    localStorage.setItem(kScaleKey, String(scale));
    applyScale();
  }
  $('smaller').onclick = () => changeScale(-1);
  $('larger').onclick = () => changeScale(+1);
  $('full').onclick = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('frame').requestFullscreen().catch((e) => log('full screen refused: ' + e));
  };
  document.addEventListener('fullscreenchange', applyScale);
  window.addEventListener('resize', applyScale);
  applyScale();

  // ---- the keyboard -------------------------------------------------------------

  const keyIndex = new Map();  // KeyboardEvent.code -> the backend's key number
  let held = new Set(), tapped = new Set();
  let listening = false;
  // F5, F11 and F12 stay the browser's (reload, full screen, its tools), and
  // so do its shortcuts with Ctrl or Meta and a letter or digit; the key
  // still counts for the game (Left Ctrl fires).
  function browserKeeps(e) {
    return e.code === 'F5' || e.code === 'F11' || e.code === 'F12' ||
        ((e.ctrlKey || e.metaKey) && /^(Key|Digit)/.test(e.code));
  }
  function onKey(e) {
    const i = keyIndex.get(e.code);
    if (i === undefined || !gatePassed) return;
    if (!browserKeeps(e)) e.preventDefault();
    if (e.type === 'keydown') {
      if (!e.repeat) tapped.add(i);
      held.add(i);
    } else {
      held.delete(i);
    }
  }
  function listen() {
    if (listening) return;
    listening = true;
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
    window.addEventListener('blur', () => held.clear());
  }

  // ---- game pads: the standard mapping to the game-controller numbering ---------

  // PadButton n (draw/bindings.h) is the standard mapping's button kPadFrom[n].
  const kPadFrom = [0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5, 12, 13, 14, 15];
  // A pad's record, as the backend lays it out (kz_pads in browser.h):
  // `buttons` buttons (0 or 1), then `axes` axes (-32768 to 32767).
  function readPads(state, count, buttons, axes) {
    if (!gatePassed) return 0;
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    let n = 0;
    for (const pad of pads) {
      if (!pad || !pad.connected || n >= count) continue;
      const at = n * (buttons + axes);
      for (let b = 0; b < buttons; ++b) {
        const button = pad.buttons[kPadFrom[b]];
        state[at + b] = button && button.pressed ? 1 : 0;
      }
      for (let a = 0; a < axes; ++a) {
        const v = pad.axes[a] || 0;
        state[at + buttons + a] = Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
      }
      ++n;
    }
    return n;
  }

  // ---- sound --------------------------------------------------------------------

  const audio = {
    ctx: null,
    buffers: [null],  // handle -> AudioBuffer
    channels: [],  // the effect channels (kEffectChannels): a source playing, or null
    music: null,
    requests: [],  // every request, as the trace names them: "sfx", "music:LOOPS", "halt"
    started: 0,    // sources started
  };
  function audioOpen(channels) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return false;
    audio.channels = new Array(channels).fill(null);
    audio.ctx = new Context({ sampleRate: 44100 });
    // Silent behind the start gate: what starts now is heard once it opens.
    if (!gatePassed) audio.ctx.suspend();
    return true;
  }
  function playSound(handle) {
    audio.requests.push('sfx');
    const i = audio.channels.indexOf(null);  // the first free channel, else dropped
    if (i < 0) return;
    const source = audio.ctx.createBufferSource();
    source.buffer = audio.buffers[handle];
    source.connect(audio.ctx.destination);
    source.onended = () => {
      if (audio.channels[i] === source) audio.channels[i] = null;
    };
    audio.channels[i] = source;
    source.start();
    ++audio.started;
  }
  function stopMusic() {
    if (audio.music) audio.music.stop();
    audio.music = null;
  }
  // plays: how many times (-1: forever, draw/audio.h's MusicPlays); the
  // repeats join without a gap.
  function playMusic(handle, loops, plays) {
    audio.requests.push('music:' + loops);
    stopMusic();
    const buffer = audio.buffers[handle];
    const source = audio.ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.ctx.destination);
    source.loop = plays < 0 || plays > 1;
    const at = audio.ctx.currentTime;
    source.start(at);
    if (plays > 1) source.stop(at + plays * buffer.duration);
    source.onended = () => {
      if (audio.music === source) audio.music = null;
    };
    audio.music = source;
    ++audio.started;
  }

  // The whole loop freezes while the tab is hidden: no animation frames come,
  // and the sound is held.
  document.addEventListener('visibilitychange', () => {
    if (!audio.ctx || finished) return;
    if (document.hidden) audio.ctx.suspend();
    else if (gatePassed) audio.ctx.resume();
  });

  // ---- pacing: kPassesPerSecond passes a second from the animation frames ---------------------

  // Passes are due on a schedule counted from a fixed start, whatever the
  // display's rate; a frame a little early for its pass (a quarter pass)
  // lets it through, a frame more than a pass late starts the schedule
  // afresh (after a hidden tab, say).
  const pacing = {
    started: false, start: 0, count: 0, due: 0,  // the schedule
    first: -1, last: -1,                         // the frame times of the first and the latest pass let through
    lastYield: 0, wokeAt: 0, busy: 0, passes: 0, slowest: 0,  // the harness's figures
  };
  const channel = new MessageChannel();
  let pendingYield = null;
  channel.port1.onmessage = () => {
    const wake = pendingYield;
    pendingYield = null;
    pacing.wokeAt = performance.now();
    wake(pacing.wokeAt);
  };
  function pace(unpaced, wake) {
    const now = performance.now();
    if (pacing.wokeAt > 0) {
      pacing.busy += now - pacing.wokeAt;
      pacing.slowest = Math.max(pacing.slowest, now - pacing.wokeAt);
      ++pacing.passes;
    }
    if (unpaced || replay) {
      if (now - pacing.lastYield < kYieldMs) {
        pacing.wokeAt = now;
        wake(now);
        return;
      }
      pacing.lastYield = now;
      pendingYield = wake;
      channel.port2.postMessage(0);
      return;
    }
    const frame = (t) => {
      if (!pacing.started || t - pacing.due > kPassMs) {
        pacing.started = true;
        pacing.start = t;
        pacing.count = 0;
        pacing.due = t;
      }
      if (t < pacing.due - kPassMs / 4) {
        requestAnimationFrame(frame);
        return;
      }
      ++pacing.count;
      pacing.due = pacing.start + pacing.count * kPassMs;
      if (pacing.first < 0) pacing.first = t;
      pacing.last = t;
      pacing.wokeAt = performance.now();
      wake(pacing.wokeAt);
    };
    requestAnimationFrame(frame);
  }

  // ---- the harness's results ----------------------------------------------------

  let finished = false;
  let firstPassAt = 0;
  let quitting = false;

  // A 24-bit BMP the backend wrote, as a PNG data URL.
  function bmpToPng(bytes) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const offset = v.getUint32(10, true), w = v.getInt32(18, true), h = v.getInt32(22, true);
    const pitch = (w * 3 + 3) & ~3;
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const cg = c.getContext('2d');
    const img = cg.createImageData(w, h);
    for (let y = 0; y < h; ++y) {
      const row = offset + (h - 1 - y) * pitch;
      for (let x = 0; x < w; ++x) {
        const o = (y * w + x) * 4;
        img.data[o] = bytes[row + 3 * x + 2];
        img.data[o + 1] = bytes[row + 3 * x + 1];
        img.data[o + 2] = bytes[row + 3 * x];
        img.data[o + 3] = 255;
      }
    }
    cg.putImageData(img, 0, 0);
    return c.toDataURL('image/png');
  }

  function finish(status) {
    if (finished) return;
    finished = true;
    if (audio.ctx) audio.ctx.suspend();
    const lines = [];
    const FS = Module.FS;
    if (harness.trace && FS) {
      try {
        const text = FS.readFile('/harness/trace.txt', { encoding: 'utf8' });
        if (text.length > 0) lines.push(text.replace(/\n$/, ''));
      } catch (e) {
        // no trace was written: the run ended before its first pass
      }
    }
    for (const n of harness.shots) {
      try {
        lines.push('SHOT ' + n + ' ' + bmpToPng(FS.readFile('/harness/shot-' + n + '.bmp')));
      } catch (e) {
        // that pass was never reached
      }
    }
    lines.push('DONE ' + status);
    out.textContent = lines.join('\n') + '\n';
    $('stats').textContent =
      'load to first pass: ' + firstPassAt.toFixed(1) + ' ms\n' +
      'passes: ' + pacing.passes + '\n' +
      'busy ms per pass: ' + (pacing.passes > 0 ? pacing.busy / pacing.passes : 0).toFixed(4) + '\n' +
      'slowest pass ms: ' + pacing.slowest.toFixed(2) + '\n' +
      'audio requests: ' + audio.requests.join(' ') + '\n' +
      'audio sources started: ' + audio.started + '\n';
    document.documentElement.dataset.done = String(status);
    if (!harnessRun) log('The game has ended: reload the page to play again.');
  }

  // ---- what the backend calls (library.js) --------------------------------------

  const kz = {
    keyCode(index, code) {
      keyIndex.set(code, index);
    },
    openScreen() {
      listen();
      canvas.tabIndex = 0;
      canvas.focus();
    },
    pace,
    show(pixels) {
      if (firstPassAt === 0) firstPassAt = performance.now();
      for (let i = 0; i < pixels.length; ++i) rgba[i] = widen[pixels[i]];
      g.putImageData(image, 0, 0);
    },
    keys(words) {
      words.fill(0);
      for (const i of held) words[i >> 5] |= 1 << (i & 31);
      for (const i of tapped) words[i >> 5] |= 1 << (i & 31);
      tapped.clear();
    },
    pads: readPads,
    audioOpen,
    loadAudio(bytes, music, wake) {
      audio.ctx.decodeAudioData(bytes).then(
        (buffer) => {
          audio.buffers.push(buffer);
          wake(audio.buffers.length - 1);
        },
        () => wake(0));
    },
    playSound,
    playMusic,
    haltMusic() {
      audio.requests.push('halt');
      stopMusic();
    },
    quit() {
      quitting = true;
      stopMusic();
    },
    audio,
    pacing,
  };

  // ---- starting the program -----------------------------------------------------

  // The script's name in the program's messages: the path the query gave
  // when it is a plain relative one, kept under /harness (the working folder
  // while the run starts).
  const inputName = replay && /^[\w.\-/]+$/.test(harness.input) && !harness.input.startsWith('/') &&
      !harness.input.split('/').includes('..') ? harness.input : 'input.txt';

  function programArguments() {
    const args = ['--data', '/data'];
    if (replay) {
      args.push('--input', inputName);
      if (!harness.sound) args.push('--headless');
      if (harness.start !== null) args.push('--start-at', harness.start);
    }
    if (harness.frames !== null) args.push('--frames', harness.frames);
    if (harness.trace) args.push('--trace', '/harness/trace.txt');
    for (const n of harness.shots) args.push('--screenshot', n + ':/harness/shot-' + n + '.bmp');
    return args;
  }

  // The program starts as soon as it can, behind the gate when there is one.
  let runtimeReady = false, inputText = null, started = false;
  function maybeStart() {
    if (started || !runtimeReady || (replay && inputText === null)) return;
    started = true;
    const FS = Module.FS;
    FS.mkdir('/harness');
    if (replay) {
      let dir = '/harness';
      for (const part of inputName.split('/').slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile('/harness/' + inputName, inputText);
    }
    FS.chdir('/harness');
    Module.callMain(programArguments());
  }

  if (replay) {
    fetch(harness.input).then(
      (r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
      .then((text) => {
        inputText = text;
        maybeStart();
      }, (e) => {
        log('korvozap: cannot read ' + harness.input + ': ' + e.message);
        finish(2);
      });
  }

  // Browsers keep sound off until the player acts: a click or a key opens
  // the gate, and the sound with it. The key that opens it is the gate's
  // alone: the game never sees it.
  if (!(harnessRun || harness.autostart)) {
    const gate = $('gate');
    gate.hidden = false;
    const pass = (e) => {
      if (e.type === 'keydown' && (e.code === 'F5' || e.code === 'F11' || e.code === 'F12')) return;
      if (e.type === 'keydown') {
        e.preventDefault();
        e.stopPropagation();
      }
      gate.hidden = true;
      window.removeEventListener('keydown', pass, true);
      gate.removeEventListener('click', pass);
      gatePassed = true;
      if (audio.ctx && !document.hidden) audio.ctx.resume();
      canvas.focus();
    };
    window.addEventListener('keydown', pass, true);
    gate.addEventListener('click', pass);
  }

  window.Module = {
    kz,
    // The browser keeps no settings file (the scale lives in localStorage):
    // with no absolute home folder the game neither reads nor writes one.
    preRun: [() => {
      ENV.HOME = 'none';
    }],
    print: log,
    printErr: log,
    canvas,
    // Called when the program ends (exit, or main returning), and also when
    // main first sleeps, which is not an end.
    quit(status, toThrow) {
      const sleeping = typeof Asyncify !== 'undefined' && Asyncify.currData && !quitting;
      if (sleeping) return;
      finish(status);
      throw toThrow;
    },
    onRuntimeInitialized() {
      runtimeReady = true;
      maybeStart();
    },
    onAbort(what) {
      log('korvozap: aborted: ' + what);
      finish(134);
    },
  };
  // The program's ExitStatus ends the call stack it was thrown from; it is
  // not an error of the page.
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
})();
