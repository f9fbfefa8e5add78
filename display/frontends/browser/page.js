// The page around the program: sizes the canvas in device pixels, turns the page's keys, taps
// and resizes into events for the browser front-end, wakes the program's waits, and starts the
// program (again, after the farewell, on a key or a tap). telskar.js, loaded after this script,
// is the program itself.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('message');
  const context = canvas.getContext('2d', {alpha: false});

  // The address chooses the adapter, by the names of telskar's --adapter. A control character
  // goes as U+FFFD: a code 0 (%00) would end the C string early, and mda%00cga pass for mda.
  const adapter = new URLSearchParams(location.search).get('adapter');
  const args = adapter === null
      ? [] : ['--adapter', adapter.replace(/[\u0000-\u001f\u007f]/g, '\ufffd')];

  const page = {
    width: Math.round(window.innerWidth * window.devicePixelRatio),
    height: Math.round(window.innerHeight * window.devicePixelRatio),
    events: [],  // {kind: 1 key, 2 tap, 3 resize; a, b}
    wake: null,
    running: false,
    ended: false,
    frames: 0,
    firstFrameMs: -1,
    errors: [],

    // The canvas's RGBA device pixels at `at` in the module's memory (the canvas is exactly
    // that size); rows first..last-1 changed since the last frame and are put. The program keeps
    // a few frames composed, so a view is kept for each place it names; they are made again
    // when the size changes, the memory grew (which detaches the old buffer) or too many piled
    // up (a new border composes into new places).
    views: new Map(),
    viewsOf: null,
    present(heap, at, width, height, first, last) {
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      const of = page.viewsOf;
      if (!of || of.buffer !== heap.buffer || of.width !== width || of.height !== height ||
          page.views.size > 16) {
        page.views.clear();
        page.viewsOf = {buffer: heap.buffer, width, height};
      }
      let image = page.views.get(at);
      if (!image) {
        image = new ImageData(new Uint8ClampedArray(heap.buffer, at, width * height * 4), width,
                              height);
        page.views.set(at, image);
      }
      context.putImageData(image, 0, 0, 0, first, width, last - first);
      ++page.frames;
      if (page.firstFrameMs < 0) page.firstFrameMs = performance.now();
    },

    // The program's notice in place of the picture while the page is too small for it; an
    // empty text takes it away and shows the picture again.
    notice(text) {
      notice.textContent = text;
      notice.hidden = text === '';
      canvas.style.visibility = text === '' ? '' : 'hidden';
    },

    push(kind, a, b) {
      page.events.push({kind, a, b});
      if (page.wake) page.wake();
    },

    // Resolves when an event arrives or after timeoutMs (negative: only for an event). A timer
    // runs only for a finite wait; an idle page runs nothing.
    await(timeoutMs) {
      if (page.events.length > 0) return Promise.resolve();
      return new Promise((resolve) => {
        let timer = 0;
        page.wake = () => {
          if (timer) clearTimeout(timer);
          page.wake = null;
          resolve();
        };
        if (timeoutMs >= 0) timer = setTimeout(page.wake, timeoutMs);
      });
    },

    // The run's last screen is up; after the run's end, it is redrawn by telskar_redraw.
    finished() {},

    // A short beep of the PC's speaker, a square wave; silent where the page may not play sound.
    bells: 0,
    audio: null,
    bell() {
      ++page.bells;
      try {
        page.audio = page.audio || new AudioContext();
        const tone = page.audio.createOscillator();
        const level = page.audio.createGain();
        tone.type = 'square';
        tone.frequency.value = 880;
        level.gain.value = 0.1;
        tone.connect(level).connect(page.audio.destination);
        tone.start();
        tone.stop(page.audio.currentTime + 0.1);
      } catch (error) {
        // No sound here: the press was dropped all the same.
      }
    },

    // The program asks for one call of telskar_idle once the page has nothing to do (it makes a
    // frame ready for the next screen then, not while a key waits for its picture). Once, not
    // a timer that comes back.
    idleAsked: false,
    wantIdle() {
      if (page.idleAsked) return;
      page.idleAsked = true;
      const later = window.requestIdleCallback || ((f) => setTimeout(f, 0));
      later(() => {
        page.idleAsked = false;
        Module._telskar_idle();
      });
    },

    // Whether the program is suspended with every event taken: what a test waits for.
    idle() {
      return page.running && page.wake !== null && page.events.length === 0;
    },
  };

  const Module = {
    noInitialRun: true,
    page,
    print: (line) => console.log(line),
    printErr: (line) => {
      page.errors.push(line);
      console.warn(line);
    },
    onRuntimeInitialized: () => {
      ready = true;
      start();
    },
    onAbort: (what) => cannotStart(what),
    // The page loads the WebAssembly itself, so that a failed load is always the page's to
    // report: in a page opened as a file, Chromium refuses the request and hides the failure
    // from every handler the page has (its scripts have no origin). The one-file page gives
    // the bytes in Module.wasmBinary and fetches nothing.
    instantiateWasm: (imports, receive) => {
      const fetched = () => fetch('telskar.wasm').then((response) => {
        if (response.ok) return response;
        throw new Error(`telskar.wasm: ${response.status} ${response.statusText}`);
      });
      const made = Module.wasmBinary
          ? WebAssembly.instantiate(Module.wasmBinary, imports)
          // A server that does not send application/wasm refuses streaming: then from bytes.
          : fetched().then((response) => WebAssembly.instantiateStreaming(response, imports))
              .catch((error) => error instanceof TypeError && error.message.includes('MIME')
                  ? fetched().then((response) => response.arrayBuffer())
                      .then((bytes) => WebAssembly.instantiate(bytes, imports))
                  : Promise.reject(error));
      made.then((result) => receive(result.instance), (error) => cannotStart(String(error)));
      return {};
    },
  };
  window.Module = Module;
  window.telskar = page;

  // Until the WebAssembly is loaded and its runtime initialised, the module's functions exist
  // but call into nothing: keys, taps and a lost focus before then are dropped.
  let ready = false;

  // The program could not be loaded or compiled: say so rather than show a black page. A page
  // opened as a file is told why only once its WebAssembly has failed to load (some browsers
  // load it from the file's folder, others refuse).
  function cannotStart(what) {
    if (page.running || page.ended) return;
    notice.textContent = location.protocol === 'file:'
        ? 'TELSKAR cannot start from a file here: this browser does not let a page opened as ' +
          'a file load its WebAssembly. Open telskar.html, the page in one file, or serve the ' +
          'folder (make serve-web) and open it over http.'
        : 'TELSKAR could not start: ' + what;
    notice.hidden = false;
  }
  window.addEventListener('unhandledrejection', (e) => {
    if (!ready) cannotStart(String(e.reason));
  });

  let blinkTimer = 0;
  // After the end the farewell stays, its cursor blinking; the redraw says when it next changes.
  function redrawEnded() {
    if (blinkTimer) clearTimeout(blinkTimer);
    blinkTimer = 0;
    const next = Module._telskar_redraw();
    if (next >= 0) blinkTimer = setTimeout(redrawEnded, next + 1);
  }

  function showMessage(lines) {
    // The program's own words, without the pointer to its command line, which a page has not.
    const text = lines.map((l) => l.replace(/^telskar: /, '').replace(/ \(try 'telskar --help'\)$/, ''));
    // A wrong address fails the same way however often it starts: only a new address helps.
    if (lines.some((l) => l.includes('adapter'))) {
      text.push('Choose the adapter in the address, e.g. index.html?adapter=mda.');
    } else {
      text.push('A key or a tap starts TELSKAR again.');
    }
    notice.textContent = text.join('\n');
    notice.hidden = false;
  }

  async function start() {
    if (blinkTimer) clearTimeout(blinkTimer);
    blinkTimer = 0;
    notice.hidden = true;
    page.events = [];
    page.errors = [];
    page.ended = false;
    page.running = true;
    const argv = ['telskar', ...args];
    const pointers = Module._malloc(4 * (argv.length + 1));
    const strings = [];
    argv.forEach((arg, i) => {
      const size = 4 * arg.length + 1;
      const text = Module._malloc(size);
      Module.stringToUTF8(arg, text, size);
      strings.push(text);
      Module.HEAP32[(pointers >> 2) + i] = text;
    });
    Module.HEAP32[(pointers >> 2) + argv.length] = 0;
    let code;
    try {
      code = await Module.ccall('main', 'number', ['number', 'number'], [argv.length, pointers],
                                {async: true});
    } catch (error) {
      page.errors.push(String(error));
      code = 1;
    }
    strings.forEach((s) => Module._free(s));
    Module._free(pointers);
    page.running = false;
    page.ended = true;
    page.exitCode = code;
    if (code !== 0) showMessage(page.errors);
    else redrawEnded();
  }

  function modifiers(e) {
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey && !altGr ? 2 : 0) | (e.altKey && !altGr ? 4 : 0) |
           (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  function translate(e) {
    const text = Module._telskar_key_text();
    Module.stringToUTF8(e.code || '', text, 32);
    Module.stringToUTF8(e.key || '', text + 32, 32);
    return Module._telskar_translate_key(modifiers(e));
  }

  document.addEventListener('keydown', (e) => {
    if (!ready) return;
    const action = translate(e);
    const kind = (action >> 16) & 0xff;
    // With the Windows key held the key is the system's as well: it still counts as the press
    // of the PC's key, which the Windows key is part of.
    const browserKeeps = (action & (1 << 24)) !== 0 || (e.metaKey && e.key !== 'Meta');
    if (kind === 0) return;  // a key the PC has not, or a modifier going down (no press yet)
    if (!browserKeeps) e.preventDefault();
    if (kind === 3) {
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (page.ended) {
      if (!browserKeeps) start();
      return;
    }
    if (page.running) page.push(1, action & 0xffffff, 0);
  });
  document.addEventListener('keyup', (e) => {
    // A lone Alt would otherwise move the focus to the browser's menu.
    if (e.key === 'Alt') e.preventDefault();
    if (!ready) return;
    Module.stringToUTF8(e.code || '', Module._telskar_key_text(), 32);
    const action = Module._telskar_key_up();
    // A press only where a Shift, Ctrl, Alt, Windows or Menu key comes up alone.
    if (((action >> 16) & 0xff) === 0) return;
    if (page.ended) {
      start();
      return;
    }
    if (page.running) page.push(1, action & 0xffffff, 0);
  });
  // Keys held as the page loses the keyboard come up elsewhere (Alt+Tab).
  window.addEventListener('blur', () => {
    if (ready) Module._telskar_lose_focus();
  });

  function tap(clientX, clientY) {
    if (page.ended) {
      start();
      return;
    }
    if (!page.running) return;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((clientY - box.top) * canvas.height / box.height);
    page.push(2, x, y);
  }
  canvas.addEventListener('touchstart', (e) => {
    e.preventDefault();  // no mouse events made up after it, no zoom
    for (const t of e.changedTouches) tap(t.clientX, t.clientY);
  }, {passive: false});
  canvas.addEventListener('mousedown', (e) => {
    if (e.button === 0) tap(e.clientX, e.clientY);
  });
  canvas.addEventListener('dblclick', (e) => {
    e.preventDefault();
    toggleFullscreen();
  });

  // The canvas's size in device pixels, exactly where the browser tells it.
  function resized(width, height) {
    if (width === page.width && height === page.height) return;
    page.width = width;
    page.height = height;
    if (page.running) page.push(3, 0, 0);
    else if (page.ended) redrawEnded();
  }
  new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    if (entry.devicePixelContentBoxSize) {
      const size = entry.devicePixelContentBoxSize[0];
      resized(size.inlineSize, size.blockSize);
    } else {
      const size = entry.contentBoxSize[0];
      resized(Math.round(size.inlineSize * window.devicePixelRatio),
              Math.round(size.blockSize * window.devicePixelRatio));
    }
  }).observe(canvas);
})();
