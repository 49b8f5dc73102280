'use strict';
// The replay in the browser: the vote's records and candidate list read from
// their bytes, the bars built and drawn by the window's rules, and the
// window's controls. Every size is in the window's logical pixels; drawing
// maps them to the device's pixels as the program's bitmaps do, so bars,
// boxes and icons land on the same pixels.
(function () {
  const Data = JSON.parse(document.getElementById('vote-data').textContent);

  // The chart's geometry and colours (0x00BBGGRR); the page's test holds
  // them to the window's chart.
  const AxisX = 16;
  const BaseBand = 64;
  const TopMargin = 16;
  const FirstSlot = 24;
  const SlotPitch = 48;
  const BarWidth = 40;
  const NameBox = 0xff8000;
  const ValueBox = 0x80ffff;
  const White = 0xffffff;
  const Black = 0x000000;
  const UnlistedColor = 0x808080;
  const HeightLimit = 1 << 28;
  const LabelRoom = SlotPitch; // a label may take its slot's whole width
  const NoteMargin = 4;
  const RecordSize = 17;
  const MinLineBytes = 10;
  const MaxLineBytes = 1023;
  const IntervalMs = 100;

  const $ = (id) => document.getElementById(id);
  const graph = $('graph');
  const context = graph.getContext('2d');
  const timeBar = $('time-bar');
  const speedBar = $('speed-bar');
  const scaleBar = $('scale-bar');

  function css(color) {
    const r = color & 0xff, g = (color >> 8) & 0xff, b = (color >> 16) & 0xff;
    return 'rgb(' + r + ',' + g + ',' + b + ')';
  }

  function base64Bytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // ---- The vote records: frames of entries with equal stamps, in file order.

  function readFrames(bytes) {
    const count = Math.floor(bytes.length / RecordSize);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const candidate = new Int32Array(count);
    const values = [new Int32Array(count), new Int32Array(count), new Int32Array(count)];
    const times = [];
    const starts = [];
    const maxValues = [0, 0, 0];
    for (let i = 0; i < count; i++) {
      const at = i * RecordSize;
      const time = view.getInt32(at, true);
      if (i === 0 || time !== times[times.length - 1]) {
        times.push(time);
        starts.push(i);
      }
      candidate[i] = view.getInt8(at + 4);
      for (let m = 0; m < 3; m++) {
        const v = view.getInt32(at + 5 + 4 * m, true);
        values[m][i] = v;
        if (v > maxValues[m]) maxValues[m] = v;
      }
    }
    starts.push(count);
    // The entries of each frame as the bar list sorts them, in place.
    const entries = new Uint32Array(count);
    for (let i = 0; i < count; i++) entries[i] = i;
    return { times, starts, candidate, values, entries, maxValues };
  }

  // ---- The candidate list, read as the program reads it in text mode.

  function readCandidates(bytes, wanted) {
    const lines = [];
    let line = [];
    for (let i = 0; i < bytes.length && lines.length < wanted; i++) {
      const b = bytes[i];
      if (b === 0x1a) break;
      if (b === 0x0d) continue;
      line.push(b);
      if (b === 0x0a || line.length === MaxLineBytes) {
        if (line.length >= MinLineBytes) lines.push(line);
        line = [];
      }
    }
    if (line.length >= MinLineBytes && lines.length < wanted) lines.push(line);
    const names = [], colors = [];
    for (const l of lines) {
      const c = parseCandidateLine(l);
      names.push(decodeCp932(new Uint8Array(c.name)));
      colors.push(c.color);
    }
    return { names, colors };
  }

  function digitValue(b) {
    if (b >= 0x30 && b <= 0x39) return b - 0x30;
    if (b >= 0x41 && b <= 0x46) return b - 0x41 + 10;
    if (b >= 0x61 && b <= 0x66) return b - 0x61 + 10;
    return -1;
  }

  function parseCandidateLine(line) {
    const tab = line.indexOf(0x09);
    if (tab < 0) {
      const end = line[line.length - 1] === 0x0a ? line.length - 1 : line.length;
      return { name: line.slice(0, end), color: 0 };
    }
    // The colour: hex digits up to the first byte outside '0'..'z'; any
    // other byte in that range clears what was read, and digits beyond six
    // fall off the left.
    let accumulator = 0;
    for (let i = tab + 1; i < line.length; i++) {
      const b = line[i];
      if (b < 0x30 || b > 0x7a) break;
      const digit = digitValue(b);
      accumulator = digit < 0 ? 0 : (accumulator * 16 + digit) >>> 0;
    }
    const rgb = accumulator & 0xffffff;
    return { name: line.slice(0, tab), color: ((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16) };
  }

  // ---- The bar list.

  // The sort of the program's C++ library (introsort, insertion sort below
  // 16 entries, heap sort past the depth limit), so that entries with equal
  // values end in the same order as in the window.
  function sortRange(a, first, last, less) {
    const swap = (i, j) => {
      const t = a[i];
      a[i] = a[j];
      a[j] = t;
    };
    const lessAt = (i, j) => less(a[i], a[j]);
    function linearInsert(lastIndex) {
      const value = a[lastIndex];
      let next = lastIndex - 1;
      while (less(value, a[next])) {
        a[lastIndex] = a[next];
        lastIndex = next;
        next--;
      }
      a[lastIndex] = value;
    }
    function insertionSort(f, l) {
      if (f === l) return;
      for (let i = f + 1; i !== l; i++) {
        if (lessAt(i, f)) {
          const value = a[i];
          for (let k = i; k > f; k--) a[k] = a[k - 1];
          a[f] = value;
        } else {
          linearInsert(i);
        }
      }
    }
    function pushHeap(f, hole, top, value) {
      let parent = Math.trunc((hole - 1) / 2);
      while (hole > top && less(a[f + parent], value)) {
        a[f + hole] = a[f + parent];
        hole = parent;
        parent = Math.trunc((hole - 1) / 2);
      }
      a[f + hole] = value;
    }
    function adjustHeap(f, hole, len, value) {
      const top = hole;
      let second = hole;
      while (second < Math.trunc((len - 1) / 2)) {
        second = 2 * (second + 1);
        if (less(a[f + second], a[f + second - 1])) second--;
        a[f + hole] = a[f + second];
        hole = second;
      }
      if ((len & 1) === 0 && second === Math.trunc((len - 2) / 2)) {
        second = 2 * (second + 1);
        a[f + hole] = a[f + second - 1];
        hole = second - 1;
      }
      pushHeap(f, hole, top, value);
    }
    function heapSort(f, l) {
      const len = l - f;
      if (len >= 2) {
        for (let parent = Math.trunc((len - 2) / 2); ; parent--) {
          adjustHeap(f, parent, len, a[f + parent]);
          if (parent === 0) break;
        }
      }
      while (l - f > 1) {
        l--;
        const value = a[l];
        a[l] = a[f];
        adjustHeap(f, 0, l - f, value);
      }
    }
    function medianToFirst(result, x, y, z) {
      if (lessAt(x, y)) {
        if (lessAt(y, z)) swap(result, y);
        else if (lessAt(x, z)) swap(result, z);
        else swap(result, x);
      } else if (lessAt(x, z)) swap(result, x);
      else if (lessAt(y, z)) swap(result, z);
      else swap(result, y);
    }
    function partition(f, l, pivot) {
      for (;;) {
        while (lessAt(f, pivot)) f++;
        l--;
        while (lessAt(pivot, l)) l--;
        if (!(f < l)) return f;
        swap(f, l);
        f++;
      }
    }
    function introsort(f, l, depth) {
      while (l - f > 16) {
        if (depth === 0) {
          heapSort(f, l);
          return;
        }
        depth--;
        const mid = f + Math.trunc((l - f) / 2);
        medianToFirst(f, f + 1, mid, l - 1);
        const cut = partition(f + 1, l, f);
        introsort(cut, l, depth);
        l = cut;
      }
    }
    if (first === last) return;
    introsort(first, last, 2 * Math.floor(Math.log2(last - first)));
    if (last - first > 16) {
      insertionSort(first, first + 16);
      for (let i = first + 16; i !== last; i++) linearInsert(i);
    } else {
      insertionSort(first, last);
    }
  }

  // One bar: its value and candidate number (-1 for an entry the list does
  // not name: grey, no name, no icon).
  function buildBars(frames, candidates, index, order, measure) {
    const bars = [];
    const from = frames.starts[index], to = frames.starts[index + 1];
    const values = frames.values[measure];
    const listed = (c) => c >= 0 && c < candidates.count;
    const add = (value, c) => bars.push({ value, candidate: listed(c) ? c : -1, number: c });
    if (order === 0) {
      sortRange(frames.entries, from, to, (x, y) => values[x] > values[y]);
      for (let k = from; k < to; k++) {
        const e = frames.entries[k];
        add(values[e], frames.candidate[e]);
      }
    } else {
      for (let c = 0; c < candidates.count; c++) {
        let value = 0;
        for (let k = from; k < to; k++) {
          const e = frames.entries[k];
          if (frames.candidate[e] === c) {
            value = values[e];
            break;
          }
        }
        add(value, c);
      }
    }
    return bars;
  }

  function scaleMaximum(bars, scale) {
    if (scale > 0) return scale;
    let maximum = 0;
    for (const bar of bars) maximum = Math.max(maximum, bar.value);
    return maximum;
  }

  function barHeight(value, maximum, chartHeight) {
    if (maximum === 0) return 0;
    const h = (value / maximum) * (chartHeight - BaseBand - TopMargin);
    return Math.max(-HeightLimit, Math.min(HeightLimit, Math.trunc(h)));
  }

  // ---- Drawing on the device's pixels.

  class Screen {
    constructor(canvas, width, height, ratio, font, background) {
      this.canvas = canvas;
      this.width = width;
      this.height = height;
      this.ratio = ratio;
      this.font = font;
      this.background = background;
      canvas.width = this.device(width);
      canvas.height = this.device(height);
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
      this.context = canvas.getContext('2d');
      this.context.setTransform(1, 0, 0, 1, 0, 0);
      this.fontText = Math.max(Math.round(font.pixels * ratio), 1) + 'px "' + font.family + '", sans-serif';
      this.context.font = this.fontText;
      const metrics = this.context.measureText('0');
      this.ascent = metrics.fontBoundingBoxAscent || font.pixels * ratio * 0.88;
      this.descent = metrics.fontBoundingBoxDescent || font.pixels * ratio * 0.12;
      this.stretched = new Map();
    }

    device(logical) {
      if (this.ratio === 1) return logical;
      return Math.floor(logical * this.ratio + 0.5);
    }

    // A logical rectangle, Right and Bottom excluded, clipped to the chart
    // and mapped to device pixels; null when nothing of it is inside.
    deviceRect(left, top, right, bottom) {
      left = Math.max(left, 0);
      top = Math.max(top, 0);
      right = Math.min(right, this.width);
      bottom = Math.min(bottom, this.height);
      if (left >= right || top >= bottom) return null;
      const l = Math.max(this.device(left), 0), t = Math.max(this.device(top), 0);
      const r = Math.min(this.device(right), this.canvas.width), b = Math.min(this.device(bottom), this.canvas.height);
      if (l >= r || t >= b) return null;
      return { l, t, r, b };
    }

    fillRect(left, top, right, bottom, color) {
      const d = this.deviceRect(left, top, right, bottom);
      if (d === null) return;
      this.context.fillStyle = css(color);
      this.context.fillRect(d.l, d.t, d.r - d.l, d.b - d.t);
    }

    clear() {
      this.fillRect(0, 0, this.width, this.height, this.background);
    }

    textWidth(text) {
      let width = 0;
      for (const ch of text) {
        const code = ch.charCodeAt(0);
        width += (code >= 32 && code < 127 ? this.font.advances[code - 32] : Data.wideAdvances[ch]) || 0;
      }
      return width;
    }

    // The text's box in the brush colour, then its glyphs clipped to the box.
    // ASCII goes glyph by glyph at the program's advances.
    textOut(x, y, text, width, ink, box) {
      const height = this.font.height;
      this.fillRect(x, y, x + width, y + height, box);
      const d = this.deviceRect(x, y, x + width, y + height);
      if (d === null || text.length === 0) return;
      const c = this.context;
      c.save();
      c.beginPath();
      c.rect(d.l, d.t, d.r - d.l, d.b - d.t);
      c.clip();
      c.fillStyle = css(ink);
      c.font = this.fontText;
      c.textBaseline = 'alphabetic';
      const boxHeight = height * this.ratio;
      const baseline = this.device(y) + (boxHeight - this.ascent - this.descent) / 2 + this.ascent;
      if (/^[\x20-\x7e]*$/.test(text)) {
        let left = x;
        for (const ch of text) {
          c.fillText(ch, this.device(left), baseline);
          left += this.textWidth(ch);
        }
      } else {
        c.fillText(text, this.device(x), baseline);
      }
      c.restore();
    }

    // The icon copied into dest, each device pixel taking the nearest
    // source pixel, as the program's bitmaps copy.
    copyIcon(icon, left, top, right, bottom) {
      if (left === right || top === bottom || icon.width === 0 || icon.height === 0) return;
      const dl = this.device(left), dt = this.device(top), dw = this.device(right) - dl, dh = this.device(bottom) - dt;
      if (dw <= 0 || dh <= 0) return;
      const key = icon.index + ':' + dw + 'x' + dh;
      let picture = this.stretched.get(key);
      if (picture === undefined) {
        picture = new ImageData(dw, dh);
        const out = new Uint32Array(picture.data.buffer);
        const source = new Uint32Array(icon.pixels.data.buffer);
        for (let y = 0; y < dh; y++) {
          const sy = Math.floor((y * icon.height) / dh);
          for (let x = 0; x < dw; x++) out[y * dw + x] = source[sy * icon.width + Math.floor((x * icon.width) / dw)];
        }
        this.stretched.set(key, picture);
      }
      const d = this.deviceRect(left, top, right, bottom);
      if (d === null) return;
      this.context.putImageData(picture, dl, dt, d.l - dl, d.t - dt, d.r - d.l, d.b - d.t);
    }
  }

  function valueLabel(value) {
    return value < 1 ? '50>' : ' ' + value + ' ';
  }

  function slotCount(width) {
    return width - FirstSlot > FirstSlot ? Math.trunc((width - 2 * FirstSlot - 1) / SlotPitch) + 1 : 0;
  }

  // A positive value in 万 or, from 1億 on, 億, rounded half up to at most
  // digits significant digits, trailing zeros dropped, as the chart does.
  function unitsText(value, digits) {
    let unit = value >= 1e8 ? 1e8 : 1e4;
    let decimals, rounded;
    for (;;) {
      decimals = digits - String(Math.trunc(value / unit)).length;
      const quantum = decimals >= 0 ? unit / 10 ** decimals : unit * 10 ** -decimals;
      rounded = Math.trunc((value + quantum / 2) / quantum) * quantum;
      if (unit === 1e4 && rounded >= 1e8) {
        unit = 1e8;
        continue;
      }
      break;
    }
    decimals = Math.max(decimals, 0);
    let fraction = Math.trunc((rounded % unit) / (unit / 10 ** decimals));
    while (decimals > 0 && fraction % 10 === 0) {
      fraction = Math.trunc(fraction / 10);
      decimals--;
    }
    let text = String(Math.trunc(rounded / unit));
    if (decimals > 0) text += '.' + String(fraction).padStart(decimals, '0');
    return text + (unit === 1e8 ? '億' : '万');
  }

  // The value label for a slot: the digits when they fit or the value is
  // below 10,000, otherwise the value in units with the most digits that fit.
  function fittedValueLabel(screen, value) {
    let label = valueLabel(value);
    if (value < 10000 || screen.textWidth(label) <= LabelRoom) return label;
    for (let digits = 4; digits >= 1; digits--) {
      label = ' ' + unitsText(value, digits) + ' ';
      if (screen.textWidth(label) <= LabelRoom) return label;
    }
    return label;
  }

  function drawAxes(screen) {
    // The axes, two pixels wide, centred on x = 16 and on the base line.
    screen.fillRect(AxisX - 1, -1, AxisX + 1, screen.height, Black);
    screen.fillRect(-1, screen.height - BaseBand - 1, screen.width, screen.height - BaseBand + 1, Black);
  }

  function drawBar(screen, bar, x, h, candidates, icons) {
    const height = screen.height;
    const base = height - BaseBand;
    const centre = x + BarWidth / 2;
    const c = bar.candidate;
    screen.fillRect(x, base - h, x + BarWidth, base - 1, c < 0 ? UnlistedColor : candidates.colors[c]);
    const icon = c < 0 ? null : icons[c];
    if (icon) {
      const half = Math.trunc(icon.width / 2);
      screen.copyIcon(icon, centre - half, height - icon.height, centre + half, height);
    } else {
      const name = c < 0 ? '' : candidates.names[c];
      const tw = c < 0 ? 0 : candidates.widths[c];
      const th = screen.font.height;
      screen.textOut(centre - Math.trunc(tw / 2), height - BaseBand / 2 - Math.trunc(th / 2), name, tw, White, NameBox);
    }
    const label = fittedValueLabel(screen, bar.value);
    const lw = screen.textWidth(label), lh = screen.font.height;
    screen.textOut(centre - Math.trunc(lw / 2), base - h - Math.trunc(lh / 2), label, lw, Black, ValueBox);
  }

  // 他 N 名 in the top right corner, its top edge at top; none where the
  // chart is too narrow for it right of the axis.
  function drawNote(screen, others, top) {
    if (others === 0) return;
    const text = '他 ' + others + ' 名';
    const w = screen.textWidth(text);
    const left = screen.width - NoteMargin - w;
    if (left <= AxisX + 2) return;
    screen.textOut(left, top, text, w, Black, screen.background);
  }

  // The chart of bars, bar k heightOf(k) pixels high; the number of bars
  // with a value that found no slot.
  function drawBars(screen, bars, heightOf, candidates, icons) {
    screen.clear();
    drawAxes(screen);
    const shown = Math.min(slotCount(screen.width), bars.length);
    for (let k = 0; k < shown; k++) drawBar(screen, bars[k], FirstSlot + SlotPitch * k, heightOf(k), candidates, icons);
    let others = 0;
    for (let k = shown; k < bars.length; k++) if (bars[k].value > 0) others++;
    drawNote(screen, others, 2);
    return others;
  }

  // A picture between two frames: each bar in its slot or between two.
  function drawPicture(screen, picture, candidates, icons) {
    screen.clear();
    drawAxes(screen);
    const limit = (v) => Math.max(-HeightLimit, Math.min(HeightLimit, v));
    for (const p of picture.bars)
      drawBar(screen, p.bar, lround(limit(FirstSlot + SlotPitch * p.slot)), lround(limit(p.height)), candidates, icons);
    drawNote(screen, picture.others, 2);
  }

  // The picture of a frame: bar k in slot k, as many as have a slot.
  function framePicture(bars, heights, width) {
    const slots = slotCount(width);
    const picture = { bars: [], others: 0 };
    bars.forEach((bar, k) => {
      if (k < slots) picture.bars.push({ bar, slot: k, height: heights[k], value: bar.value, leaving: false });
      else if (bar.value > 0) picture.others++;
    });
    return picture;
  }

  // The picture at t of the way from one to the next, as the chart's motion
  // makes it: a bar in both slides and changes, one only in the next grows
  // from 0 in its slot, one only in the first shrinks to 0 in its own and is
  // drawn first. Bars are the same when they stand for the same candidate
  // number; a number with two bars pairs them in their order.
  function interpolate(from, to, t) {
    if (t >= 1) return to;
    t = Math.max(t, 0);
    const mix = (a, b) => a + (b - a) * t;
    const same = (a, b) => a.number === b.number && a.candidate === b.candidate;
    const occurrence = (list, k) => {
      let n = 0;
      for (let i = 0; i < k; i++) if (same(list[i].bar, list[k].bar)) n++;
      return n;
    };
    const find = (list, bar, n) => {
      for (let i = 0; i < list.length; i++) if (same(list[i].bar, bar) && n-- === 0) return i;
      return -1;
    };
    const placed = (bar, slot, height, value, leaving) => ({
      bar: { value: lround(value) | 0, candidate: bar.candidate, number: bar.number },
      slot,
      height,
      value,
      leaving,
    });
    const between = { bars: [], others: to.others };
    from.bars.forEach((old, k) => {
      if (find(to.bars, old.bar, occurrence(from.bars, k)) < 0)
        between.bars.push(placed(old.bar, old.slot, mix(old.height, 0), mix(old.value, 0), true));
    });
    to.bars.forEach((next, k) => {
      const i = find(from.bars, next.bar, occurrence(to.bars, k));
      if (i < 0) {
        between.bars.push(placed(next.bar, next.slot, mix(0, next.height), mix(0, next.value), false));
      } else {
        const old = from.bars[i];
        between.bars.push(
          placed(next.bar, mix(old.slot, next.slot), mix(old.height, next.height), mix(old.value, next.value), false),
        );
      }
    });
    return between;
  }

  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // "YY/MM/DD hh:mm" in local time.
  function dateTimeText(time) {
    const d = new Date(time * 1000);
    if (isNaN(d.getTime())) return '??/??/?? ??:??';
    return (
      two(((d.getFullYear() % 100) + 100) % 100) + '/' + two(d.getMonth() + 1) + '/' + two(d.getDate()) + ' ' +
      two(d.getHours()) + ':' + two(d.getMinutes())
    );
  }

  // The date in the chart's top right corner, as the exporter's pictures show it.
  // The chart's note on bars left out moves under the date.
  function drawDate(screen, time, others) {
    const text = dateTimeText(time);
    const left = screen.width - 4 - screen.textWidth(text);
    const cornerWidth = screen.textWidth('00/00/00 00:00') + 8;
    const cornerLeft = Math.min(screen.width - cornerWidth, left - 4);
    screen.fillRect(cornerLeft, 0, screen.width, screen.font.height + 4, screen.background);
    screen.textOut(left, 2, text, screen.textWidth(text), Black, screen.background);
    drawNote(screen, others, screen.font.height + 4);
  }

  function lround(x) {
    return Math.sign(x) * Math.floor(Math.abs(x) + 0.5);
  }

  // ---- The window's state and handlers.

  function loadImage(uri) {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => reject(new Error('an icon cannot be shown'));
      image.src = uri;
    });
  }

  async function loadIcons() {
    const pictures = [];
    for (let i = 0; i < Data.icons.length; i++) {
      const image = await loadImage(Data.icons[i]);
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const c = canvas.getContext('2d');
      c.drawImage(image, 0, 0);
      pictures.push({ index: i, width: canvas.width, height: canvas.height, pixels: c.getImageData(0, 0, canvas.width, canvas.height) });
    }
    return Data.iconOf.map((i) => (i < 0 ? null : pictures[i]));
  }

  const status = { firstFrameMs: null, ticks: [], played: false, ready: false };
  window.tolvemiStatus = status;

  async function start() {
    const records = await gunzip(base64Bytes(Data.records));
    const frames = readFrames(records);
    const list = readCandidates(base64Bytes(Data.list), Data.candidates);
    // The names as the chart shows them: cut to their slot where wider.
    const candidates = { count: list.names.length, names: Data.shownNames, colors: list.colors, widths: Data.nameWidths };
    const icons = await loadIcons();
    const s = Data.start;
    const first = s.first, last = s.last;
    const screen = new Screen(graph, s.width, s.height, window.devicePixelRatio || 1, Data.font, Data.background);
    document.body.style.fontFamily = '"' + Data.font.family + '", sans-serif';

    const state = {
      index: first,
      clock: frames.times[first],
      step: s.step,
      measure: s.measure,
      order: s.order,
      scale: 0,
      bars: [],
      timer: null,
      phase: 0,
      next: null,
    };

    function draw(bars, heightOf, time) {
      drawDate(screen, time, drawBars(screen, bars, heightOf, candidates, icons));
    }

    function drawGraph() {
      if (state.bars.length === 0) return;
      const maximum = scaleMaximum(state.bars, state.scale);
      draw(state.bars, (k) => barHeight(state.bars[k].value, maximum, screen.height), frames.times[state.index]);
    }

    function buildAndDraw() {
      state.bars = buildBars(frames, candidates, state.index, state.order, state.measure);
      state.next = null;
      drawGraph();
    }

    function showDateTime() {
      $('date-time-label').textContent = dateTimeText(state.clock);
    }

    function showFrame(index) {
      state.index = index;
      timeBar.value = String(index);
      buildAndDraw();
      state.clock = frames.times[index];
      showDateTime();
    }

    // The frame one tick shows: the first from here on stamped at or after
    // the clock moved on, or the last frame of the range.
    function nextFrame(index) {
      const reached = frames.times[index] + state.step * 60;
      while (index < last && frames.times[index] < reached) index++;
      return index;
    }

    function setScale(value) {
      state.scale = value;
      scaleBar.value = String(value);
      $('scale-label').textContent = value + ' (pt.)';
    }

    function setScaleRange(maximum) {
      scaleBar.max = String(maximum);
    }

    function playing() {
      return state.timer !== null;
    }

    // With smoothing, between two ticks the bars move in steps from the frame
    // shown to the next, values and heights interpolated.
    function drawBetween(t) {
      if (state.next === null) {
        const to = nextFrame(state.index);
        const bars = buildBars(frames, candidates, to, state.order, state.measure);
        state.next = { index: to, bars, heights: heightsOf(bars) };
      }
      const from = framePicture(state.bars, heightsOf(state.bars), screen.width);
      const to = framePicture(state.next.bars, state.next.heights, screen.width);
      const picture = interpolate(from, to, t);
      if (picture.bars.length === 0 && picture.others === 0) return;
      drawPicture(screen, picture, candidates, icons);
      drawDate(screen, frames.times[state.index], picture.others);
    }

    function heightsOf(bars) {
      const maximum = scaleMaximum(bars, state.scale);
      return bars.map((bar) => barHeight(bar.value, maximum, screen.height));
    }

    function tick() {
      const began = performance.now();
      const smooth = s.smooth;
      if (smooth > 0 && state.phase < smooth) {
        state.phase++;
        if (state.index !== last) drawBetween(state.phase / (smooth + 1));
      } else {
        state.phase = 0;
        if (state.index === last) {
          playButtonClick();
        } else {
          showFrame(nextFrame(state.index));
        }
      }
      status.ticks.push(performance.now() - began);
      // A benchmark asks for so many ticks and no more.
      if (playing() && status.ticks.length >= Number(steps().ticks || Infinity)) playButtonClick();
      if (!playing()) {
        status.played = true;
        report();
      }
    }

    function playButtonClick() {
      if (playing()) {
        clearInterval(state.timer);
        state.timer = null;
        state.phase = 0;
        $('play-button').textContent = '再生';
      } else {
        state.timer = setInterval(tick, IntervalMs / (s.smooth + 1));
        $('play-button').textContent = '停止';
      }
    }

    timeBar.min = String(first);
    timeBar.max = String(last);
    timeBar.value = String(first);
    timeBar.addEventListener('input', () => {
      state.phase = 0;
      showFrame(Number(timeBar.value));
    });
    // An arrow or page step moves as many frames as the step has minutes.
    timeBar.addEventListener('keydown', (event) => {
      const moves = { ArrowLeft: -1, ArrowDown: -1, PageUp: -1, ArrowRight: 1, ArrowUp: 1, PageDown: 1 };
      let to = null;
      if (event.key in moves) to = state.index + moves[event.key] * state.step;
      else if (event.key === 'Home') to = first;
      else if (event.key === 'End') to = last;
      if (to === null) return;
      event.preventDefault();
      to = Math.max(first, Math.min(last, to));
      if (to !== state.index) showFrame(to);
    });

    speedBar.value = String(state.step);
    const speedText = (n) => (n < 10 ? ' ' : '') + n + ' (分毎)';
    $('speed-label').textContent = speedText(state.step);
    speedBar.addEventListener('input', () => {
      state.step = Number(speedBar.value);
      $('speed-label').textContent = speedText(state.step);
    });

    // The scale starts at the measure's maximum, as the window starts, or
    // where --scale put it.
    const startMaximum = frames.maxValues[state.measure];
    setScaleRange(Math.max(startMaximum, s.scale));
    if (s.scale >= 0) setScale(s.scale);
    else if (startMaximum !== 0) setScale(startMaximum);
    scaleBar.addEventListener('input', () => {
      setScale(Number(scaleBar.value));
      if (!playing()) drawGraph();
    });

    const source = $('source-select-box'), order = $('order-select-box');
    source.value = String(state.measure);
    order.value = String(state.order);
    source.addEventListener('change', () => {
      state.measure = Number(source.value);
      const v = frames.maxValues[state.measure];
      setScaleRange(v);
      if (state.scale !== v) {
        setScale(v);
        if (!playing()) drawGraph();
      }
      buildAndDraw();
    });
    order.addEventListener('change', () => {
      state.order = Number(order.value);
      buildAndDraw();
    });

    $('reset-button').addEventListener('click', () => {
      if (state.index !== first) showFrame(first);
    });
    $('play-button').addEventListener('click', playButtonClick);
    document.addEventListener('keydown', (event) => {
      if (event.key !== ' ' || event.repeat) return;
      event.preventDefault();
      playButtonClick();
    });
    // A space on a button or a list would also press or open it.
    for (const control of [$('play-button'), $('reset-button'), source, order, timeBar, speedBar, scaleBar])
      control.addEventListener('keyup', (event) => {
        if (event.key === ' ') event.preventDefault();
      });

    screen.clear();
    buildAndDraw();
    showDateTime();
    status.firstFrameMs = performance.now();
    status.ready = true;
    runTestSteps();
  }

  // ---- What a test or a benchmark asks for in the address, as
  // #measure=1&order=1&scale=0&speed=3&time=5&reset&key=%20&play&dump=canvas:
  // the controls moved, pressed and keys typed as a user does,
  // playback, and a report once the page stands still (dump: in the page,
  // for a browser that prints the page; log: on the console; ticks=N: stop
  // after N ticks).

  function steps() {
    const out = {};
    for (const part of location.hash.replace(/^#/, '').split('&')) {
      if (part === '') continue;
      const eq = part.indexOf('=');
      out[eq < 0 ? part : part.slice(0, eq)] = eq < 0 ? true : decodeURIComponent(part.slice(eq + 1));
    }
    return out;
  }

  function runTestSteps() {
    const asked = steps();
    const choose = (id, value) => {
      const box = $(id);
      box.value = value;
      box.dispatchEvent(new Event('change'));
    };
    const slide = (id, value) => {
      const bar = $(id);
      bar.value = value;
      bar.dispatchEvent(new Event('input'));
    };
    if ('measure' in asked) choose('source-select-box', asked.measure);
    if ('order' in asked) choose('order-select-box', asked.order);
    if ('scale' in asked) slide('scale-bar', asked.scale);
    if ('speed' in asked) slide('speed-bar', asked.speed);
    if ('time' in asked) slide('time-bar', asked.time);
    if (asked.reset) $('reset-button').click();
    let playing = false;
    if ('key' in asked) {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: asked.key, bubbles: true }));
      playing = asked.key === ' ';
    }
    if (asked.play) {
      $('play-button').click();
      playing = true;
    }
    if (!playing) report();
  }

  function report() {
    const asked = steps();
    if (asked.log) console.log('tolvemi-report ' + JSON.stringify(summary(false)));
    if (!asked.dump) return;
    let out = document.getElementById('tolvemi-dump');
    if (!out) {
      out = document.createElement('pre');
      out.id = 'tolvemi-dump';
      out.hidden = true;
      document.body.appendChild(out);
    }
    out.textContent = JSON.stringify(summary(asked.dump === 'canvas'));
  }

  function summary(withCanvas) {
    const ticks = status.ticks.slice().sort((a, b) => a - b);
    return {
      firstFrameMs: status.firstFrameMs,
      tickCount: ticks.length,
      tickMedianMs: ticks.length ? ticks[Math.floor(ticks.length / 2)] : null,
      tickMinMs: ticks.length ? ticks[0] : null,
      tickMaxMs: ticks.length ? ticks[ticks.length - 1] : null,
      played: status.played,
      ratio: window.devicePixelRatio || 1,
      canvas: withCanvas ? graph.toDataURL('image/png') : null,
    };
  }

  start().catch((error) => {
    const message = $('message');
    message.hidden = false;
    message.textContent = String(error && error.message ? error.message : error);
    const out = document.createElement('pre');
    out.id = 'tolvemi-dump';
    out.hidden = true;
    out.textContent = JSON.stringify({ error: message.textContent });
    document.body.appendChild(out);
  });
})();
