// The page around the game: the canvas and its scale, full screen, the start
// gate (a line below the canvas; the game runs from the start, its title on
// the canvas, unheard and deaf to the controls until the gate is passed), the keyboard
// and game pads, Web Audio, the pacing, and the harness
// that tests and tools drive by the page's query:
//   index.html?input=PATH&frames=N&shots=A,B,C&trace=1&autostart=1&sound=1&start=N
// input: an input script fetched relative to the page, replayed as --input
// does, unpaced and without the start gate; frames: end after pass N; trace:
// the desktop's --trace lines; shots: the screens of those passes as PNG; the
// results go into <pre id="harness">, ending with "DONE STATUS". A replay is
// silent and unpaced unless sound=1, which plays it at the game's pace with
// its sound (a score board's watch links); start: with input, the passes
// before N are played unseen and unheard, as --start-at does; keep=1: with
// input, the run is kept as a player's run is (--keep-runs).
//
// The player's runs are kept in the browser's storage (IndexedDB, mounted at
// /kz: the data folder /kz/korvozap, as the desktop's), and the hall of fame
// is shown beside the canvas: each game can be watched in the page
//   index.html?watch=runs/NAME&start=FIRST&end=LAST    (or watch=opened/NAME)
// at the game's pace with its sound (P pauses, F held or 4x plays four
// times as fast, Home starts again), downloaded as its recording, and sent
// to the score board that serves the page; a recording file of any
// platform can be opened to be watched.
'use strict';

