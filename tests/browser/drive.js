// Drives the browser build in Debian's Chromium through the DevTools
// protocol (puppeteer-core; no browser is ever downloaded), serving the page
// and the test's input scripts from 127.0.0.1.
//
//   node drive.js replay PAGE_DIR SCRIPT FRAMES SHOTS NATIVE_TRACE NATIVE_SHOT_DIR
//       the page replays SCRIPT; its trace must be byte for byte the native
//       build's, and the screen of each of SHOTS (A,B,C) the native build's
//       NATIVE_SHOT_DIR/shot-N.bmp, pixel for pixel
//   node drive.js refuses PAGE_DIR
//       a bad input script, a missing one and a bad --frames end the run with
//       status 2 and a reason
//   node drive.js keys PAGE_DIR
//       real key presses start a game, pause it, resume it and leave it
//   node drive.js gate PAGE_DIR
//       before its start gate is passed the page shows the game's name and
//       its title screen, drawn by the game, silently; the key that opens
//       the gate is not the game's, and the next one is
//   node drive.js layout PAGE_DIR
//       in a window of 1280 x 800 the picture and the hall of fame show side
//       by side without scrolling, the start gate below the picture (never
//       over it), before and after it is passed; a screenshot of the canvas
//       shows the game's title once it runs (its name and "Loading" before);
//       and a page served without a board asks
//       nothing of a board
//   node drive.js pads PAGE_DIR
//       a game pad (the standard mapping, made up in the page) starts a game
//       with Start and steers the ship with the left stick and the d-pad:
//       the buttons and the axes cross from the page to the game each in
//       their place of the pad's record
//   node drive.js pacing PAGE_DIR
//       on displays of 60, 120 and 144 frames a second (animation frames
//       made up on a clock of the test's own) the game runs 60 passes a
//       second, and a tab hidden for a while neither races to catch up nor
//       skips
//   node drive.js sound PAGE_DIR SCRIPT FRAMES
//       a replay with sound: every request of the trace reaches Web Audio
//   node drive.js hall PAGE_DIR SCRIPT FRAMES OUT_DIR
//       SCRIPT (two games) is played and kept in the page's storage; a page
//       loaded afresh shows both games in its hall of fame, NEW, with the
//       scores and pass ranges of the run's own trace; an entry is
//       downloaded (OUT_DIR/downloaded.txt, the kept run's trace beside it
//       as OUT_DIR/kept.trace for the native build to compare), watched
//       (paused by the button and by P, at 4x, started again; its trace is
//       the kept run's lines of that game) and a recording file is opened
//       and watched
//   node drive.js submit PAGE_URL SCRIPT FRAMES
//       the page served by a score board at PAGE_URL keeps SCRIPT's run;
//       its hall of fame's Submit sends it under a new name and shows the
//       board's verdict; sent again, it is already on the board; a
//       tool-made run of another player goes to the tools board, and the
//       page loaded again shows the board's entries in its WORLD table
//   node drive.js tabs PAGE_DIR SCRIPT FRAMES
//       two pages of one browser each keep SCRIPT's run (two games), the
//       second loaded after the first stored its run; each stores again as a
//       closing tab does, and they close, in either order: a page loaded
//       afterwards shows all four games, from two runs of different names
//   node drive.js site BOARD_URL OUT_DIR RUN REFUSED PLAYER TOKEN
//       the board's web site at a phone's width (390 x 844) and a desktop's
//       (1280 x 800): the board, run RUN's page and PLAYER's page scroll no
//       wider than the window, their tables' rows show, the logo is loaded
//       and every date has its relative text; screenshots in
//       OUT_DIR/board-site-PAGE-WIDTH.png. Then run REFUSED's page tells its
//       reason to PLAYER (TOKEN in the page's storage), as text, and only
//       to them
//   node drive.js figures PAGE_DIR SCRIPT FRAMES
//       prints the download size, load to first pass and ms per busy pass
//
// Environment: KZ_NODE_MODULES (where puppeteer-core is installed),
// KZ_CHROMIUM (default /usr/bin/chromium).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require(path.join(process.env.KZ_NODE_MODULES || 'node_modules', 'puppeteer-core'));

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.txt': 'text/plain',
};

function fail(message) {
  console.log('FAILED: ' + message);
  process.exit(1);
}

