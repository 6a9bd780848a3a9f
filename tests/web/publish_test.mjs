// Publishing an issue: sites written by the native program's --export-web, served on 127.0.0.1 and
// read in Debian's chromium through the DevTools protocol. The built-in issue's exported site
// shows exactly the native frames; a starter issue with one text changed shows that text at its
// page as the native --issue run does; one runtime reads a second issue of the same site; a
// damaged, foreign or missing issue file gets a message on the page; the site stays small.
// Usage: node tests/web/publish_test.mjs [NATIVE_BUILD]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, copyFileSync, mkdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Browser, startServer } from './cdp.mjs';
import { readPng } from './png.mjs';
import { samePixels, check, results } from './site_checks.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const native = resolve(process.argv[2] || join(root, 'build'));
const work = mkdtempSync(join(tmpdir(), 'quovel-publish-test-'));
const quovel = join(native, 'quovel');
const served = join(work, 'served');
mkdirSync(served);

function run(args) { return execFileSync(quovel, args, { stdio: ['ignore', 'pipe', 'pipe'] }).toString(); }
// The last picture of a native headless run of `frames` frames of a key script (frames 0 to
// frames - 1), of the built-in issue or DIR.
function nativeShot(keys, frames, issue = null) {
  const png = join(work, `shot-${Math.random().toString(36).slice(2)}.png`);
  run(['--headless', '--dir', native, ...(issue ? ['--issue', issue] : []), ...(keys ? ['--keys', keys] : []),
    '--frames', String(frames), '--shot', `${frames - 1}:${png}`]);
  return readPng(png);
}

// The sites: the built-in issue, and a starter issue with the Charts list's second line changed.
run(['--export-web', join(served, 'builtin')]);
const starter = join(work, 'starter');
run(['--new-issue', starter]);
const listPath = join(starter, 'texts/lists/charts.txt');
const changedLine = '             THE PUBLISH TEST WAS HERE';
const lines = readFileSync(listPath, 'utf8').split('\n');
lines[1] = changedLine;
writeFileSync(listPath, lines.join('\n'));
run(['--issue', starter, '--export-web', join(served, 'starter')]);
// The starter's issue file beside the built-in one, for one runtime to read both.
copyFileSync(join(served, 'starter/quovel.issue'), join(served, 'builtin/starter.issue'));
// Broken issue files, each in a copy of the built-in site.
const good = readFileSync(join(served, 'builtin/quovel.issue'));
const broken = {
  damaged: (() => { const b = Buffer.from(good); b[200000] ^= 1; return b; })(),
  cut: good.subarray(0, good.length - 5000),
  foreign: Buffer.from('<!doctype html><title>Not here</title>'),
  newer: (() => { const b = Buffer.from(good); b.writeUInt32LE(7, 8); return b; })(),
};
for (const [name, bytes] of Object.entries(broken)) {
  mkdirSync(join(served, name));
  for (const f of ['index.html', 'quovel.js', 'quovel.wasm']) copyFileSync(join(served, 'builtin', f), join(served, name, f));
  writeFileSync(join(served, name, 'quovel.issue'), bytes);
}
writeFileSync(join(served, 'builtin/damaged.issue'), broken.damaged);
mkdirSync(join(served, 'missing'));
for (const f of ['index.html', 'quovel.js', 'quovel.wasm']) copyFileSync(join(served, 'builtin', f), join(served, 'missing', f));

const { server, port } = await startServer(served);
process.on('exit', () => { server.kill(); rmSync(work, { recursive: true, force: true }); });
const site = (name) => `http://127.0.0.1:${port}/${name}/index.html`;
const browser = await Browser.launch({ width: 800, height: 640 });

// The canvas at the end of a deterministic run of `frames` frames.
async function deterministicRun(url, frames) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitFor('window.quovel.stats.done || window.quovel.stats.ended', 30000, 'the run to end');
  const stats = await page.eval('window.quovel.stats');
  const p = await page.eval('window.quovel.pixels()');
  await page.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
  if (stats.done !== frames) throw new Error(`the run ended after ${stats.done} frames (${stats.ended}: ${stats.endText})`);
  return { width: p.width, height: p.height, rgba: Buffer.from(p.rgba, 'base64') };
}
const query = (keys, frames) => `?${keys ? `keys=${encodeURIComponent(keys)}&` : ''}frames=${frames}`;

const start = '30:Enter 140:Space';
const cases = [
  { name: 'the setup screen', keys: '', frames: 21 },
  { name: 'the main menu', keys: start, frames: 301 },
  { name: 'a column page mid-turn', keys: `${start} 400:Down 430:Down 460:Enter 600:Enter 800:Right`, frames: 813 },
  { name: 'a full page (Charts, first entry)', keys: `${start} 300:Enter 420:Enter`, frames: 561 },
];
for (const c of cases) {
  await check(`the built-in issue's exported site: ${c.name}, ${c.frames} frames, as native`, async () => {
    const diff = samePixels(await deterministicRun(site('builtin') + query(c.keys, c.frames), c.frames), nativeShot(c.keys, c.frames));
    if (diff) throw new Error(diff);
  });
}

await check('the built-in issue\'s file holds the very load image and program file the program carries', async () => {
  const file = readFileSync(join(served, 'builtin/quovel.issue'));
  const image = readFileSync(join(native, 'gen/load_image.bin')), program = readFileSync(join(native, 'quovel#1.exe'));
  if (file.subarray(0, 8).toString('latin1') !== 'QVISSUE\x1a' || file.readUInt32LE(8) !== 1) throw new Error('not an issue file of version 1');
  if (file.readUInt32LE(12) !== image.length || file.readUInt32LE(16) !== program.length) throw new Error('the sizes differ');
  if (!file.subarray(24, 24 + image.length).equals(image)) throw new Error('the load image differs');
  if (!file.subarray(24 + image.length).equals(program)) throw new Error('the program file differs');
});

