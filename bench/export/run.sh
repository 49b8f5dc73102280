#!/usr/bin/env bash
# The exporter's benchmark: drawing alone, the demo end to end to MP4, 1080p
# encoding on one core, 1080p against ffmpeg encoding the same pictures
# (bench/outside/run.py --only mp4), the matplotlib peer through the same
# encoder, and the web page in headless Chromium (page_bench.py).
# usage: bench/export/run.sh [BUILD_FOLDER] [PEER_FRAMES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
peer_frames=${2:-300}
export=$build/tools/export/tolvemi-export
bench=$build/bench/export/export_bench
demo=$root/demo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen

now() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.1f", n / (b - a) }'; }

frames=$("$bench" draw "$demo" 1 | awk '/665x393 ratio 1 / { print $(NF-1); exit }')
"$bench" draw "$demo" 5

# The demo replay at step 1 is one video frame per data frame.
t0=$(now); "$export" "$demo" "$out/demo.mp4" 2>/dev/null; t1=$(now)
ours=$(rate "$frames" "$t0" "$t1")
echo "end to end, demo to MP4 at 665x393, encoder threads auto: $ours frames/s ($frames frames)"
t0=$(now); taskset -c 0 "$export" --threads 1 "$demo" "$out/one.mp4" 2>/dev/null; t1=$(now)
ours_one=$(rate "$frames" "$t0" "$t1")
echo "end to end, demo to MP4 at 665x393, one core: $ours_one frames/s"
t0=$(now); taskset -c 0 "$export" --threads 1 --size 1920x1080 "$demo" "$out/hd.mp4" 2>/dev/null; t1=$(now)
echo "end to end, demo to MP4 at 1920x1080, one core: $(rate "$frames" "$t0" "$t1") frames/s (target >= 10)"
t0=$(now); taskset -c 0 "$export" --threads 1 --size 960x540 --ratio 2 "$demo" "$out/hd2.mp4" 2>/dev/null; t1=$(now)
echo "end to end, demo to MP4 at 960x540 ratio 2 (1920x1080 pixels), one core: $(rate "$frames" "$t0" "$t1") frames/s"
python3 "$root/bench/outside/run.py" --build "$build" --only mp4 | grep "^export" || true
t0=$(now); "$export" "$demo" "$out/demo.gif" 2>/dev/null; t1=$(now)
echo "end to end, demo to GIF at 665x393: $(rate "$frames" "$t0" "$t1") frames/s"

python=/usr/bin/python3
if "$python" -c 'import matplotlib' 2>/dev/null; then
  t0=$(now)
  "$python" "$root/bench/export/peer_matplotlib.py" "$demo" "$peer_frames" |
    "$bench" encode-raw 665 393 10 "$out/peer.mp4" 2>/dev/null
  t1=$(now)
  peer=$(rate "$peer_frames" "$t0" "$t1")
  echo "peer, matplotlib savefig per frame into the same encoder at 665x393: $peer frames/s ($peer_frames frames)"
  awk -v a="$ours" -v b="$ours_one" -v p="$peer" \
    'BEGIN { printf "ratio to the peer: %.0fx (encoder threads auto), %.0fx (one core); target >= 20x\n", a / p, b / p }'
else
  echo "peer: matplotlib is not installed (Debian: python3-matplotlib); no ratio"
fi

"$python" "$root/bench/export/page_bench.py" "$build"
