// The page's memory for one large raw file, in headless Chromium: the peak resident size of
// the page's renderer, above what it held before, for the file chosen (its report and its
// download) and for the file converted in place in the browser's private folder. Prints one
// line for each, tab-separated: the way, the file's size in MB, the peak in MB, the peak as a
// multiple of the file, and what the page said: a file too large is refused, and its peak is
// then no figure for a conversion. Linux only: it reads the renderer's VmHWM from /proc.
//
//   node bench/page_memory.mjs build/web/weapon-file-tool-VERSION-web.html [MB]
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { withChromium } from '../web/tests/browser.mjs';

const [pagePath, megabytes = '200'] = process.argv.slice(2);
const scratch = await mkdtemp(path.join(os.tmpdir(), 'weapon-page-memory-'));
const source = path.join(scratch, 'big');
const pair = Buffer.from('bucket_position\\0\\sound_fire\\Weapon_EmberRepeater.Single\\');
const size = Number(megabytes) * 1e6;
await writeFile(source, Buffer.concat([Buffer.from('WeaponData\\'),
  Buffer.alloc(size - 11 - 3, pair), Buffer.from('end')]));

const html = await readFile(pagePath);
const server = createServer((request, response) => {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end(html);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

// The peak resident size of every renderer, by process id, in bytes.
async function rendererPeaks(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const peaks = new Map();
  for (const { type, id } of processInfo.filter((info) => info.type === 'renderer')) {
    const status = await readFile(`/proc/${id}/status`, 'utf8').catch(() => '');
    const peak = /VmHWM:\s+(\d+) kB/.exec(status);
    if (peak) {
      peaks.set(id, Number(peak[1]) * 1024);
    }
  }
  return peaks;
}

// Runs `work` on a fresh page and gives the rise of its renderer's peak over `prepare`'s.
async function peakRise(browser, prepare, work) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('#choose-files:not([disabled])');
  await prepare(page);
  const before = await rendererPeaks(browser);
  const said = await work(page);
  const after = await rendererPeaks(browser);
  await page.close();
  return { rise: Math.max(...[...after].map(([id, peak]) => peak - (before.get(id) ?? peak))), said };
}

const report = (way, { rise, said }) => console.log([way, size / 1e6, (rise / 1e6).toFixed(0), (rise / size).toFixed(2), said].join('\t'));

try {
  await withChromium(async (browser) => {
    report('chosen', await peakRise(browser, async () => {}, async (page) => {
      await (await page.$('#file-input')).uploadFile(source);
      await page.waitForSelector('#results article', { timeout: 0 });
      return page.$eval('#results article', (article) => (article.querySelector('a[download]') ? 'converted'
        : article.querySelector('.failed')?.textContent));
    }));
    report('in place', await peakRise(browser, async (page) => {
      // The file goes into the private folder as a stream, which holds little of it at once.
      const input = await page.evaluateHandle(() => {
        const fresh = document.createElement('input');
        fresh.type = 'file';
        document.body.append(fresh);
        return fresh;
      });
      await input.uploadFile(source);
      await page.evaluate(async (element) => {
        const root = await navigator.storage.getDirectory();
        for await (const name of root.keys()) {
          await root.removeEntry(name);
        }
        const handle = await root.getFileHandle('big', { create: true });
        await element.files[0].stream().pipeTo(await handle.createWritable());
        window.showDirectoryPicker = async () => root;
      }, input);
      await page.click('#choose-folder');
      await page.waitForSelector('#in-place-form input[value="big"]');
    }, async (page) => {
      await page.click('#in-place-form input[value="big"]');
      await page.click('#convert-in-place');
      await page.waitForFunction(() => /^(Done|Stopped)/.test(document.getElementById('in-place-summary').textContent),
        { timeout: 0 });
      return page.$eval('#in-place-log', (log) => log.textContent);
    }));
  });
} finally {
  server.close();
  await rm(scratch, { recursive: true, force: true });
}
