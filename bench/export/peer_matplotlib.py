#!/usr/bin/env python3
"""The peer: the same frames drawn the way matplotlib bar-chart-race tools
draw them (one figure; per frame the old bars and labels removed, new bars,
value labels, names and the date drawn; savefig of raw RGBA into the encoder's
pipe, as matplotlib's movie writers do). Writes the frames to standard output.

usage: peer_matplotlib.py DEMO_FOLDER FRAMES > rgba-frames
"""
import gzip
import struct
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import font_manager  # noqa: E402

WIDTH, HEIGHT, DPI = 665, 393, 100


def read_frames(folder):
    """Minute frames as lists of (candidate, total), records grouped by equal stamps."""
    with open(folder + "/data/tolvemi.chd", "rb") as f:
        raw = f.read()
    if raw[:2] == b"\x1f\x8b":
        raw = gzip.decompress(raw)
    frames = []
    for offset in range(0, len(raw) - 16, 17):
        stamp, candidate, total, _first, _second = struct.unpack_from("<ibiii", raw, offset)
        if not frames or frames[-1][0] != stamp:
            frames.append((stamp, []))
        frames[-1][1].append((candidate, total))
    return frames


def read_candidates(folder):
    names, colours = [], []
    with open(folder + "/data/tolvemi.nmc", "rb") as f:
        for line in f.read().decode("cp932").splitlines():
            if len(line) < 9:
                continue
            fields = line.split("\t")
            names.append(fields[0])
            colours.append("#" + (fields[1][:6] if len(fields) > 1 else "000000"))
    return names, colours


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    frames = read_frames(folder)[:count]
    names, colours = read_candidates(folder)
    scale = max(total for _, entries in frames for _, total in entries)
    for face in ("IPAPGothic", "IPAGothic"):
        if any(f.name == face for f in font_manager.fontManager.ttflist):
            plt.rcParams["font.family"] = face
            break
    fig, ax = plt.subplots(figsize=(WIDTH / DPI, HEIGHT / DPI), dpi=DPI)
    fig.subplots_adjust(left=0.03, right=0.99, top=0.96, bottom=0.16)
    out = sys.stdout.buffer
    start = time.monotonic()
    for stamp, entries in frames:
        # As the race tools do per frame: drop the previous artists, draw anew.
        for artist in list(ax.containers) + list(ax.texts):
            artist.remove()
        ordered = sorted(entries, key=lambda e: -e[1])[:13]
        xs = range(len(ordered))
        values = [total for _, total in ordered]
        labels = [names[c] if 0 <= c < len(names) else "" for c, _ in ordered]
        ax.bar(xs, values, width=0.8, color=[colours[c] if 0 <= c < len(colours) else "#808080" for c, _ in ordered])
        for x, v in zip(xs, values):
            ax.text(x, v, " %d " % v, ha="center", va="center", fontsize=8, backgroundcolor="#ffff80")
        ax.set_xticks(list(xs))
        ax.set_xticklabels(labels, fontsize=8)
        ax.set_ylim(0, scale * 1.05)
        ax.set_xlim(-0.6, 12.6)
        ax.text(0.99, 0.99, time.strftime("%y/%m/%d %H:%M", time.localtime(stamp)), transform=ax.transAxes,
                ha="right", va="top", fontsize=8)
        fig.savefig(out, format="rgba", dpi=DPI)
    elapsed = time.monotonic() - start
    print("peer: %d frames drawn and saved in %.2f s" % (len(frames), elapsed), file=sys.stderr)


if __name__ == "__main__":
    main()