const listKeys = `${start} 300:Enter`, listFrames = 451;
await check('a starter issue\'s exported site shows its changed text at its page, as native --issue', async () => {
  const expected = nativeShot(listKeys, listFrames, starter);
  const unchanged = join(work, 'starter-unchanged');
  run(['--new-issue', unchanged]);
  if (!samePixels(expected, nativeShot(listKeys, listFrames, unchanged))) throw new Error('the changed line does not show at that frame');
  const diff = samePixels(await deterministicRun(site('starter') + query(listKeys, listFrames), listFrames), expected);
  if (diff) throw new Error(diff);
});

await check('one runtime reads another issue of the same site (?issue=)', async () => {
  const diff = samePixels(await deterministicRun(`${site('builtin')}${query(listKeys, listFrames)}&issue=starter.issue`, listFrames),
    nativeShot(listKeys, listFrames, starter));
  if (diff) throw new Error(diff);
});

const refusals = [
  { site: 'damaged', says: 'quovel.issue: is damaged: its checksum is ' },
  { site: 'cut', says: 'quovel.issue: is cut short: ' },
  { site: 'foreign', says: 'quovel.issue: is a web page or other markup, not an issue file' },
  { site: 'newer', says: 'quovel.issue: is an issue file of version 7; this program reads version 1 (a newer program made it)' },
  { site: 'missing', says: 'quovel.issue could not be loaded: 404' },
  { site: 'builtin', query: '?issue=http://example.com/x.issue', says: 'an issue is read only from this site', what: 'on another site' },
  { site: 'builtin', query: '?issue=damaged.issue', says: 'damaged.issue: is damaged: its checksum is ', what: 'named in the address and damaged' },
];
for (const r of refusals) {
  await check(`an issue file that is ${r.what || r.site} gets a message on the page`, async () => {
    const page = await browser.newPage();
    await page.goto(site(r.site) + (r.query || ''));
    await page.waitFor('window.quovel && window.quovel.stats.ended', 15000, 'the refusal');
    const stats = await page.eval('window.quovel.stats');
    // The canvas shows the message too: something on it is not black.
    const lit = await page.eval(`(() => { const c = document.getElementById('canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) n++; return n; })()`);
    await page.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});
    if (stats.ended !== 'error' || !stats.statusText.includes(r.says)) throw new Error(`ended "${stats.ended}": "${stats.statusText}"`);
    if (lit < 500) throw new Error(`the canvas is black (${lit} lit pixels)`);
  });
}

await check('the exported sites are complete and under 800 KB as gzip', async () => {
  // Exported again, apart from the issue files this test adds beside them.
  for (const [name, args] of [['builtin', []], ['starter', ['--issue', starter]]]) {
    const dir = join(work, `measured-${name}`);
    run([...args, '--export-web', dir]);
    for (const f of ['index.html', 'quovel.js', 'quovel.wasm', 'quovel.issue', 'quovel-48.png', 'quovel-96.png', 'README.txt', 'text/index.html'])
      if (!statSync(join(dir, f)).size) throw new Error(`${name} has an empty ${f}`);
    const gz = execFileSync('sh', ['-c', `tar -C '${dir}' -cf - . | gzip -9 | wc -c`]).toString().trim();
    console.log(`        ${name}: ${(Number(gz) / 1024).toFixed(0)} KB as gzip`);
    if (Number(gz) >= 800 * 1024) throw new Error(`${name} is ${gz} bytes as gzip`);
  }
  const page = readFileSync(join(served, 'starter/index.html'), 'utf8');
  if (!page.includes('<link rel="icon" href="quovel-96.png" sizes="96x96" type="image/png">') || !page.includes('<meta name="description" content="'))
    throw new Error('the page has no icon or description');
});

await check('an export into a folder that holds something, or into the issue folder, is refused with status 2', async () => {
  for (const [args, says] of [[['--export-web', join(served, 'builtin')], 'is not empty'],
    [['--issue', starter, '--export-web', join(starter, 'site')], 'an output never replaces a maker\'s sources']]) {
    let refused = false;
    try {
      run(args);
    } catch (e) {
      if (e.status !== 2 || !e.stderr.toString().includes(says)) throw new Error(`status ${e.status}: ${e.stderr}`);
      refused = true;
    }
    if (!refused) throw new Error(`the export went ahead: ${args.join(' ')}`);
  }
});

await check('a program without the web runtime says how to build it, and writes nothing', async () => {
  const alone = join(work, 'alone');
  mkdirSync(alone);
  copyFileSync(quovel, join(alone, 'quovel'));
  execFileSync('chmod', ['+x', join(alone, 'quovel')]);
  copyFileSync(join(native, 'quovel#1.exe'), join(alone, 'quovel#1.exe'));
  try {
    execFileSync(join(alone, 'quovel'), ['--export-web', join(alone, 'site')], { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    const text = e.stderr.toString();
    if (e.status !== 1 || !text.includes('the web runtime is not installed') || !text.includes('Emscripten')) throw new Error(`status ${e.status}: ${text}`);
    try { statSync(join(alone, 'site')); } catch { return; }
    throw new Error('it wrote the folder');
  }
  throw new Error('the export went ahead');
});

await browser.close();
const failed = results.filter((r) => !r.ok).length;
console.log(`publish: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