// The page's folder, and /scripts/NAME for the input scripts given.
function serve(pageDir, scripts) {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = null;
    if (url.startsWith('/scripts/')) file = scripts[url.slice(9)];
    else if (!url.includes('..')) file = path.join(pageDir, url === '/' ? 'index.html' : url);
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function withPage(pageDir, scripts, flags, body) {
  const server = await serve(pageDir, scripts);
  const browser = await puppeteer.launch({
    executablePath: process.env.KZ_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', ...flags],
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => {
      if (!String(e).includes('ExitStatus')) console.log('page error: ' + e + ' ' + (e.stack || ''));
    });
    const base = 'http://127.0.0.1:' + server.address().port + '/';
    return await body(page, base);
  } finally {
    await browser.close();
    server.close();
  }
}

// Waits for the harness's DONE line; returns its lines and the stats.
async function runToEnd(page, url, timeoutMs) {
  await page.goto(url);
  await page.waitForSelector('html[data-done]', { timeout: timeoutMs });
  const text = await page.$eval('#harness', (e) => e.textContent);
  const stats = await page.$eval('#stats', (e) => e.textContent);
  const log = await page.$eval('#log', (e) => e.textContent);
  if (log.trim() !== '') console.log('page log:\n' + log.trim());
  return { lines: text.replace(/\n$/, '').split('\n'), stats };
}

function stat(stats, name) {
  const m = stats.match(new RegExp('^' + name + ': (.*)$', 'm'));
  return m ? m[1] : '';
}

// A 24-bit BMP as R, G, B bytes, top row first.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10), w = b.readInt32LE(18), h = b.readInt32LE(22), bits = b.readUInt16LE(28);
  if (bits !== 24) fail(file + ': expected a 24-bit BMP, not ' + bits + '-bit');
  const pitch = (w * 3 + 3) & ~3;
  const rgb = Buffer.alloc(w * Math.abs(h) * 3);
  for (let y = 0; y < Math.abs(h); ++y) {
    const row = offset + (h > 0 ? Math.abs(h) - 1 - y : y) * pitch;
    for (let x = 0; x < w; ++x) {
      rgb[(y * w + x) * 3] = b[row + 3 * x + 2];
      rgb[(y * w + x) * 3 + 1] = b[row + 3 * x + 1];
      rgb[(y * w + x) * 3 + 2] = b[row + 3 * x];
    }
  }
  return { w, h: Math.abs(h), rgb };
}

// A PNG data URL decoded by the browser itself, as R, G, B bytes.
async function decodePng(page, url) {
  const r = await page.evaluate(async (u) => {
    const img = new Image();
    img.src = u;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { w: img.width, h: img.height, rgb: btoa(s) };
  }, url);
  return { w: r.w, h: r.h, rgb: Buffer.from(r.rgb, 'base64') };
}

async function replay(pageDir, script, frames, shots, nativeTrace, nativeShots) {
  await withPage(pageDir, { 'input.txt': script }, [], async (page, base) => {
    const url = base + 'index.html?input=scripts/input.txt&trace=1&frames=' + frames + '&shots=' + shots;
    const { lines } = await runToEnd(page, url, 300000);
    const last = lines[lines.length - 1];
    if (last !== 'DONE 0') fail('the run ended with "' + last + '", not "DONE 0"');
    const trace = lines.filter((l) => l.startsWith('{')).join('\n') + '\n';
    const native = fs.readFileSync(nativeTrace, 'utf8');
    if (trace !== native) {
      const a = trace.split('\n'), b = native.split('\n');
      let i = 0;
      while (i < a.length && a[i] === b[i]) ++i;
      fail('the trace differs from the native build\'s at line ' + (i + 1) + ' (of ' + (a.length - 1) + ' and ' +
           (b.length - 1) + ')\n  browser: ' + (a[i] || '').slice(0, 300) + '\n  native:  ' + (b[i] || '').slice(0, 300));
    }
    console.log('trace: ' + (a => a)(trace.split('\n').length - 1) + ' passes, the same as the native build\'s');
    for (const n of shots.split(',')) {
      const line = lines.find((l) => l.startsWith('SHOT ' + n + ' '));
      if (!line) fail('no SHOT line for pass ' + n);
      const dataUrl = line.slice(('SHOT ' + n + ' ').length);
      if (!dataUrl.startsWith('data:image/png;base64,')) fail('pass ' + n + ': not a PNG data URL');
      const mine = await decodePng(page, dataUrl);
      const theirs = readBmp(path.join(nativeShots, 'shot-' + n + '.bmp'));
      if (mine.w !== theirs.w || mine.h !== theirs.h) fail('pass ' + n + ': ' + mine.w + 'x' + mine.h + ', not ' + theirs.w + 'x' + theirs.h);
      const at = mine.rgb.compare(theirs.rgb) === 0 ? -1 : [...mine.rgb].findIndex((v, i) => v !== theirs.rgb[i]);
      if (at >= 0) {
        const p = Math.floor(at / 3);
        fail('pass ' + n + ': pixel ' + (p % mine.w) + ',' + Math.floor(p / mine.w) + ' differs from the native screenshot');
      }
    }
    console.log('screens of passes ' + shots + ': the same as the native screenshots');
  });
}

async function refuses(pageDir) {
  const bad = path.join(require('os').tmpdir(), 'korvozap-bad-' + process.pid + '.txt');
  fs.writeFileSync(bad, '1 START\n2 SIDEWAYS\n');
  const cases = [
    ['input=scripts/bad.txt&frames=10', 'bad.txt:2:'],
    ['input=scripts/missing.txt&frames=10', 'cannot read scripts/missing.txt'],
    ['autostart=1&frames=ten', '--frames'],
  ];
  try {
    for (const [q, reason] of cases) {
      await withPage(pageDir, { 'bad.txt': bad }, [], async (page, base) => {
        await page.goto(base + 'index.html?' + q);
        await page.waitForSelector('html[data-done]', { timeout: 60000 });
        const text = await page.$eval('#harness', (e) => e.textContent);
        const log = await page.$eval('#log', (e) => e.textContent);
        if (text.trim() !== 'DONE 2') fail('?' + q + ': "' + text.trim().slice(0, 200) + '", not "DONE 2"');
        if (!log.includes(reason)) fail('?' + q + ': the page does not give the reason (' + reason + '):\n' + log);
        console.log('?' + q + ': DONE 2, ' + log.split('\n')[0]);
      });
    }
  } finally {
    fs.unlinkSync(bad);
  }
}

