// Measures the web edition in Debian's chromium, headless, served from 127.0.0.1: the site's size
// (gzip), the time from navigation to the first frame on the canvas, the speed of a deterministic
// run, and, in a paced tab idling in the main menu with the music playing, Chromium's CPU (all its
// processes) and the sound's queue; and the frames shown against the virtual frames while pages
// turn, at the headless browser's 60 Hz and with animation frames forced to 144 Hz (the page's
// requestAnimationFrame replaced by a timer on a 144 Hz grid that passes the grid's times).
// Each idle run is followed by the floor under it: a page on the same origin that only wakes as
// often, with and without sound through an AudioWorklet.
// Usage: node bench/web_bench.mjs [SITE] [IDLE_SECONDS]   (build the site first: tools/build-web.sh)
import { readFileSync, readdirSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';
import { Browser, startServer } from '../tests/web/cdp.mjs';

const root = resolve(new URL('..', import.meta.url).pathname);
const site = resolve(process.argv[2] || join(root, 'build-web/site'));
const idleSeconds = Number(process.argv[3] || 60);

let total = 0, totalGzip = 0;
for (const name of ['index.html', 'quovel.js', 'quovel.wasm', 'quovel.issue']) {  // what the magazine's page fetches
  const data = readFileSync(join(site, name));
  const gz = gzipSync(data, { level: 9 }).length;
  total += data.length;
  totalGzip += gz;
  console.log(`${name.padEnd(12)} ${String(data.length).padStart(9)} bytes, ${String(gz).padStart(8)} gzip -9`);
}
console.log(`site         ${String(total).padStart(9)} bytes, ${String(totalGzip).padStart(8)} gzip -9 (${(totalGzip / 1024).toFixed(0)} KB)`);

const { server, port } = await startServer(site);
process.on('exit', () => server.kill());  // also when it stops on an error
const base = `http://127.0.0.1:${port}/index.html`;
const browser = await Browser.launch({ width: 800, height: 640 });

// Navigation to the first frame: performance.now() counts from the navigation's start.
const firsts = [];
for (let i = 0; i < 5; ++i) {
  const page = await browser.newPage();
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.goto(base);
  firsts.push(await page.waitFor('window.quovel.stats.firstFrameAt', 10000));
  await browser.send('Target.closeTarget', { targetId: page.targetId });
}
firsts.sort((a, b) => a - b);
console.log(`navigation to the first frame (setup screen), cache off, 5 loads: median ${firsts[2].toFixed(0)} ms, ` +
  `range ${firsts[0].toFixed(0)}-${firsts[4].toFixed(0)} ms`);

// A deterministic run: the magazine's first 3,000 frames (setup, opening picture, a section, pages).
{
  const keys = '30:Enter 140:Space 400:Down 430:Down 460:Enter 600:Enter 800:Right 900:Right 1000:Down 1200:Esc 1500:Up 1530:Enter 1700:Right';
  const page = await browser.newPage();
  await page.goto(`${base}?keys=${encodeURIComponent(keys)}&frames=3000`);
  const t0 = await page.eval('performance.now()');
  await page.waitFor('window.quovel.stats.done', 120000);
  const t1 = await page.eval('performance.now()');
  const virtualSeconds = 3000 / 62;  // about: the text and opening modes at 70 Hz, the magazine at 59.94 Hz
  console.log(`deterministic run of 3,000 frames (about ${virtualSeconds.toFixed(0)} virtual s): ${((t1 - t0) / 1000).toFixed(2)} s, ` +
    `about ${(virtualSeconds / ((t1 - t0) / 1000)).toFixed(0)}x real time`);
  await browser.send('Target.closeTarget', { targetId: page.targetId });
}

// CPU time of every process of the browser (its own process group), in seconds.
function browserCpuSeconds() {
  const tick = 100;  // USER_HZ on Linux
  let sum = 0;
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== browser.proc.pid) continue;  // process group
      sum += (Number(fields[11]) + Number(fields[12])) / tick;
    } catch { /* the process ended */ }
  }
  return sum;
}

