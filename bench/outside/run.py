#!/usr/bin/env python3
"""The figures a user sees, timed from outside the program.

    xvfb-run -a -s '-screen 0 1920x1200x24 -noreset' bench/outside/run.py [--build DIR] [--quick] [--markdown]
             [--only startup,load,members,cut,tick,limit,export,mp4] [--storage plain|gzip] [--sizes 64,256]

Every sample is a fresh process of the real program, watched by
tolvemi_watch (an X client of its own): exec to the window mapped and to its
first chart pixel on screen, the processor time of real playback from
/proc, and the main thread's time on a core per 100 ms tick from the
scheduler's records. Each row is held against a plain peer measured in the
same run, the two taking turns: a plain Qt window (a QWidget shown by its
own main), a bare read() of the file, igzip -d, ffmpeg encoding the
exporter's own pictures. Exits with 1 when a
target is not met.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "demo")
M = 1 << 20

# The first chart pixel, in the window: on the demo, inside the first
# bar, in the colour of the list's first line (the first frame's leader);
# on the generated folders, the first name's box under the axis. The plain
# window fills itself white.
DEMO_PIXEL = "45,320,"
FOLDER_PIXEL = "29,356,0080FF"
PLAIN_PIXEL = "640,470,FFFFFF"


class Table:
    def __init__(self):
        self.rows = []
        self.notes = []

    def add(self, section, case, measured, limit="", ratio="", target="", verdict=""):
        self.rows.append((section, case, measured, limit, ratio, target, verdict))
        print("  " + " | ".join(r for r in self.rows[-1] if r), file=sys.stderr, flush=True)

    def all_met(self):
        return all(r[6] != "NOT met" for r in self.rows)

    def print(self, markdown):
        if markdown:
            print("| section | case | measured | limit | ratio | target | |")
            print("|---|---|---|---|---:|---|---|")
            for r in self.rows:
                print("| " + " | ".join(r) + " |")
        else:
            widths = [max(len(r[i]) for r in self.rows) for i in range(7)]
            for r in self.rows:
                print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        print()
        for n in self.notes:
            print("- " + n)


def spread(samples, unit="ms", scale=1.0, digits=1):
    values = [s * scale for s in samples]
    f = "%%.%df" % digits
    return (f + " %s (" + f + "-" + f + ")") % (statistics.median(values), unit, min(values), max(values))


def verdict(ok):
    return "met" if ok else "NOT met"


class Bench:
    def __init__(self, build, quick, work, storages=("plain", "gzip"), sizes=None):
        self.build = build
        self.quick = quick
        self.storages = storages
        self.sizes = sizes
        self.work = work
        self.watch = os.path.join(build, "bench/outside/tolvemi_watch")
        self.plain = os.path.join(build, "bench/outside/plain_qt_window")
        self.bare_read = os.path.join(build, "bench/outside/bare_read")
        self.folder_tool = os.path.join(build, "bench/outside/outside_folder")
        self.program = os.path.join(build, "app/tolvemi")
        self.check = os.path.join(build, "tools/check/tolvemi-check")
        self.export = os.path.join(build, "tools/export/tolvemi-export")
        self.export_bench = os.path.join(build, "bench/export/export_bench")
        self.demo_pixel = None

    # One watched start: (mapped ms, pixel ms[, cpu %, main ms per tick]).
    def watched(self, pixel, command, cd=None, extra=(), min_size="600x400", env=None):
        args = [self.watch, "--pixel", pixel, "--min-size", min_size]
        if cd:
            args += ["--cd", cd]
        args += list(extra) + ["--"] + command
        out = subprocess.run(args, capture_output=True, text=True, env=env)
        if out.returncode != 0:
            raise RuntimeError("tolvemi_watch %s: %s" % (" ".join(command), out.stderr.strip()))
        return [float(v) for v in out.stdout.split()]

    def timed(self, command, stdout=subprocess.DEVNULL, env=None):
        start = time.monotonic()
        subprocess.run(command, stdout=stdout, stderr=subprocess.DEVNULL, env=env)
        return (time.monotonic() - start) * 1000

    def find_demo_pixel(self):
        with open(os.path.join(DEMO, "data/tolvemi.nmc"), "rb") as f:
            first = f.readline().split(b"\t")
        return DEMO_PIXEL + first[1].strip().decode("ascii")

    def folder(self, name, records, candidates, storage, tall=False):
        path = os.path.join(self.work, name)
        if not os.path.isdir(path):
            print("making %s" % name, file=sys.stderr, flush=True)
            command = [self.folder_tool, path, str(records), str(candidates), storage]
            if tall:
                command.append("tall")
            subprocess.run(command, check=True)
        return path

    def startup(self, table):
        runs = 5 if self.quick else 15
        demo, plain, demo_map, plain_map = [], [], [], []
        for _ in range(runs):
            got = self.watched(self.demo_pixel, [self.program], cd=DEMO)
            demo_map.append(got[0])
            demo.append(got[1])
            got = self.watched(PLAIN_PIXEL, [self.plain])
            plain_map.append(got[0])
            plain.append(got[1])
        ratio = statistics.median(demo) / statistics.median(plain)
        table.add("start-up", "demo, exec to the first chart pixel", spread(demo),
                  spread(plain) + " plain Qt window", "%.2fx" % ratio, "<= 1.20x", verdict(ratio <= 1.2))
        # Where the time goes: before the window maps (loading, reading the
        # data, making the window), and from the map to the pixel (the first
        # paint and its way to the screen).
        table.add("start-up", "demo, exec to the window mapped", spread(demo_map), spread(plain_map) + " plain Qt window",
                  "%.2fx" % (statistics.median(demo_map) / statistics.median(plain_map)))

    def loads(self, table):
        sizes = self.sizes or ([1, 16] if self.quick else [1, 16, 64, 256])
        runs = 3 if self.quick else 5
        igzip = shutil.which("igzip")
        for millions in sizes:
            for storage in self.storages:
                folder = self.folder("%dM-%s" % (millions, storage), millions * M, 20, storage)
                chd = os.path.join(folder, "data/tolvemi.chd")
                shown, bare, start = [], [], []
                peer = [self.bare_read, chd] if storage == "plain" else ([igzip, "-d", "-c", chd] if igzip else None)
                if peer is None:
                    table.add("load", "%dM records, %s" % (millions, storage), "igzip is not installed", "", "",
                              "", "NOT met")
                    continue
                load_before = os.getloadavg()[0]
                for _ in range(runs):
                    shown.append(self.watched(FOLDER_PIXEL, [self.program], cd=folder)[1])
                    bare.append(self.timed(peer))
                    start.append(self.watched(PLAIN_PIXEL, [self.plain])[1])
                load_after = os.getloadavg()[0]
                limit = statistics.median(bare) + statistics.median(start)
                ratio = statistics.median(shown) / limit
                target = 1.5 if storage == "plain" else 1.15
                judged = storage == "gzip" or millions >= 64
                size = os.path.getsize(chd) / 1e6
                table.add("load", "%dM records, %s (%.0f MB), exec to the first chart pixel" % (millions, storage, size),
                          "%s, load %.1f-%.1f" % (spread(shown, "s", 1e-3, 3), load_before, load_after),
                          "%s %s + %s plain window" % (spread(bare, "s", 1e-3, 3), "read()" if storage == "plain"
                                                       else "igzip -d", spread(start, "s", 1e-3, 3)),
                          "%.2fx" % ratio, ("<= %.2fx" % target) if judged else "", verdict(ratio <= target) if judged
                          else "")

    def member_parts(self, folder, count):
        # The members file cut where its members begin (outside_folder wrote
        # the offsets), each part a run of whole members: what igzip
        # processes inflate side by side, with nothing holding them together.
        chd = os.path.join(folder, "data/tolvemi.chd")
        with open(os.path.join(folder, "member-starts.txt")) as f:
            starts = [int(v) for v in f.read().split()]
        starts.append(os.path.getsize(chd))
        each = (len(starts) - 1) // count
        parts = []
        with open(chd, "rb") as f:
            for p in range(count):
                path = os.path.join(self.work, "%s-part%d.gz" % (os.path.basename(folder), p))
                f.seek(starts[p * each])
                with open(path, "wb") as out:
                    out.write(f.read(starts[(p + 1) * each] - starts[p * each]))
                parts.append(path)
        return parts

    def timed_together(self, commands):
        start = time.monotonic()
        running = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for c in commands]
        failed = any(p.wait() != 0 for p in running)
        if failed:
            raise RuntimeError("%s failed" % commands[0][0])
        return (time.monotonic() - start) * 1000

    def members(self, table):
        millions = 16 if self.quick else 64
        runs = 3 if self.quick else 5
        one = self.folder("%dM-gzip" % millions, millions * M, 20, "gzip")
        many = self.folder("%dM-members64" % millions, millions * M, 20, "members:64")
        igzip = shutil.which("igzip")
        parts = self.member_parts(many, 8) if igzip else []
        t_one, t_many, t_peer, start = [], [], [], []
        for _ in range(runs):
            t_one.append(self.watched(FOLDER_PIXEL, [self.program], cd=one)[1])
            t_many.append(self.watched(FOLDER_PIXEL, [self.program], cd=many)[1])
            if parts:
                t_peer.append(self.timed_together([[igzip, "-d", "-c", p] for p in parts]))
                start.append(self.watched(PLAIN_PIXEL, [self.plain])[1])
        ratio = statistics.median(t_one) / statistics.median(t_many)
        case = "%dM records, 64 gzip members, exec to the first chart pixel" % millions
        table.add("load", case, spread(t_many, "s", 1e-3, 3), spread(t_one, "s", 1e-3, 3) + " one member",
                  "%.2fx faster" % ratio, ">= 3x faster on 8 cores", verdict(ratio >= 3))
        if parts:
            limit = statistics.median(t_peer) + statistics.median(start)
            table.add("load", case, "", "%s 8 igzip -d processes at once + %s plain window" %
                      (spread(t_peer, "s", 1e-3, 3), spread(start, "s", 1e-3, 3)),
                      "%.2fx" % (statistics.median(t_many) / limit))
        else:
            table.add("load", case, "", "igzip is not installed")

    def cut(self, table):
        # A one-member gzip file cut at 90 % of its bytes, as a file still
        # being written is, against the whole file, taking turns.
        sizes = [16] if self.quick else [16, 64]
        runs = 3 if self.quick else 5
        for millions in sizes:
            whole = self.folder("%dM-gzip" % millions, millions * M, 20, "gzip")
            cut = os.path.join(self.work, "%dM-gzip-cut90" % millions)
            chd = os.path.join(cut, "data/tolvemi.chd")
            if not os.path.isdir(cut):
                shutil.copytree(whole, cut)
                os.truncate(chd, int(os.path.getsize(chd) * 0.9))
            t_whole, t_cut = [], []
            for _ in range(runs):
                t_whole.append(self.watched(FOLDER_PIXEL, [self.program], cd=whole)[1])
                t_cut.append(self.watched(FOLDER_PIXEL, [self.program], cd=cut)[1])
            ratio = statistics.median(t_cut) / statistics.median(t_whole)
            table.add("load", "%dM records, one gzip member cut at 90 %% (%.0f MB), exec to the first chart pixel" %
                      (millions, os.path.getsize(chd) / 1e6), spread(t_cut, "s", 1e-3, 3),
                      spread(t_whole, "s", 1e-3, 3) + " whole file", "%.2fx" % ratio, "<= 1.10x",
                      verdict(ratio <= 1.1))

    def ticks(self, table):
        seconds = "5" if self.quick else "20"
        tall = self.folder("tall-128", 128 * 2000, 128, "plain", tall=True)
        kinds = [("demo", DEMO, self.demo_pixel, []), ("128 tall bars, fixed scale", tall, FOLDER_PIXEL, []),
                 ("128 bars, automatic scale", tall, FOLDER_PIXEL, ["--auto-scale"])]
        for size in ("665x484", "1920x1080"):
            full = size == "1920x1080"
            peer = self.watched(PLAIN_PIXEL, [self.plain, "--bars", "40"],
                                extra=["--size", size, "--play", seconds])
            table.add("tick", "%s, a plain widget redrawing 40 bars from scratch" % size,
                      "%.3f ms a tick, %.2f %% of a core" % (peer[3], peer[2]))
            for name, folder, pixel, extra in kinds:
                got = self.watched(pixel, [self.program], cd=folder, extra=["--size", size, "--play", seconds] + extra)
                cpu_target = 2.0 if full else 1.0
                table.add("cpu", "%s, %s, playing %s s" % (size, name, seconds), "%.2f %% of a core" % got[2], "", "",
                          "< %.0f %%" % cpu_target, verdict(got[2] < cpu_target))
                ratio = got[3] / peer[3]
                judged = full and name != "demo"
                table.add("tick", "%s, %s, main thread per tick" % (size, name), "%.3f ms" % got[3],
                          "%.3f ms plain widget" % peer[3], "%.2fx" % ratio, "<= 0.50x" if judged else "",
                          verdict(ratio <= 0.5) if judged else "")

    def limit(self, table):
        # A limit well under the file: the checker reads as the window does.
        millions = 16 if self.quick else 64
        env = dict(os.environ, TOLVEMI_RECORD_LIMIT=str(M))
        for storage in ("plain", "gzip"):
            folder = self.folder("%dM-%s" % (millions, storage), millions * M, 20, storage)
            over = [self.timed([self.check, folder], env=env) for _ in range(5)]
            table.add("limit", "%dM records, %s, over a limit of 1M: refused" % (millions, storage),
                      spread(over), "", "", "< 100 ms", verdict(statistics.median(over) < 100))

    def export_mp4(self, table):
        # The same pictures both ways: the exporter's own, drawn once by
        # export_bench into memory, are what ffmpeg encodes with the
        # exporter's settings; the exporter draws them itself as it goes.
        frames = 100 if self.quick else 300
        runs = 3 if self.quick else 5
        ffmpeg = shutil.which("ffmpeg")
        if ffmpeg is None:
            table.add("export", "1080p MP4", "ffmpeg is not installed", "", "", ">= 0.90x ffmpeg", "NOT met")
            return
        memory = "/dev/shm" if os.path.isdir("/dev/shm") else self.work
        raw = os.path.join(memory, "tolvemi-frames-%d.bgra" % os.getpid())
        ours_out, peer_out = os.path.join(self.work, "ours.mp4"), os.path.join(self.work, "peer.mp4")
        try:
            with open(raw, "wb") as f:
                subprocess.run([self.export_bench, "raw-frames", DEMO, "1920", "1080", str(frames)], stdout=f,
                               stderr=subprocess.DEVNULL, check=True)
            ours, peer = [], []
            for _ in range(runs):
                ours.append(self.timed([self.export, "--size", "1920x1080", "--to", str(frames - 1), DEMO, ours_out]))
                peer.append(self.timed([ffmpeg, "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra",
                                        "-s", "1920x1080", "-r", "10", "-i", raw, "-c:v", "libx264", "-preset",
                                        "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
                                        peer_out]))
        finally:
            if os.path.exists(raw):
                os.remove(raw)
        ratio = statistics.median(peer) / statistics.median(ours)
        rates = lambda samples: [frames * 1000 / s for s in samples]
        table.add("export", "1080p MP4, demo frames 0-%d, x264 veryfast CRF 18, encoder threads auto" % (frames - 1),
                  spread(rates(ours), "frames/s"), spread(rates(peer), "frames/s") + " ffmpeg from raw BGRA frames",
                  "%.2fx" % ratio, ">= 0.90x", verdict(ratio >= 0.9))

    def export_png(self, table):
        out = os.path.join(self.work, "png") + "/"
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([self.export, "--to", "49", DEMO, out], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        sizes = [os.path.getsize(os.path.join(out, n)) for n in os.listdir(out)]
        mean = sum(sizes) / len(sizes) / 1000
        table.add("export", "PNG frames, 665x393, demo frames 0-49", "%.1f kB a frame" % mean, "785 kB uncompressed",
                  "", "<= 100 kB", verdict(mean <= 100))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--only", default="startup,load,members,cut,tick,limit,export,mp4")
    parser.add_argument("--work", default=None, help="keeps the generated folders here")
    parser.add_argument("--storage", default="plain,gzip", help="the loads' kinds of file: plain, gzip or both")
    parser.add_argument("--sizes", default=None, help="the loads' sizes in millions of records, as 64,256")
    a = parser.parse_args()
    # The exports draw without a display; everything else watches a window.
    if not os.environ.get("DISPLAY") and set(a.only.split(",")) - {"limit", "export", "mp4"}:
        print("run.py: needs an X display (xvfb-run -a)", file=sys.stderr)
        return 2
    work = a.work or tempfile.mkdtemp(prefix="tolvemi-outside-")
    os.makedirs(work, exist_ok=True)
    sizes = [int(v) for v in a.sizes.split(",")] if a.sizes else None
    bench = Bench(os.path.abspath(a.build), a.quick, work, tuple(a.storage.split(",")), sizes)
    bench.demo_pixel = bench.find_demo_pixel()
    table = Table()
    load_before = os.getloadavg()
    parts = {"startup": bench.startup, "load": bench.loads, "members": bench.members, "cut": bench.cut,
             "tick": bench.ticks, "limit": bench.limit, "export": bench.export_png, "mp4": bench.export_mp4}
    try:
        for name in a.only.split(","):
            parts[name](table)
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()
    print("\n%s, %d cores, load average %.1f at the start, %.1f at the end%s\n" %
          (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), os.cpu_count(), load_before[0], load_after[0],
           ", --quick" if a.quick else ""))
    table.notes += [
        "start-up and load: exec of a fresh process to its first chart pixel on screen, seen by tolvemi_watch "
        "polling the window; median (min-max), the program and its peer taking turns.",
        "load limit: the bare read() (plain) or igzip -d (gzip) of the same file, plus the plain Qt window's own "
        "exec to its first pixel: what any program that reads the file and shows a window waits for.",
        "tick: the main thread's time on a core (/proc/PID/task/PID/schedstat) over the seconds played, per "
        "100 ms tick; cpu: the process's utime + stime over wall time.",
        "1080p MP4: wall time of tolvemi-export (reading and start included) against ffmpeg encoding the same "
        "pictures, drawn beforehand into a raw BGRA file in memory, with the same encoder settings; the two take "
        "turns.",
    ]
    table.print(a.markdown)
    return 0 if table.all_met() else 1


if __name__ == "__main__":
    sys.exit(main())