// The trace's passes as {loop, gamestate}.
function traceStates(lines) {
  return lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
}

async function keys(pageDir) {
  await withPage(pageDir, {}, [], async (page, base) => {
    await page.goto(base + 'index.html?autostart=1&trace=1&frames=900');
    // Counted in the game's passes, not in wall time, so that a busy machine
    // cannot make a key come too early.
    const passes = () => page.evaluate(() => (window.Module && Module.kz ? Module.kz.pacing.passes : 0));
    const waitPasses = async (n) => {
      const until = (await passes()) + n;
      while ((await passes()) < until) await new Promise((r) => setTimeout(r, 30));
    };
    const tap = async (key, thenPasses) => {
      await page.keyboard.down(key);
      await new Promise((r) => setTimeout(r, 120));
      await page.keyboard.up(key);
      await waitPasses(thenPasses);
    };
    await waitPasses(30);     // the title
    await tap('Enter', 300);  // START: a new game, after its opening (250 passes)
    await tap('Enter', 60);   // START: pause
    await tap('Enter', 60);   // START: play on
    await tap('Escape', 60);  // SELECT: back to the title
    await page.waitForSelector('html[data-done]', { timeout: 120000 });
    const text = await page.$eval('#harness', (e) => e.textContent);
    const trace = traceStates(text.split('\n'));
    const seen = (f) => trace.findIndex(f);
    const play = seen((p) => p.loop === 'frame' && p.gamestate !== 0);
    const pause = seen((p) => p.loop === 'pause');
    const back = pause >= 0 ? trace.slice(pause).findIndex((p) => p.loop === 'title') : -1;
    console.log('passes: ' + trace.length + '; play from pass ' + (play + 1) + ', pause from ' + (pause + 1));
    if (play < 0) fail('Return never started a game');
    if (pause < play) fail('Return during play never paused it');
    if (back < 0) fail('Escape during play never led back to the title');
    console.log('Return started a game and paused it; Escape left it for the title');
  });
}

// One game pad of the standard mapping, held as window.kzTestPad sets it.
function fakePad() {
  window.kzTestPad = { buttons: new Array(17).fill(false), axes: [0, 0, 0, 0] };
  navigator.getGamepads = () => [{
    connected: true,
    mapping: 'standard',
    buttons: window.kzTestPad.buttons.map((pressed) => ({ pressed, value: pressed ? 1 : 0 })),
    axes: window.kzTestPad.axes.slice(),
  }];
}

async function pads(pageDir) {
  await withPage(pageDir, {}, [], async (page, base) => {
    await page.evaluateOnNewDocument(fakePad);
    await page.goto(base + 'index.html?autostart=1&trace=1&frames=700');
    const passes = () => page.evaluate(() => (window.Module && Module.kz ? Module.kz.pacing.passes : 0));
    const waitPasses = async (n) => {
      const until = (await passes()) + n;
      while ((await passes()) < until) await new Promise((r) => setTimeout(r, 30));
    };
    const hold = async (change, n) => {
      await page.evaluate(change);
      await waitPasses(n);
    };
    await waitPasses(30);                                                  // the title
    await hold(() => { window.kzTestPad.buttons[9] = true; }, 10);         // Start: PLAY
    await hold(() => { window.kzTestPad.buttons[9] = false; }, 280);       // the world's opening
    await hold(() => { window.kzTestPad.axes[0] = 1; }, 60);               // left stick right
    await hold(() => { window.kzTestPad.axes[0] = 0; }, 60);
    await hold(() => { window.kzTestPad.buttons[14] = true; }, 60);        // d-pad left
    await page.evaluate(() => { window.kzTestPad.buttons[14] = false; });
    await page.waitForSelector('html[data-done]', { timeout: 120000 });
    const text = await page.$eval('#harness', (e) => e.textContent);
    const play = traceStates(text.split('\n')).filter((p) => p.loop === 'frame' && p.gamestate === 1);
    const fastest = Math.max(...play.map((p) => p.ship_vx)), slowest = Math.min(...play.map((p) => p.ship_vx));
    console.log('passes in play: ' + play.length + '; ship_vx from ' + slowest + ' to ' + fastest);
    if (play.length === 0) fail('Start on the pad never started a game');
    if (!(fastest > 0)) fail('the left stick pushed right never moved the ship right');
    if (!(slowest < 0)) fail('the d-pad held left never moved the ship left');
    console.log('Start started a game; the stick and the d-pad steered the ship');
  });
}

// Animation frames at hz on a made-up clock, given as fast as the page takes
// them; from gap_at on the clock none come for gap ms (a hidden tab).
function fakeDisplay(hz, gapAt, gap) {
  let t = 1000;
  let gapDone = false;
  const waiting = [];
  const port = new MessageChannel();
  port.port1.onmessage = () => {
    t += 1000 / hz;
    if (!gapDone && gapAt > 0 && t >= gapAt) {
      gapDone = true;
      t += gap;
    }
    const now = waiting.splice(0);
    for (const cb of now) cb(t);
  };
  window.requestAnimationFrame = (cb) => {
    waiting.push(cb);
    if (waiting.length === 1) port.port2.postMessage(0);
    return waiting.length;
  };
}

