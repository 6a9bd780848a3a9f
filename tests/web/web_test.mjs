// The web edition in Debian's chromium, headless: the site served on 127.0.0.1 by python3's
// http.server, the page driven through the DevTools protocol. Checks that deterministic runs leave
// on the canvas exactly the frame the native headless run renders, that real key presses reach the
// magazine, that a link opens the page it names and the address follows the reader, and that the
// AudioWorklet plays what the card gives, each channel apart; then the page as its visitors use it
// (tests/web/visitor_checks.mjs).
// Usage: node tests/web/web_test.mjs [NATIVE_BUILD] [SITE]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Browser, startServer } from './cdp.mjs';
import { readPng } from './png.mjs';
import { samePixels, check, results } from './site_checks.mjs';
import { visitorChecks } from './visitor_checks.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const native = resolve(process.argv[2] || join(root, 'build'));
const site = resolve(process.argv[3] || join(root, 'build-web/site'));
const work = mkdtempSync(join(tmpdir(), 'quovel-web-test-'));

// The last picture of a native headless run of `frames` frames of a key script: a run of N frames
// presents frames 0 to N - 1 (the program refuses a shot of a frame its run never reaches).
function nativeShot(keys, frames) {
  const png = join(work, `shot-${Math.random().toString(36).slice(2)}.png`);
  execFileSync(join(native, 'quovel'), ['--headless', '--dir', native, ...(keys ? ['--keys', keys] : []),
    '--frames', String(frames), '--shot', `${frames - 1}:${png}`], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readPng(png);
}

async function canvasPixels(page) {
  const p = await page.eval('window.quovel.pixels()');
  return { width: p.width, height: p.height, rgba: Buffer.from(p.rgba, 'base64') };
}

const { server, port } = await startServer(site);
process.on('exit', () => server.kill());  // also when the test stops on an error
const base = `http://127.0.0.1:${port}/index.html`;
const browser = await Browser.launch({ width: 800, height: 640, extraArgs: ['--autoplay-policy=user-gesture-required'] });

// Key scripts through each kind of screen, and the run's length: ?frames=N ends where --frames N
// does, its last frame on the canvas (the fades change the picture at every frame, so a run one
// frame longer or shorter shows another).
const start = '30:Enter 140:Space';
const cases = [
  { name: 'the first frame', keys: '', frames: 1 },
  { name: 'the setup screen', keys: '', frames: 21 },
  { name: 'the opening picture fading in', keys: '30:Enter', frames: 101 },
  { name: 'the opening picture mid-fade', keys: '30:Enter', frames: 56 },
  { name: 'the opening picture near the end of its fade', keys: '30:Enter', frames: 71 },
  { name: 'the main menu fading out', keys: `${start} 300:Enter`, frames: 306 },
  { name: 'the Charts list fading in', keys: `${start} 300:Enter`, frames: 322 },
  { name: 'the main menu', keys: start, frames: 301 },
  { name: 'a list (Messages)', keys: `${start} 400:Down 430:Down 460:Enter`, frames: 521 },
  { name: 'a column page mid-turn', keys: `${start} 400:Down 430:Down 460:Enter 600:Enter 800:Right`, frames: 813 },
  { name: 'a full page (Charts, first entry)', keys: `${start} 300:Enter 420:Enter`, frames: 561 },
  { name: 'the exit (the music fading)', keys: `${start} 300:Esc`, frames: 326 },
];

for (const c of cases) {
  await check(`deterministic: ${c.name}, ${c.frames} frames`, async () => {
    const expected = nativeShot(c.keys, c.frames);
    const page = await browser.newPage();
    await page.goto(`${base}?${c.keys ? `keys=${encodeURIComponent(c.keys)}&` : ''}frames=${c.frames}`);
    await page.waitFor('window.quovel.stats.done || window.quovel.stats.ended', 30000, 'the run to end');
    const stats = await page.eval('window.quovel.stats');
    if (stats.done !== c.frames) throw new Error(`the run ended after ${stats.done} frames (${stats.ended}: ${stats.endText})`);
    const diff = samePixels(await canvasPixels(page), expected);
    await page.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
    if (diff) throw new Error(diff);
  });
}

await check('deterministic: a run past the program\'s end shows its exit', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}?keys=${encodeURIComponent(`${start} 300:Esc`)}&frames=2000`);
  await page.waitFor('window.quovel.stats.ended', 30000, 'the program to end');
  const stats = await page.eval('window.quovel.stats');
  await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
  if (stats.ended !== 'exited' || !stats.endText.includes('Quovel Your Ass!'))
    throw new Error(`ended "${stats.ended}" with "${stats.endText}"`);
});

await check('bad input in the address gets a message', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}?keys=${encodeURIComponent('30:Sideways')}&frames=100`);
  await page.waitFor('window.quovel.stats.ended', 10000, 'the refusal');
  const stats = await page.eval('window.quovel.stats');
  await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
  if (stats.ended !== 'error' || !stats.statusText.includes('unknown key "Sideways"')) throw new Error(JSON.stringify(stats));
});

