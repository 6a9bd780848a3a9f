// The maker's page: an issue folder chosen or dropped is built in the tab by the content library
// (make.js, make.wasm), its messages listed as the native program prints them, the issue run in the
// frame below with the site's own runtime, and the site packed as a .zip in the page. Nothing is
// sent anywhere: the files are read by the browser and stay in this tab.
'use strict';

(function () {
  const stateLine = document.getElementById('state');
  const list = document.getElementById('messages');
  const frame = document.getElementById('magazine');
  const downloadButton = document.getElementById('download');
  // The runtime's files a site carries as they are, and those it makes the issue's from
  // (content/issue/issue_site.h): fetched from this site once, for every build.
  const runtimeFiles = ['quovel.js', 'quovel.wasm', 'make.html', 'maker.js', 'make.js', 'make.wasm', 'starter.zip',
    'index.html', 'manifest.webmanifest', 'sw.js'];
  const maker = { state: 'loading', messages: [], folder: '', issueUrl: '', builds: 0 };
  window.quovelMaker = maker;
  let module = null, site = null;

  function setState(state, text) {
    maker.state = state;
    stateLine.textContent = text;
  }

  const fetchRuntime = Promise.all(runtimeFiles.map((name) => fetch(name)
    .then((r) => (r.ok ? r.arrayBuffer().then((b) => ({ name, bytes: new Uint8Array(b) })) : null)).catch(() => null)));
  const ready = Promise.all([QuovelMaker(), fetchRuntime]).then(([m, runtime]) => {
    module = m;
    m.FS.mkdir('/runtime');
    for (const f of runtime) if (f) m.FS.writeFile('/runtime/' + f.name, f.bytes);
    setState('ready', 'Choose or drop an issue folder.');
  }, (err) => setState('failed', 'The page could not load its builder: ' + err));

  // --- reading the folder -----------------------------------------------------------------
  // Files as [{path: "folder/texts/editorial.txt", bytes}], from the input, a drop or a .zip.
  async function fromInput(files) {
    const out = [];
    for (const f of files) out.push({ path: f.webkitRelativePath || f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
    return out;
  }
  function readEntry(entry, out) {
    if (entry.isFile) {
      return new Promise((resolve, reject) => entry.file(async (f) => {
        out.push({ path: entry.fullPath.replace(/^\//, ''), bytes: new Uint8Array(await f.arrayBuffer()) });
        resolve();
      }, reject));
    }
    const reader = entry.createReader();
    return new Promise((resolve, reject) => {
      const more = () => reader.readEntries(async (entries) => {
        if (!entries.length) return resolve();
        for (const e of entries) await readEntry(e, out);
        more();
      }, reject);
      more();
    });
  }
  async function inflate(bytes, format) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  // A .zip's files (stored or deflated), by its central directory.
  async function unzip(bytes) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = bytes.length - 22;
    while (end >= 0 && v.getUint32(end, true) !== 0x06054b50) --end;
    if (end < 0) throw new Error('not a zip archive');
    const count = v.getUint16(end + 10, true);
    let at = v.getUint32(end + 16, true);
    const out = [];
    for (let i = 0; i < count; ++i) {
      const method = v.getUint16(at + 10, true), size = v.getUint32(at + 20, true);
      const nameLength = v.getUint16(at + 28, true), extra = v.getUint16(at + 30, true), comment = v.getUint16(at + 32, true);
      const local = v.getUint32(at + 42, true);
      const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + nameLength + extra + comment;
      if (name.endsWith('/')) continue;
      const start = local + 30 + v.getUint16(local + 26, true) + v.getUint16(local + 28, true);
      const data = bytes.subarray(start, start + size);
      out.push({ path: name, bytes: method === 0 ? data : await inflate(data, 'deflate-raw') });
    }
    return out;
  }

  // --- building -----------------------------------------------------------------------------
  // The image data of a PNG file, inflated by the browser, for the builder to unfilter.
  async function pngData(bytes) {
    const parts = [];
    for (let at = 8; at + 12 <= bytes.length;) {
      const length = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
      const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
      if (type === 'IDAT') parts.push(bytes.subarray(at + 8, at + 8 + length));
      if (type === 'IEND') break;
      at += 12 + length;
    }
    if (!parts.length) return null;
    try { return await inflate(new Blob(parts), 'deflate'); } catch { return null; }
  }
  function removeTree(FS, path) {
    if (!FS.analyzePath(path).exists) return;
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const p = path + '/' + name;
      if (FS.isDir(FS.stat(p).mode)) removeTree(FS, p); else FS.unlink(p);
    }
    FS.rmdir(path);
  }
  function siteFiles(FS, dir, prefix = '') {
    const out = [];
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const p = dir + '/' + name;
      if (FS.isDir(FS.stat(p).mode)) out.push(...siteFiles(FS, p, prefix + name + '/'));
      else out.push({ path: prefix + name, bytes: FS.readFile(p) });
    }
    return out;
  }

  async function build(files) {
    await ready;
    if (!module) return;
    setState('building', 'Building the issue...');
    downloadButton.disabled = true;
    site = null;
    list.replaceChildren();
    // A .zip on its own is the folder packed.
    if (files.length === 1 && /\.zip$/i.test(files[0].path)) {
      try { files = await unzip(files[0].bytes); } catch (e) { setState('failed', `${files[0].path}: ${e.message}`); return; }
    }
    // The folder is the first part of the paths; files packed without one are put in "issue".
    const tops = new Set(files.map((f) => f.path.split('/')[0]));
    const nested = tops.size === 1 && files.every((f) => f.path.includes('/'));
    const folder = nested ? [...tops][0] : 'issue';
    const prefix = nested ? '' : 'issue/';
    const FS = module.FS;
    FS.chdir('/');
    removeTree(FS, '/in');
    FS.mkdir('/in');
    FS.chdir('/in');
    for (const f of files) {
      const path = prefix + f.path;
      const dir = path.split('/').slice(0, -1).join('/');
      if (dir) FS.mkdirTree('/in/' + dir);
      FS.writeFile('/in/' + path, f.bytes);
      if (/\.png$/i.test(path)) {
        const data = await pngData(f.bytes);
        if (data) {
          const p = module._malloc(data.length || 1);
          module.HEAPU8.set(data, p);
          module.ccall('maker_png', null, ['string', 'number', 'number'], [path, p, data.length]);
          module._free(p);
        }
      }
    }
    const errors = module.ccall('maker_build', 'number', ['string', 'string', 'string'], [folder, '/runtime', '/site']);
    const text = module.UTF8ToString(module._maker_messages());
    maker.messages = text.split('\n').filter((l) => l);
    maker.folder = folder;
    maker.builds++;
    list.replaceChildren(...maker.messages.map((m) => {
      const li = document.createElement('li');
      li.textContent = m;
      li.className = m.startsWith('quovel: warning: ') ? 'warning' : 'error';
      return li;
    }));
    if (errors) {
      setState('faulty', `${folder}: ${errors} error${errors === 1 ? '' : 's'}; mend ${errors === 1 ? 'it' : 'them'} and choose the folder again.`);
      return;
    }
    site = siteFiles(FS, '/site');
    if (maker.issueUrl) URL.revokeObjectURL(maker.issueUrl);
    maker.issueUrl = URL.createObjectURL(new Blob([FS.readFile('/site/quovel.issue')]));
    downloadButton.disabled = false;
    setState('built', `${folder} is built and runs below${maker.messages.length ? ' (see the warnings)' : ''}.`);
    maker.run('');
  }
  // The issue in the frame: the site's own magazine page, with the issue just built.
  maker.run = (query) => {
    if (!maker.issueUrl) return;
    frame.hidden = false;
    frame.src = `index.html?${query ? query + '&' : ''}issue=${encodeURIComponent(maker.issueUrl)}`;
  };
  // One build at a time, in the order the folders came.
  let building = Promise.resolve();
  maker.build = (files) => (building = building.then(() => build(files)).catch((err) => {
    maker.builds++;
    setState('failed', 'The build stopped: ' + (err && err.message ? err.message : err));
  }));

  document.getElementById('folder').addEventListener('change', async (e) => {
    await maker.build(await fromInput(e.target.files));
  });
  document.getElementById('zip').addEventListener('change', async (e) => {
    if (e.target.files.length) await maker.build(await fromInput(e.target.files));
  });
  const drop = document.getElementById('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const entries = [...e.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
    const files = [];
    if (entries.length) for (const entry of entries) await readEntry(entry, files);
    else files.push(...await fromInput(e.dataTransfer.files));
    await maker.build(files);
  });

  // --- the site as a .zip ---------------------------------------------------------------------
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }
  // A zip of stored files (no compression: the web server compresses what it sends).
  function zip(files) {
    const parts = [], central = [];
    let offset = 0;
    for (const f of files) {
      const name = new TextEncoder().encode(f.path), crc = crc32(f.bytes);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true); local.setUint16(4, 20, true); local.setUint16(8, 0, true);
      local.setUint16(12, 0x21, true);  // 1980-01-01, as a time that says nothing
      local.setUint32(14, crc, true); local.setUint32(18, f.bytes.length, true); local.setUint32(22, f.bytes.length, true);
      local.setUint16(26, name.length, true);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true); entry.setUint16(4, 20, true); entry.setUint16(6, 20, true);
      entry.setUint16(14, 0x21, true);
      entry.setUint32(16, crc, true); entry.setUint32(20, f.bytes.length, true); entry.setUint32(24, f.bytes.length, true);
      entry.setUint16(28, name.length, true); entry.setUint32(42, offset, true);
      parts.push(local, name, f.bytes);
      central.push(entry, name);
      offset += 30 + name.length + f.bytes.length;
    }
    const size = central.reduce((s, p) => s + p.byteLength, 0);
    const endRecord = new DataView(new ArrayBuffer(22));
    endRecord.setUint32(0, 0x06054b50, true); endRecord.setUint16(8, files.length, true); endRecord.setUint16(10, files.length, true);
    endRecord.setUint32(12, size, true); endRecord.setUint32(16, offset, true);
    return new Blob([...parts, ...central, endRecord], { type: 'application/zip' });
  }
  // The whole site, as the builder wrote it.
  maker.siteZip = async () => (site ? zip(site) : null);
  maker.unzip = unzip;
  downloadButton.addEventListener('click', async () => {
    const blob = await maker.siteZip();
    if (!blob) return;
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = `${maker.folder}-site.zip`;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  });
})();
