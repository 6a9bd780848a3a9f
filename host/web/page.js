// The page's side of the web edition (put before the program's own glue in quovel.js): loading the
// program with its progress (and saying why, on the page, when it cannot run), the canvas and its
// size, the keys and the touch buttons, full screen, the sound's AudioWorklet, the pacing by
// animation frames, the address that follows the reader, the text of each screen for screen
// readers, and the service worker that keeps the site. host/web/web_backend.cpp calls QuovelPage
// at every frame.
'use strict';

// The issue the runtime reads: the issue file beside the page (docs/issue-file.md), or the one a
// "?issue=" names on the same site (the maker's page hands over an issue it built in the tab). It is
// fetched while the program loads, and the program starts once it is here; the program checks it.
var QuovelIssue = (function () {
  let bytes = null, problem = '';
  const asked = new URLSearchParams(location.search).get('issue');
  const name = 'quovel.issue';
  let url = name;
  if (asked) {
    let u = null;
    try { u = new URL(asked, location.href); } catch (e) { /* refused below */ }
    if (u && (u.origin === location.origin || (u.protocol === 'blob:' && u.pathname.startsWith(location.origin + '/')))) url = u.href;
    else problem = `${asked}: an issue is read only from this site (${location.origin})`;
  }
  const fetched = problem ? Promise.resolve() : fetch(url).then((response) => {
    if (!response.ok) throw new Error(`${asked || name} could not be loaded: ${response.status} ${response.statusText}`.trim());
    return response.arrayBuffer();
  }).then((buffer) => { bytes = new Uint8Array(buffer); }, (err) => {
    problem = err instanceof TypeError ? `${asked || name} could not be loaded: ${err.message}` : String(err.message || err);
  });
  // The message on the canvas too, where the magazine would be.
  function show(text) {
    const canvas = document.getElementById('canvas');
    const g = canvas.getContext('2d', { alpha: false });
    g.fillStyle = '#000';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = '#ccc';
    g.font = '18px sans-serif';
    let line = '', y = 40;
    for (const word of ('The magazine cannot start. ' + text).split(' ')) {
      if (line && g.measureText(line + ' ' + word).width > canvas.width - 40) { g.fillText(line, 20, y); line = word; y += 26; }
      else line = line ? line + ' ' + word : word;
    }
    if (line) g.fillText(line, 20, y);
  }
  Module['preRun'] = (Module['preRun'] || []).concat(() => {
    addRunDependency(name);
    fetched.then(() => removeRunDependency(name));
  });
  return {
    name(to, size) { stringToUTF8(asked || name, to, size); },
    size: () => (bytes ? bytes.length : 0),
    copy(to) { if (bytes) HEAPU8.set(bytes, to); },
    problem(to, size) {
      if (!problem) return 0;
      stringToUTF8(problem, to, size);
      return 1;
    },
    show,
  };
})();

