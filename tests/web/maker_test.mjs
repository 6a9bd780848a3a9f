// The maker's page (make.html) of an exported site, in Debian's chromium through the DevTools
// protocol: a folder set on its folder input is built in the tab. A folder broken in many ways gets
// exactly the messages the native program prints for it; a good one runs in the page to the native
// frame; the site it packs is a complete site that shows the same frame; the starter issue it
// offers is the one --new-issue writes.
// Usage: node tests/web/maker_test.mjs [NATIVE_BUILD]
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, mkdirSync, unlinkSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { deflateSync } from 'node:zlib';
import { Browser, startServer } from './cdp.mjs';
import { readPng } from './png.mjs';
import { samePixels, check, results } from './site_checks.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const native = resolve(process.argv[2] || join(root, 'build'));
const work = mkdtempSync(join(tmpdir(), 'quovel-maker-test-'));
const quovel = join(native, 'quovel');
const served = join(work, 'served');
mkdirSync(served);
const folders = join(work, 'folders');
mkdirSync(folders);

function run(args, cwd = work) { return execFileSync(quovel, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] }).toString(); }
// The last picture of a native headless run of `frames` frames (frames 0 to frames - 1).
function nativeShot(keys, frames, issue) {
  const png = join(work, `shot-${Math.random().toString(36).slice(2)}.png`);
  run(['--headless', '--dir', native, '--issue', issue, '--keys', keys, '--frames', String(frames), '--shot', `${frames - 1}:${png}`]);
  return readPng(png);
}
// What the native program prints for a folder, run as a maker would from the folder's parent.
function nativeMessages(name) {
  const r = spawnSync(quovel, ['--headless', '--frames', '1', '--issue', name], { cwd: folders });
  return r.stderr.toString().split('\n').filter((l) => l);
}

// An indexed PNG, written here (8 bits, no filter), of the size and palette given.
function indexedPng(width, height, colours) {
  const crcTable = new Uint32Array(256).map((_, n) => { let c = n; for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1; return c >>> 0; });
  const crc = (b) => { let c = 0xFFFFFFFF; for (const x of b) c = crcTable[(c ^ x) & 0xFF] ^ (c >>> 8); return (c ^ 0xFFFFFFFF) >>> 0; };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8); head.writeUInt32BE(data.length, 0); head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4); tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13); ihdr.writeUInt32BE(width, 0); ihdr.writeUInt32BE(height, 4); ihdr[8] = 8; ihdr[9] = 3;
  const raw = Buffer.alloc((width + 1) * height);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('PLTE', Buffer.from(colours.flat())), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The sites: the built-in issue's, whose maker's page is driven here.
run(['--export-web', join(served, 'site')]);
// A good folder: the starter with one line changed; and the same broken in many ways.
run(['--new-issue', join(folders, 'good')]);
const edit = (dir, file, change) => { const p = join(folders, dir, file); writeFileSync(p, change(readFileSync(p, 'utf8'))); };
edit('good', 'texts/lists/charts.txt', (t) => t.replace('choose with Up and Down, read with Enter', 'MADE IN THE MAKER\'S PAGE'));
run(['--new-issue', join(folders, 'broken')]);
const faults = [
  ['a line too long', 'texts/editorial.txt', (t) => t.replace('Write your text here: up to 20', 'Write your text here: up to 20 lines and more')],
  ['a character not in code page 437', 'texts/credits.txt', (t) => t.replace('CREDITS', 'CREDITS \u201cquoted\u201d')],
  ['a tab', 'texts/messages/entry0.txt', (t) => t.replace('MESSAGES 1', 'MESSAGES\t1')],
  ['a page too many', 'texts/adverts/entry3.txt', (t) => t + '<<page>>\none more page\n'],
  ['a name in the list marker\'s columns', 'texts/lists/charts.txt', (t) => t.replace('                     Top 60 Demos', '        Top 60 Demos')],
  ['a chart given twice in a ballot', 'charts/votes.txt', (t) => t + '\ndemo: Nothing / Nobody\n'],
  ['a colour out of range', 'magazine_palette.txt', (t) => t.replace(/^1 5 8 15$/m, '1 5 8 99')],
  ['a tune with an unknown setting', 'tune/song.txt', (t) => t + '\nloudness 11\n'],
  ['a font glyph of the wrong width', 'font/page_font.txt', (t) => t.replace('#.#.#.#.', '#.#.#.#.#')],
];
for (const [, file, change] of faults) edit('broken', file, change);
writeFileSync(join(folders, 'broken/pictures/background.png'), 'this is not a picture');   // not a PNG at all
writeFileSync(join(folders, 'broken/labels/charts.png'), indexedPng(10, 7, [[0, 0, 0], [255, 255, 255]]));  // the wrong size
unlinkSync(join(folders, 'broken/texts/messages/entry4.txt'));  // a missing text: a warning and stand-in pages