// The floor under a paced tab on this host: a tab with nothing to do; a page that only wakes 20 times
// a second, as the still picture's timer does; and one that also sends a tenth of a second of sound
// every other wake-up to an AudioWorklet at the page's 80 ms of latency, which reports once a second,
// as the page's does (started by a click, as the page's sound is). What the magazine costs above
// these is its own.
const floorPage = (sound) => `(() => {
  const source = \`class Floor extends AudioWorkletProcessor {
    constructor() { super(); this.chunks = []; this.offset = 0; this.blocks = 0; this.port.onmessage = (e) => this.chunks.push(e.data); }
    process(inputs, outputs) {
      const left = outputs[0][0], right = outputs[0][1], n = left.length;
      let i = 0;
      while (i < n && this.chunks.length) {
        const c = this.chunks[0], frames = c.length >> 1, o = this.offset, take = Math.min(n - i, frames - o);
        left.set(c.subarray(o, o + take), i);
        right.set(c.subarray(frames + o, frames + o + take), i);
        i += take;
        this.offset += take;
        if (this.offset >= frames) { this.chunks.shift(); this.offset = 0; }
      }
      if (i < n) { left.fill(0, i); right.fill(0, i); }
      if (++this.blocks % 375 === 0) this.port.postMessage(this.blocks);
      return true;
    }
  }
  registerProcessor('floor', Floor);\`;
  let phase = 0;
  window.addEventListener('pointerdown', () => {
    if (window.floorStarted) return;
    window.floorStarted = true;
    if (!${sound}) return void setInterval(() => { phase += 1; }, 50);
    const context = new AudioContext({ latencyHint: 0.08 });
    context.audioWorklet.addModule(URL.createObjectURL(new Blob([source], { type: 'text/javascript' }))).then(() => {
      const node = new AudioWorkletNode(context, 'floor', { numberOfInputs: 0, outputChannelCount: [2] });
      node.port.onmessage = () => {};
      node.connect(context.destination);
      context.resume();
      const frames = Math.round(context.sampleRate / 10);
      let wakes = 0;
      setInterval(() => {
        if (++wakes % 2) return;
        const s = new Float32Array(2 * frames);
        for (let k = 0; k < frames; ++k, phase += 0.05) s[k] = s[frames + k] = 0.1 * Math.sin(phase);
        node.port.postMessage(s, [s.buffer]);
      }, 50);
    });
  });
})()`;
async function floorCpu(kind) {  // 'blank', 'timer' or 'sound'
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/no-page-here`);  // a document on the site's origin
  if (kind !== 'blank') {
    await page.eval(floorPage(kind === 'sound'));
    await page.click(10, 10);
    await page.waitFor('window.floorStarted', 10000);
  }
  await new Promise((r) => setTimeout(r, 2000));
  const c0 = browserCpuSeconds(), w0 = Date.now();
  await new Promise((r) => setTimeout(r, idleSeconds * 1000));
  const share = 100 * (browserCpuSeconds() - c0) / ((Date.now() - w0) / 1000);
  await browser.send('Target.closeTarget', { targetId: page.targetId });
  return share;
}

// A paced tab idling in the main menu (linked to it), silent, then with its music (a click starts it),
// each followed by its floor.
for (const sound of [false, true]) {
  const page = await browser.newPage();
  await page.goto(`${base}#menu`);
  if (sound) await page.click(10, 10);
  await page.waitFor('window.quovel.stats.address === "menu"', 30000);
  await new Promise((r) => setTimeout(r, 2000));
  await page.eval('window.quovel.stats.audioLowestMs = Infinity, window.quovel.stats.audioHighestMs = 0');
  const c0 = browserCpuSeconds(), w0 = Date.now();
  const s0 = await page.eval('({...window.quovel.stats})');
  await new Promise((r) => setTimeout(r, idleSeconds * 1000));
  const s1 = await page.eval('({...window.quovel.stats})');
  const cpu = browserCpuSeconds() - c0, wall = (Date.now() - w0) / 1000;
  console.log(`idle in the main menu, ${sound ? 'with its music' : 'silent'}, ${wall.toFixed(0)} s paced: Chromium's CPU ` +
    `${cpu.toFixed(2)} s = ${(100 * cpu / wall).toFixed(1)} % of a core (all its processes); ` +
    `${s1.frames - s0.frames} virtual frames, ${s1.timerFrames - s0.timerFrames} of them unchanged and run by the timer ` +
    `in ${s1.timerWakes - s0.timerWakes} wake-ups`);
  if (sound)
    console.log(`  audio: ${s1.audioRefills - s0.audioRefills} refills, ${s1.audioDropped - s0.audioDropped} frames dropped, ` +
      `${s1.audioUnderruns - s0.audioUnderruns} underruns; the queue ${s1.audioLowestMs.toFixed(0)}-${s1.audioHighestMs.toFixed(0)} ms ` +
      `ahead of the worklet's next burst (lowest at a wake-up, highest after it)`);
  await browser.send('Target.closeTarget', { targetId: page.targetId });
  const blank = sound ? null : await floorCpu('blank');
  const floor = await floorCpu(sound ? 'sound' : 'timer');
  console.log(`  the floor, ${idleSeconds} s each: ${blank === null ? '' : `a tab that does nothing ${blank.toFixed(1)} %; `}` +
    `one that only wakes 20 times a second${sound ? ' and sends a tenth of a second of sound to an AudioWorklet every other time' : ''} ` +
    `${floor.toFixed(1)} %; the magazine above it ${(100 * cpu / wall - floor).toFixed(1)} %`);
}