(function () {
  // The facts the page shares with the game (facts.js, written by the build
  // from src/state/display.h and player_name.h).
  const facts = window.kzFacts;
  const kPassMs = 1000 / facts.kPassesPerSecond;
  const kMaxScale = facts.kMaxScale;
  const kRoomAcross = facts.kWindowRoomAcross, kRoomDown = facts.kWindowRoomDown;
  document.title = facts.kGameName;
  // The game's colours for the page's style sheet: --kz-night is kNight.
  for (const [name, colour] of Object.entries(facts.kPalette)) {
    document.documentElement.style.setProperty('--kz-' + name.slice(1).toLowerCase(), colour);
  }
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
    keep: query.get('keep') === '1',
    watch: query.get('watch'),
    end: query.get('end'),
  };
  // A game watched from the page's storage: a kept run, or an opened file.
  const kWatchPattern = /^(runs|opened)\/[\w.\-]{1,96}$/;
  const watching = harness.watch !== null && kWatchPattern.test(harness.watch);
  const kDataRoot = '/kz';  // IndexedDB's folder: XDG_DATA_HOME of the game
  const kOpenedDir = kDataRoot + '/opened';
  function watchedPath(watch) {
    return watch.startsWith('runs/') ? kDataRoot + '/korvozap/' + watch : kOpenedDir + '/' + watch.slice(7);
  }
  // Harness runs and autostart have no gate.
  let gatePassed = false;
  const harnessRun = harness.input !== null || harness.frames !== null || harness.trace || harness.shots.length > 0;
  gatePassed = harnessRun || harness.autostart;
  const $ = (id) => document.getElementById(id);
  const out = $('harness');
  const canvas = $('screen');
  const g = canvas.getContext('2d', { alpha: false });
  // Until the game's first pass (the program and its pictures and sounds are
  // still on their way): its name and "Loading" in its colours, so that the
  // canvas is never a black hole, nor a screenshot taken as the page loads.
  g.fillStyle = facts.kPalette.kNight;
  g.fillRect(0, 0, 320, 240);
  g.textAlign = 'center';
  g.fillStyle = facts.kPalette.kAmber;
  g.font = 'bold 28px sans-serif';
  g.fillText(facts.kGameName, 160, 112);
  g.fillStyle = facts.kPalette.kSilver;
  g.font = '13px sans-serif';
  g.fillText('Loading\u2026', 160, 140);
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
  // The largest scale that leaves room for the page's bar, the start gate
  // while it shows, and the hall of fame beside the picture when the window
  // is wide enough for both (else the table goes below it).
  const kHallGap = 16;  // #main's gap, page.css
  function autoScale() {
    const gate = $('gate');
    const down = kRoomDown + (gate.hidden ? 0 : gate.offsetHeight + 6);
    const across = window.innerWidth - kRoomAcross;
    const hall = $('hall').offsetWidth + kHallGap;
    const h = window.innerHeight - down;
    return across - hall >= 320 ? fittingScale(across - hall, h) : fittingScale(across, h);
  }
  function applyScale() {
    let s = scale || autoScale();
    if (document.fullscreenElement) s = fittingScale(screen.width, screen.height);
    canvas.style.width = 320 * s + 'px';
    canvas.style.height = 240 * s + 'px';
    $('scale-text').textContent = s + '\u00d7';
  }
  function changeScale(step) {
    const now = scale || autoScale();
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
  // Keys typed into the page's own fields (the board name) are theirs.
  function typing(e) {
    return e.target instanceof HTMLInputElement;
  }
  function onKey(e) {
    const i = keyIndex.get(e.code);
    if (i === undefined || !gatePassed || typing(e)) return;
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
    out: null,     // the gain everything goes through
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
    // Everything is heard through one gain: silent while a game is watched
    // at 4x.
    audio.out = audio.ctx.createGain();
    audio.out.connect(audio.ctx.destination);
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
    source.connect(audio.out);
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
    source.connect(audio.out);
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
    askHall();
    const now = performance.now();
    if (pacing.wokeAt > 0) {
      pacing.busy += now - pacing.wokeAt;
      pacing.slowest = Math.max(pacing.slowest, now - pacing.wokeAt);
      ++pacing.passes;
    }
    if (watching) {
      watchPace(wake);
      return;
    }
    // A replay plays unpaced, but with its sound at the game's pace.
    if (unpaced || (harness.input !== null && !harness.sound)) {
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

  // Watching a game: the same schedule, its step a pass at 1x and a quarter
  // pass at 4x; a pass already due when the game asks goes through at once,
  // so that 4x needs no display of 240 frames a second. Nothing goes
  // through while paused, or before the start gate is passed.
  const watch = { speed: 1, paused: false, held: null, shown: 0 };
  function watchStep() {
    return kPassMs / watch.speed;
  }
  function watchPace(wake) {
    const go = (t) => {
      ++watch.shown;
      showWatchState();
      pacing.wokeAt = t;
      wake(t);
    };
    const frame = (t) => {
      if (watch.paused || !gatePassed) {
        watch.held = frame;
        return;
      }
      if (!pacing.started || t - pacing.due > watchStep()) {
        pacing.started = true;
        pacing.start = t;
        pacing.count = 0;
        pacing.due = t;
      }
      if (t < pacing.due - watchStep() / 4) {
        requestAnimationFrame(frame);
        return;
      }
      ++pacing.count;
      pacing.due = pacing.start + pacing.count * watchStep();
      go(performance.now());
    };
    const now = performance.now();
    if (!watch.paused && gatePassed && pacing.started && now >= pacing.due - watchStep() / 4 &&
        now - pacing.due <= watchStep()) {
      ++pacing.count;
      pacing.due = pacing.start + pacing.count * watchStep();
      pendingYield = go;
      channel.port2.postMessage(0);
      return;
    }
    requestAnimationFrame(frame);
  }
  function watchGoOn() {
    pacing.started = false;  // the schedule starts afresh
    if (watch.held && !watch.paused && gatePassed) {
      const frame = watch.held;
      watch.held = null;
      requestAnimationFrame(frame);
    }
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
    if (watching) {
      showWatchState();
    } else if (!harnessRun) {
      log('The game has ended: reload the page to play again.');
    }
    // The run's last passes and its place in the table reach the storage.
    (keepsRun && started ? store() : Promise.resolve()).then(() => {
      document.documentElement.dataset.stored = '1';
    });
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
    store,  // what a tab does as it is hidden or closed (the tests' too)
  };

  // ---- the player's storage: runs kept in IndexedDB -----------------------------

  // Played in the page, and not a watched game or a harness run (unless
  // keep=1): the run is kept in the data folder, on IndexedDB.
  const keepsRun = !watching && (harness.input === null || harness.keep);
  let storing = null, storeAgain = false;
  // The files of /kz this tab knows to be in the storage: read from it at
  // load, or written by this tab. Every tab of the page (and every window of
  // the browser) keeps its runs in the one storage, so a tab writes what it
  // changed and removes only what it knew and no longer holds (a run the
  // hall of fame let go): the runs another tab wrote meanwhile are never
  // touched. (Emscripten's FS.syncfs(false) would make the storage this
  // tab's folder, deleting every other tab's runs.)
  const known = new Set();
  function dataMount() {
    return Module.FS.lookupPath(kDataRoot).node.mount;
  }
  function storeMerging(done) {
    const IDBFS = Module.FS.filesystems.IDBFS;
    const mount = dataMount();
    IDBFS.getLocalSet(mount, (e, local) => {
      if (e) return done(e);
      IDBFS.getRemoteSet(mount, (e2, remote) => {
        if (e2) return done(e2);
        const mine = Object.keys(local.entries);
        for (const p of Object.keys(remote.entries)) {
          // Another tab's file: kept as it is stored.
          if (!local.entries[p] && !known.has(p)) local.entries[p] = remote.entries[p];
        }
        IDBFS.reconcile(local, remote, (e3) => {
          if (!e3) {
            known.clear();
            for (const p of mine) known.add(p);
          }
          done(e3);
        });
      });
    });
  }
  // Writes what changed in /kz to IndexedDB; resolves once it is written.
  function store() {
    if (storing) {
      storeAgain = true;
      return storing;
    }
    storing = new Promise((resolve) => {
      storeMerging((e) => {
        if (e) log('korvozap: cannot keep the run in the browser\'s storage: ' + e);
        resolve();
      });
    }).then(() => {
      storing = null;
      if (storeAgain) {
        storeAgain = false;
        return store();
      }
      return undefined;
    });
    return storing;
  }
  function openStorage(done) {
    const FS = Module.FS;
    FS.mkdir(kDataRoot);
    FS.mount(FS.filesystems.IDBFS, {}, kDataRoot);
    FS.syncfs(true, (e) => {
      if (e) log('korvozap: the browser\'s storage cannot be read (' + e + '): nothing is kept');
      FS.filesystems.IDBFS.getLocalSet(dataMount(), (e2, local) => {
        if (!e2) for (const p of Object.keys(local.entries)) known.add(p);
        done();
      });
    });
  }
  if (keepsRun) {
    setInterval(() => {
      if (started && !finished) store();
    }, 3000);
    document.addEventListener('visibilitychange', () => {
      if (document.hidden && started) store();
    });
    window.addEventListener('pagehide', () => {
      if (started) store();
    });
  }

  // ---- the hall of fame beside the canvas ---------------------------------------

  const kHallKey = 'korvozap-hall';  // the table last shown, for the pages that watch
  const kBoardKey = facts.kBoardKey;  // {name, token} of the player on the board serving the page
  const freshGames = new Set();  // NEW once, shown for the page's life
  let hallText = null;
  let board = false;  // the page is served by a score board
  const verdicts = new Map();  // run -> what the board said

  function playTime(passes) {
    const s = Math.floor(passes / facts.kPassesPerSecond);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  function baseName(path) {
    return path.slice(path.lastIndexOf('/') + 1);
  }
  function button(text, title, action) {
    const b = document.createElement('button');
    b.textContent = text;
    b.title = title;
    b.onclick = action;
    return b;
  }
  function watchGame(game) {
    const at = new URLSearchParams({ watch: 'runs/' + baseName(game.run), start: game.first_pass, end: game.last_pass });
    const go = () => {
      location.search = '?' + at.toString();
    };
    if (keepsRun && started && !finished) store().then(go);
    else go();
  }
  function downloadRun(game) {
    let bytes;
    try {
      bytes = Module.FS.readFile(game.run);
    } catch (e) {
      log('korvozap: ' + baseName(game.run) + ' is no longer kept');
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    a.download = baseName(game.run);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }
  function renderHall(games) {
    const body = $('hall-rows');
    body.textContent = '';
    $('hall-empty').hidden = games.length > 0;
    for (const game of games) {
      const key = game.run + ':' + game.first_pass;
      if (game.new) freshGames.add(key);
      const row = body.insertRow();
      const date = game.date ? game.date.slice(0, 10) : 'now';
      const cells = [game.rank, game.score, game.world, game.ended, date, playTime(game.passes)];
      for (const c of cells) row.insertCell().textContent = String(c);
      const mark = row.insertCell();
      mark.textContent = game.checks_failed ? 'BAD' : freshGames.has(key) ? 'NEW' : '';
      const actions = row.insertCell();
      const watchButton = button('Watch', 'watch this game from its first pass', () => watchGame(game));
      watchButton.disabled = game.checks_failed;
      if (game.checks_failed) watchButton.title = 'this run failed its checks: it is not played';
      actions.appendChild(watchButton);
      actions.appendChild(button('Download', 'the run\'s recording file', () => downloadRun(game)));
      if (board) {
        actions.appendChild(button('Submit', 'send the run to the score board that serves this page',
            () => submitRun(game)));
        const said = row.insertCell();
        said.className = 'verdict';
        said.dataset.run = game.run;
        said.textContent = verdicts.get(game.run) || '';
      }
    }
  }
  // Drawn again only when what it shows changes: a game's NEW mark, once
  // seen, stays for the page's life, so the game clearing it changes
  // nothing here (and a row under the pointer is not replaced).
  let hallShown = null;
  function showHall(text) {
    if (text === hallText) return;
    hallText = text;
    let games = [];
    try {
      games = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (keepsRun) localStorage.setItem(kHallKey, text);
    const shown = JSON.stringify(games.map((g) => [g, g.new || freshGames.has(g.run + ':' + g.first_pass)]),
        (key, value) => (key === 'new' ? undefined : value));
    if (shown === hallShown) return;
    hallShown = shown;
    renderHall(games);
  }
  // The game is asked for its table as it asks for its next pass (pace),
  // before it sleeps: the program must not be entered while it sleeps.
  let hallWanted = true;
  function refreshHall() {
    if (keepsRun) hallWanted = true;
    else showHall(localStorage.getItem(kHallKey) || '[]');
  }
  function askHall() {
    // A harness run shows no table while it plays: what it keeps stays NEW.
    if (!hallWanted || !keepsRun || harnessRun) return;
    hallWanted = false;
    showHall(Module.UTF8ToString(Module._kz_hall_of_fame_json()));
  }
  setInterval(refreshHall, 1000);

  // A recording file from any platform, watched from its first pass: kept
  // (one at a time) beside the runs, so that the page can start again on it.
  const kMaxRecording = 16 * 1024 * 1024;
  $('open-file').onchange = (e) => {
    const file = e.target.files[0];
    if (!file) return;
    if (file.size > kMaxRecording) {
      log('korvozap: ' + file.name + ' is larger than a recording can be (16 MB)');
      return;
    }
    file.arrayBuffer().then((buffer) => {
      const FS = Module.FS;
      const name = (file.name.replace(/[^\w.\-]/g, '_').slice(-64) || 'recording.txt').replace(/^\.+/, '_');
      if (!FS.analyzePath(kOpenedDir).exists) FS.mkdir(kOpenedDir);
      for (const old of FS.readdir(kOpenedDir)) {
        if (old !== '.' && old !== '..') FS.unlink(kOpenedDir + '/' + old);
      }
      FS.writeFile(kOpenedDir + '/' + name, new Uint8Array(buffer));
      store().then(() => {
        location.search = '?' + new URLSearchParams({ watch: 'opened/' + name }).toString();
      });
    });
  };

  // ---- the score board that serves the page -------------------------------------

  function boardPlayer() {
    try {
      return JSON.parse(localStorage.getItem(kBoardKey)) || {};
    } catch (e) {
      return {};
    }
  }
  async function boardCall(path, options) {
    const r = await fetch('../api/' + path, options);
    let body = {};
    try {
      body = await r.json();
    } catch (e) {
      // not JSON: the status says it
    }
    return { status: r.status, body };
  }
  // The verdict shows on the run's rows, also when the table is drawn again.
  async function submitRun(game) {
    const say = (text) => {
      verdicts.set(game.run, text);
      for (const cell of document.querySelectorAll('#hall-rows td.verdict')) {
        if (cell.dataset.run === game.run) cell.textContent = text;
      }
    };
    const name = $('board-name').value.trim();
    let player = boardPlayer();
    if (player.name !== name || !player.token) {
      if (!new RegExp(facts.kPlayerNamePattern).test(name)) {
        say('choose a board name first: ' + facts.kPlayerNameRule);
        return;
      }
      const made = await boardCall('players', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name }),
      });
      if (made.status !== 201) {
        say(made.status === 409 ? 'the name ' + name + ' is taken: choose another' :
            'the board refused the name: ' + (made.body.error || made.status));
        return;
      }
      player = { name: made.body.name, token: made.body.token };
      localStorage.setItem(kBoardKey, JSON.stringify(player));
    }
    let text;
    try {
      text = Module.FS.readFile(game.run, { encoding: 'utf8' });
    } catch (e) {
      say('this run is no longer kept');
      return;
    }
    say('sending');
    const sent = await boardCall('runs', {
      method: 'POST', headers: { Authorization: 'Bearer ' + player.token, 'Content-Type': 'text/plain' }, body: text,
    });
    if (sent.status === 409) {
      say('already on the board');
      return;
    }
    if (sent.status !== 202) {
      say('refused: ' + (sent.body.error || sent.status));
      return;
    }
    for (let i = 0; i < 600; ++i) {
      const run = await boardCall('runs/' + sent.body.id, {});
      if (run.status === 200 && run.body.status === 'verified') {
        const best = Math.max(0, ...run.body.games.map((g) => g.score));
        say('verified: best score ' + best);
        showWorld();
        return;
      }
      if (run.status === 200 && run.body.status === 'refused') {
        say('refused: ' + run.body.reason);
        return;
      }
      say('queued');
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    say('still queued: look on the board later');
  }
  // The world's board beside the player's own table: its top ten, each
  // watched in this page from its game's first pass, and the player's own
  // entry and rank (by the name kept for this board).
  async function showWorld() {
    const top = await boardCall('board?limit=1000', {});
    if (top.status !== 200 || !Array.isArray(top.body.entries)) return;
    const body = $('world-rows');
    body.textContent = '';
    for (const e of top.body.entries.slice(0, 10)) {
      const row = body.insertRow();
      const cells = [e.rank, e.score, e.world, e.player, String(e.date).slice(0, 10),
        playTime(e.last_pass - e.first_pass + 1)];
      for (const c of cells) row.insertCell().textContent = String(c);
      row.insertCell().appendChild(button('Watch', 'watch this game of the board from its first pass', () => {
        location.search = '?' + new URLSearchParams({
          input: '../api/runs/' + e.run + '/recording', sound: '1', start: e.first_pass,
        }).toString();
      }));
    }
    const name = boardPlayer().name;
    const own = name ? top.body.entries.find((e) => e.player === name) : null;
    $('world-own').textContent = own ? 'You (' + name + '): rank ' + own.rank + ', score ' + own.score :
      name ? 'You (' + name + '): not on the board yet' : '';
    $('world').hidden = false;
  }
  // The board's API beside the page's folder (/play/ and /api/): the table
  // gets its Submit buttons, and the world's board shows beside it. Asked only of a board, which marks the page it
  // serves (index.html's <meta name="korvozap-board">); a page served
  // elsewhere asks nothing.
  const boardMark = document.querySelector('meta[name="korvozap-board"]');
  if (boardMark && boardMark.content === '1') fetch('../api/board?limit=1').then((r) => (r.ok ? r.json() : null)).then((b) => {
    if (!b || !Array.isArray(b.entries)) return;
    board = true;
    $('board').hidden = false;
    $('board-name').value = boardPlayer().name || '';
    if (hallText !== null) renderHall(JSON.parse(hallText));
    showWorld();
    setInterval(showWorld, 60000);
  }, () => {});

  // ---- watching a game ----------------------------------------------------------

  const watchFirst = harness.start !== null ? Math.max(1, parseInt(harness.start, 10) || 1) : 1;
  function showWatchState() {
    if (!watching) return;
    const pass = watchFirst + Math.max(0, watch.shown - 1);
    const of = harness.end !== null ? ' of ' + harness.end : '';
    const state = finished ? ' \u00b7 watched to its end' : watch.paused ? ' \u00b7 paused' : '';
    $('watch-state').textContent =
        baseName(harness.watch) + ' \u00b7 pass ' + pass + of + ' \u00b7 ' + watch.speed + '\u00d7' + state;
    $('watch-pause').textContent = watch.paused ? 'Go on' : 'Pause';
    document.documentElement.dataset.pass = String(pass);
  }
  function setSpeed(speed) {
    if (watch.speed === speed) return;
    watch.speed = speed;
    if (audio.out) audio.out.gain.value = speed === 1 ? 1 : 0;
    watchGoOn();
    showWatchState();
  }
  function setPaused(paused) {
    if (finished || watch.paused === paused) return;
    watch.paused = paused;
    if (audio.ctx && gatePassed) {
      if (paused) audio.ctx.suspend();
      else if (!document.hidden) audio.ctx.resume();
    }
    watchGoOn();
    showWatchState();
  }
  if (watching) {
    $('watch-bar').hidden = false;
    $('watch-pause').onclick = () => setPaused(!watch.paused);
    $('watch-1x').onclick = () => setSpeed(1);
    $('watch-4x').onclick = () => setSpeed(4);
    $('watch-restart').onclick = () => location.reload();
    $('watch-leave').onclick = () => {
      location.search = '';
    };
    // The replay player's keys: P pauses and goes on, F held plays at 4x,
    // Home starts again.
    window.addEventListener('keydown', (e) => {
      if (!gatePassed || e.ctrlKey || e.metaKey || e.altKey || typing(e)) return;
      if (e.code === 'KeyP' && !e.repeat) setPaused(!watch.paused);
      else if (e.code === 'KeyF') setSpeed(4);
      else if (e.code === 'Home') location.reload();
      else return;
      e.preventDefault();
    });
    window.addEventListener('keyup', (e) => {
      if (e.code === 'KeyF') setSpeed(1);
    });
    showWatchState();
  }

  // ---- starting the program -----------------------------------------------------

  // The script's name in the program's messages: the path the query gave
  // when it is a plain relative one, kept under /harness (the working folder
  // while the run starts).
  const fetched = harness.input !== null;
  const inputName = fetched && /^[\w.\-/]+$/.test(harness.input) && !harness.input.startsWith('/') &&
      !harness.input.split('/').includes('..') ? harness.input : 'input.txt';

  function programArguments() {
    const args = ['--data', '/data'];
    if (watching) {
      // A watched game is not kept again: its run goes to a folder of the
      // page's memory.
      args.push('--input', watchedPath(harness.watch), '--data-home', '/watching');
      if (harness.start !== null) args.push('--start-at', harness.start);
      if (harness.end !== null && harness.frames === null) args.push('--frames', harness.end);
    } else if (fetched) {
      args.push('--input', inputName);
      if (harness.keep) args.push('--headless', '--keep-runs');
      else if (!harness.sound) args.push('--headless');
      else args.push('--data-home', '/watching');
      if (harness.start !== null) args.push('--start-at', harness.start);
    }
    if (harness.frames !== null) args.push('--frames', harness.frames);
    if (harness.trace) args.push('--trace', '/harness/trace.txt');
    for (const n of harness.shots) args.push('--screenshot', n + ':/harness/shot-' + n + '.bmp');
    return args;
  }

  // The program starts as soon as it can, behind the gate when there is one.
  let runtimeReady = false, storageReady = false, inputText = null, started = false;
  function maybeStart() {
    if (started || !runtimeReady || !storageReady || (fetched && inputText === null)) return;
    started = true;
    const FS = Module.FS;
    FS.mkdir('/harness');
    if (fetched) {
      let dir = '/harness';
      for (const part of inputName.split('/').slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile('/harness/' + inputName, inputText);
    }
    if (watching && !FS.analyzePath(watchedPath(harness.watch)).exists) {
      log('korvozap: ' + harness.watch + ' is not kept in this browser (any more)');
      finish(2);
      return;
    }
    FS.chdir('/harness');
    refreshHall();
    Module.callMain(programArguments());
  }

  if (fetched) {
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
    if (watching) gate.querySelector('span').textContent = 'Click or press a key to watch';
    gate.hidden = false;
    applyScale();
    const pass = (e) => {
      if (e.type === 'keydown' && (e.code === 'F5' || e.code === 'F11' || e.code === 'F12')) return;
      if (e.type === 'keydown') {
        e.preventDefault();
        e.stopPropagation();
      }
      gate.hidden = true;
      window.removeEventListener('keydown', pass, true);
      gate.removeEventListener('click', pass);
      canvas.removeEventListener('click', pass);
      applyScale();
      gatePassed = true;
      if (audio.ctx && !document.hidden) audio.ctx.resume();
      canvas.focus();
    };
    window.addEventListener('keydown', pass, true);
    gate.addEventListener('click', pass);
    canvas.addEventListener('click', pass);
  }

  window.Module = {
    kz,
    // The browser keeps no settings file (the scale lives in localStorage):
    // with no absolute home folder the game neither reads nor writes one.
    // Its data folder is on IndexedDB.
    preRun: [() => {
      ENV.HOME = 'none';
      ENV.XDG_DATA_HOME = kDataRoot;
    }],
    // The game's standard output (its loading count) goes to the browser's
    // console, where a developer looks; its messages to the page.
    print: (text) => console.log(text),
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
      openStorage(() => {
        storageReady = true;
        maybeStart();
      });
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