await check('the page links the text edition, and the site serves it', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}?frames=1`);
  const href = await page.eval('document.querySelector("#bar a") && document.querySelector("#bar a").href');
  await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
  if (href !== `http://127.0.0.1:${port}/text/`) throw new Error(`the link is ${href}`);
  const response = await fetch(href);
  const text = await response.text();
  if (response.status !== 200 || !text.includes('<h1>Quovel #1</h1>')) throw new Error(`${href}: ${response.status}`);
});

// Paced runs: real key events through the page.
const restWaitMs = 1500;  // a fade is 13 frames; a turn well under a second
await check('real key presses reach the magazine: Enter, Enter, Enter open a list', async () => {
  const page = await browser.newPage();
  await page.goto(base);
  await page.waitFor('window.quovel.stats.frames > 10', 10000, 'the setup screen');
  await page.key('Enter', 'Enter', 13);  // "Start the mag"
  await page.waitFor('window.quovel.stats.frames > 200', 20000, 'the opening picture');
  await page.key('Enter', 'Enter', 13);  // ends the picture's wait
  await page.waitFor('window.quovel.stats.address === "menu"', 20000, 'the main menu');
  await new Promise((r) => setTimeout(r, restWaitMs));
  await page.key('Enter', 'Enter', 13);  // the lit item: Charts
  await page.waitFor('window.quovel.stats.address === "charts"', 10000, 'the Charts list');
  await new Promise((r) => setTimeout(r, restWaitMs));
  const diff = samePixels(await canvasPixels(page), nativeShot(`${start} 300:Enter`, 450));
  if (diff) throw new Error(`the list on the canvas is not the native one: ${diff}`);
  await page.key('ArrowDown', 'ArrowDown', 40);
  await page.waitFor('window.quovel.stats.address === "charts"', 5000);
  await page.key('Enter', 'Enter', 13);
  await page.waitFor('location.hash === "#charts/2/1"', 10000, 'the address of the second chart');
  await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
});

await check('a link opens the page it names: #adverts/3/2, though the tab loses the focus and keys are let go meanwhile', async () => {
  const page = await browser.newPage();
  const t0 = Date.now();
  await page.goto(`${base}#adverts/3/2`);
  await page.waitFor('window.quovel.stats.frames > 100', 10000, 'the setup screen');
  // The reader switches tabs while the link is being followed: the page lets go of every key it
  // holds, and the keyboard sends releases of keys pressed elsewhere. None of it is the reader's.
  await page.eval('window.dispatchEvent(new Event("blur"))');
  for (const [code, keyCode] of [['ArrowDown', 40], ['Enter', 13], ['Escape', 27]])
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: code, windowsVirtualKeyCode: keyCode });
  await page.waitFor('window.quovel.stats.address === "adverts/3/2"', 30000, 'the linked page');
  const took = Date.now() - t0;
  await new Promise((r) => setTimeout(r, restWaitMs));
  const expected = nativeShot(`${start} 300:Down 330:Enter 450:Down 480:Down 510:Enter 650:Right`, 800);
  const diff = samePixels(await canvasPixels(page), expected);
  const hash = await page.eval('location.hash');
  await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
  if (diff) throw new Error(`the canvas is not the native page: ${diff}`);
  if (hash !== '#adverts/3/2') throw new Error(`the address is ${hash}`);
  console.log(`        the link took ${(took / 1000).toFixed(1)} s to open (the opening picture included)`);
});