// Frames shown against virtual frames while pages turn: a paced scripted run through the first
// Messages entry, a turn every second to its last page and back, for the given time.
const forced144 = `(() => {
  const interval = 1000 / 144;
  let callbacks = [], scheduled = false;
  function run(at) {
    scheduled = false;
    const now = callbacks;
    callbacks = [];
    for (const cb of now) cb(at);
  }
  window.requestAnimationFrame = (cb) => {
    callbacks.push(cb);
    if (!scheduled) {
      scheduled = true;
      const t = performance.now(), at = (Math.floor(t / interval) + 1) * interval;
      setTimeout(run, at - t, at);
    }
    return callbacks.length;
  };
})();`;
for (const [hz, shim] of [['60 Hz', null], ['144 Hz (forced)', forced144]]) {
  let keys = '30:Enter 140:Space 300:Down 330:Down 360:Enter 500:Enter';
  for (let f = 700, n = 0; f < 700 + 60 * idleSeconds; f += 60, ++n) keys += ` ${f}:${Math.floor(n / 12) % 2 ? 'Left' : 'Right'}`;
  const page = await browser.newPage();
  if (shim) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: shim });
  await page.goto(`${base}?keys=${encodeURIComponent(keys)}`);
  await page.waitFor('window.quovel.stats.frames >= 700', 60000);
  const s0 = await page.eval('({...window.quovel.stats})');
  await new Promise((r) => setTimeout(r, idleSeconds * 1000));
  const s1 = await page.eval('({...window.quovel.stats})');
  const frames = s1.frames - s0.frames, painted = s1.painted - s0.painted, refreshes = s1.refreshes - s0.refreshes;
  console.log(`paging (a turn a second) at ${hz}, ${idleSeconds} s paced: ${frames} virtual frames, ${painted} of them changed the picture; ` +
    `in the ${refreshes} refreshes while it moved: ${s1.dropped - s0.dropped} frames dropped (replaced before a refresh), ` +
    `${s1.held - s0.held} refreshes held the frame before while the next was due (doubled), ` +
    `${s1.rests - s0.rests} with no frame due; ${s1.slips - s0.slips} slips`);
  await browser.send('Target.closeTarget', { targetId: page.targetId });
}

await browser.close();
server.kill();