var QuovelPage = (function () {
  const params = new URLSearchParams(location.search);
  const app = document.getElementById('app');
  const canvas = document.getElementById('canvas');
  const screenBox = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const readingBox = document.getElementById('reading');
  const fullButton = document.getElementById('full');
  const sharpButton = document.getElementById('sharp');
  const deterministic = params.has('frames');
  const captureSeconds = Math.min(Number(params.get('capture') || 0), 60);

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    quovelFail('This browser cannot run WebAssembly, which the magazine needs.',
      'Turn WebAssembly on (some browsers turn it off in a strict security setting) or open the page in another browser.');
    throw new Error('no WebAssembly: the magazine cannot run');  // stops the program's glue
  }
  const context2d = canvas.getContext('2d', { alpha: false });

  // What the page measured, for the tests and the benchmark (window.quovel).
  const stats = {
    loadedAt: performance.now(), firstFrameAt: 0, frames: 0, painted: 0, done: 0, ended: '', endText: '',
    refreshes: 0, shown: 0, dropped: 0, held: 0, rests: 0, slips: 0, timerFrames: 0, address: '', statusText: '', audioUnderruns: 0,
    timerWakes: 0, audioRefills: 0, audioDropped: 0, audioLowestMs: Infinity, audioHighestMs: 0,
    loaded: 0, loadTotal: 0, statusLog: [], screen: '', reading: '', failed: '', offline: false, updated: false,
  };

  // --- loading ------------------------------------------------------------------------------
  // The program is fetched here rather than by the glue, so that the status line can show how much
  // of it has come, and the page can say why when it does not come.
  function kb(bytes) { return Math.round(bytes / 1024).toLocaleString('en'); }
  function failed(title, advice) {
    stats.failed = title;
    statusLine.removeAttribute('aria-busy');
    quovelFail(title, advice);
  }
  async function loadProgram(imports) {
    let response;
    try {
      response = await fetch('quovel.wasm');
    } catch (e) {
      if (location.protocol === 'file:')
        failed('The page was opened as a file, and browsers do not let a file load the magazine\'s program (quovel.wasm).',
          'Serve the folder with any web server (for example python3 -m http.server 8000 in it) and open http://127.0.0.1:8000/.');
      else failed('The magazine\'s program (quovel.wasm) could not be fetched: ' + e.message + '.', 'Check the connection and reload the page.');
      throw e;
    }
    if (!response.ok) {
      failed(`The magazine's program, quovel.wasm, is not on the server (${response.status} ${response.statusText}).`.replace(' ).', ').'),
        'The site is incomplete: whoever put it up should copy the whole folder, quovel.wasm included.');
      throw new Error(`quovel.wasm: ${response.status}`);
    }
    const sent = response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length'));
    stats.loadTotal = sent || Number(document.documentElement.dataset.wasmBytes) || 0;
    // The line is redrawn at most every kProgressMs; a screen reader is told of it once it is done
    // (the status line is busy meanwhile), not at every step. The bytes are counted on their way
    // to the compiler, which compiles them as they come.
    const kProgressMs = 200;
    let shownAt = -Infinity;
    const progress = (n) => {
      stats.loaded += n;
      if (performance.now() - shownAt < kProgressMs) return;
      shownAt = performance.now();
      status(stats.loadTotal ? `Loading the magazine: ${kb(stats.loaded)} of ${kb(stats.loadTotal)} KB`
        : `Loading the magazine: ${kb(stats.loaded)} KB`);
    };
    statusLine.setAttribute('aria-busy', 'true');
    try {
      if (response.body && response.body.pipeThrough && window.TransformStream && WebAssembly.instantiateStreaming) {
        const counted = response.body.pipeThrough(new TransformStream({
          transform(chunk, controller) { progress(chunk.length); controller.enqueue(chunk); },
        }));
        return await WebAssembly.instantiateStreaming(new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }), imports);
      }
      const bytes = new Uint8Array(await response.arrayBuffer());
      progress(bytes.length);
      return await WebAssembly.instantiate(bytes, imports);
    } catch (e) {
      if (!stats.failed)
        failed('The magazine\'s program (quovel.wasm) could not be started: ' + e.message + '.',
          'The file may be damaged or cut short: reload the page; if it stays, the site needs its files copied again.');
      throw e;
    } finally {
      statusLine.removeAttribute('aria-busy');
      if (!stats.failed && !stats.firstFrameAt) status('Starting the magazine\u2026');
    }
  }
  Module['instantiateWasm'] = (imports, receive) => {
    loadProgram(imports).then((r) => receive(r.instance, r.module), (e) => console.warn('quovel.wasm: ' + e));
    return {};
  };

  // --- frames -------------------------------------------------------------------------------
  let frameW = 0, frameH = 0;
  // Presents since the last animation frame's callback ended: what the next refresh shows.
  let presentsThisRefresh = 0, counting = false;

  // The frame at 4:3, as large as the box allows (in device pixels, so that the scaling is whole
  // on the screen itself where it is whole): a whole multiple of its lines where one comes within
  // kSharpWithin of the largest size, or always with the "Sharp pixels" setting; otherwise the
  // largest size, sampled nearest-neighbour (image-rendering: pixelated).
  const kSharpWithin = 0.1;
  let sharp = false;
  try { sharp = localStorage.getItem('quovel.sharp') === '1'; } catch (e) { /* no storage: the default */ }
  function layout() {
    sharpButton.setAttribute('aria-pressed', String(sharp));
    if (!frameW) return;
    const dpr = window.devicePixelRatio || 1;
    const outW = Math.floor(screenBox.clientWidth * dpr), outH = Math.floor(screenBox.clientHeight * dpr);
    const largest = Math.min(outH, Math.floor(outW * 3 / 4));
    const lines = Math.floor(largest / frameH);
    let h = largest;
    if (lines >= 1 && (sharp || lines * frameH >= (1 - kSharpWithin) * largest)) h = lines * frameH;
    const w = Math.min(outW, Math.round(h * 4 / 3));
    canvas.style.width = (w / dpr) + 'px';
    canvas.style.height = (h / dpr) + 'px';
    stats.layout = { boxW: outW, boxH: outH, w, h, whole: h % frameH === 0, dpr };
  }
  if (window.ResizeObserver) new ResizeObserver(layout).observe(screenBox);
  window.addEventListener('resize', layout);
  sharpButton.addEventListener('click', () => {
    sharp = !sharp;
    try { localStorage.setItem('quovel.sharp', sharp ? '1' : '0'); } catch (e) { /* kept for this visit only */ }
    layout();
  });
  layout();

  function present(pointer, width, height) {
    stats.frames++;
    lastUnchanged = !pointer;
    if (pointer && runningAhead) {  // run before its refresh: painted when that refresh is near
      ahead = { pointer, width, height, due: dueAt(askedFor) };
      return;
    }
    paint(pointer, width, height);
  }
  function paint(pointer, width, height) {
    presentsThisRefresh++;
    if (!pointer) return;  // unchanged: the canvas already shows it
    if (servingTimer) counting = true;  // the picture moves: counted from the refresh that shows it
    if (width !== canvas.width || height !== canvas.height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (width !== frameW || height !== frameH) {
      frameW = width;
      frameH = height;
      layout();
    }
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4);
    context2d.putImageData(new ImageData(pixels, width, height), 0, 0);
    stats.painted++;
    stats.paintedAtFrame = stats.frames;
    if (!stats.firstFrameAt) {
      stats.firstFrameAt = performance.now();
      if (!messageShown && !stats.ended) status(hint);
      keepSite();
    }
  }

  // --- full screen --------------------------------------------------------------------------
  // The page's frame goes full screen, its controls with it; they step aside after kQuietMs
  // without a touch or the mouse moving, and come back at the next. Offered only where the
  // document may go full screen (not in a frame that does not allow it).
  const fullscreenAllowed = !!(document.fullscreenEnabled && app.requestFullscreen);
  const kQuietMs = 3000;
  let quietTimer = 0;
  if (!fullscreenAllowed) fullButton.hidden = true;
  function toggleFullscreen() {
    if (!fullscreenAllowed) return;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else app.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
  }
  function wake() {
    clearTimeout(quietTimer);
    app.classList.remove('quiet');
    if (document.fullscreenElement) quietTimer = setTimeout(() => app.classList.add('quiet'), kQuietMs);
  }
  document.addEventListener('fullscreenchange', () => {
    fullButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    wake();
    layout();
  });
  for (const type of ['pointerdown', 'pointermove', 'focusin']) app.addEventListener(type, wake);
  const touch = window.matchMedia && matchMedia('(pointer: coarse)').matches;
  const hint = `Sound starts with the first key or ${touch ? 'tap' : 'click'}` +
    (fullscreenAllowed && !touch ? '; F or a double-click: full screen' : '');

  // --- pacing -------------------------------------------------------------------------------
  // A virtual frame is run in the animation frame at which it is due (within half a refresh), so
  // each is shown once when the display is at least as fast as the machine's frames (59.94 Hz on a
  // 60 or 144 Hz display). Frames that come faster than the display (the 70 Hz text and opening
  // modes on a 60 Hz display) are run when due and the display shows the latest: virtual time
  // keeps to the wall clock. A tab that fell far behind (it was hidden, or the host stalled) lets
  // virtual time slip instead of racing to catch up.
  const kMostPerRefresh = 4, kSlipMs = 100, kAgainMs = 2;
  let anchorWall = null, anchorVirtual = 0, refreshMs = 1000 / 60, lastRefreshAt = 0;
  let tickAt = null, framesThisTick = 0, waitingFor = 0;
  // While the picture stands still the machine's frames are run by a timer (the display has
  // nothing new to show, and no animation frames are asked for); the first frame that changes is
  // painted from that timer, and animation frames take over from the next one. A page that paints
  // while no animation frames are running is drawn in the one the browser then starts at once,
  // which carries the time of the refresh just past (it was missed), and is shown a refresh after
  // it, as an animation frame's work is. So the timer runs a frame a quarter of a refresh after
  // the refresh nearest its due time (the display's refreshes keep their rhythm while none is
  // asked for): it is drawn in that refresh's animation frame, the one in which the frame would
  // have been run, and the next frame falls due at the one after. Half a refresh before that
  // refresh, it would be drawn in the missed one before and shown for two refreshes. A still
  // picture's timer runs up to kStillBatch frames at once (those due before its kStillBatch-th
  // refresh), so an idle tab wakes a third as often; a frame among them that changes the picture
  // has been run ahead of its time, and is painted by a timer at its own refresh, as it would have
  // been. Its sound went to the worklet with the others (the queue is kept that much further
  // ahead), and a key pressed meanwhile reaches the machine at its next frame, as ever: that may
  // be up to kStillBatch - 1 frames later than without the batch. For kKeysRestMs after a key
  // the timer runs one frame at a time again, so keys pressed in quick succession reach the
  // machine as far apart as they came.
  const kKeysRestMs = 1000;
  let lastKeyAt = -Infinity;
  const kStillBatch = 3;
  let lastUnchanged = false, servingTimer = false, timerWake = false, runningAhead = false;
  let askedFor = 0, ahead = null;
  function timerAt(due) {
    if (!lastRefreshAt) return due + refreshMs / 4;
    const nearest = lastRefreshAt + Math.round((due - lastRefreshAt) / refreshMs) * refreshMs;
    return nearest + refreshMs / 4;
  }
  const channel = new MessageChannel();
  let fastWake = null;
  channel.port1.onmessage = () => { const w = fastWake; fastWake = null; if (w) w(); };

  function dueAt(virtualMs) { return anchorWall + (virtualMs - anchorVirtual); }
  // Whether the frame ending at virtualMs may be run at once, in the animation frame or the still
  // picture's timer being served.
  function dueNow(virtualMs) {
    askedFor = virtualMs;
    if (tickAt === null || anchorWall === null) return 0;
    if (timerWake) {
      if (!lastUnchanged || framesThisTick >= kStillBatch || dueAt(virtualMs) > tickAt + kStillBatch * refreshMs) return 0;
      if (tickAt - lastKeyAt < kKeysRestMs) return 0;
      framesThisTick++;
      stats.timerFrames++;
      runningAhead = true;
      return 1;
    }
    if (framesThisTick >= kMostPerRefresh) return 0;
    // A further frame in the same refresh only with kAgainMs to spare: where the frames' times sit
    // near half a refresh from the refreshes (the 59.94 Hz frames drift past it on a 60 Hz display
    // once in a thousand), the animation frames' own jitter would otherwise hold one back and run
    // it with the next, one refresh with no frame and the next with two.
    if (dueAt(virtualMs) > tickAt + refreshMs / 2 - kAgainMs) return 0;
    framesThisTick++;
    return 1;
  }
  function wait(virtualMs, fast, wakeUp) {
    waitingFor = virtualMs;
    if (fast) {
      fastWake = wakeUp;
      channel.port2.postMessage(0);
      return;
    }
    if (ahead) {  // a frame that changed the picture, run ahead: painted as the timer would have
      const a = ahead;
      ahead = null;
      setTimeout(() => {
        counting = false;
        presentsThisRefresh = 0;
        servingTimer = true;
        try {
          paint(a.pointer, a.width, a.height);
        } finally {
          servingTimer = false;
        }
        requestAnimationFrame(tick);
      }, Math.max(0, timerAt(a.due) - performance.now()));
      return;
    }
    if (lastUnchanged && anchorWall !== null) {
      setTimeout(() => {
        const t = performance.now();
        const due = dueAt(virtualMs);
        if (due < t - kSlipMs) {
          anchorWall += t - due;
          stats.slips++;
        }
        stats.timerWakes++;
        stats.timerFrames++;
        counting = false;  // the refreshes are counted again from the next animation frame on
        tickAt = t;
        framesThisTick = 1;
        servingTimer = timerWake = true;
        presentsThisRefresh = 0;  // only a frame this timer paints is shown at the next refresh
        try {
          wakeUp();
        } finally {
          tickAt = null;
          servingTimer = timerWake = runningAhead = false;
        }
      }, Math.max(0, timerAt(dueAt(virtualMs)) - performance.now()));
      return;
    }
    // What the refresh at t shows, once its callback has run: the frames presented since the last
    // callback (a frame the timer painted, or the ones this callback ran). None while a frame was
    // due at t is a frame held for a second refresh, as a viewer sees it; none while none was due
    // (the display's refreshes are a little faster than the machine's frames) is a rest.
    function account(t, wasCounting) {
      if (wasCounting) {
        stats.refreshes++;
        if (presentsThisRefresh > 0) stats.shown++, stats.dropped += presentsThisRefresh - 1;
        else if (dueAt(waitingFor) <= t + refreshMs / 2) stats.held++;
        else stats.rests++;
      }
      presentsThisRefresh = 0;
    }
    function tick(t) {
      const wasCounting = counting;
      if (lastRefreshAt) {
        const d = t - lastRefreshAt;
        if (d > 2 && d < 50 && counting) refreshMs += 0.05 * (d - refreshMs);
      }
      lastRefreshAt = t;
      counting = true;
      if (anchorWall === null) {
        anchorWall = t;
        anchorVirtual = virtualMs;
      }
      const due = dueAt(virtualMs);
      if (due > t + refreshMs / 2) {
        account(t, wasCounting);
        requestAnimationFrame(tick);
        return;
      }
      if (due < t - kSlipMs) {
        anchorWall += t - due;
        stats.slips++;
      }
      tickAt = t;
      framesThisTick = 1;
      try {
        wakeUp();  // runs the machine to its next frame (and any more that are due), shown in this refresh
      } finally {
        tickAt = null;
        account(t, wasCounting);
      }
    }
    requestAnimationFrame(tick);
  }

  // --- keys ---------------------------------------------------------------------------------
  // The keys the magazine reads; every other key (Tab and Shift+Tab among them: the magazine has no
  // use for Tab) is the page's. Enter and Space on a focused link or button are the page's too.
  const keyOfCode = {
    Escape: 'Esc', Enter: 'Enter', Space: 'Space', NumpadEnter: 'KeypadEnter',
    ArrowUp: 'CursorUp', ArrowDown: 'CursorDown', ArrowLeft: 'CursorLeft', ArrowRight: 'CursorRight',
    Numpad8: 'Up', Numpad2: 'Down', Numpad4: 'Left', Numpad6: 'Right',
  };
  const activates = new Set(['Enter', 'Space', 'KeypadEnter']);
  function onControl(e) {
    const t = e.target;
    return t instanceof Element && t !== canvas && !!t.closest('a, button, input, select, textarea, [contenteditable]');
  }
  const held = new Set();  // codes of the keys the reader holds down
  const keys = [];
  function queueKey(name, press) {
    lastKeyAt = performance.now();
    if (keys.length < 64) keys.push(name + (press ? ':press' : ':release'));
  }
  function nextKey(buffer, size) {
    if (!keys.length) return 0;
    stringToUTF8(keys.shift(), buffer, size);
    return 1;
  }
  window.addEventListener('keydown', (e) => {
    if (e.code === 'Tab') wake();  // the controls come back for the focus to move to
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.code === 'KeyF' && fullscreenAllowed && !onControl(e) && !e.repeat) {
      startAudio();
      toggleFullscreen();
      e.preventDefault();
      return;
    }
    const name = keyOfCode[e.code];
    if (!name || (activates.has(e.code === 'NumpadEnter' ? 'KeypadEnter' : name) && onControl(e))) return;
    e.preventDefault();
    startAudio();
    readerMoved();
    if (e.repeat || held.has(e.code)) return;  // the keyboard repeats a held key itself
    held.add(e.code);
    queueKey(name, true);
  });
  window.addEventListener('keyup', (e) => {
    if (!held.has(e.code)) return;  // not pressed for the magazine
    held.delete(e.code);
    e.preventDefault();
    queueKey(keyOfCode[e.code], false);
  });
  window.addEventListener('blur', () => {  // the keys held when the page lost the focus are let go
    for (const code of held) queueKey(keyOfCode[code], false);
    held.clear();
  });
  for (const button of document.querySelectorAll('#bar button[data-key]')) {
    const name = button.dataset.key;
    let down = false;
    button.addEventListener('pointerdown', (e) => { e.preventDefault(); startAudio(); readerMoved(); down = true; queueKey(name, true); });
    const up = () => { if (down) { down = false; queueKey(name, false); } };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('pointerleave', up);
    button.addEventListener('click', (e) => {  // Enter or Space on the focused button
      if (e.detail !== 0) return;
      startAudio();
      readerMoved();
      queueKey(name, true);
      queueKey(name, false);
    });
  }
  fullButton.addEventListener('click', toggleFullscreen);
  canvas.addEventListener('dblclick', toggleFullscreen);
  canvas.addEventListener('pointerdown', () => canvas.focus());
  window.addEventListener('pointerdown', startAudio);

  // --- links --------------------------------------------------------------------------------
  // The address goes to the program as it stands, %-escapes and all: the program reads it, and
  // any address opens something (a bad one the nearest screen, with a message).
  let wantedLink = null;
  window.addEventListener('hashchange', () => { readerMoved(); wantedLink = location.hash.slice(1); });
  function takeLink(buffer, size) {
    if (wantedLink === null) return 0;
    stringToUTF8(wantedLink, buffer, size);
    wantedLink = null;
    return 1;
  }
  function setAddress(address) {
    stats.address = address;
    history.replaceState(null, '', location.pathname + location.search + (address ? '#' + address : ''));
  }

  // --- sound --------------------------------------------------------------------------------
  // The worklet plays what the program pushes, in order; it reports how much it has played (twice
  // at first, about 0.15-0.2 s apart, then about once a second: the page reckons the rest from its
  // own clock, which keeps to the audio clock within a fraction of a millisecond a second, while
  // each message wakes the page's thread) so the program can keep the queue where it wants it,
  // and can keep its first seconds for a test. The context asks for 80 ms of output latency rather
  // than the least it can do (10 ms in Chromium): its audio threads then wake for bursts of 80 ms,
  // an eighth as often, and cost about half what they cost at 40 ms. The music is tied to nothing on
  // the screen, so the reader hears no difference but its start, a tenth of a second later. The
  // queue ahead of the worklet is kept above a burst.
  const workletSource = `
    class QuovelOut extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.chunks = []; this.offset = 0; this.played = 0; this.blocks = 0; this.underruns = 0; this.started = false;
        const c = options.processorOptions.captureFrames | 0;
        this.reportFirst = options.processorOptions.reportFirst | 0;
        this.reportEvery = options.processorOptions.reportEvery | 0;
        this.nextReport = this.reportFirst; this.reports = 0;
        this.capture = c ? new Float32Array(2 * c) : null; this.captured = 0;
        this.port.onmessage = (e) => {  // a chunk: its frames' left samples, then their right ones
          if (e.data === 'capture') this.port.postMessage({ capture: this.capture ? this.capture.slice(0, 2 * this.captured) : null });
          else this.chunks.push(e.data);
        };
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || left, n = left.length;
        let i = 0;
        while (i < n && this.chunks.length) {
          const c = this.chunks[0], frames = c.length >> 1, o = this.offset;
          const take = Math.min(n - i, frames - o);
          left.set(c.subarray(o, o + take), i);
          right.set(c.subarray(frames + o, frames + o + take), i);
          i += take;
          this.offset += take;
          this.played += take;
          this.started = true;
          if (this.offset >= frames) { this.chunks.shift(); this.offset = 0; }
        }
        if (i < n) {
          if (this.started) { this.underruns++; this.started = false; }
          left.fill(0, i); right.fill(0, i);
        }
        if (this.capture && (this.captured || this.played)) {
          const room = Math.min(n, this.capture.length / 2 - this.captured);
          for (let k = 0; k < room; ++k) {
            this.capture[2 * this.captured] = left[k]; this.capture[2 * this.captured + 1] = right[k]; this.captured++;
          }
        }
        if (++this.blocks === this.nextReport) {
          this.port.postMessage({ played: this.played, underruns: this.underruns });
          this.nextReport += ++this.reports < 2 ? this.reportFirst : this.reportEvery;
        }
        return true;
      }
    }
    registerProcessor('quovel-out', QuovelOut);`;
  const kLatencySeconds = 0.08;
  const audio = { context: null, node: null, rate: 0, pushed: 0, played: 0, playedAt: 0, reports: 0, captureWaiters: [] };
  function startAudio() {
    if (audio.context || deterministic || !window.AudioContext || !window.AudioWorkletNode) return;
    const context = new AudioContext({ latencyHint: kLatencySeconds });
    audio.context = context;
    const url = URL.createObjectURL(new Blob([workletSource], { type: 'text/javascript' }));
    context.audioWorklet.addModule(url).then(() => {
      // A report at the end of a burst (the context's base latency is a burst's length): the first
      // two 48 blocks or more apart, then the whole bursts nearest a second apart. The program
      // sends sound from the second on: the output takes its first few bursts faster than it plays
      // them, to fill its own buffers, and they are silence.
      const burst = Math.max(1, Math.round((context.baseLatency || 0) * context.sampleRate / 128));
      const reportFirst = Math.ceil(48 / burst) * burst;
      const reportEvery = Math.max(reportFirst, Math.round(context.sampleRate / 128 / burst) * burst);
      const node = new AudioWorkletNode(context, 'quovel-out', {
        numberOfInputs: 0, outputChannelCount: [2],
        processorOptions: { captureFrames: Math.round(captureSeconds * context.sampleRate), reportFirst, reportEvery },
      });
      node.port.onmessage = (e) => {
        if (e.data.capture !== undefined) {
          for (const w of audio.captureWaiters.splice(0)) w(e.data.capture);
          return;
        }
        audio.played = e.data.played;
        audio.playedAt = performance.now();
        if (++audio.reports === 2) audio.rate = context.sampleRate;
        stats.audioUnderruns = e.data.underruns;
      };
      node.connect(context.destination);
      audio.node = node;
      context.resume();
    }).catch((err) => status('no sound: ' + err));
  }
  // The frames the worklet holds, less those it has played since its last report, reckoned at its
  // rate from the page's clock. The browser renders audio in bursts of several blocks, the report
  // coming at a burst's end, so this is what the worklet will still hold after its next burst: the
  // queue is safe from running dry while it stays above 0. A queue run dry plays nothing: what is
  // sent to it then is reckoned played from the time it arrives.
  function audioQueued() {
    if (!audio.rate) return 0;
    const since = Math.max(0, performance.now() - audio.playedAt) / 1000 * audio.rate;
    return Math.max(0, Math.round(audio.pushed - audio.played - since));
  }
  function audioPush(pointer, frames) {  // float samples, the frames' left ones then their right ones
    if (!audio.rate) return;
    if (audioQueued() === 0) {
      audio.played = audio.pushed;
      audio.playedAt = performance.now();
    }
    const samples = HEAPF32.slice(pointer >> 2, (pointer >> 2) + 2 * frames);
    audio.node.port.postMessage(samples, [samples.buffer]);
    audio.pushed += frames;
  }
  function capturedAudio() {
    if (!audio.node) return Promise.resolve(null);
    return new Promise((resolve) => { audio.captureWaiters.push(resolve); audio.node.port.postMessage('capture'); });
  }

  // --- what the screen says -------------------------------------------------------------------
  // For screen readers: a visually hidden live region holds the text of the screen being read,
  // from screens.json (tools/make_screen_text: each screen as the text edition reads its pages),
  // and the canvas is named after the screen. The program names the screen as the reader
  // moves (ReaderLink::screen in host/web/page_address.h).
  let screenText = null, shownScreen = '';
  const screensLoaded = fetch('screens.json').then((r) => (r.ok ? r.json() : null)).catch(() => null)
    .then((j) => { screenText = j; if (shownScreen) showScreen(shownScreen); });
  function element(tag, text) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function blockElement(b) {
    if (b.h) return element('h' + Math.min(6, Math.max(2, b.h)), b.t);
    if (b.hr) return element('hr');
    if (b.p) {
      const e = element('p');
      b.p.forEach((line, i) => { if (i) e.append(element('br')); e.append(line); });
      return e;
    }
    if (b.ul) {
      const e = element('ul');
      for (const item of b.ul) e.append(element('li', item));
      return e;
    }
    const t = b.table, e = element('table');
    if (t.caption) e.append(element('caption', t.caption));
    if (t.header.length) {
      const row = element('tr');
      for (const c of t.header) row.append(element('th', c));
      e.append(element('thead')), e.lastChild.append(row);
    }
    const body = element('tbody');
    for (const r of t.rows) {
      const row = element('tr');
      for (const c of r) row.append(element('td', c));
      body.append(row);
    }
    e.append(body);
    return e;
  }
  // What a screen shows: its name (for the canvas) and its parts (for the live region).
  function describe(name) {
    const j = screenText, parts = name.split('/');
    const of = (i, n) => ` (${i} of ${n})`;
    if (parts[0] === 'setup') {
      if (parts[1] === 'info') return { label: 'Setup: the information page', blocks: [{ p: ['Setup: the information page'] }, ...j.setup.info] };
      const items = j.setup.menus[parts[1]] || [], i = Number(parts[2]);
      const label = `Setup, ${j.setup.title}: ${items[i - 1] || ''}${of(i, items.length)}`;
      return { label, blocks: [{ p: [label] }] };
    }
    if (parts[0] === 'opening') {
      const label = `${j.issue}: the opening picture. Enter goes on to the main menu`;
      return { label, blocks: [{ p: [label] }] };
    }
    if (parts[0] === 'menu') {
      const i = Number(parts[1]), item = j.sections[i - 1];
      const label = `Main menu: ${item ? item.title : ''}${of(i, j.sections.length)}`;
      return { label, blocks: [{ p: [label] }] };
    }
    if (parts[0] === 'list') {
      const section = j.sections.find((x) => x.name === parts[1]), i = Number(parts[2]);
      const entry = section && section.entries && section.entries[i - 1];
      if (!entry) return null;
      const label = `${section.title}: ${entry}${of(i, section.entries.length)}`;
      return { label, blocks: [{ p: [label] }] };
    }
    if (parts[0] === 'text') {
      const section = j.sections.find((x) => x.name === parts[1]);
      if (!section) return null;
      const withEntry = !!section.entries;
      const title = withEntry ? section.entries[Number(parts[2]) - 1] : section.title;
      const screens = j.texts[withEntry ? `${parts[1]}/${parts[2]}` : parts[1]];
      const turn = Number(parts[withEntry ? 3 : 2]) - 1;
      if (!title || !screens || !screens[turn]) return null;
      const label = `${title}, page ${turn + 1} of ${screens.length}`;
      return { label, blocks: [{ p: [label] }, ...screens[turn]] };
    }
    if (parts[0] === 'ended') return { label: 'The magazine has ended', blocks: [{ p: ['The magazine has ended.'] }] };
    return null;
  }
  function showScreen(name) {
    shownScreen = name;
    stats.screen = name;
    if (!screenText) return;
    let d = null;
    try { d = describe(name); } catch (e) { d = null; }
    if (!d) return;
    canvas.setAttribute('aria-label', `${screenText.issue}, the magazine's screen: ${d.label}`);
    readingBox.replaceChildren(...d.blocks.map(blockElement));
    stats.reading = name;
  }

  // --- keeping the site ---------------------------------------------------------------------------
  // The service worker (sw.js, written by tools/build-web.sh) keeps every file of the site for
  // reading offline. It is registered once the magazine runs, so that its fetching does not hold
  // up the first visit's; a site that has changed since brings a new worker, and the page says so.
  const keeping = 'serviceWorker' in navigator && location.protocol !== 'file:' && !params.has('nosw');
  if ('serviceWorker' in navigator && params.has('nosw'))  // and lets go of one kept before
    navigator.serviceWorker.getRegistrations().then((all) => all.forEach((r) => r.unregister()), () => {});
  if (keeping) {  // a worker that took over from an older one says so
    navigator.serviceWorker.addEventListener('message', (e) => {
      if (!e.data || !e.data.edition) return;
      stats.updated = true;
      notice('A newer edition of this site has been fetched: reload the page to read it.');
    });
    navigator.serviceWorker.startMessages();
  }
  function keepSite() {
    if (!keeping) return;
    // Each visit asks whether the site has changed (the browser's own check on navigating is
    // put off for a while after one that failed, as offline).
    navigator.serviceWorker.register('sw.js').then((r) => { r.update().catch(() => {}); return navigator.serviceWorker.ready; })
      .then(() => { stats.offline = true; }, (e) => console.warn('the site is not kept for offline reading: ' + e));
  }

  // --- the run ------------------------------------------------------------------------------
  // The status line: the loading line, then the hint; a message (a bad address, a page the text
  // lacks) until the reader next moves; why the run ended.
  let messageShown = false;
  function status(text, message = false) {
    if (stats.failed && text !== stats.failed) return;
    messageShown = message;
    stats.statusText = text;
    stats.statusLog.push(text);
    if (stats.statusLog.length > 100) stats.statusLog.shift();
    statusLine.textContent = text;
    statusLine.className = message ? 'message' : '';
  }
  function notice(text) { status(text, true); }
  function readerMoved() {
    if (messageShown && !stats.ended) status(stats.firstFrameAt ? hint : 'Loading the magazine\u2026');
  }
  let consoleText = '';
  function ended(how, text) {
    if (ahead) {  // the last frame was run ahead of its time: it stays on the canvas
      paint(ahead.pointer, ahead.width, ahead.height);
      ahead = null;
    }
    stats.ended = how;
    stats.endText = text || consoleText;
    if (how === 'error' || how === 'fault') status(text);
    else if (how === 'exited') status((consoleText.trim() || 'The magazine has ended.') + '  (Reload to read it again.)');
    if (how === 'error' && !stats.painted) QuovelIssue.show(text);
    setAddress('');
  }

  const args = [];
  if (params.has('keys')) args.push('--keys', params.get('keys'));
  if (params.has('frames')) args.push('--frames', params.get('frames'));
  if (location.hash.length > 1 && !deterministic) args.push('--link', location.hash.slice(1));
  Module['arguments'] = args;
  Module['print'] = (t) => console.log(t);
  Module['printErr'] = (t) => console.warn(t);

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  window.quovel = {
    stats, capturedAudio, screensLoaded,
    get audioRate() { return audio.rate; },
    pixels() {  // the canvas as it stands, for the tests: width, height and RGBA bytes in base64
      const d = context2d.getImageData(0, 0, canvas.width, canvas.height).data;
      return { width: canvas.width, height: canvas.height, rgba: base64(d) };
    },
    async capture() {  // the worklet's first seconds, for the tests: rate and float stereo in base64
      const c = await capturedAudio();
      return c && { rate: audio.rate, data: base64(new Uint8Array(c.buffer, c.byteOffset, c.byteLength)) };
    },
  };

  return {
    present, wait, dueNow, nextKey, takeLink, setAddress, status, notice, screen: showScreen, ended,
    audioRate: () => audio.rate, audioQueued, audioPush,
    frameDone(n) { stats.done = n; },  // a deterministic run has presented its n frames (?frames=n)
    // At each wait: the queue at the first frame after the last wait (its lowest) and with the sound
    // of the frames since then (its highest); the lowest and highest since the stats were last reset.
    audioStats(trim, queuedMs, highMs, refills, dropped) {
      stats.audioTrim = trim;
      stats.audioQueuedMs = queuedMs;
      if (refills === stats.audioRefills) {  // a refill's reading is the dry queue it topped up
        stats.audioLowestMs = Math.min(stats.audioLowestMs, queuedMs);
        stats.audioHighestMs = Math.max(stats.audioHighestMs, highMs);
      }
      stats.audioRefills = refills;
      stats.audioDropped = dropped;
      if (params.has('audiolog')) console.log(`audio ${performance.now().toFixed(0)} trim ${trim.toFixed(5)} queued ${queuedMs.toFixed(1)}-${highMs.toFixed(1)} refills ${refills} dropped ${dropped}`);
    },
    console(text) { consoleText += text; },
  };
})();
