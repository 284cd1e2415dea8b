// The page of a run in a real browser: Debian's chromium, headless, driven over its DevTools
// protocol by puppeteer-core. The page (made by page_test.sh from a short run) is served by a
// small static server here, and opened from the disk too. Expected times come from the run's cue
// log and timeline log (not from the page's data), the expected pictures from the run's lossless
// video, decoded by ffmpeg.
//   node page_test.js PAGE_DIR CUE_LOG TIMELINE_LOG LOSSLESS_VIDEO
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [pageDir, cueLog, timelineLog, losslessVideo] = process.argv.slice(2);
const kFrameRate = 125875 / 1796;  // the VGA's: 25.175 MHz / (800 x 449)
const kFrame = 1 / kFrameRate;
const kPitHz = 1193182;
const kInterruptSeconds = 1193 / kPitHz;  // the music's timer
const kDeadlineMs = 30000;

// --- What the run says, from its logs.
function runTimes() {
  const rows = fs.readFileSync(timelineLog, 'utf8').trim().split('\n').map(line => {
    const m = /^tick (\d+) interrupt (\d+) order (-?\d+) row (-?\d+)$/.exec(line);
    assert.ok(m, `timeline line: ${line}`);
    return {seconds: Number(m[1]) / kPitHz, interrupt: Number(m[2])};
  });
  // Timer interrupts come evenly on the virtual clock: interrupt K is at the first row's time
  // plus the interrupts since.
  const at = k => rows[0].seconds + (k - rows[0].interrupt) * kInterruptSeconds;
  // The cues the launcher delivers (its table's); before the song the record holds other values.
  const delivered = new Set([1, 10, 11, 12, 13, 20, 30]);
  const cues = fs.readFileSync(cueLog, 'utf8').trim().split('\n').map(line => {
    const m = /^interrupt (\d+) cue (\d+)/.exec(line);
    assert.ok(m, `cue log line: ${line}`);
    return {time: at(Number(m[1])), cue: Number(m[2])};
  }).filter(c => delivered.has(c.cue));
  // The parts: the first with the first cue, each later one at a cue that ends a part (30, 1).
  const partStarts = [];
  for (const c of cues) {
    if (partStarts.length < 6 && (partStarts.length === 0 || c.cue === 30 || c.cue === 1)) {
      partStarts.push(c.time);
    }
  }
  assert.equal(partStarts.length, 6, 'the run has six parts');
  return {cues, partStarts};
}

// The lossless video's frame `n`, `width` x `height` RGB.
function losslessFrame(n, width, height) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', losslessVideo, '-map', '0:v',
    '-vf', `select=eq(n\\,${n}),scale=${width}:${height}:flags=neighbor`, '-fps_mode', 'passthrough',
    '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], {maxBuffer: 1 << 26});
}

// PSNR in dB of two RGB pictures of the same size.
function psnr(a, b) {
  assert.equal(a.length, b.length);
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += (a[i] - b[i]) ** 2;
  const mse = sum / a.length;
  return mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse);
}

// --- A static server for the page's folder.
function serve(dir) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                 '.png': 'image/png', '.mp4': 'video/mp4'};
  const server = http.createServer((request, response) => {
    const file = path.join(dir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const size = fs.statSync(file).size;
    const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                     'Accept-Ranges': 'bytes'};
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || '');
    if (range) {
      const start = range[1] ? Number(range[1]) : 0;
      const end = range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
      response.writeHead(206, {...headers, 'Content-Range': `bytes ${start}-${end}/${size}`,
                               'Content-Length': end - start + 1});
      fs.createReadStream(file, {start, end}).pipe(response);
    } else {
      response.writeHead(200, {...headers, 'Content-Length': size});
      fs.createReadStream(file).pipe(response);
    }
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- The browser.
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-profile-'));  // a fresh one
async function launch() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: false,  // the flags below say headless, as Debian's chromium takes it
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--mute-audio'],
    userDataDir: profile,
    defaultViewport: {width: 1000, height: 1100},
  });
}

// Opens `url`, keeping every console error, failed request and request that leaves `origin`.
async function open(browser, url, origin) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', m => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', e => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', r => {
    // A media request the browser itself cut short while seeking is not a failure of the page.
    if (r.failure() && r.failure().errorText === 'net::ERR_ABORTED' && r.resourceType() === 'media') return;
    problems.push(`failed request: ${r.url()} (${r.failure() && r.failure().errorText})`);
  });
  page.on('request', r => {
    if (!r.url().startsWith(origin) && !r.url().startsWith('data:')) {
      problems.push(`request off the page's folder: ${r.url()}`);
    }
  });
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(() => document.getElementById('video').readyState >= 2,
                             {timeout: kDeadlineMs});
  return {page, problems};
}