async function pacing(pageDir) {
  const passes = 600;
  const wanted = ((passes - 1) * 1000) / 60;
  const cases = [[60, 0, 0], [120, 0, 0], [144, 0, 0], [144, 5000, 3000], [60, 4000, 250]];
  for (const [hz, gapAt, gap] of cases) {
    await withPage(pageDir, {}, [], async (page, base) => {
      await page.evaluateOnNewDocument(fakeDisplay, hz, gapAt, gap);
      await page.goto(base + 'index.html?autostart=1&frames=' + passes);
      await page.waitForSelector('html[data-done]', { timeout: 120000 });
      const p = await page.evaluate(() => ({ first: Module.kz.pacing.first, last: Module.kz.pacing.last }));
      const took = p.last - p.first;
      const expect = wanted + gap;
      const what = hz + ' Hz' + (gap ? ', ' + gap + ' ms hidden' : '');
      console.log(what + ': ' + passes + ' passes took ' + took.toFixed(1) + ' ms (' + expect.toFixed(1) + ' wanted)');
      // Within a frame of the schedule; the gap is lost, not made up.
      if (Math.abs(took - expect) > 1000 / hz + 0.01) fail(what + ': the passes took ' + took.toFixed(1) + ' ms');
    });
  }
}

async function sound(pageDir, script, frames) {
  await withPage(pageDir, { 'input.txt': script }, ['--autoplay-policy=no-user-gesture-required'], async (page, base) => {
    const url = base + 'index.html?input=scripts/input.txt&trace=1&sound=1&frames=' + frames;
    const { lines, stats } = await runToEnd(page, url, 300000);
    if (lines[lines.length - 1] !== 'DONE 0') fail('the run ended with "' + lines[lines.length - 1] + '"');
    // The trace's requests as the page notes them.
    const wanted = [];
    for (const p of traceStates(lines)) {
      for (const a of p.audio) {
        if (a === 'halt') wanted.push('halt');
        else if (a.startsWith('sfx_')) wanted.push('sfx');
        else wanted.push('music:' + a.slice(a.indexOf(':') + 1));
      }
    }
    wanted.push('halt');  // the music halted as the program ends
    const got = stat(stats, 'audio requests').split(' ').filter((s) => s !== '');
    if (got.join(' ') !== wanted.join(' ')) {
      fail('Web Audio had the requests\n  ' + got.join(' ').slice(0, 400) + '\nnot the trace\'s\n  ' + wanted.join(' ').slice(0, 400));
    }
    const started = parseInt(stat(stats, 'audio sources started'), 10);
    if (!(started > 0)) fail('no sound was started in Web Audio');
    console.log(wanted.length + ' requests reached Web Audio in the trace\'s order; ' + started + ' sounds started');
  });
}

async function figures(pageDir, script, frames) {
  let bytes = 0, gzipped = 0;
  for (const f of ['index.html', 'page.js', 'page.css', 'korvozap.js', 'korvozap.wasm', 'korvozap.data']) {
    const b = fs.readFileSync(path.join(pageDir, f));
    bytes += b.length;
    gzipped += zlib.gzipSync(b, { level: 9 }).length;
  }
  console.log('download: ' + bytes + ' bytes (' + (bytes / 1048576).toFixed(2) + ' MiB), ' + gzipped +
              ' bytes gzipped (' + (gzipped / 1e6).toFixed(2) + ' MB, ' + (gzipped / 1048576).toFixed(2) + ' MiB)');
  await withPage(pageDir, { 'input.txt': script }, [], async (page, base) => {
    const { lines, stats } = await runToEnd(page, base + 'index.html?input=scripts/input.txt&frames=' + frames, 300000);
    console.log('replay: ' + lines[lines.length - 1]);
    console.log('load to first pass: ' + stat(stats, 'load to first pass'));
    console.log('passes: ' + stat(stats, 'passes') + ', busy ms per pass: ' + stat(stats, 'busy ms per pass') +
                ', slowest pass: ' + stat(stats, 'slowest pass ms') + ' ms');
  });
}

// The canvas's pixels in rows y0 to y1 - 1, as a string to compare.
function canvasRows(page, y0, y1) {
  return page.evaluate((a, b) => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, a, c.width, b - a).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return s;
  }, y0, y1);
}

async function gate(pageDir) {
  await withPage(pageDir, {}, [], async (page, base) => {
    await page.goto(base + 'index.html');
    // The game draws its title behind the gate: a picture of the whole page
    // taken before any click is far from black.
    const lit = async () => {
      const png = await page.screenshot({ encoding: 'base64' });
      const shot = await decodePng(page, 'data:image/png;base64,' + png);
      let bright = 0;
      for (let i = 0; i < shot.rgb.length; i += 3) {
        if (shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] > 96) ++bright;
      }
      return bright / (shot.rgb.length / 3);
    };
    let share = 0;
    for (let tries = 0; tries < 100 && share < 0.05; ++tries) {
      await new Promise((r) => setTimeout(r, 200));
      share = await lit();
    }
    if (share < 0.05) fail('the page before the click is black (' + (100 * share).toFixed(1) + '% lit)');
    // The game's own title (the canvas shows a card with its name until then).
    await waitFor('the game\'s first pass', () => page.evaluate(() => Module.kz.pacing.passes > 0), 60000);
    await new Promise((r) => setTimeout(r, 500));
    const gateText = await page.$eval('#gate', (e) => (e.hidden ? '' : e.textContent));
    if (!gateText.includes('Korvo Zap')) fail('the gate does not show the game\'s name: "' + gateText + '"');
    const state = () => page.evaluate(() => (Module.kz.audio.ctx ? Module.kz.audio.ctx.state : 'none'));
    const before = await state();
    if (before === 'running') fail('the sound runs before the gate is passed');
    console.log('before the gate: ' + (100 * share).toFixed(0) + '% of the page lit, "' + gateText.trim() +
                '", sound ' + before);
    // Return opens the gate; on the title it would choose PLAY, were it the game's.
    const title = await canvasRows(page, 0, 180);
    await page.keyboard.press('Enter');
    await new Promise((r) => setTimeout(r, 1500));
    if (!(await page.$eval('#gate', (e) => e.hidden))) fail('Return did not open the gate');
    if ((await canvasRows(page, 0, 180)) !== title) fail('the key that opened the gate reached the game');
    const after = await state();
    if (after !== 'running') fail('the sound is ' + after + ' after the gate, not running');
    // The next Return is the game's: PLAY leaves the title.
    await page.keyboard.press('Enter');
    let left = false;
    for (let tries = 0; tries < 50 && !left; ++tries) {
      await new Promise((r) => setTimeout(r, 100));
      left = (await canvasRows(page, 0, 180)) !== title;
    }
    if (!left) fail('Return after the gate did not leave the title');
    console.log('the gate opened with Return, the sound ' + after + '; the next Return chose PLAY');
  });
}

