// The run's video with its timeline: the parts as chapter buttons and named bands, the song's
// orders as a numbered strip, every cue as a mark, the loudness as an envelope, and a playhead that
// follows the video. Times come from timeline.js (window.DEMO_TIMELINE), in seconds of the video.
'use strict';

(function () {
  const data = window.DEMO_TIMELINE;
  const video = document.getElementById('video');
  const svg = document.getElementById('timeline');
  const SVG = 'http://www.w3.org/2000/svg';
  const frame = 1 / data.frameRate;
  const partColours = ['#8a3b8f', '#3b5a8f', '#3b8f7a', '#b5531c', '#8f8a3b', '#5a5a5a'];
  const cueColours = {flash: '#ffffff', accent: '#f0c030', scheme: '#40c0f0',
                      'part end': '#ff4040', other: '#a0a0a0'};
  const layout = {orders: [0, 18], bands: [20, 52], cues: [54, 104], envelope: [106, 150]};
  let width = 0, height = 0;
  let playhead = null;

  function el(name, attributes, parent) {
    const e = document.createElementNS(SVG, name);
    for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
    parent.appendChild(e);
    return e;
  }
  const xOf = t => t / data.duration * width;
  const timeOf = clientX => {
    const box = svg.getBoundingClientRect();
    return Math.min(Math.max((clientX - box.left) / box.width, 0), 1) * data.duration;
  };

  // The last entry of a list sorted by time at or before t.
  function lastAtOrBefore(list, t, timeOfEntry) {
    let low = 0, high = list.length - 1, found = -1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      if (timeOfEntry(list[mid]) <= t + 1e-9) { found = mid; low = mid + 1; } else high = mid - 1;
    }
    return found;
  }

  // The orders as spans: where each position of the song starts and ends.
  function orderSpans() {
    const spans = [];
    for (const [t, order] of data.rows) {
      const last = spans[spans.length - 1];
      if (!last || last.order !== order) {
        if (last) last.end = t;
        spans.push({order, start: t, end: data.duration});
      }
    }
    return spans;
  }

  function draw() {
    const box = svg.getBoundingClientRect();
    width = box.width;
    height = box.height;
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    svg.replaceChildren();
    const orders = el('g', {class: 'orders'}, svg);
    for (const span of orderSpans()) {
      const [y0, y1] = layout.orders;
      el('rect', {class: 'order', x: xOf(span.start), y: y0,
                  width: Math.max(xOf(span.end) - xOf(span.start), 0.5), height: y1 - y0,
                  'data-order': span.order}, orders);
      if (xOf(span.end) - xOf(span.start) > 12) {
        el('text', {class: 'order-label', x: xOf(span.start) + 2, y: y1 - 5}, orders)
            .textContent = span.order;
      }
    }
    const bands = el('g', {class: 'bands'}, svg);
    data.parts.forEach((part, i) => {
      const [y0, y1] = layout.bands;
      const band = el('rect', {class: 'band', x: xOf(part.start), y: y0,
                               width: xOf(part.end) - xOf(part.start), height: y1 - y0,
                               fill: partColours[i % partColours.length],
                               'data-part': part.name}, bands);
      el('title', {}, band).textContent = part.name;
      el('text', {class: 'band-label', x: xOf(part.start) + 3, y: y1 - 10}, bands)
          .textContent = part.name;
    });
    const envelope = el('g', {class: 'loudness'}, svg);
    const [e0, e1] = layout.envelope;
    let points = `0,${e1}`;
    data.envelope.forEach((v, i) => {
      points += ` ${xOf(i * data.envelopeStep)},${e1 - v / 1000 * (e1 - e0)}`;
    });
    points += ` ${xOf(data.envelope.length * data.envelopeStep)},${e1}`;
    el('polygon', {class: 'envelope', points}, envelope);
    const cues = el('g', {class: 'cues'}, svg);
    for (const cue of data.cues) {
      const [y0, y1] = layout.cues;
      const x = xOf(cue.time);
      const mark = el('line', {class: 'cue', x1: x, x2: x, y1: y0, y2: y1,
                               stroke: cueColours[cue.kind] || cueColours.other,
                               'data-cue': cue.cue}, cues);
      el('title', {}, mark).textContent =
          `cue ${cue.cue} (${cue.kind}) at ${clock(cue.time)}, order ${cue.order} row ${cue.row}`;
    }
    playhead = el('line', {class: 'playhead', x1: 0, x2: 0, y1: 0, y2: height}, svg);
    follow();
  }

  function clock(t) {
    const minutes = Math.floor(t / 60);
    return `${minutes}:${(t - 60 * minutes).toFixed(3).padStart(6, '0')}`;
  }

  // The playhead and the line under the video, at the video's present time.
  function follow() {
    const t = video.currentTime;
    const x = xOf(t);
    if (playhead) {
      playhead.setAttribute('x1', x);
      playhead.setAttribute('x2', x);
    }
    const part = lastAtOrBefore(data.parts, t, p => p.start);
    const row = lastAtOrBefore(data.rows, t, r => r[0]);
    const cue = lastAtOrBefore(data.cues, t, c => c.time);
    document.getElementById('now-part').textContent = part >= 0 ? data.parts[part].name : '-';
    document.getElementById('now-order').textContent = row >= 0 ? data.rows[row][1] : '-';
    document.getElementById('now-row').textContent = row >= 0 ? data.rows[row][2] : '-';
    document.getElementById('now-cue').textContent =
        cue >= 0 ? `${data.cues[cue].cue} ${data.cues[cue].kind}` : '-';
    document.getElementById('now-time').textContent = clock(t);
    document.querySelectorAll('#parts button').forEach((b, i) => {
      b.classList.toggle('current', i === part);
    });
  }

  function seek(t) {
    video.currentTime = Math.min(Math.max(t, 0), data.duration);
    follow();
  }

  // One frame back or forth: to the middle of the frame, so that rounding shows the right one.
  function stepFrames(n) {
    video.pause();
    const current = Math.floor(video.currentTime / frame + 1e-6);
    seek((current + n + 0.5) * frame);
  }

  const nav = document.getElementById('parts');
  data.parts.forEach(part => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = part.name;
    button.addEventListener('click', () => seek(part.start));
    nav.appendChild(button);
  });
  const legend = document.getElementById('legend');
  for (const [kind, colour] of Object.entries(cueColours)) {
    if (!data.cues.some(c => c.kind === kind)) continue;
    const item = document.createElement('li');
    item.style.setProperty('--colour', colour);
    item.textContent = `cue: ${kind}`;
    legend.appendChild(item);
  }
  const loudness = document.createElement('li');
  loudness.style.setProperty('--colour', '#3f7f5f');
  loudness.textContent = 'loudness';
  legend.appendChild(loudness);

  svg.addEventListener('pointerdown', event => {
    svg.setPointerCapture(event.pointerId);
    seek(timeOf(event.clientX));
  });
  svg.addEventListener('pointermove', event => {
    if (svg.hasPointerCapture(event.pointerId)) seek(timeOf(event.clientX));
  });
  document.addEventListener('keydown', event => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const actions = {
      ' ': () => (video.paused ? video.play() : video.pause()),
      ArrowLeft: () => seek(video.currentTime - 1),
      ArrowRight: () => seek(video.currentTime + 1),
      ',': () => stepFrames(-1),
      '.': () => stepFrames(1),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });
  for (const name of ['timeupdate', 'seeked', 'seeking', 'loadedmetadata']) {
    video.addEventListener(name, follow);
  }
  (function animate() {
    if (!video.paused) follow();
    requestAnimationFrame(animate);
  })();
  window.addEventListener('resize', draw);
  draw();
})();
