// The web edition's service worker, written into the site by tools/build-web.sh with the list of
// the site's files and a digest of them all. It keeps every file, so that the page and the text
// edition open without a connection, and serves them from what it keeps (the query of an address
// such as index.html?keys=... is not part of its name). A site that has changed has another
// digest, so another worker: it fetches the new files, takes over from the old one and removes
// what that kept, and the open pages say that a reload brings the new edition.
'use strict';
const VERSION = '@VERSION@';
const FILES = [@FILES@];
const KEEP = 'quovel-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(KEEP)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

// Taking over from an older edition, the worker tells the pages open (one may have been served by
// the old worker before this one was ready) that a reload brings the new one.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => {
    const older = names.filter((n) => n.startsWith('quovel-') && n !== KEEP);
    return Promise.all(older.map((n) => caches.delete(n)))
      .then(() => self.clients.claim())
      .then(() => older.length && self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
      .then((pages) => { for (const page of pages || []) page.postMessage({ edition: VERSION }); });
  }));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(KEEP)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