async function layout(pageDir) {
  await withPage(pageDir, {}, ['--window-size=1280,800'], async (page, base) => {
    await page.setViewport({ width: 1280, height: 800 });
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(base + 'index.html');
    // Before the game's first pass the canvas shows the game's name.
    const card = await page.$eval('#screen', (c) => c.toDataURL());
    if (!card.startsWith('data:image/png')) fail('the canvas cannot be read');
    await waitFor('the game\'s first pass', () => page.evaluate(() => Module.kz.pacing.passes > 0), 60000);
    // The canvas as a screenshot shows it (the compositor's picture, not the
    // canvas's pixels read back): the title, far from black.
    const canvasLit = async () => {
      const png = await (await page.$('#screen')).screenshot({ encoding: 'base64' });
      const shot = await decodePng(page, 'data:image/png;base64,' + png);
      let bright = 0;
      for (let i = 0; i < shot.rgb.length; i += 3) {
        if (shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] > 96) ++bright;
      }
      return bright / (shot.rgb.length / 3);
    };
    let share = 0;
    for (let tries = 0; tries < 100 && share < 0.05; ++tries) {
      await new Promise((r) => setTimeout(r, 200));
      share = await canvasLit();
    }
    if (share < 0.05) fail('a screenshot of the canvas is black (' + (100 * share).toFixed(1) + '% lit)');
    const boxes = () => page.evaluate(() => {
      const box = (id) => {
        const e = document.getElementById(id);
        if (e.hidden) return null;
        const r = e.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      return { canvas: box('screen'), gate: box('gate'), hall: box('hall'), bar: box('bar'),
               scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight };
    });
    const check = (b, when) => {
      const within = (r) => r.left >= 0 && r.top >= 0 && r.right <= 1280 && r.bottom <= 800;
      for (const name of ['canvas', 'hall', 'bar']) {
        if (!within(b[name])) fail(when + ': the ' + name + ' is not all in the window: ' + JSON.stringify(b[name]));
      }
      if (b.scrollW > 1280 || b.scrollH > 800) fail(when + ': the page scrolls (' + b.scrollW + ' x ' + b.scrollH + ')');
      if (b.hall.left < b.canvas.right) fail(when + ': the hall of fame is not beside the picture: ' + JSON.stringify(b));
      if (b.canvas.right - b.canvas.left < 640) fail(when + ': the picture is smaller than 2x: ' + JSON.stringify(b.canvas));
      if (b.gate) {
        if (!within(b.gate)) fail(when + ': the gate is not all in the window: ' + JSON.stringify(b.gate));
        if (b.gate.top < b.canvas.bottom) fail(when + ': the gate covers the picture: ' + JSON.stringify(b));
      }
    };
    const before = await boxes();
    if (!before.gate) fail('the gate does not show');
    check(before, 'before the gate');
    await page.keyboard.press('Enter');
    await waitFor('the gate to open', () => page.$eval('#gate', (e) => e.hidden), 5000);
    const after = await boxes();
    check(after, 'after the gate');
    await new Promise((r) => setTimeout(r, 1000));
    const board = asked.filter((p) => p.includes('/api/'));
    if (board.length > 0) fail('the page asked a board that is not there: ' + board.join(', '));
    console.log('1280 x 800: picture ' + (after.canvas.right - after.canvas.left) + ' px wide, the hall of fame ' +
                'beside it, nothing scrolls; the gate below the picture; the canvas ' + (100 * share).toFixed(0) +
                '% lit in a screenshot; no request to a board');
  });
}

// The hall of fame as the page last showed it (its JSON, kept for the
// pages that watch).
function shownHall(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('korvozap-hall') || '[]'));
}

// Clicks button `index` of the hall of fame's row `row` (from 0), found and
// clicked in one step of the page.
function clickRowButton(page, row, index) {
  return page.evaluate((r, i) => document.querySelectorAll('#hall-rows tr')[r].querySelectorAll('button')[i].click(),
      row, index);
}