await check('a link to a page that does not exist gets a message, and opens the nearest one', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}#adverts/9`);
  await page.waitFor('window.quovel.stats.statusText.includes("no entry")', 10000, 'the message');
  const status = await page.eval('window.quovel.stats.statusText');
  await page.waitFor('window.quovel.stats.address === "adverts/8/1"', 30000, 'the nearest page');
  const stats = await page.eval('window.quovel.stats');
  await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
  if (!status.includes('no entry "9" in adverts (1-8)') || !status.includes('opening the nearest page, adverts/8/1')) throw new Error(status);
  if (stats.ended) throw new Error(`the run ended: ${stats.ended}`);
});

// A tab that the host starves (a loaded machine) tops its queue up with silence and cuts it: such a
// run is measured all the same, and the check is made again, up to three runs, for an undisturbed one.
await check('the AudioWorklet plays the card\'s output (correlation with the native WAV >= 0.99)', async () => {
  const seconds = 6;
  const keys = '2:Enter 3:Enter';  // "Start the mag", then the opening picture's wait ended at once
  const wav = join(work, 'native.wav');
  execFileSync(join(native, 'quovel'), ['--headless', '--dir', native, '--keys', keys, '--frames', String(70 * (seconds + 4)),
    '--wav', wav], { stdio: 'ignore' });
  let r = null;
  for (let attempt = 1; attempt <= 3; ++attempt) {
    const page = await browser.newPage();
    await page.goto(`${base}?keys=${encodeURIComponent(keys)}&capture=${seconds + 2}`);
    await page.click(10, 10);  // the first click starts the sound, as browsers require
    await page.waitFor('window.quovel.stats.frames > 0', 10000);
    await new Promise((res) => setTimeout(res, (seconds + 3) * 1000));
    const captured = await page.eval('window.quovel.capture()');
    const stats = await page.eval('window.quovel.stats');
    await browser.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
    if (!captured) throw new Error('no audio was captured');
    const bytes = Buffer.from(captured.data, 'base64'), wavBytes = readFileSync(wav);
    r = correlate(bytes, captured.rate, wavBytes);
    const left = correlate(bytes, captured.rate, wavBytes, 0), right = correlate(bytes, captured.rate, wavBytes, 1);
    r.left = left.correlation;
    r.right = right.correlation;
    const disturbed = stats.audioDropped > 0 || stats.slips > 0;
    console.log(`        correlation ${r.correlation.toFixed(4)} (left ${r.left.toFixed(4)}, right ${r.right.toFixed(4)}) over ${r.seconds.toFixed(2)} s from the first sound (page at ${captured.rate} Hz, ` +
      `drift ${r.driftMs.toFixed(2)} ms; queue: ${stats.audioRefills} refills, ${stats.audioDropped} frames dropped, ` +
      `${stats.audioUnderruns} underruns, ${stats.slips} slips${disturbed ? ': a disturbed run' : ''})`);
    if (Math.min(r.correlation, r.left, r.right) >= 0.99 || !disturbed) break;
  }
  if (!(Math.min(r.correlation, r.left, r.right) >= 0.99)) throw new Error(`correlation ${r.correlation}, left ${r.left}, right ${r.right}`);
});

