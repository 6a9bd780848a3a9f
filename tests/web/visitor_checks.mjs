// The web page as its visitors use it: a phone, a desktop at 1.25 device pixels a CSS pixel, a slow
// link, a site without its .wasm, a page opened as a file, a browser without WebAssembly, the
// keyboard alone, a screen reader (the accessibility tree through the DevTools protocol), full
// screen at the top and in a frame that does not allow it, bad addresses, the icon, and the service
// worker that keeps the site offline and brings its updates. Run by web_test.mjs.
import { cpSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, unlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { startServer } from './cdp.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const words = (s) => s.replace(/\s+/g, ' ').trim();

// The rule the page sizes its picture by, worked out here on its own: 4:3, as large as the box
// allows, a whole multiple of the frame's lines where one comes within 10 % of that (or always,
// with sharp), in device pixels.
function expectedLayout(boxW, boxH, frameH, sharp) {
  const largest = Math.min(boxH, Math.floor(boxW * 3 / 4));
  const k = Math.floor(largest / frameH);
  const h = k >= 1 && (sharp || k * frameH >= 0.9 * largest) ? k * frameH : largest;
  return { h, w: Math.min(boxW, Math.round(h * 4 / 3)) };
}

// Every control of the bar: fully inside the viewport, and no text cut (its content fits its box).
const kControlsVisible = `(() => {
  const bad = [];
  for (const e of document.querySelectorAll('#bar button:not([hidden]), #bar a, #status')) {
    const r = e.getBoundingClientRect();
    const name = e.id || e.getAttribute('aria-label') || e.textContent;
    if (r.width <= 0 || r.height <= 0) bad.push(name + ': not shown');
    else if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) bad.push(name + ': outside the viewport ' + JSON.stringify(r));
    else if (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1) bad.push(name + ': its text is cut');
  }
  return bad;
})()`;

const rectOf = (selector) => `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`;

// The text of the live region that holds the screen's text, read from the accessibility tree.
async function liveRegionText(page) {
  const { nodes } = await page.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const { root } = await page.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#reading' });
  const { node } = await page.send('DOM.describeNode', { nodeId });
  const region = nodes.find((n) => n.backendDOMNodeId === node.backendNodeId);
  if (!region) throw new Error('the screen\'s text is not in the accessibility tree');
  const live = (region.properties || []).find((p) => p.name === 'live');
  if (!live || live.value.value !== 'polite') throw new Error(`the screen's text is not a live region: ${JSON.stringify(region.properties)}`);
  const texts = [];
  const walk = (n) => {
    if (!n) return;
    if (n.role?.value === 'StaticText') { texts.push(n.name?.value ?? ''); return; }
    if (n.role?.value === 'LineBreak') { texts.push(' '); return; }
    for (const c of n.childIds || []) walk(byId.get(c));
  };
  walk(region);
  return words(texts.join(' '));
}

export async function visitorChecks({ check, site, base, port, browser, work }) {
  const newPage = async (device) => {
    const page = await browser.newPage();
    if (device) await page.emulate(device);
    return page;
  };
  const started = (page) => page.waitFor('window.quovel && window.quovel.stats.painted > 0', 20000, 'the first frame');

  await check('a phone (390x844 at 3, touch): the picture fills 80 % of the width, every control shows whole, taps are keys', async () => {
    const page = await newPage({ width: 390, height: 844, scale: 3, mobile: true, touch: true });
    await page.goto(base);
    await started(page);
    await sleep(300);
    const canvas = await page.eval(rectOf('canvas'));
    const bad = await page.eval(kControlsVisible);
    const layout = await page.eval('window.quovel.stats.layout');
    const hint = await page.eval('window.quovel.stats.statusText');
    // The Enter button starts the magazine ("Start the mag" is lit).
    const enter = await page.eval(rectOf('#bar button[data-key="Enter"]'));
    await page.tap(enter.left + enter.width / 2, enter.top + enter.height / 2);
    await page.waitFor('window.quovel.stats.screen === "opening"', 10000, 'the opening picture after a tap on Enter');
    await page.close();
    if (canvas.width < 0.8 * 390) throw new Error(`the picture is ${canvas.width} CSS px wide`);
    if (bad.length) throw new Error(bad.join('; '));
    const want = expectedLayout(layout.boxW, layout.boxH, 400, false);
    if (layout.w !== want.w || layout.h !== want.h) throw new Error(`the picture is ${layout.w}x${layout.h}, the rule gives ${want.w}x${want.h}`);
    if (!hint.includes('tap') || hint.includes('double-click')) throw new Error(`the hint on a touch screen: ${hint}`);
    console.log(`        the picture ${canvas.width.toFixed(0)}x${canvas.height.toFixed(0)} CSS px (${layout.w}x${layout.h} device px, ${layout.whole ? 'whole lines' : 'nearest-neighbour'})`);
  });

  await check('sizes: a phone on its side puts the controls beside; a desktop at 1.25 and at 1 follow the rule; "Sharp pixels" keeps whole multiples', async () => {
    const devices = [
      { name: 'phone landscape', width: 844, height: 390, scale: 3, mobile: true, touch: true },
      { name: '412x915 at 2.625', width: 412, height: 915, scale: 2.625, mobile: true, touch: true },
      { name: 'laptop at 1.25', width: 1280, height: 720, scale: 1.25 },
      { name: '1920x1080', width: 1920, height: 1080, scale: 1 },
      { name: '800x640', width: 800, height: 640, scale: 1 },
    ];
    const problems = [], report = [];
    for (const d of devices) {
      const page = await newPage(d);
      await page.goto(base);
      await started(page);
      await sleep(200);
      const layout = await page.eval('window.quovel.stats.layout');
      const bad = await page.eval(kControlsVisible);
      const canvas = await page.eval(rectOf('canvas')), bar = await page.eval(rectOf('#bar'));
      const want = expectedLayout(layout.boxW, layout.boxH, 400, false);
      if (layout.w !== want.w || layout.h !== want.h) problems.push(`${d.name}: ${layout.w}x${layout.h}, the rule gives ${want.w}x${want.h}`);
      if (bad.length) problems.push(`${d.name}: ${bad.join('; ')}`);
      const beside = bar.left >= canvas.right - 1, below = bar.top >= canvas.bottom - 1;
      if (d.width / d.height >= 1.5 ? !beside : !below) problems.push(`${d.name}: the controls are not ${d.width > d.height ? 'beside' : 'below'} the picture`);
      // The largest picture is at least the whole multiple below it.
      if (layout.h < Math.floor(Math.min(layout.boxH, layout.boxW * 3 / 4) / 400) * 400) problems.push(`${d.name}: smaller than a whole multiple that fits`);
      report.push(`${d.name} ${layout.w}x${layout.h}${layout.whole ? ' (whole)' : ''}`);
      if (d.name === 'laptop at 1.25') {
        await page.eval('document.getElementById("sharp").click()');
        await sleep(100);
        const s = await page.eval('window.quovel.stats.layout');
        const pressed = await page.eval('document.getElementById("sharp").getAttribute("aria-pressed")');
        const w2 = expectedLayout(s.boxW, s.boxH, 400, true);
        if (!s.whole || s.h !== w2.h || pressed !== 'true') problems.push(`sharp pixels: ${s.w}x${s.h}, pressed ${pressed}`);
        report.push(`sharp ${s.w}x${s.h}`);
        await page.eval('document.getElementById("sharp").click()');  // the setting is kept: leave it off
      }
      await page.close();
    }
    console.log(`        ${report.join(', ')}`);
    if (problems.length) throw new Error(problems.join('\n'));
  });

  await check('bad addresses open the magazine with a message that goes when the reader moves; the address says where the reader is', async () => {
    // At load, on a phone: a malformed escape and a page the issue lacks.
    const cases = [
      { hash: '#%', opens: 'menu', says: 'not followed by two hex digits' },
      { hash: '#adverts/99', opens: 'adverts/8/1', says: 'no entry "99" in adverts (1-8)' },
    ];
    const pages = [];
    for (const c of cases) {
      const page = await newPage({ width: 390, height: 844, scale: 3, mobile: true, touch: true });
      await page.goto(base + c.hash);
      pages.push(page);
    }
    const problems = [];
    await Promise.all(cases.map(async (c, i) => {
      const page = pages[i];
      try {
        await page.waitFor('window.quovel.stats.statusText.includes("is not one of this issue")', 10000, 'the message');
        const status = await page.eval('window.quovel.stats.statusText');
        const bad = await page.eval(kControlsVisible);
        if (!status.includes(c.says)) problems.push(`${c.hash}: ${status}`);
        if (bad.length) problems.push(`${c.hash}: ${bad.join('; ')}`);
        if ((await page.eval('location.hash')) !== '') problems.push(`${c.hash}: the address still says ${await page.eval('location.hash')} on the setup screen`);
        await page.waitFor(`window.quovel.stats.address === ${JSON.stringify(c.opens)}`, 30000, `${c.hash} to open ${c.opens}`);
        await sleep(1000);
        if (!(await page.eval('window.quovel.stats.statusText')).includes(c.says)) problems.push(`${c.hash}: the message went before the reader moved`);
        const arrow = await page.eval(rectOf('#bar button[data-key="Down"]'));
        await page.tap(arrow.left + arrow.width / 2, arrow.top + arrow.height / 2);
        await page.waitFor('!window.quovel.stats.statusText.includes("is not one of this issue")', 5000, 'the message to go');
      } catch (e) {
        problems.push(`${c.hash}: ${e.message}`);
      }
      await page.close();
    }));
    // Typed during a run: a malformed escape, a NUL, a section that does not exist.
    const page = await newPage();
    await page.goto(`${base}#menu`);
    await page.waitFor('window.quovel.stats.address === "menu"', 30000, 'the main menu');
    for (const c of [{ hash: '#foo', opens: 'menu', says: 'no section "foo"' },
      { hash: '#charts%00/99', opens: 'charts', says: 'a NUL character' },
      { hash: '#charts/1%', opens: 'charts/1/1', says: 'not followed by two hex digits' }]) {
      await page.eval(`location.hash = ${JSON.stringify(c.hash)}`);
      await page.waitFor('window.quovel.stats.statusText.includes("is not one of this issue")', 5000, `the message for ${c.hash}`);
      const status = await page.eval('window.quovel.stats.statusText');
      const hash = await page.eval('location.hash');
      if (!status.includes(c.says)) problems.push(`typed ${c.hash}: ${status}`);
      if (hash === c.hash) problems.push(`typed ${c.hash}: the address bar kept it`);
      await page.waitFor(`window.quovel.stats.address === ${JSON.stringify(c.opens)} && location.hash === ${JSON.stringify('#' + c.opens)}`, 20000, `${c.hash} to open ${c.opens}`);
      await page.key('ArrowUp', 'ArrowUp', 38);
      await page.waitFor('!window.quovel.stats.statusText.includes("is not one of this issue")', 5000, 'the message to go after a key');
    }
    const frames = await page.eval('window.quovel.stats.frames');
    await sleep(300);
    if ((await page.eval('window.quovel.stats.frames')) <= frames) problems.push('the frames stopped');
    await page.close();
    if (problems.length) throw new Error(problems.join('\n'));
  });

  await check('keyboard alone: Tab and Shift+Tab move the focus; keys the magazine does not use are the page\'s; Enter follows a focused link', async () => {
    const page = await newPage();
    await page.goto(base);
    await started(page);
    await page.eval('document.getElementById("canvas").focus()');
    const order = [];
    for (let i = 0; i < 9; ++i) {
      await page.type('Tab', 'Tab', 9);
      order.push(await page.eval('document.activeElement.id || document.activeElement.getAttribute("aria-label") || document.activeElement.textContent'));
    }
    await page.type('Tab', 'Tab', 9, undefined, 8);  // Shift+Tab: back from the link
    const back = await page.eval('document.activeElement.id');
    const tabNotTaken = await page.eval('(() => { const e = new KeyboardEvent("keydown", { code: "Tab", key: "Tab", cancelable: true }); window.dispatchEvent(e); return !e.defaultPrevented; })()');
    await page.type('Tab', 'Tab', 9);  // to the link again
    const onLink = await page.eval('document.activeElement.textContent');
    await page.type('Enter', 'Enter', 13, '\r');
    await page.waitFor('location.pathname.endsWith("/text/")', 5000, 'Enter on the focused link to open the text edition');
    await page.close();
    const want = ['Left', 'Up', 'Down', 'Right', 'Enter', 'Esc', 'full', 'sharp', 'Text edition'];
    if (order.join() !== want.join()) throw new Error(`Tab went ${order.join(', ')}`);
    if (back !== 'sharp') throw new Error(`Shift+Tab went to ${back}`);
    if (!tabNotTaken) throw new Error('the page takes Tab');
    if (onLink !== 'Text edition') throw new Error(`the focus is on ${onLink}`);
  });

  await check('a screen reader: the canvas is named, the status line and the screen\'s text are live regions, and the text of every screen of a tour is the text edition\'s', async () => {
    // The text edition's text under each heading (its entries and sections), as the browser reads it.
    const edition = await newPage();
    await edition.goto(base.replace(/index\.html$/, 'text/'));
    // Its blocks in document order, each added to the section (h2) and the entry (h3) it stands
    // under; the contents list and the links to the magazine are not the text.
    const texts = await edition.eval(`(() => {
      const out = {};
      const blocks = [...document.querySelectorAll('h1, h2, h3, h4, h5, h6, p, ul, ol, table, pre')].filter((e) =>
        !e.closest('nav') && !(e.parentElement && e.parentElement.closest('p, ul, ol, table, pre')) &&
        !(e.tagName === 'P' && e.querySelector('a') && e.innerText.trim() === e.querySelector('a').innerText.trim()));
      let section = null, entry = null;
      for (const e of blocks) {
        if (e.tagName === 'H1' || e.tagName === 'H2') {
          section = 'section:' + e.textContent;
          out[section] = '';
          entry = null;
          continue;
        }
        if (e.tagName === 'H3') {
          if (section) out[section] += ' ' + e.innerText;
          entry = e.textContent;
          out[entry] = '';
          continue;
        }
        if (section) out[section] += ' ' + e.innerText;
        if (entry) out[entry] += ' ' + e.innerText;
      }
      return out;
    })()`);
    await edition.close();
    const screens = JSON.parse(readFileSync(join(site, 'screens.json'), 'utf8'));
    const page = await newPage();
    await page.send('Accessibility.enable');
    await page.send('DOM.enable');
    await page.goto(`${base}#editorial/1`);
    await page.waitFor('window.quovel.stats.reading === "text/editorial/1"', 30000, 'the editorial');
    const { nodes } = await page.send('Accessibility.getFullAXTree');
    const canvasNode = nodes.find((n) => n.role?.value === 'image' && (n.name?.value || '').startsWith('Quovel #1, the magazine\'s screen'));
    const statusNode = nodes.find((n) => n.role?.value === 'status');
    const problems = [];
    if (!canvasNode) problems.push('no image named for the magazine\'s screen');
    if (!statusNode || !(statusNode.properties || []).some((p) => p.name === 'live' && p.value.value === 'polite')) problems.push('the status line is not a polite live region');
    // The tour: the editorial, then every entry of every list (Down steps to the next one from
    // its text), each of its pages in turn, then the credits.
    const tour = [];
    const textOf = (title, key, screen) => {
      const positions = screens.texts[key].length;
      for (let p = 1; p <= positions; ++p) tour.push({ screen: `${screen}/${p}`, title, page: p, positions, key: p === 1 ? null : 'ArrowRight' });
    };
    textOf('Editorial', 'editorial', 'text/editorial');
    tour[0].key = 'none';
    for (const s of screens.sections.filter((x) => x.entries)) {
      s.entries.forEach((title, i) => {
        const from = tour.length;
        textOf(title, `${s.name}/${i + 1}`, `text/${s.name}/${i + 1}`);
        tour[from].key = i === 0 ? `open:${screens.sections.indexOf(s)}` : 'ArrowDown';
        for (let k = from; k < tour.length; ++k) tour[k].section = s.title;
      });
    }
    const credits = screens.sections[4];
    const from = tour.length;
    textOf(credits.title, credits.name, 'text/credits');
    tour[from].key = 'open:4';
    let shown = 0, lostKeys = 0;
    // A key once the picture has stood still for a few frames: the magazine reads no keys while
    // it fades or turns a page (a reader waits for the page too).
    const settled = 'window.quovel.stats.frames - window.quovel.stats.paintedAtFrame >= 6';
    const press = async (code, keyCode) => {
      await page.waitFor(settled, 5000, 'the picture to stand still');
      await page.key(code, code, keyCode);
    };
    const tourStep = async (step) => {
      if (step.key === 'ArrowRight' || step.key === 'ArrowDown') {
        // A key the magazine did not read (it came while the program was busy between two
        // reads of the keyboard) is pressed again, as a reader would.
        const from = await page.eval('window.quovel.stats.reading');
        for (let attempt = 1; ; ++attempt) {
          await press(step.key, step.key === 'ArrowRight' ? 39 : 40);
          try {
            await page.waitFor(`window.quovel.stats.reading !== ${JSON.stringify(from)}`, 3000, step.key);
            break;
          } catch (e) {
            if (attempt === 3) throw e;
            lostKeys++;
          }
        }
      } else if (step.key && step.key.startsWith('open:')) {
        // Back to the main menu, down to the section, in, and (a list) into its first entry.
        const item = Number(step.key.slice(5));
        for (let at; !(at = await page.eval('window.quovel.stats.screen')).startsWith('menu/');) {
          await press('Escape', 27);
          await page.waitFor(`window.quovel.stats.screen !== ${JSON.stringify(at)}`, 10000, 'Esc');
        }
        for (;;) {
          const at = Number((await page.eval('window.quovel.stats.screen')).split('/')[1]) - 1;
          if (at === item) break;
          await press(at < item ? 'ArrowDown' : 'ArrowUp', at < item ? 40 : 38);
          await page.waitFor(`window.quovel.stats.screen === "menu/${at < item ? at + 2 : at}"`, 5000, 'the menu item');
        }
        await press('Enter', 13);
        if (screens.sections[item].entries) {
          await page.waitFor('window.quovel.stats.screen.startsWith("list/")', 10000, 'the list');
          while ((await page.eval('window.quovel.stats.screen')) !== `list/${screens.sections[item].name}/1`) {
            await press('ArrowUp', 38);
            await sleep(150);
          }
          await press('Enter', 13);
        }
      }
      await page.waitFor(`window.quovel.stats.reading === ${JSON.stringify(step.screen)}`, 15000, `the screen ${step.screen}`);
    };
    for (const step of tour) {
      try {
        await tourStep(step);
      } catch (e) {
        throw new Error(`on the way to ${step.screen} (${shown} screens read): ${e.message}`);
      }
      const live = await liveRegionText(page);
      const label = `${step.title}, page ${step.page} of ${step.positions}`;
      const key = (step.section ? '' : 'section:') + step.title;
      const whole = words(texts[key] ?? '');
      if (!live.startsWith(label)) problems.push(`${step.screen}: begins "${live.slice(0, 80)}", not "${label}"`);
      const body = live.slice(label.length).trim();
      if (!whole) problems.push(`${step.screen}: the text edition has no heading "${step.title}"`);
      else if (!whole.includes(body)) problems.push(`${step.screen}: "${body.slice(0, 80)}..." is not the text edition's text under "${step.title}"`);
      else if (step.page === 1 && !whole.startsWith(body.slice(0, 40))) problems.push(`${step.screen}: the first page does not start the text`);
      else if (step.page === step.positions && !whole.endsWith(body.slice(-40))) problems.push(`${step.screen}: the last page does not end the text`);
      shown++;
      if (problems.length > 5) break;
    }
    const label = await page.eval('document.getElementById("canvas").getAttribute("aria-label")');
    await page.close();
    console.log(`        ${shown} screens read through the accessibility tree (${lostKeys} keys pressed again)`);
    if (!label.includes('Credits')) problems.push(`the canvas is named "${label}" on the credits`);
    if (problems.length) throw new Error(problems.join('\n'));
  });

  await check('full screen: the page\'s frame with its controls, which step aside and come back on a tap', async () => {
    const page = await newPage();
    await page.goto(base);
    await started(page);
    await page.eval('document.getElementById("canvas").focus()');
    await page.type('KeyF', 'f', 70);
    await page.waitFor('document.fullscreenElement && document.fullscreenElement.id === "app"', 5000, 'the frame to go full screen');
    const bar = await page.eval(rectOf('#bar'));
    await sleep(3600);
    const quiet = await page.eval('getComputedStyle(document.getElementById("bar")).display');
    await page.click(100, 100);
    await sleep(100);
    const back = await page.eval('getComputedStyle(document.getElementById("bar")).display');
    await page.type('KeyF', 'f', 70);
    await page.waitFor('!document.fullscreenElement', 5000, 'full screen to end');
    await page.close();
    if (bar.height <= 0) throw new Error('the controls are not in full screen');
    if (quiet !== 'none') throw new Error('the controls stay in full screen with nobody touching');
    if (back === 'none') throw new Error('a tap does not bring the controls back');
  });

  await check('icon and manifest: linked, served, no 404 in a visit; the site under 800 KB gzip', async () => {
    const page = await newPage();
    const failedUrls = [];
    browser.listeners.push((m) => {
      if (m.sessionId === page.sessionId && m.method === 'Network.responseReceived' && m.params.response.status >= 400) failedUrls.push(m.params.response.url);
    });
    await page.send('Network.enable');
    await page.goto(base);
    await started(page);
    await sleep(500);
    const icons = await page.eval('[...document.querySelectorAll("link[rel=icon]")].map((l) => l.href)');
    const manifestUrl = await page.eval('document.querySelector("link[rel=manifest]").href');
    await page.close();
    if (failedUrls.length) throw new Error(`failed: ${failedUrls.join(', ')}`);
    const manifest = await (await fetch(manifestUrl)).json();
    for (const url of [...icons, ...manifest.icons.map((i) => new URL(i.src, manifestUrl).href)]) {
      const r = await fetch(url);
      if (r.status !== 200 || !(r.headers.get('content-type') || '').startsWith('image/')) throw new Error(`${url}: ${r.status} ${r.headers.get('content-type')}`);
    }
    if (!manifest.icons.length || manifest.display !== 'standalone' || !manifest.start_url) throw new Error(JSON.stringify(manifest));
    let total = 0;
    const sizes = [];
    const walk = (dir) => {
      for (const f of readdirSync(dir)) {
        const p = join(dir, f);
        if (statSync(p).isDirectory()) walk(p);
        else { const z = gzipSync(readFileSync(p), { level: 9 }).length; total += z; sizes.push(`${p.slice(site.length + 1)} ${(z / 1024).toFixed(1)}`); }
      }
    };
    walk(site);
    console.log(`        the site: ${(total / 1024).toFixed(0)} KB gzip -9 (${sizes.join(', ')})`);
    if (total >= 800 * 1024) throw new Error(`${total} bytes gzip`);
  });

  // The other origins: a copy of the site served again, so that no service worker of the site
  // above answers for them.
  const copy = (name) => { const dir = join(work, name); cpSync(site, dir, { recursive: true }); return dir; };

  await check('a slow link (1.6 Mbit/s, 150 ms): a loading line with the download\'s progress from the first paint, then the magazine', async () => {
    const { server, port: slowPort } = await startServer(site);
    try {
      const page = await newPage();
      await page.send('Network.enable');
      await page.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });
      const t0 = Date.now();
      await page.send('Page.navigate', { url: `http://127.0.0.1:${slowPort}/index.html` });
      await page.waitFor('document.getElementById("status") && document.readyState !== "loading"', 10000, 'the page');
      const first = await page.eval('document.getElementById("status").textContent');
      await page.waitFor('window.quovel && window.quovel.stats.loaded > 0', 20000, 'the download to begin');
      const mid = await page.eval('document.getElementById("status").textContent');
      await page.waitFor('window.quovel.stats.painted > 0', 60000, 'the first frame');
      const log = await page.eval('window.quovel.stats.statusLog');
      await page.close();
      console.log(`        the magazine after ${((Date.now() - t0) / 1000).toFixed(1)} s; ${log.filter((l) => l.startsWith('Loading')).length} progress lines, e.g. "${mid}"`);
      if (!first.startsWith('Loading the magazine')) throw new Error(`the first line is "${first}"`);
      if (!/Loading the magazine: \d[\d,]* of [\d,]+ KB/.test(mid)) throw new Error(`no progress: "${mid}"`);
    } finally {
      server.kill();
    }
  });

  await check('no .wasm (404), a page opened as a file, no WebAssembly, no JavaScript: the reason on the page, what to do, and the text edition', async () => {
    const dir = copy('no-wasm');
    unlinkSync(join(dir, 'quovel.wasm'));
    const { server, port: p404 } = await startServer(dir);
    const problems = [];
    const reason = async (page) => {
      await page.waitFor('!document.getElementById("notice").hidden', 10000, 'the reason');
      return page.eval(`({ text: document.getElementById("notice").innerText, link: document.querySelector("#notice a") && document.querySelector("#notice a").getAttribute("href"),
        status: document.getElementById("status").textContent })`);
    };
    try {
      const page = await newPage();
      await page.goto(`http://127.0.0.1:${p404}/index.html`);
      const r = await reason(page);
      await page.close();
      if (!/quovel\.wasm/.test(r.text) || !/404/.test(r.text) || !/copy the whole folder/.test(r.text)) problems.push(`404: ${r.text}`);
      if (r.link !== 'text/') problems.push(`404: the link is ${r.link}`);
      if (r.status.includes('Sound starts')) problems.push(`404: the status line says ${r.status}`);
    } finally {
      server.kill();
    }
    const file = await newPage();
    await file.goto(`file://${site}/index.html`);
    const f = await reason(file);
    await file.close();
    if (!/web server/.test(f.text) || f.link !== 'text/') problems.push(`file://: ${f.text}`);
    // A browser without WebAssembly (turned off, as some security settings do): the page's
    // scripts find none.
    const noWasm = await newPage();
    await noWasm.send('Page.addScriptToEvaluateOnNewDocument', { source: 'delete window.WebAssembly;' });
    await noWasm.goto(base);
    const w = await reason(noWasm);
    await noWasm.close();
    if (!/cannot run WebAssembly/.test(w.text) || w.link !== 'text/') problems.push(`no WebAssembly: ${w.text}`);
    // Without JavaScript: the page says so, and links the text edition.
    const noScript = await newPage();
    await noScript.send('Emulation.setScriptExecutionDisabled', { value: true });
    await noScript.goto(base);
    const n = await noScript.send('Runtime.evaluate', { expression: 'document.getElementById("noscript") && document.getElementById("noscript").innerText', returnByValue: true });
    await noScript.close();
    if (!/needs JavaScript/.test(n.result.value || '')) problems.push(`without JavaScript: ${JSON.stringify(n.result)}`);
    if (problems.length) throw new Error(problems.join('\n'));
  });

  await check('in a cross-origin frame that does not allow full screen: none is offered, and F, the double-click and the hint leave it out', async () => {
    const dir = join(work, 'outer');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'outer.html'), `<!doctype html><title>outer</title><iframe src="${base}" width="700" height="500"></iframe>`);
    const { server, port: outerPort } = await startServer(dir);
    try {
      const page = await newPage();
      await page.goto(`http://127.0.0.1:${outerPort}/outer.html`);
      const { frameTree } = await page.send('Page.getFrameTree');
      const frameId = frameTree.childFrames[0].frame.id;
      const { executionContextId } = await page.send('Page.createIsolatedWorld', { frameId });
      const inFrame = async (expression) => {
        const r = await page.send('Runtime.evaluate', { expression, contextId: executionContextId, returnByValue: true });
        return r.result.value;
      };
      for (let t = 0; !(await inFrame('document.getElementById("status").textContent.startsWith("Sound starts")')); t += 50) {
        if (t > 20000) throw new Error('the framed magazine did not start');
        await sleep(50);
      }
      const r = await inFrame('({ button: document.getElementById("full").hidden, hint: document.getElementById("status").textContent, enabled: document.fullscreenEnabled })');
      await page.click(300, 200);
      await page.type('KeyF', 'f', 70);
      await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: 300, y: 200, button: 'left', clickCount: 2 });
      await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: 300, y: 200, button: 'left', clickCount: 2 });
      await sleep(500);
      const full = await inFrame('!!document.fullscreenElement');
      await page.close();
      if (r.enabled) throw new Error('the frame allows full screen after all');
      if (!r.button) throw new Error('the full-screen button is offered');
      if (/full screen/i.test(r.hint)) throw new Error(`the hint offers it: ${r.hint}`);
      if (full) throw new Error('F or the double-click went full screen');
    } finally {
      server.kill();
    }
  });

  await check('installable, kept offline by its service worker (the text edition too), and updated when the site changes', async () => {
    const dir = copy('kept');
    let { server, port: keptPort } = await startServer(dir);
    const url = `http://127.0.0.1:${keptPort}/index.html`;
    try {
      const page = await newPage();
      await page.goto(url);
      await page.waitFor('window.quovel && window.quovel.stats.offline && !!navigator.serviceWorker.controller', 30000, 'the site to be kept');
      // The browser would install it: its manifest reads without errors, and nothing stands in the way.
      const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
      const { errors } = await page.send('Page.getAppManifest');
      if (installabilityErrors.length || errors.length) throw new Error(`not installable: ${JSON.stringify({ installabilityErrors, errors })}`);
      server.kill();
      await sleep(300);
      await page.goto(url + '?offline');
      await page.waitFor('window.quovel.stats.painted > 0', 20000, 'the magazine offline');
      await page.goto(`http://127.0.0.1:${keptPort}/text/`);
      const h1 = await page.eval('document.querySelector("h1") && document.querySelector("h1").textContent');
      if (h1 !== 'Quovel #1') throw new Error(`the text edition offline: ${h1}`);
      // The site changes: a new page, and the worker the build writes with it.
      const index = readFileSync(join(dir, 'index.html'), 'utf8').replace('<title>Quovel #1</title>', '<title>Quovel #1 (new)</title>');
      writeFileSync(join(dir, 'index.html'), index);
      const sw = readFileSync(join(dir, 'sw.js'), 'utf8').replace(/const VERSION = '[^']*'/, "const VERSION = 'changed'");
      writeFileSync(join(dir, 'sw.js'), sw);
      // As a build a while later leaves them (a server tells a file's age to the second).
      const later = new Date(Date.now() + 5000);
      for (const f of ['index.html', 'sw.js']) utimesSync(join(dir, f), later, later);
      ({ server } = await startServer(dir, keptPort));
      await page.goto(url);
      try {
        await page.waitFor('window.quovel && window.quovel.stats.updated', 30000, 'the page to say the site was updated');
      } catch (e) {
        const state = await page.eval(`(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          const served = (await (await fetch('sw.js', { cache: 'no-store' })).text()).match(/VERSION = .*/)[0];
          const update = await r.update().then(() => 'updated', (x) => x.message);
          return JSON.stringify({ served, update, keys: await caches.keys(), active: r.active && r.active.state, installing: !!r.installing, waiting: !!r.waiting });
        })()`);
        throw new Error(e.message + '\n' + state);
      }
      const says = await page.eval('window.quovel.stats.statusText');
      await page.goto(url);
      const title = await page.eval('document.title');
      await page.close();
      if (!/reload/.test(says)) throw new Error(`the page says ${says}`);
      if (title !== 'Quovel #1 (new)') throw new Error(`after the update the page is "${title}"`);
    } finally {
      server.kill();
    }
  });
  void port;
  rmSync(join(work, 'kept'), { recursive: true, force: true });
}