async function waitFor(what, check, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Plays SCRIPT in the page with keep=1 and waits until the run is stored;
// returns the trace's lines.
async function keepRun(page, url) {
  await page.goto(url);
  await page.waitForSelector('html[data-stored]', { timeout: 120000 });
  const done = await page.$eval('html', (e) => e.dataset.done);
  if (done !== '0') fail('the kept run ended with status ' + done + ': ' + (await page.$eval('#log', (e) => e.textContent)));
  const text = await page.$eval('#harness', (e) => e.textContent);
  return text.split('\n').filter((l) => l.startsWith('{'));
}

async function hall(pageDir, script, frames, outDir) {
  await withPage(pageDir, { 'input.txt': script }, ['--autoplay-policy=no-user-gesture-required'], async (page, base) => {
    const kept = await keepRun(page, base + 'index.html?input=scripts/input.txt&keep=1&trace=1&frames=' + frames);
    fs.writeFileSync(path.join(outDir, 'kept.trace'), kept.join('\n') + '\n');
    const passAt = (n) => JSON.parse(kept[n - 1]);

    // A new page (itself a new run) shows the kept games, NEW.
    await page.goto(base + 'index.html?autostart=1');
    await waitFor('the hall of fame\'s two games', async () => (await page.$$('#hall-rows tr')).length === 2, 30000);
    const games = await shownHall(page);
    const marks = await page.$$eval('#hall-rows tr', (rows) => rows.map((r) => r.cells[6].textContent));
    if (marks.join(',') !== 'NEW,NEW') fail('the new games are marked "' + marks.join(',') + '", not NEW,NEW');
    for (const g of games) {
      const last = passAt(g.last_pass);
      if (g.score !== last.score || g.world !== last.world) {
        fail('game ' + g.rank + ' says score ' + g.score + ' world ' + g.world + ', its last pass ' + g.last_pass +
             ' has ' + last.score + ' and ' + last.world);
      }
    }
    if (games[0].ended !== 'game over' || games[1].ended !== 'left' || games[1].first_pass !== 5) {
      fail('the games are not the run\'s game over and the game left with SELECT: ' + JSON.stringify(games));
    }
    console.log('hall of fame: ' + games.map((g) => g.score + ' (' + g.ended + ', passes ' + g.first_pass + '-' +
                                                   g.last_pass + ')').join(', '));

    // Download: the browser's own download of the run's recording.
    const cdp = await page.target().createCDPSession();
    await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: outDir });
    const runName = games[0].run.slice(games[0].run.lastIndexOf('/') + 1);
    const target = path.join(outDir, runName);
    await clickRowButton(page, 0, 1);
    await waitFor('the download of ' + runName, async () => fs.existsSync(target) && fs.statSync(target).size > 0, 20000);
    fs.renameSync(target, path.join(outDir, 'downloaded.txt'));
    console.log('downloaded ' + runName);

    // Watch the shorter game: the button leads to the watching page.
    const short = games[1];
    await Promise.all([page.waitForNavigation(), clickRowButton(page, 1, 0)]);
    const watchUrl = page.url();
    const q = new URL(watchUrl).searchParams;
    if (q.get('start') !== String(short.first_pass) || q.get('end') !== String(short.last_pass)) {
      fail('the watch button leads to ' + watchUrl);
    }
    // Its trace, the buttons and the keys.
    await page.goto(watchUrl + '&trace=1');
    const pass = async () => parseInt(await page.$eval('html', (e) => e.dataset.pass || '0'), 10);
    await waitFor('the watched game to begin', async () => (await pass()) > short.first_pass + 20, 30000);
    await page.click('#watch-pause');
    const pausedAt = await pass();
    await new Promise((r) => setTimeout(r, 700));
    if ((await pass()) !== pausedAt) fail('the game went on while paused');
    if (!(await page.$eval('#watch-state', (e) => e.textContent)).includes('paused')) fail('the state does not say paused');
    await page.keyboard.press('KeyP');
    await waitFor('P to go on', async () => (await pass()) > pausedAt, 10000);
    await page.keyboard.press('KeyP');
    const keyPausedAt = await pass();
    await new Promise((r) => setTimeout(r, 700));
    if ((await pass()) !== keyPausedAt) fail('P did not pause');
    await page.click('#watch-pause');
    await page.click('#watch-4x');
    if (!(await page.$eval('#watch-state', (e) => e.textContent)).includes('4\u00d7')) fail('the state does not say 4x');
    await page.waitForSelector('html[data-done]', { timeout: 60000 });
    const watched = (await page.$eval('#harness', (e) => e.textContent)).split('\n').filter((l) => l.startsWith('{'));
    const wanted = kept.slice(short.first_pass - 1, short.last_pass);
    if (watched.length !== wanted.length) fail('the watched game has ' + watched.length + ' passes, not ' + wanted.length);
    for (let i = 0; i < wanted.length; ++i) {
      if (watched[i] !== wanted[i]) fail('watched pass ' + (short.first_pass + i) + ' differs from the kept run\'s');
    }
    console.log('watched passes ' + short.first_pass + '-' + short.last_pass + ': paused, 4x, trace equal');
    // Restart: from the first pass again.
    await Promise.all([page.waitForNavigation(), page.click('#watch-restart')]);
    await waitFor('the game watched again', async () => (await pass()) >= short.first_pass, 30000);
    if ((await pass()) > short.first_pass + 120) fail('Restart did not start from the game\'s first pass');

    // A recording file opened in the page is watched from its first pass.
    await page.goto(base + 'index.html?autostart=1');
    const input = await page.$('#open-file');
    await Promise.all([page.waitForNavigation(), input.uploadFile(path.join(outDir, 'downloaded.txt'))]);
    const openedUrl = page.url();
    if (!openedUrl.includes('watch=opened%2Fdownloaded.txt')) fail('opening a file leads to ' + openedUrl);
    await page.goto(openedUrl + '&trace=1&frames=700&autostart=1');
    await page.click('#watch-4x');
    await page.waitForSelector('html[data-done]', { timeout: 60000 });
    const opened = (await page.$eval('#harness', (e) => e.textContent)).split('\n').filter((l) => l.startsWith('{'));
    if (opened.join('\n') !== kept.slice(0, 700).join('\n')) fail('the opened recording plays otherwise than the kept run');
    console.log('opened downloaded.txt: 700 passes equal to the kept run\'s');
  });
}

