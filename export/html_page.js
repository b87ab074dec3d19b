// The script of an exported web page: draws the map's data (the JSON element before it) on a
// canvas, with pan and zoom, labels placed again after a zoom, tooltips, a fit button, a
// slider through the count columns and the GeoJSON as a download. It loads nothing.
(async function () {
  'use strict';
  // The data and the GeoJSON come deflated, in base64.
  async function inflate(id) {
    const text = atob(document.getElementById(id).textContent);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Response(stream).text();
  }
  const text = await inflate('flowmap-data');
  performance.mark('flowmap-inflated');
  const data = JSON.parse(text);
  performance.mark('flowmap-parsed');
  const canvas = document.getElementById('map');
  const ctx = canvas.getContext('2d');
  const tip = document.getElementById('tip');
  const names = data.names;
  const font = (size) => size + "px Verdana, 'DejaVu Sans', sans-serif";
  const kGap = 3;  // between a label and its place, as placement keeps it
  const kPlaceRadius = 6, kStrokeSlack = 3;

  // Flows are single-precision numbers; taking them back as such keeps the tooltip's digits
  // those of the window.
  const f32 = Math.fround;

  // ---- Numbers as the window writes them.
  function groupThousands(text) {
    const start = text[0] === '-' ? 1 : 0;
    let end = text.indexOf('.');
    if (end < 0) end = text.length;
    let out = text.slice(0, start);
    for (let i = start; i < end; ++i) {
      out += text[i];
      const left = end - i - 1;
      if (left > 0 && left % 3 === 0) out += ',';
    }
    return out + text.slice(end);
  }
  function formatFixed(value, decimals) {
    if (!isFinite(value)) return isNaN(value) ? 'nan' : (value > 0 ? 'inf' : '-inf');
    if (Math.abs(value) >= 1e18) return value.toPrecision(3);
    let text = value.toFixed(decimals);
    if (/^-[0.]*$/.test(text)) text = text.slice(1);
    return groupThousands(text);
  }
  function formatFlow(value) {
    if (!isFinite(value) || Math.abs(value) >= 1e18) return formatFixed(value, 0);
    let decimals = 0;
    if (value !== 0 && value !== Math.floor(value)) {
      const magnitude = Math.floor(Math.log10(Math.abs(value)));
      decimals = Math.min(12, Math.max(0, 2 - magnitude));
    }
    let text = formatFixed(value, decimals);
    if (text.indexOf('.') >= 0) text = text.replace(/0+$/, '').replace(/\.$/, '');
    return text;
  }
  function formatShare(part, whole) {
    if (whole === 0 || !isFinite(part / whole)) return '-';
    const percent = part / whole * 100;
    if (percent > 0 && percent < 0.05) return '<0.1%';
    return formatFixed(percent, 1) + '%';
  }

  // ---- Each column's drawing, made once: a path per stroke, the hairlines by colour.
  const columns = data.columns.map((c) => {
    const count = c.strokes.length / 10;
    const strokes = [];
    const hairlines = new Map();
    for (let i = 0; i < count; ++i) {
      const s = c.strokes.slice(i * 10, i * 10 + 10);
      const path = new Path2D();
      path.moveTo(s[0], s[1]);
      path.bezierCurveTo(s[2], s[3], s[4], s[5], s[6], s[7]);
      const colour = c.colours ? c.colours[i] : data.strokeColour;
      if (!hairlines.has(colour)) hairlines.set(colour, new Path2D());
      if (!(s[0] === s[6] && s[1] === s[7] && s[0] === s[2] && s[1] === s[3])) {
        hairlines.get(colour).addPath(path);
      }
      const xs = [s[0], s[2], s[4], s[6]], ys = [s[1], s[3], s[5], s[7]];
      strokes.push({
        p: s, path, colour, width: s[8], flow: f32(s[9]),
        x0: Math.min(...xs), x1: Math.max(...xs), y0: Math.min(...ys), y1: Math.max(...ys),
        under: c.under ? c.under[i] : 0,
      });
    }
    const labels = c.labels.map((l) => ({
      name: names[l[0]], ax: l[1], ay: l[2], px: l[3], py: l[4], size: l[5], flow: f32(l[6]),
      first: { shown: l[7] === 1, dx: l[8], dy: l[9], leader: l.length > 10 ? l.slice(10) : null },
    }));
    // A group's label knows how many places it stands for and its largest members.
    for (const m of c.members || []) {
      const list = [];
      for (let k = 2; k < m.length; k += 2) list.push({ name: names[m[k]], flow: f32(m[k + 1]) });
      labels[m[0]].members = { count: m[1], list };
    }
    return { name: c.name, total: f32(c.total), strokes, hairlines, labels,
             importance: c.importance, legend: c.legend, boxes: c.boxes || [],
             symbols: c.symbols || [] };
  });

  performance.mark('flowmap-columns');

  // ---- The view: the plane point at the canvas's centre and pixels per unit across and down.
  const box = { left: data.box[0], right: data.box[1], top: data.box[2], bottom: data.box[3] };
  let W = 0, H = 0;
  const view = { cx: 0, cy: 0, kx: 1, ky: 1 };
  let fitK = 1;  // kx of the first view, which zoom limits are taken from
  let column = 0;
  // Labels as shown: per label {shown, dx, dy, leader} from its own pen, and the zoom they
  // were placed for.
  let placement = null;
  let placedK = 0;

  const sx = (x) => W / 2 + (x - view.cx) * view.kx;
  const sy = (y) => H / 2 - (y - view.cy) * view.ky;
  const planeX = (px) => view.cx + (px - W / 2) / view.kx;
  const planeY = (py) => view.cy - (py - H / 2) / view.ky;

  // The first view: the export's box, as large as the window lets it be.
  function firstView() {
    const kx0 = data.width / (box.right - box.left);
    const ky0 = data.height / (box.top - box.bottom);
    const s = Math.min(W / data.width, H / data.height);
    view.cx = (box.left + box.right) / 2;
    view.cy = (box.top + box.bottom) / 2;
    view.kx = kx0 * s;
    view.ky = ky0 * s;
    fitK = view.kx;
  }
  const atFirstView = () => W === data.width && H === data.height &&
    view.kx === data.width / (box.right - box.left) &&
    view.cx === (box.left + box.right) / 2 && view.cy === (box.top + box.bottom) / 2;

  // ---- Labels.
  function ownPen(l) {
    // As the picture export stands them: the nearest pixel corner of the anchor.
    return [Math.ceil(sx(l.ax) - 0.5), H - Math.ceil(H - sy(l.ay) - 0.5)];
  }
  const inkCache = new Map();
  function ink(l) {
    const key = l.size + '|' + l.name;
    let e = inkCache.get(key);
    if (!e) {
      ctx.font = font(l.size);
      const m = ctx.measureText(l.name);
      e = { left: Math.floor(-m.actualBoundingBoxLeft), right: Math.ceil(m.actualBoundingBoxRight),
            top: Math.ceil(m.actualBoundingBoxAscent), bottom: Math.floor(-m.actualBoundingBoxDescent) };
      inkCache.set(key, e);
    }
    return e;
  }
  const inkBox = (e, x, y) => [x + e.left, y - e.top, x + e.right, y - e.bottom];

  // Placement in the page, as the exporter places them without leaders: in the order of
  // importance each label takes the first spot whose box lies in the window, overlaps no label
  // placed before it and covers no place of a more important label.
  function placeLabels() {
    const c = columns[column];
    const cell = 64;
    const grid = new Map();
    const key = (i, j) => i * 65536 + j;
    const free = (b) => {
      for (let i = Math.floor(b[0] / cell); i <= Math.floor((b[2] - 1) / cell); ++i) {
        for (let j = Math.floor(b[1] / cell); j <= Math.floor((b[3] - 1) / cell); ++j) {
          const list = grid.get(key(i, j));
          if (!list) continue;
          for (const o of list) {
            if (b[0] < o[2] && o[0] < b[2] && b[1] < o[3] && o[1] < b[3]) return false;
          }
        }
      }
      return true;
    };
    const take = (b) => {
      for (let i = Math.floor(b[0] / cell); i <= Math.floor((b[2] - 1) / cell); ++i) {
        for (let j = Math.floor(b[1] / cell); j <= Math.floor((b[3] - 1) / cell); ++j) {
          const k = key(i, j);
          if (!grid.has(k)) grid.set(k, []);
          grid.get(k).push(b);
        }
      }
    };
    const result = c.labels.map(() => ({ shown: false, dx: 0, dy: 0, leader: null }));
    for (const index of c.importance) {
      const l = c.labels[index];
      const e = ink(l);
      const [penX, penY] = ownPen(l);
      const across = [0, kGap - e.left, -(kGap + e.right), Math.trunc(-(e.left + e.right) / 2)];
      const down = [0, e.bottom - kGap, e.top + kGap];
      const moves = [[0, 0], [2, 0], [3, 1], [3, 2], [1, 1], [1, 2], [2, 1], [2, 2]];
      for (const [a, d] of moves) {
        const b = inkBox(e, penX + across[a], penY + down[d]);
        if (b[0] < 0 || b[1] < 0 || b[2] > W || b[3] > H || b[2] <= b[0]) continue;
        if (!free(b)) continue;
        take(b);
        result[index] = { shown: true, dx: across[a], dy: down[d], leader: null };
        break;
      }
      // Its place stays clear of the labels after it.
      const x = sx(l.px), y = sy(l.py);
      if (x >= 0 && y >= 0 && x < W && y < H) {
        take([Math.floor(x) - 1, Math.floor(y) - 1, Math.floor(x) + 2, Math.floor(y) + 2]);
      }
    }
    placement = result;
    placedK = view.kx;
  }
  function resetPlacement() {
    const c = columns[column];
    if (!data.placeLabels) {
      placement = c.labels.map(() => ({ shown: true, dx: 0, dy: 0, leader: null }));
      placedK = view.kx;
    } else if (atFirstView()) {
      placement = c.labels.map((l) => l.first);
      placedK = view.kx;
    } else {
      placeLabels();
    }
  }

  // ---- Drawing.
  // The basemap in tiles, each with a few levels of detail (points closer than half a pixel at
  // the level's zoom to the last one kept are dropped), so a frame draws only the tiles in
  // view, with no more points than it can show.
  const kLevelZooms = [1, 4];  // and the full detail beyond the last
  let basemapTiles = [];
  if (data.basemap) {
    const q = data.basemap.q;
    const pixel0 = Math.min((box.right - box.left) / data.width, (box.top - box.bottom) / data.height);
    const tolerances = kLevelZooms.map((z) => 0.5 * pixel0 / z).concat([0]);
    const decode = (deltas) => {
      const points = new Float64Array(deltas.length);
      let x = 0, y = 0;
      for (let i = 0; i < deltas.length; i += 2) {
        x += deltas[i];
        y += deltas[i + 1];
        points[i] = x * q;
        points[i + 1] = y * q;
      }
      return points;
    };
    const shapes = [];
    const bounds = (rings) => {
      let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
      for (const r of rings) {
        for (let i = 0; i < r.length; i += 2) {
          x0 = Math.min(x0, r[i]); x1 = Math.max(x1, r[i]);
          y0 = Math.min(y0, r[i + 1]); y1 = Math.max(y1, r[i + 1]);
        }
      }
      return { x0, y0, x1, y1 };
    };
    for (const polygon of data.basemap.land) {
      const rings = polygon.map(decode);
      shapes.push(Object.assign({ rings, close: true }, bounds(rings)));
    }
    for (const line of data.basemap.borders) {
      const rings = [decode(line)];
      shapes.push(Object.assign({ rings, close: false }, bounds(rings)));
    }
    const all = bounds(shapes.map((sh) => [sh.x0, sh.y0, sh.x1, sh.y1]));
    const n = 8;
    const tiles = new Map();
    for (const sh of shapes) {
      const i = Math.min(n - 1, Math.floor(((sh.x0 + sh.x1) / 2 - all.x0) / (all.x1 - all.x0 || 1) * n));
      const j = Math.min(n - 1, Math.floor(((sh.y0 + sh.y1) / 2 - all.y0) / (all.y1 - all.y0 || 1) * n));
      const key = i * n + j;
      if (!tiles.has(key)) {
        tiles.set(key, { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity,
                         land: tolerances.map(() => new Path2D()),
                         borders: tolerances.map(() => new Path2D()) });
      }
      const t = tiles.get(key);
      t.x0 = Math.min(t.x0, sh.x0); t.x1 = Math.max(t.x1, sh.x1);
      t.y0 = Math.min(t.y0, sh.y0); t.y1 = Math.max(t.y1, sh.y1);
      tolerances.forEach((tolerance, level) => {
        const path = sh.close ? t.land[level] : t.borders[level];
        const limit = tolerance * tolerance;
        for (const r of sh.rings) {
          let lx = r[0], ly = r[1];
          path.moveTo(lx, ly);
          for (let i = 2; i < r.length; i += 2) {
            const last = i + 2 >= r.length;
            const dx = r[i] - lx, dy = r[i + 1] - ly;
            if (!last && dx * dx + dy * dy < limit) continue;
            path.lineTo(r[i], r[i + 1]);
            lx = r[i];
            ly = r[i + 1];
          }
          if (sh.close) path.closePath();
        }
      });
    }
    basemapTiles = [...tiles.values()];
  }

  // The basemap is drawn on a canvas of its own under the map, only once the view rests: in
  // between, the one drawn last is moved and scaled to the view, which costs nothing, while the
  // strokes and labels are drawn anew every frame.
  const under = document.getElementById('basemap');
  const uctx = under.getContext('2d');
  let basemapView = null;
  function drawBasemap(dpr) {
    uctx.setTransform(1, 0, 0, 1, 0, 0);
    uctx.fillStyle = 'white';
    uctx.fillRect(0, 0, under.width, under.height);
    basemapView = Object.assign({}, view);
    if (!basemapTiles.length) return;
    uctx.setTransform(dpr * view.kx, 0, 0, -dpr * view.ky, dpr * (W / 2 - view.cx * view.kx),
                      dpr * (H / 2 + view.cy * view.ky));
    const x0 = planeX(0), x1 = planeX(W), y0 = planeY(H), y1 = planeY(0);
    const zoom = view.kx / fitK;
    let level = kLevelZooms.findIndex((z) => zoom <= z * 1.5);
    if (level < 0) level = kLevelZooms.length;
    const shown = basemapTiles.filter((t) => t.x1 >= x0 && t.x0 <= x1 && t.y1 >= y0 && t.y0 <= y1);
    uctx.fillStyle = data.land;
    for (const t of shown) uctx.fill(t.land[level], 'evenodd');
    uctx.strokeStyle = data.border;
    uctx.lineWidth = 1 / Math.min(view.kx, view.ky);
    uctx.lineJoin = 'round';
    for (const t of shown) uctx.stroke(t.borders[level]);
  }
  // Moves and scales a canvas drawn for the view b to show the view now.
  function placeCanvas(element, b) {
    const s = view.kx / b.kx;
    const tx = W / 2 + (b.cx - view.cx) * view.kx - s * W / 2;
    const ty = H / 2 - (b.cy - view.cy) * view.ky - s * H / 2;
    element.style.transform = s === 1 && tx === 0 && ty === 0 ? '' :
      'matrix(' + s + ',0,0,' + s + ',' + tx + ',' + ty + ')';
  }

  function planeTransform(dpr) {
    ctx.setTransform(dpr * view.kx, 0, 0, -dpr * view.ky, dpr * (W / 2 - view.cx * view.kx),
                     dpr * (H / 2 + view.cy * view.ky));
  }

  // The places' circles, over the strokes and under the labels, the same size in pixels at
  // any zoom; largest first, so smaller ones lie over them.
  function drawSymbols(c) {
    const at = c.symbols;
    if (at.length === 0) return;
    const circle = (i, r) => {
      ctx.beginPath();
      ctx.arc(sx(at[i]), sy(at[i + 1]), r, 0, 2 * Math.PI);
    };
    ctx.lineWidth = data.symbolOutline;
    for (let i = 0; i < at.length; i += 4) {
      const r = at[i + 2];
      if (sx(at[i]) + r + 4 < 0 || sx(at[i]) - r - 4 > W) continue;
      if (sy(at[i + 1]) + r + 4 < 0 || sy(at[i + 1]) - r - 4 > H) continue;
      circle(i, r);
      ctx.globalAlpha = data.symbolOpacity;
      ctx.fillStyle = data.symbolFill;
      ctx.fill();
      ctx.globalAlpha = 1;
      ctx.strokeStyle = 'white';
      ctx.stroke();
      if (at[i + 3] === 1) {
        // A group's second ring tells it from a place drawn alone.
        circle(i, r + data.groupRingGap);
        ctx.strokeStyle = data.groupRing;
        ctx.stroke();
      }
    }
  }

  function drawLegend(c, dpr) {
    if (!c.legend) return;
    // Laid out as the exporter lays it out, each sample as thick as its flow's stroke now.
    const kMargin = 12, kPadding = 8, kSampleLength = 40, kTextGap = 8, kRowGap = 6, kText = 14;
    const kRampGap = 14, kRampWidth = 10;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.font = font(kText);
    const rows = c.legend.rows.map(([text, colour, width]) => {
      const m = ctx.measureText(text);
      const top = Math.ceil(m.actualBoundingBoxAscent), bottom = Math.floor(-m.actualBoundingBoxDescent);
      return { text, colour, thickness: Math.max(width * view.ky, 1), top, bottom,
               right: Math.ceil(m.actualBoundingBoxRight) };
    });
    let y = 0, textWidth = 0;
    for (const r of rows) {
      textWidth = Math.max(textWidth, r.right);
      const row = Math.max(r.thickness, r.top - r.bottom);
      const centre = y + row / 2;
      r.y0 = Math.round(centre - r.thickness / 2);
      r.pen = Math.round(centre + (r.top + r.bottom) / 2);
      y += row + kRowGap;
    }
    const circles = (c.legend.circles || []).map(([text, radius]) => {
      const m = ctx.measureText(text);
      const top = Math.ceil(m.actualBoundingBoxAscent), bottom = Math.floor(-m.actualBoundingBoxDescent);
      textWidth = Math.max(textWidth, Math.ceil(m.actualBoundingBoxRight));
      const row = Math.max(2 * radius + 2, top - bottom);
      const r = { text, radius, centre: y + row / 2 };
      r.pen = Math.round(r.centre + (top + bottom) / 2);
      y += row + kRowGap;
      return r;
    });
    const panelHeight = Math.ceil(y - kRowGap) + 2 * kPadding;
    const x0 = kMargin;
    let x1 = kMargin + kPadding + kSampleLength + kTextGap + textWidth + kPadding;
    const y1 = H - kMargin, y0 = y1 - panelHeight;
    const top = y0 + kPadding;
    let ramp = null;
    if (c.legend.ramp) {
      const bx = x1 - kPadding + kRampGap;
      const lowM = ctx.measureText(c.legend.ramp[0]), highM = ctx.measureText(c.legend.ramp[1]);
      ramp = { x: bx, y0: top, y1: y1 - kPadding };
      x1 = bx + kRampWidth + kTextGap + Math.ceil(Math.max(lowM.actualBoundingBoxRight,
                                                          highM.actualBoundingBoxRight)) + kPadding;
      ramp.lowPen = top + Math.ceil(lowM.actualBoundingBoxAscent);
      ramp.highPen = ramp.y1 + Math.floor(-highM.actualBoundingBoxDescent);
    }
    ctx.fillStyle = 'rgba(255,255,255,0.85)';
    ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
    ctx.strokeStyle = 'rgb(153,153,153)';
    ctx.lineWidth = 1;
    ctx.strokeRect(x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
    for (const r of rows) {
      ctx.fillStyle = r.colour;
      ctx.fillRect(kMargin + kPadding, top + r.y0, kSampleLength, r.thickness);
      ctx.fillStyle = 'black';
      ctx.fillText(r.text, kMargin + kPadding + kSampleLength + kTextGap, top + r.pen);
    }
    for (const r of circles) {
      ctx.beginPath();
      ctx.arc(kMargin + kPadding + kSampleLength / 2, top + r.centre, r.radius, 0, 2 * Math.PI);
      ctx.globalAlpha = data.symbolOpacity;
      ctx.fillStyle = data.symbolFill;
      ctx.fill();
      ctx.globalAlpha = 1;
      ctx.fillStyle = 'black';
      ctx.fillText(r.text, kMargin + kPadding + kSampleLength + kTextGap, top + r.pen);
    }
    if (ramp) {
      const g = ctx.createLinearGradient(0, ramp.y0, 0, ramp.y1);
      data.ramp.forEach((colour, i) => g.addColorStop(i / (data.ramp.length - 1), colour));
      ctx.fillStyle = g;
      ctx.fillRect(ramp.x, ramp.y0, kRampWidth, ramp.y1 - ramp.y0);
      ctx.fillStyle = 'black';
      ctx.fillText(c.legend.ramp[0], ramp.x + kRampWidth + kTextGap, ramp.lowPen);
      ctx.fillText(c.legend.ramp[1], ramp.x + kRampWidth + kTextGap, ramp.highPen);
    }
  }

  function draw() {
    const dpr = window.devicePixelRatio || 1;
    const c = columns[column];
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    // Lines one pixel wide along the axis with the larger pixels, so never thinner.
    const pixel = 1 / Math.min(view.kx, view.ky);
    const x0 = planeX(0), x1 = planeX(W), y0 = planeY(H), y1 = planeY(0);
    if (!basemapView) drawBasemap(dpr);
    placeCanvas(under, basemapView);
    mapView = Object.assign({}, view);
    canvas.style.transform = '';
    planeTransform(dpr);
    for (let i = 0; i < c.boxes.length; i += 8) {
      const b = c.boxes;
      ctx.fillStyle = 'rgba(' + Math.round(b[i + 4] * 255) + ',' + Math.round(b[i + 5] * 255) +
        ',' + Math.round(b[i + 6] * 255) + ',' + b[i + 7] + ')';
      ctx.fillRect(b[i] - b[i + 2], b[i + 1] - b[i + 3], 2 * b[i + 2], 2 * b[i + 3]);
    }
    ctx.lineJoin = 'miter';
    ctx.lineWidth = pixel;
    for (const [colour, path] of c.hairlines) {
      ctx.strokeStyle = colour;
      ctx.stroke(path);
    }
    // Strokes thinner than half a pixel are their hairline already.
    const thinnest = 0.5 * pixel;
    ctx.lineCap = 'butt';
    let colour = null;
    for (const s of c.strokes) {
      if (s.width < thinnest) continue;
      const pad = s.width;
      if (s.x1 + pad < x0 || s.x0 - pad > x1 || s.y1 + pad < y0 || s.y0 - pad > y1) continue;
      if (s.colour !== colour) {
        colour = s.colour;
        ctx.strokeStyle = colour;
      }
      ctx.lineWidth = s.width;
      ctx.stroke(s.path);
    }
    // Labels and leaders in pixels.
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawSymbols(c);
    if (!placement) resetPlacement();
    ctx.strokeStyle = data.leaderColour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    c.labels.forEach((l, i) => {
      const p = placement[i];
      if (!p.shown || !p.leader) return;
      const [x, y] = ownPen(l);
      ctx.moveTo(x + p.leader[0], y + p.leader[1]);
      ctx.lineTo(x + p.leader[2], y + p.leader[3]);
    });
    ctx.stroke();
    ctx.textBaseline = 'alphabetic';
    ctx.lineJoin = 'round';
    ctx.lineWidth = data.haloWidth;
    ctx.strokeStyle = 'white';
    ctx.fillStyle = 'black';
    let size = 0;
    c.labels.forEach((l, i) => {
      const p = placement[i];
      if (!p.shown) return;
      const [x, y] = ownPen(l);
      if (x + p.dx > W || y + p.dy < 0 || y + p.dy - l.size > H) return;
      if (l.size !== size) {
        size = l.size;
        ctx.font = font(size);
      }
      if (data.halo) ctx.strokeText(l.name, x + p.dx, y + p.dy);
      ctx.fillText(l.name, x + p.dx, y + p.dy);
    });
    drawLegend(c, dpr);
  }

  // A map too large to draw at every step of a drag or a zoom shows its last frame moved and
  // scaled meanwhile, as the window's view does, and is drawn anew once the view rests.
  let heavy = false;
  let mapView = null;
  let frameAsked = false, fullAsked = false;
  function redraw(moving) {
    fullAsked = fullAsked || !moving;
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(() => {
      frameAsked = false;
      const full = fullAsked || !heavy || !mapView;
      fullAsked = false;
      if (!full) {
        placeCanvas(canvas, mapView);
        placeCanvas(under, basemapView);
        return;
      }
      const start = performance.now();
      draw();
      // The next frame comes once this one is drawn: how long that took.
      requestAnimationFrame(() => { heavy = performance.now() - start > 50; });
    });
  }

  // Once the view rests, labels are placed again after a zoom and the basemap drawn anew.
  let placeTimer = 0;
  function placeSoon() {
    clearTimeout(placeTimer);
    placeTimer = setTimeout(() => {
      if (data.placeLabels && view.kx !== placedK) placeLabels();
      basemapView = null;
      redraw();
    }, 150);
  }

  function resize() {
    const dpr = window.devicePixelRatio || 1;
    const first = W === 0;
    W = canvas.clientWidth;
    H = canvas.clientHeight;
    canvas.width = under.width = Math.round(W * dpr);
    canvas.height = under.height = Math.round(H * dpr);
    basemapView = null;
    if (first) firstView();
    resetPlacement();
    draw();
  }

  // ---- What lies under the pointer: a shown label, a place, or the topmost stroke.
  function distanceToCurve(s, x, y) {
    const p = s.p;
    let best = Infinity, lx = sx(p[0]), ly = sy(p[1]);
    for (let k = 1; k <= 24; ++k) {
      const t = k / 24, u = 1 - t;
      const a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
      const nx = sx(a * p[0] + b * p[2] + cc * p[4] + d * p[6]);
      const ny = sy(a * p[1] + b * p[3] + cc * p[5] + d * p[7]);
      const dx = nx - lx, dy = ny - ly, len = dx * dx + dy * dy;
      let t2 = len > 0 ? ((x - lx) * dx + (y - ly) * dy) / len : 0;
      t2 = Math.max(0, Math.min(1, t2));
      const ex = lx + t2 * dx - x, ey = ly + t2 * dy - y;
      best = Math.min(best, Math.sqrt(ex * ex + ey * ey));
      lx = nx;
      ly = ny;
    }
    return best;
  }
  // A label's text first: a reader who points at a name means that place.
  function pick(x, y) {
    const c = columns[column];
    for (let i = c.labels.length - 1; i >= 0; --i) {
      const p = placement[i];
      if (!p.shown) continue;
      const l = c.labels[i];
      const [px, py] = ownPen(l);
      const b = inkBox(ink(l), px + p.dx, py + p.dy);
      if (x >= b[0] && x < b[2] && y >= b[1] && y < b[3]) return { place: l };
    }
    let best = null, bestD = kPlaceRadius;
    c.labels.forEach((l) => {
      const d = Math.hypot(sx(l.px) - x, sy(l.py) - y);
      if (d <= bestD) {
        bestD = d;
        best = l;
      }
    });
    if (best) return { place: best };
    const px = planeX(x), py = planeY(y);
    const slack = (kStrokeSlack + 1) / Math.min(view.kx, view.ky);
    for (let i = c.strokes.length - 1; i >= 0; --i) {
      const s = c.strokes[i];
      const pad = s.width + slack;
      if (px < s.x0 - pad || px > s.x1 + pad || py < s.y0 - pad || py > s.y1 + pad) continue;
      const half = s.width / 2 * Math.min(view.kx, view.ky);
      if (distanceToCurve(s, x, y) <= Math.max(half, kStrokeSlack)) return { stroke: s };
    }
    return null;
  }
  function describe(what) {
    const c = columns[column];
    const flowLine = (flow) => 'Flow: ' + formatFlow(flow) + ' (' + formatShare(flow, c.total) +
      ' of the total)';
    if (what.place) {
      let text = what.place.name + '\n' + flowLine(what.place.flow);
      const m = what.place.members;
      if (m) {
        for (const member of m.list) text += '\n  ' + member.name + ': ' + formatFlow(member.flow);
        if (m.count > m.list.length) text += '\n  and ' + (m.count - m.list.length) + ' more';
      }
      return text;
    }
    const s = what.stroke;
    if (s.under >= 0) return 'To ' + names[s.under] + '\n' + flowLine(s.flow);
    const count = -s.under;
    return flowLine(s.flow) + '\n' + count + (count === 1 ? ' destination' : ' destinations') +
      ' under this edge';
  }
  function showTip(x, y) {
    const what = pick(x, y);
    if (!what) {
      tip.style.display = 'none';
      return;
    }
    tip.textContent = describe(what);
    tip.style.display = 'block';
    tip.style.left = Math.min(x + 14, W - tip.offsetWidth - 4) + 'px';
    tip.style.top = Math.min(y + 16, H - tip.offsetHeight - 4) + 'px';
  }

  // ---- Moving the map.
  function zoomAt(x, y, factor) {
    const k = Math.min(fitK * data.maxZoom, Math.max(fitK / 4, view.kx * factor));
    factor = k / view.kx;
    const px = planeX(x), py = planeY(y);
    view.kx *= factor;
    view.ky *= factor;
    view.cx = px - (x - W / 2) / view.kx;
    view.cy = py + (y - H / 2) / view.ky;
  }
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    const step = event.deltaMode === 1 ? event.deltaY * 33 : event.deltaY;
    zoomAt(event.offsetX, event.offsetY, Math.exp(-step * 0.002));
    tip.style.display = 'none';
    redraw(true);
    placeSoon();
  }, { passive: false });
  let drag = null;
  canvas.addEventListener('pointerdown', (event) => {
    drag = { x: event.clientX, y: event.clientY, cx: view.cx, cy: view.cy };
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add('dragging');
    tip.style.display = 'none';
  });
  canvas.addEventListener('pointermove', (event) => {
    if (drag) {
      view.cx = drag.cx - (event.clientX - drag.x) / view.kx;
      view.cy = drag.cy + (event.clientY - drag.y) / view.ky;
      redraw(true);
      placeSoon();
    } else {
      showTip(event.offsetX, event.offsetY);
    }
  });
  const endDrag = () => {
    drag = null;
    canvas.classList.remove('dragging');
  };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('pointerleave', () => { tip.style.display = 'none'; });

  // The whole of the shown column's places, with room for their labels.
  document.getElementById('fit').addEventListener('click', () => {
    const c = columns[column];
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (const l of c.labels) {
      x0 = Math.min(x0, l.px); x1 = Math.max(x1, l.px);
      y0 = Math.min(y0, l.py); y1 = Math.max(y1, l.py);
    }
    if (!isFinite(x0)) return;
    const margin = 60;
    const ratio = view.ky / view.kx;
    const kx = Math.min((W - 2 * margin) / Math.max(x1 - x0, 1e-9),
                        (H - 2 * margin) / Math.max((y1 - y0) * ratio, 1e-9));
    view.kx = Math.min(fitK * data.maxZoom, Math.max(fitK / 4, kx));
    view.ky = view.kx * ratio;
    view.cx = (x0 + x1) / 2;
    view.cy = (y0 + y1) / 2;
    resetPlacement();
    basemapView = null;
    redraw();
  });

  // ---- The GeoJSON of the shown column, from the page itself, made when it is asked for.
  const link = document.getElementById('geojson');
  let linkUrl = null;
  function updateLink() {
    const c = columns[column];
    if (linkUrl) URL.revokeObjectURL(linkUrl);
    linkUrl = null;
    link.href = '#';
    link.download = 'flowmap' + (c.name ? '-' + c.name.replace(/[^\w.-]+/g, '_') : '') + '.geojson';
  }
  // Inflating takes a moment, so the first click makes the file and follows the link itself.
  link.addEventListener('click', (event) => {
    if (linkUrl) return;
    event.preventDefault();
    const shown = column;
    inflate('geojson-' + shown).then((text) => {
      if (column !== shown) return;
      linkUrl = URL.createObjectURL(new Blob([text], { type: 'application/geo+json' }));
      link.href = linkUrl;
      link.click();
    });
  });

  // ---- Count columns.
  const slider = document.getElementById('column');
  const play = document.getElementById('play');
  function showColumn(index) {
    column = index;
    if (slider) {
      slider.value = String(index);
      document.getElementById('column-name').textContent = columns[index].name;
    }
    updateLink();
    resetPlacement();
    redraw();
  }
  let playing = 0;
  function stopPlaying() {
    clearInterval(playing);
    playing = 0;
    if (play) play.textContent = 'Play';
  }
  if (slider) {
    slider.addEventListener('input', () => {
      stopPlaying();
      showColumn(Number(slider.value));
    });
    play.addEventListener('click', () => {
      if (playing) {
        stopPlaying();
        return;
      }
      if (column === columns.length - 1) showColumn(0);
      play.textContent = 'Stop';
      playing = setInterval(() => {
        if (column + 1 < columns.length) showColumn(column + 1);
        if (column === columns.length - 1) stopPlaying();
      }, 1000);
    });
  }

  // What a test or a reader's own script may ask of the page.
  window.flowmapPage = {
    view: () => Object.assign({}, view),
    // Milliseconds one whole frame takes to draw.
    timeFrame: () => {
      const start = performance.now();
      basemapView = null;
      draw();
      return performance.now() - start;
    },
    column: () => column,
    shownLabels: () => columns[column].labels.flatMap((l, i) => {
      const p = placement[i];
      if (!p.shown) return [];
      const [x, y] = ownPen(l);
      const b = inkBox(ink(l), x + p.dx, y + p.dy);
      return [{ name: l.name, box: b }];
    }),
    legendTexts: () => (columns[column].legend ? columns[column].legend.rows.map((r) => r[0]) : []),
  };

  window.addEventListener('resize', resize);
  updateLink();
  resize();
  performance.mark('flowmap-drawn');
})();