const { server, port } = await startServer(served);
process.on('exit', () => { server.kill(); rmSync(work, { recursive: true, force: true }); });
const browser = await Browser.launch({ width: 900, height: 1000 });
const makeUrl = `http://127.0.0.1:${port}/site/make.html`;

// The maker's page with `folder` set on its folder input (or a .zip on its .zip input), built.
async function makerWith(folder, input = '#folder') {
  const page = await browser.newPage();
  await page.goto(makeUrl);
  await page.waitFor('window.quovelMaker && window.quovelMaker.state === "ready"', 20000, 'the builder');
  await page.send('DOM.enable');
  const { root: doc } = await page.send('DOM.getDocument');
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: doc.nodeId, selector: input });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [folder] });
  await page.waitFor('window.quovelMaker.builds > 0', 30000, 'the build');
  return page;
}
const close = (page) => page.send('Target.closeTarget', { targetId: page.targetId }).catch(() => {});

await check('a broken folder gets the native program\'s messages, line for line (a warning and 11 kinds of fault), then a good one in the same page', async () => {
  const expected = nativeMessages('broken');
  if (expected.length < 14) throw new Error(`the native program found only ${expected.length}:\n${expected.join('\n')}`);
  for (const [what, file] of [...faults, ['not a PNG', 'pictures/background.png'], ['a label of the wrong size', 'labels/charts.png']])
    if (!expected.some((l) => l.includes(`broken/${file}`))) throw new Error(`the native program finds no fault in ${file} (${what})`);
  const page = await makerWith(join(folders, 'broken'));
  const maker = await page.eval('({ state: window.quovelMaker.state, messages: window.quovelMaker.messages, shown: [...document.querySelectorAll("#messages li")].map((l) => l.textContent) })');
  // Then a good folder chosen in the same page, as a maker does once the faults are mended.
  await page.send('DOM.setFileInputFiles', { nodeId: await page.send('DOM.getDocument').then(({ root: d }) => page.send('DOM.querySelector', { nodeId: d.nodeId, selector: '#folder' })).then((r) => r.nodeId), files: [join(folders, 'good')] });
  await page.waitFor('window.quovelMaker.builds > 1', 30000, 'the second build');
  const again = await page.eval('({ state: window.quovelMaker.state, messages: window.quovelMaker.messages, shown: document.querySelectorAll("#messages li").length })');
  await close(page);
  if (again.state !== 'built' || again.messages.length || again.shown) throw new Error(`the second build: ${JSON.stringify(again)}`);
  if (maker.state !== 'faulty') throw new Error(`the page is "${maker.state}"`);
  const a = maker.messages.join('\n'), b = expected.join('\n');
  if (a !== b) throw new Error(`the page lists:\n${a}\nthe native program prints:\n${b}`);
  if (maker.shown.join('\n') !== b) throw new Error('the list on the page is not the messages');
});

const listKeys = '30:Enter 140:Space 300:Enter', listFrames = 451;
let zipBytes = null;
await check('a good folder runs in the page to the native frame', async () => {
  const expected = nativeShot(listKeys, listFrames, join(folders, 'good'));
  const page = await makerWith(join(folders, 'good'));
  const state = await page.eval('window.quovelMaker.state');
  if (state !== 'built') throw new Error(`the page is "${state}": ${await page.eval('window.quovelMaker.messages.join("\\n")')}`);
  await page.eval(`window.quovelMaker.run('keys=${encodeURIComponent(listKeys)}&frames=${listFrames}')`);
  const inFrame = 'document.getElementById("magazine").contentWindow';
  await page.waitFor(`${inFrame}.quovel && (${inFrame}.quovel.stats.done || ${inFrame}.quovel.stats.ended)`, 30000, 'the run');
  const stats = await page.eval(`${inFrame}.quovel.stats`);
  const p = await page.eval(`${inFrame}.quovel.pixels()`);
  zipBytes = Buffer.from(await page.eval('window.quovelMaker.siteZip().then((b) => b.arrayBuffer()).then((a) => { let s = ""; const u = new Uint8Array(a); for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000)); return btoa(s); })'), 'base64');
  await close(page);
  if (stats.done !== listFrames) throw new Error(`the run ended after ${stats.done} frames (${stats.ended}: ${stats.endText})`);
  const diff = samePixels({ width: p.width, height: p.height, rgba: Buffer.from(p.rgba, 'base64') }, expected);
  if (diff) throw new Error(diff);
});