async function tabs(pageDir, script, frames) {
  for (const order of [['first', 'second'], ['second', 'first']]) {
    await withPage(pageDir, { 'input.txt': script }, [], async (page, base) => {
      const url = base + 'index.html?input=scripts/input.txt&keep=1&frames=' + frames;
      const pages = { first: page, second: await page.browser().newPage() };
      await keepRun(pages.first, url);
      await keepRun(pages.second, url);
      for (const name of order) {
        await pages[name].evaluate(() => Module.kz.store());
        await pages[name].close();
      }
      const last = await page.browser().newPage();
      await last.goto(base + 'index.html?autostart=1');
      let games = [];
      try {
        await waitFor('four games', async () => (games = await shownHall(last)).length === 4, 20000);
      } catch (e) {
        fail('closed ' + order.join(' then ') + ', the table holds ' + games.length + ' games, not 4: ' +
             JSON.stringify(games.map((g) => g.run)));
      }
      const runs = new Set(games.map((g) => g.run));
      if (runs.size !== 2) fail('the four games are not of two runs: ' + [...runs].join(', '));
      console.log('closed ' + order.join(' then ') + ': 4 games of ' + [...runs].map((r) => r.split('/').pop()).join(', '));
    });
  }
}

async function submit(pageUrl, script, frames) {
  const text = fs.readFileSync(script, 'utf8');
  await withPage(null, {}, [], async (page) => {
    // The board serves no input scripts: the run to keep comes as a data:
    // URL, which the page's policy refuses but for this one step.
    const input = 'data:text/plain;base64,' + Buffer.from(text).toString('base64');
    await page.setBypassCSP(true);
    await keepRun(page, pageUrl + '?keep=1&trace=1&frames=' + frames + '&input=' + encodeURIComponent(input));
    await page.setBypassCSP(false);
    await page.goto(pageUrl + '?autostart=1');
    await waitFor('the board\'s name field', () => page.$eval('#board', (e) => !e.hidden), 30000);
    await waitFor('the hall of fame', async () => (await page.$$('#hall-rows tr')).length > 0, 30000);
    const best = (await shownHall(page))[0];
    await page.type('#board-name', 'page_player');
    const verdict = () => page.$eval('#hall-rows tr:first-child td.verdict', (e) => e.textContent);
    await clickRowButton(page, 0, 2);
    let last = '';
    const said = await waitFor('the board\'s verdict', async () => {
      last = await verdict();
      return last.startsWith('verified') || last.startsWith('refused') ? last : null;
    }, 180000).catch(() => fail('no verdict from the board: the page says "' + last + '"'));
    if (said !== 'verified: best score ' + best.score) fail('the board said "' + said + '", wanted the score ' + best.score);
    const token = await page.evaluate(() => JSON.parse(localStorage.getItem('korvozap-board')).token);
    if (!/^[0-9a-f]{32}$/i.test(token)) fail('no token was kept for the name');
    const listed = await page.evaluate(() => fetch('../api/board').then((r) => r.json()));
    const entry = listed.entries.find((e) => e.player === 'page_player');
    if (!entry || entry.score !== best.score) fail('the board lists ' + JSON.stringify(listed.entries));
    await clickRowButton(page, 0, 2);
    await waitFor('the second verdict', async () => (await verdict()) === 'already on the board', 30000);
    console.log('submitted: ' + said + '; sent again: already on the board');

    // Another player's run made by a tool (an input script, no recorder's
    // header or checks): verified onto the tools board, which the page's
    // WORLD table never shows.
    const tool = await page.evaluate(async () => {
      const player = await fetch('../api/players', { method: 'POST', body: JSON.stringify({ name: 'tool_player' }) })
        .then((r) => r.json());
      const run = await fetch('../api/runs', { method: 'POST', headers: { Authorization: 'Bearer ' + player.token },
        body: '30 -\n1 START\n400 X\n1 SELECT\n60 -\n' }).then((r) => r.json());
      return run.id;
    });
    const toolRun = await waitFor('the tool-made run\'s verdict', () => page.evaluate((id) => fetch('../api/runs/' + id)
      .then((r) => r.json()).then((j) => (j.status === 'queued' ? null : j)), tool), 120000);
    if (toolRun.status !== 'verified' || toolRun.board !== 'tools') fail('the tool-made run: ' + JSON.stringify(toolRun));
    // The WORLD table of a page loaded afresh: the board's own entries.
    await page.goto(pageUrl + '?autostart=1');
    await waitFor('the WORLD table', () => page.$eval('#world', (e) => !e.hidden), 30000);
    const board = await page.evaluate(() => fetch('../api/board').then((r) => r.json()));
    const want = board.entries.slice(0, 10).map((e) => [String(e.rank), String(e.score), String(e.world), e.player]);
    const shown = await page.$$eval('#world-rows tr', (rows) => rows.map((r) => [...r.cells].slice(0, 4)
      .map((c) => c.textContent)));
    if (want.length === 0 || JSON.stringify(shown) !== JSON.stringify(want)) {
      fail('the WORLD table shows ' + JSON.stringify(shown) + ', the board ' + JSON.stringify(want));
    }
    if (shown.some((row) => row[3] === 'tool_player')) fail('the WORLD table shows the tools board\'s run');
    const own = await page.$eval('#world-own', (e) => e.textContent);
    if (own !== 'You (page_player): rank ' + entry.rank + ', score ' + entry.score) fail('the WORLD table says "' + own + '"');
    console.log('WORLD: ' + shown.map((row) => row.join(' ')).join('; ') + ' (as /api/board); ' + own +
      '; the tool-made run only on the tools board');
  });
}

