#!/usr/bin/env python3
"""The site without a network, in its two forms, once every file of the site is built:

- For the hosted site, the web app's manifest (manifest.webmanifest, with the suite's icon) and
  its service worker (sw.js): the list of every file of the site and a version made from their
  contents, so that one visit keeps the whole suite, and a new build replaces it whole.
- The offline folder: the site as it opens from a folder by double-click (file://), where a page
  may load scripts but fetch nothing. Each WebAssembly file, the fonts' package and the picture
  writer go inside a script (NAME.wasm.js: base64 in the Map window.gfxEmbedded, by its path in
  the folder), the recordings, as they are, into recordings.js, and the pages say so
  (data-offline, read by web/offline.js). The .wasm files, the fonts' package and the recordings
  themselves stay out: the folder carries each once (and no recording's name, `a "b".rec`, stops
  the folder's zip from unpacking on Windows).

    cmake/make_offline.py SITE_DIR OFFLINE_DIR ICON     (the `offline` target of the web preset)
"""
import base64
import hashlib
import json
import re
import shutil
import sys
import urllib.parse
from pathlib import Path

MANIFEST = {
    "name": "Numerical geometry demos",
    "short_name": "Geometry demos",
    "description": "Ten small interactive programs for numerical geometry: Bézier curves, "
                   "B-splines, circles, interpolation and regression.",
    "start_url": "index.html",
    "scope": "./",
    "display": "standalone",
    "background_color": "#111111",
    "theme_color": "#111111",
    "icons": [{"src": "icons/app-256.png", "sizes": "256x256", "type": "image/png",
               "purpose": "any"}],
}

SERVICE_WORKER = """// Written by cmake/make_offline.py: keeps every file of the site after one visit, so that the
// suite works without a network. The version is made from the files' contents: a new build is
// a new cache, and the old one goes once the new one is complete.
"use strict";
const CACHE = "geometry-demos-{version}";
const FILES = {files};

// Each file of the new cache comes from the host, past the browser's own cache: a host's
// max-age, or an old Last-Modified date that makes a file look fresh, would otherwise give the
// new cache the old build's files, to be kept for good. A file that does not come (not 200)
// fails the install: the build before stays until a later visit tries again.
self.addEventListener("install", (event) => {{
  event.waitUntil(caches.open(CACHE).then((cache) => Promise.all(FILES.map((file) =>
    fetch(new Request(file, {{cache: "reload"}})).then((response) => {{
      if (!response.ok) throw new Error(file + ": " + response.status + " " + response.statusText);
      return cache.put(file, response);
    }}))))
    .then(() => self.skipWaiting()));
}});
self.addEventListener("activate", (event) => {{
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("geometry-demos-") && k !== CACHE)
                                    .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
}});
// The site's own files from the cache (a page's query, ?seed= or ?replay=, names the same file);
// anything else, a recording hosted elsewhere, from the network.
self.addEventListener("fetch", (event) => {{
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.match(request, {{cacheName: CACHE, ignoreSearch: true}})
    .then((hit) => hit || fetch(request)));
}});
"""

# What the offline folder leaves out: carried inside scripts, or of no use over file://.
LEFT_OUT = {"sw.js", "manifest.webmanifest", "fonts.data"}


def site_files(site):
    return sorted(p.relative_to(site).as_posix() for p in site.rglob("*") if p.is_file())


def write_service_worker(site, icon):
    (site / "icons").mkdir(exist_ok=True)
    shutil.copyfile(icon, site / "icons" / "app-256.png")
    (site / "manifest.webmanifest").write_text(json.dumps(MANIFEST, indent=2, ensure_ascii=False)
                                               + "\n", encoding="utf-8")
    files = [f for f in site_files(site) if f != "sw.js"]
    version = hashlib.sha256()
    for f in files:
        version.update(f.encode() + b"\0" + (site / f).read_bytes())
    # "./" is the index as a server gives the folder; the files by their addresses (a recording
    # named "curs #3.rec" is recordings/curs%20%233.rec, as the index links it).
    addresses = ["./"] + [urllib.parse.quote(f) for f in files]
    (site / "sw.js").write_text(SERVICE_WORKER.format(
        version=version.hexdigest()[:16], files=json.dumps(addresses, indent=0)),
        encoding="utf-8")


def embed(name, data):
    """A script that puts the bytes DATA, in base64, in the Map window.gfxEmbedded under NAME (a
    Map, not an object's keys: no name the page is given, `constructor` or `__proto__`, finds
    anything it does not carry)."""
    return ("(window.gfxEmbedded = window.gfxEmbedded || new Map()).set(" + json.dumps(name) +
            ", " + json.dumps(base64.b64encode(data).decode()) + ");\n")


def write_offline(site, offline):
    if offline.exists():
        shutil.rmtree(offline)
    offline.mkdir(parents=True)
    recordings = []
    for f in site_files(site):
        source, target = site / f, offline / f
        if f in LEFT_OUT:
            continue
        if f.startswith("recordings/") and f.endswith(".rec"):
            recordings.append(f)  # inside recordings.js only: a name may be one Windows refuses
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        if f.endswith(".wasm"):
            (offline / (f + ".js")).write_text(embed(f, source.read_bytes()), encoding="utf-8")
        elif f.endswith(".html"):
            page = source.read_text(encoding="utf-8")
            page = re.sub(r'<link rel="manifest"[^>]*>\n', "", page)
            page, n = re.subn(r"<body\b", '<body data-offline="1"', page, count=1)
            if n != 1:
                raise SystemExit(f"make_offline: {f} has no <body>")
            target.write_text(page, encoding="utf-8")
        else:
            shutil.copyfile(source, target)
    (offline / "fonts.data.js").write_text(embed("fonts.data", (site / "fonts.data").read_bytes()),
                                           encoding="utf-8")
    (offline / "recordings.js").write_text(
        "".join(embed(f, (site / f).read_bytes()) for f in recordings),
        encoding="utf-8")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    site, offline, icon = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    write_service_worker(site, icon)
    write_offline(site, offline)


if __name__ == "__main__":
    main()