await check('"Download this site" packs a site that is the native export and shows the same frame', async () => {
  if (!zipBytes) throw new Error('no zip');
  const unpacked = join(served, 'unpacked');
  mkdirSync(unpacked);
  writeFileSync(join(work, 'site.zip'), zipBytes);
  execFileSync('python3', ['-c', 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; z.extractall(sys.argv[2])',
    join(work, 'site.zip'), unpacked]);
  const exported = join(work, 'exported');
  run(['--issue', join(folders, 'good'), '--export-web', exported]);
  const list = (dir, prefix = '') => readdirSync(dir).flatMap((n) => statSync(join(dir, n)).isDirectory() ? list(join(dir, n), prefix + n + '/') : [prefix + n]).sort();
  const names = list(unpacked);
  if (names.join(' ') !== list(exported).join(' ')) throw new Error(`the zip holds ${names.join(' ')}; the export ${list(exported).join(' ')}`);
  for (const n of names)
    if (!readFileSync(join(unpacked, n)).equals(readFileSync(join(exported, n)))) throw new Error(`${n} differs from the native export's`);
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/unpacked/index.html?keys=${encodeURIComponent(listKeys)}&frames=${listFrames}`);
  await page.waitFor('window.quovel.stats.done || window.quovel.stats.ended', 30000, 'the run');
  const p = await page.eval('window.quovel.pixels()');
  await close(page);
  const diff = samePixels({ width: p.width, height: p.height, rgba: Buffer.from(p.rgba, 'base64') }, nativeShot(listKeys, listFrames, join(folders, 'good')));
  if (diff) throw new Error(diff);
});

await check('the starter issue the page offers is the one --new-issue writes, and builds in the page', async () => {
  const page = await browser.newPage();
  await page.goto(makeUrl);
  await page.waitFor('window.quovelMaker && window.quovelMaker.state === "ready"', 20000, 'the builder');
  const href = await page.eval('document.querySelector("a[href=\'starter.zip\']") && document.querySelector("a[href=\'starter.zip\']").href');
  if (!href) throw new Error('no link to starter.zip');
  const built = await page.eval(`fetch('starter.zip').then((r) => r.arrayBuffer()).then((a) => window.quovelMaker.unzip(new Uint8Array(a)))
    .then((files) => window.quovelMaker.build(files).then(() => ({ state: window.quovelMaker.state, folder: window.quovelMaker.folder,
      files: files.map((f) => f.path + ' ' + f.bytes.length).sort() })))`);
  await close(page);
  if (built.state !== 'built' || built.folder !== 'starter') throw new Error(JSON.stringify(built).slice(0, 400));
  const fresh = join(work, 'fresh');
  run(['--new-issue', join(fresh, 'starter')]);
  const list = (dir, prefix = '') => readdirSync(dir).flatMap((n) => statSync(join(dir, n)).isDirectory() ? list(join(dir, n), prefix + n + '/') : [`${prefix}${n} ${statSync(join(dir, n)).size}`]);
  const expected = list(fresh).sort();
  if (built.files.join('\n') !== expected.join('\n')) throw new Error(`the zip holds\n${built.files.join('\n')}\n--new-issue writes\n${expected.join('\n')}`);
});

// A folder or a .zip of it dropped on the page's box, as a file manager drops it.
async function dropOn(path) {
  const page = await browser.newPage();
  await page.goto(makeUrl);
  await page.waitFor('window.quovelMaker && window.quovelMaker.state === "ready"', 20000, 'the builder');
  const box = await page.eval('(() => { const r = document.getElementById("drop").getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()');
  const data = { items: [], files: [path], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await page.send('Input.dispatchDragEvent', { type, x: box.x, y: box.y, data });
  await page.waitFor('window.quovelMaker.builds > 0', 30000, 'the build');
  const maker = await page.eval('({ state: window.quovelMaker.state, folder: window.quovelMaker.folder, messages: window.quovelMaker.messages })');
  await close(page);
  return maker;
}

await check('a folder dropped on the page is built', async () => {
  const maker = await dropOn(join(folders, 'good'));
  if (maker.state !== 'built' || maker.folder !== 'good') throw new Error(`the page is "${maker.state}" with "${maker.folder}": ${maker.messages.join('\n')}`);
});

await check('a .zip of a folder, dropped on the page or chosen, is built as the folder is', async () => {
  const zipped = join(work, 'broken.zip');
  execFileSync('python3', ['-c', `import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
for d, _, fs in os.walk(sys.argv[2]):
    for f in sorted(fs):
        p = os.path.join(d, f)
        z.write(p, os.path.relpath(p, sys.argv[3]))
z.close()`, zipped, join(folders, 'broken'), folders]);
  for (const how of ['dropped', 'chosen']) {
    let maker = null;
    if (how === 'dropped') maker = await dropOn(zipped);
    else {
      const page = await makerWith(zipped, '#zip');
      maker = await page.eval('({ state: window.quovelMaker.state, folder: window.quovelMaker.folder, messages: window.quovelMaker.messages })');
      await close(page);
    }
    if (maker.state !== 'faulty' || maker.folder !== 'broken') throw new Error(`${how}: the page is "${maker.state}" with "${maker.folder}"`);
    if (maker.messages.join('\n') !== nativeMessages('broken').join('\n')) throw new Error(`${how}: the page lists:\n${maker.messages.join('\n')}`);
  }
});

await browser.close();
const failed = results.filter((r) => !r.ok).length;
console.log(`maker: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
