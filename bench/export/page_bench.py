#!/usr/bin/env python3
"""The exported page's benchmark: its size against the data folder's, the
time a 1M-record vote takes from opening to its first frame in headless
Chromium, and a tick of its playback, each run in a browser of its own.

usage: page_bench.py BUILD_FOLDER [RUNS]

The peer, opened the same way: a bare page holding the same compressed
records that only decodes them (base64, gzip) and counts the frames, which
is the least any page of this kind does before it can draw.
"""
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OPEN_LIMIT_MS = 2000
TICK_LIMIT_MS = 5
RECORDS = 1_000_000

PEER = """<!DOCTYPE html><html><body><script>
(async () => {
  const text = atob("%s");
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  const records = new Uint8Array(await new Response(stream).arrayBuffer());
  const view = new DataView(records.buffer);
  let frames = 0, last = null;
  for (let at = 0; at + 17 <= records.length; at += 17) {
    const time = view.getInt32(at, true);
    if (time !== last) frames++;
    last = time;
  }
  console.log('tolvemi-report ' + JSON.stringify({ firstFrameMs: performance.now(), frames }));
})();
</script></body></html>
"""


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def folder_bytes(folder):
    """What the program reads of a data folder: data/ and icon/."""
    total = 0
    for part in ("data", "icon"):
        for base, _, files in os.walk(os.path.join(folder, part)):
            total += sum(os.path.getsize(os.path.join(base, f)) for f in files)
    return total


def open_page(browser, page, fragment, timeout=60):
    """One browser, a fresh profile, real time; the page's report."""
    profile = tempfile.mkdtemp(prefix="tolvemi-page-bench-")
    args = [browser, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--enable-logging=stderr",
            "--window-size=900,700"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    args.append("file://" + os.path.abspath(page) + "#" + fragment)
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                               errors="replace", start_new_session=True)
    report = None
    deadline = time.monotonic() + timeout
    try:
        for line in process.stderr:
            found = re.search(r'tolvemi-report (\{.*?\})"', line)
            if found:
                report = json.loads(found.group(1))
                break
            if time.monotonic() > deadline:
                break
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait()
        shutil.rmtree(profile, ignore_errors=True)
    if report is None:
        raise RuntimeError("no report from " + page)
    return report


def spread(values):
    return "median %.1f, min %.1f, max %.1f" % (statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    browser = chromium()
    if browser is None:
        print("page: chromium is not installed (Debian: chromium); no figures")
        return 0
    exporter = os.path.join(build, "tools", "export", "tolvemi-export")
    bench = os.path.join(build, "bench", "export", "export_bench")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    work = tempfile.mkdtemp(prefix="tolvemi-page-bench-")
    try:
        demo = os.path.join(ROOT, "demo")
        big = os.path.join(work, "big")
        os.makedirs(os.path.join(big, "data"))
        shutil.copytree(os.path.join(demo, "icon"), os.path.join(big, "icon"))
        shutil.copy(os.path.join(demo, "data", "tolvemi.nmc"), os.path.join(big, "data"))
        subprocess.run([bench, "make-vote", str(RECORDS), os.path.join(big, "data", "tolvemi.chd")], check=True)

        for name, folder in (("demo", demo), ("1M records", big)):
            page = os.path.join(work, name.replace(" ", "_") + ".html")
            subprocess.run([exporter, folder, page], check=True, env=env, stderr=subprocess.DEVNULL)
            size, data = os.path.getsize(page), folder_bytes(folder)
            limit = 1.4 * data + 100 * 1024
            print("page size, %s: %d bytes for a %d-byte folder, %.3fx; limit %d bytes (1.4x + 100 KB): %s"
                  % (name, size, data, size / data, limit, "met" if size <= limit else "MISSED"))

        page = os.path.join(work, "1M_records.html")
        with open(page, encoding="utf-8") as f:
            records = re.search(r'"records":"([^"]*)"', f.read()).group(1)
        peer = os.path.join(work, "peer.html")
        with open(peer, "w", encoding="utf-8") as f:
            f.write(PEER % records)

        ours = [open_page(browser, page, "log")["firstFrameMs"] for _ in range(runs)]
        theirs = [open_page(browser, peer, "")["firstFrameMs"] for _ in range(runs)]
        print("opening, 1M records to the first frame (ms since navigation, %d runs): %s; limit %d: %s"
              % (runs, spread(ours), OPEN_LIMIT_MS, "met" if statistics.median(ours) <= OPEN_LIMIT_MS else "MISSED"))
        print("peer, the same records decoded and counted by a bare page: %s; ratio %.2fx"
              % (spread(theirs), statistics.median(ours) / statistics.median(theirs)))

        ticks = []
        for _ in range(runs):
            ticks.append(open_page(browser, page, "play&ticks=100&log")["tickMedianMs"])
        worst = [open_page(browser, page, "play&ticks=100&log")["tickMaxMs"] for _ in range(1)]
        print("tick, 1M records playing at step 1 (median of 100 ticks in each of %d runs): %s ms; limit %d: %s"
              % (runs, spread(ticks), TICK_LIMIT_MS, "met" if statistics.median(ticks) < TICK_LIMIT_MS else "MISSED"))
        print("tick, the slowest of 100 ticks in one more run: %.1f ms" % worst[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