async function site(base, out, run, refused, player, token) {
  const pages = { board: '', run: 'runs/' + run, player: 'players/' + player };
  await withPage(null, {}, [], async (page) => {
    for (const [width, height] of [[390, 844], [1280, 800]]) {
      await page.setViewport({ width, height });
      for (const [name, sub] of Object.entries(pages)) {
        await page.goto(base + sub, { waitUntil: 'load' });
        await waitFor('the relative dates of ' + name, () => page.$$eval('time[datetime]', (times) =>
          times.length > 0 && times.every((t) => t.nextElementSibling && t.nextElementSibling.className === 'rel' &&
                                                 /ago|now|yesterday/.test(t.nextElementSibling.textContent))), 10000)
            .catch((e) => fail(name + ' at ' + width + ' px: ' + e.message));
        const seen = await page.evaluate(() => {
          const logo = document.querySelector('img.logo');
          const rows = [...document.querySelectorAll('tbody tr')].map((r) => r.getBoundingClientRect());
          return {
            scroll: document.documentElement.scrollWidth,
            inner: window.innerWidth,
            logo: logo ? logo.complete && logo.naturalWidth : 0,
            rows: rows.length,
            rowsShown: rows.every((b) => b.height > 0 && b.width > 0 && b.right <= window.innerWidth + 0.5),
          };
        });
        const where = name + ' at ' + width + ' px: ';
        if (seen.scroll > seen.inner) fail(where + 'scrolls sideways (' + seen.scroll + ' > ' + seen.inner + ')');
        if (!(seen.logo > 0)) fail(where + 'the logo is not loaded');
        if (seen.rows === 0 || !seen.rowsShown) fail(where + 'the table\'s rows do not show: ' + JSON.stringify(seen));
        await page.screenshot({ path: path.join(out, 'board-site-' + name + '-' + width + '.png'), fullPage: true });
        console.log(where + seen.rows + ' rows, ' + seen.scroll + ' px wide');
      }
    }
    // The refused run: nothing to others; its reason, as text, to its sender.
    const mine = () => page.$eval('#mine', (e) => (e.hidden ? '' : e.textContent));
    await page.goto(base + 'runs/' + refused, { waitUntil: 'load' });
    await new Promise((r) => setTimeout(r, 500));
    if ((await mine()) !== '') fail('a refused run\'s reason shown to someone else');
    await page.evaluate((key, value) => localStorage.setItem(key, value), 'korvozap-board',
                        JSON.stringify({ name: 'other', token }));
    await page.reload({ waitUntil: 'load' });
    await new Promise((r) => setTimeout(r, 500));
    if ((await mine()) !== '') fail('a refused run\'s reason sent for another name');
    await page.evaluate((key, value) => localStorage.setItem(key, value), 'korvozap-board',
                        JSON.stringify({ name: player, token }));
    await page.reload({ waitUntil: 'load' });
    const said = await waitFor('the reason', mine, 10000).catch((e) => fail(e.message));
    if (!said.includes('a check fails at pass 5') || !said.includes('<script>')) fail('the reason shown: ' + said);
    const injected = await page.evaluate(() => document.querySelectorAll('script').length + document.images.length);
    if (injected !== 2) fail('the reason added elements to the page: ' + injected);
    await page.setViewport({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(out, 'board-site-refused-390.png'), fullPage: true });
    console.log('the refused run tells its sender: ' + said);
  });
}

const [mode, pageDir, ...rest] = process.argv.slice(2);
const modes = {
  replay: () => replay(pageDir, rest[0], rest[1], rest[2], rest[3], rest[4]),
  keys: () => keys(pageDir),
  gate: () => gate(pageDir),
  layout: () => layout(pageDir),
  pads: () => pads(pageDir),
  refuses: () => refuses(pageDir),
  pacing: () => pacing(pageDir),
  sound: () => sound(pageDir, rest[0], rest[1]),
  figures: () => figures(pageDir, rest[0], rest[1]),
  hall: () => hall(pageDir, rest[0], rest[1], rest[2]),
  tabs: () => tabs(pageDir, rest[0], rest[1]),
  submit: () => submit(pageDir, rest[0], rest[1]),
  site: () => site(pageDir, rest[0], rest[1], rest[2], rest[3], rest[4]),
};
if (!modes[mode]) fail('unknown mode ' + mode);
modes[mode]().catch((e) => fail(String(e && e.stack || e)));