// The page's output (float stereo at the context's rate) against the native WAV (16-bit stereo),
// both as mono (or one channel of each: 0 left, 1 right), the WAV resampled to the page's rate by linear interpolation. From the first
// sound on, each tenth of a second of the page is aligned with the WAV at its best lag: within 80 ms
// of the first sound's alignment for the first; within 1 ms of the one before after that, as the
// two rates are not quite one, or within 80 ms where that matches badly (the queue ahead of the
// worklet was topped up or cut there). The correlation is taken over all of them together.
function correlate(pageBytes, pageRate, wavBytes, channel = -1) {
  const page = new Float32Array(pageBytes.buffer, pageBytes.byteOffset, pageBytes.length / 4);
  let pos = 12, wavRate = 0, pcm = null;
  while (pos + 8 <= wavBytes.length) {
    const id = wavBytes.toString('latin1', pos, pos + 4), size = wavBytes.readUInt32LE(pos + 4);
    if (id === 'fmt ') wavRate = wavBytes.readUInt32LE(pos + 12);
    if (id === 'data') pcm = new Int16Array(wavBytes.buffer.slice(wavBytes.byteOffset + pos + 8, wavBytes.byteOffset + pos + 8 + size));
    pos += 8 + size;
  }
  const p = new Float64Array(page.length / 2);
  const mix = (a, b) => (channel < 0 ? (a + b) / 2 : channel === 0 ? a : b);
  for (let i = 0; i < p.length; ++i) p[i] = mix(page[2 * i], page[2 * i + 1]);
  const frames = pcm.length / 2, n = Math.floor(frames * pageRate / wavRate), w = new Float64Array(n);
  for (let i = 0; i < n; ++i) {
    const x = i * wavRate / pageRate, j = Math.floor(x), f = x - j;
    const a = mix(pcm[2 * j], pcm[2 * j + 1]) / 32768, b = j + 1 < frames ? mix(pcm[2 * j + 2], pcm[2 * j + 3]) / 32768 : 0;
    w[i] = a + f * (b - a);
  }
  const firstSound = (x) => { for (let i = 0; i < x.length; ++i) if (Math.abs(x[i]) > 1e-3) return i; return x.length; };
  const ps = firstSound(p), ws = firstSound(w), win = Math.round(pageRate / 10);
  let lag = 0, firstLag = 0, sxy = 0, sxx = 0, syy = 0, windows = 0;
  const bestLag = (at, from, to) => {
    let best = { c: -2 };
    for (let l = from; l <= to; ++l) {
      if (ws + at + l < 0 || ws + at + l + win > w.length) continue;
      let xy = 0, xx = 0, yy = 0;
      for (let i = 0; i < win; ++i) {
        const x = p[ps + at + i], y = w[ws + at + l + i];
        xy += x * y; xx += x * x; yy += y * y;
      }
      const c = xy / Math.sqrt(xx * yy || 1);
      if (c > best.c) best = { c, l, xy, xx, yy };
    }
    return best;
  };
  for (let at = 0; ps + at + win <= p.length; at += win) {
    const near = Math.round(pageRate * 0.001), far = Math.round(pageRate * 0.08);
    let best = windows ? bestLag(at, lag - near, lag + near) : bestLag(at, -far, far);
    if (windows && best.c < 0.95) {  // the queue was topped up or cut here: look further
      const wide = bestLag(at, lag - far, lag + far);
      if (wide.c > best.c) best = wide;
    }
    if (best.c < -1) break;
    lag = best.l;
    if (!windows) firstLag = lag;
    sxy += best.xy; sxx += best.xx; syy += best.yy;
    windows++;
  }
  return { correlation: sxy / Math.sqrt(sxx * syy || 1), seconds: windows / 10, driftMs: (lag - firstLag) * 1000 / pageRate };
}

await visitorChecks({ check, site, base, port, browser, work });

await browser.close();
server.kill();
rmSync(work, { recursive: true, force: true });
const failed = results.filter((r) => !r.ok).length;
console.log(`web: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