const videoTime = page => page.evaluate(() => document.getElementById('video').currentTime);
async function waitSeeked(page) {
  await page.waitForFunction(() => {
    const v = document.getElementById('video');
    return !v.seeking && v.readyState >= 2;
  }, {timeout: kDeadlineMs});
}
// The picture the video shows now, at its own size, RGB.
async function shownPicture(page) {
  const {width, height, data} = await page.evaluate(() => {
    const v = document.getElementById('video');
    const canvas = document.createElement('canvas');
    canvas.width = v.videoWidth;
    canvas.height = v.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(v, 0, 0);
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return {width: canvas.width, height: canvas.height, data: btoa(text)};
  });
  return {width, height, rgb: Buffer.from(data, 'base64')};
}

const checks = [];
function check(name, body) { checks.push({name, body}); }

async function main() {
  const expected = runTimes();
  const server = await serve(path.resolve(pageDir));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  let failed = 0;
  try {
    const {page, problems} = await open(browser, origin + 'index.html', origin);
    const duration = await page.evaluate(() => document.getElementById('video').duration);
    const box = await page.$eval('#timeline', e => {
      const r = e.getBoundingClientRect();
      return {x: r.x, y: r.y, width: r.width, height: r.height,
              viewWidth: e.viewBox.baseVal.width};
    });
    const songSeconds = await page.evaluate(() => window.DEMO_TIMELINE.duration);

    check('the video is the MP4 and as long as the run', async () => {
      assert.match(await page.evaluate(() => document.getElementById('video').currentSrc),
                   /rua-tem\.mp4$/);
      assert.ok(Math.abs(duration - songSeconds) < 2 * kFrame, `${duration} against ${songSeconds}`);
    });

    check('space plays the video and the playhead follows it', async () => {
      await page.focus('body');
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.getElementById('video').currentTime > 0.5,
                                 {timeout: kDeadlineMs});
      const first = await page.$eval('#timeline .playhead', e => Number(e.getAttribute('x1')));
      await page.waitForFunction(x => Number(document.querySelector('#timeline .playhead')
                                               .getAttribute('x1')) > x + 1, {timeout: kDeadlineMs},
                                 first);
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.getElementById('video').paused);
    });

    check('one mark per cue of the cue log, each at its time within a frame', async () => {
      const marks = await page.$$eval('#timeline .cue', es => es.map(e => ({
        x: Number(e.getAttribute('x1')), cue: Number(e.dataset.cue),
        colour: e.getAttribute('stroke')})));
      assert.equal(marks.length, expected.cues.length);
      marks.forEach((mark, i) => {
        const t = mark.x / box.viewWidth * songSeconds;
        assert.ok(Math.abs(t - expected.cues[i].time) < kFrame,
                  `cue ${i}: mark at ${t} s, the cue log says ${expected.cues[i].time} s`);
        assert.equal(mark.cue, expected.cues[i].cue, `cue ${i} at ${t} s`);
      });
      // Marked by kind: one colour for each kind of cue, a different one for each kind.
      const kinds = {10: 'flash', 11: 'scheme', 12: 'scheme', 13: 'scheme', 20: 'accent',
                     30: 'part end', 1: 'part end'};
      const colourOf = {};
      for (const mark of marks) {
        const kind = kinds[mark.cue] || 'other';
        colourOf[kind] = colourOf[kind] || mark.colour;
        assert.equal(mark.colour, colourOf[kind], `cue ${mark.cue} drawn as a ${kind}`);
      }
      assert.equal(new Set(Object.values(colourOf)).size, Object.keys(colourOf).length);
      const legend = await page.$$eval('#legend li', es => es.map(e => e.textContent));
      for (const kind of Object.keys(colourOf)) assert.ok(legend.includes(`cue: ${kind}`), kind);
    });

    check('six part bands, each from its part\'s start to the next within a frame', async () => {
      const bands = await page.$$eval('#timeline .band', es => es.map(e => ({
        x: Number(e.getAttribute('x')), width: Number(e.getAttribute('width')),
        name: e.dataset.part})));
      assert.equal(bands.length, 6);
      bands.forEach((band, i) => {
        const start = band.x / box.viewWidth * songSeconds;
        const end = (band.x + band.width) / box.viewWidth * songSeconds;
        const expectedEnd = i < 5 ? expected.partStarts[i + 1] : songSeconds;
        assert.ok(Math.abs(start - expected.partStarts[i]) < kFrame, `${band.name} starts ${start}`);
        assert.ok(Math.abs(end - expectedEnd) < kFrame, `${band.name} ends ${end}`);
      });
    });

    check('"4 Fire" seeks to the fire\'s first frame, and the picture is the lossless one',
          async () => {
      const [button] = await page.$$('xpath/.//nav[@id="parts"]/button[text()="4 Fire"]');
      assert.ok(button, 'a "4 Fire" button');
      await button.click();
      await waitSeeked(page);
      const t = await videoTime(page);
      const fire = expected.partStarts[3];
      assert.ok(Math.abs(t - fire) < kFrame, `at ${t} s, the fire starts at ${fire} s`);
      // The picture there, and a second on (the fire burning), against the lossless frames; both
      // unlike the frames of the part before and after.
      for (const later of [0, 1]) {
        if (later) {
          await page.evaluate(s => { document.getElementById('video').currentTime = s; },
                              fire + later + kFrame / 2);
          await waitSeeked(page);
        }
        const now = await videoTime(page);
        const shown = await shownPicture(page);
        const n = Math.floor(now * kFrameRate + 1e-6);
        const same = psnr(shown.rgb, losslessFrame(n, shown.width, shown.height));
        assert.ok(same >= 28, `frame ${n}: ${same.toFixed(1)} dB against the lossless frame`);
        if (later) {
          const lit = shown.rgb.filter((v, i) => i % 3 === 0 && v > 96).length;
          assert.ok(lit > shown.rgb.length / 3 / 20, 'the fire shows: some of the picture is lit');
          for (const other of [expected.partStarts[2] + 1, expected.partStarts[4] + 1]) {
            const m = Math.floor(other * kFrameRate);
            const unlike = psnr(shown.rgb, losslessFrame(m, shown.width, shown.height));
            assert.ok(unlike < same - 6, `frame ${m} of another part: ${unlike.toFixed(1)} dB`);
          }
        }
      }
    });

    check('the frame-step keys move one frame, the arrows one second', async () => {
      const frameNow = async () => Math.floor(await videoTime(page) * kFrameRate + 1e-6);
      const start = await frameNow();
      for (const [key, frames] of [['.', 1], ['.', 1], [',', -1], ['ArrowRight', 70], ['ArrowLeft', -70]]) {
        const before = await videoTime(page);
        const beforeFrame = await frameNow();
        await page.keyboard.press(key);
        await waitSeeked(page);
        if (Math.abs(frames) === 1) {
          assert.equal(await frameNow(), beforeFrame + frames, `${key} from frame ${beforeFrame}`);
        } else {
          const moved = await videoTime(page) - before;
          assert.ok(Math.abs(moved - Math.sign(frames)) < 1e-3, `${key} moved ${moved} s`);
        }
      }
      assert.equal(await frameNow(), start + 1);
    });

    check('clicking the timeline\'s middle seeks to the middle of the song; the playhead goes there',
          async () => {
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await waitSeeked(page);
      const t = await videoTime(page);
      const pixel = songSeconds / box.width;
      assert.ok(Math.abs(t - songSeconds / 2) <= pixel + kFrame, `at ${t} s of ${songSeconds}`);
      const x = await page.$eval('#timeline .playhead', e => Number(e.getAttribute('x1')));
      assert.ok(Math.abs(x / box.viewWidth * songSeconds - t) < kFrame, `the playhead at ${x}`);
      const shownOrder = await page.$eval('#now-order', e => e.textContent);
      assert.match(shownOrder, /^\d+$/);
    });

    check('dragging along the timeline seeks as it goes', async () => {
      await page.mouse.move(box.x + box.width * 0.2, box.y + 30);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.7, box.y + 30, {steps: 5});
      await page.mouse.up();
      await waitSeeked(page);
      const t = await videoTime(page);
      assert.ok(Math.abs(t - songSeconds * 0.7) <= songSeconds / box.width + kFrame, `at ${t} s`);
    });

    for (const {name, body} of checks) {
      try {
        await body();
        console.log(`ok: ${name}`);
      } catch (e) {
        ++failed;
        console.log(`FAILED: ${name}\n  ${e.message}`);
      }
    }
    if (problems.length) {
      ++failed;
      console.log(`FAILED: the page loads and runs with no error and no failed or outside request\n  ${problems.join('\n  ')}`);
    } else {
      console.log('ok: no console error, no failed request, nothing from outside the folder');
    }

    // Opened from the disk: it loads, with nothing from outside the folder, and its video too.
    const fileUrl = 'file://' + path.resolve(pageDir) + '/';
    const local = await open(browser, fileUrl + 'index.html', fileUrl);
    const localDuration = await local.page.evaluate(() => document.getElementById('video').duration);
    const marks = await local.page.$$eval('#timeline .cue', es => es.length);
    if (local.problems.length || Math.abs(localDuration - songSeconds) > 2 * kFrame ||
        marks !== expected.cues.length) {
      ++failed;
      console.log(`FAILED: opened from the disk\n  ${local.problems.join('\n  ')} duration ${localDuration}, ${marks} marks`);
    } else {
      console.log('ok: opened from the disk, the page and its video load');
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  console.log(`${checks.length + 2 - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch(e => {
  console.log(`FAILED: ${e.stack}`);
  process.exit(1);
});
