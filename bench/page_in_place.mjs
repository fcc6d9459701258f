// How long the page takes to convert many small files in place, in headless Chromium on the
// browser's private file system, beside the console tool converting the same files on disk
// in one run. Prints one line, tab-separated: the number of files, the page's seconds from
// the press of its button to its summary, the tool's seconds, and the page's time as a
// multiple of the tool's; each the median of RUNS runs. Any page of the tool's can be timed,
// an older one too, as it is driven only through its button.
//
// The private folder skips the checks Chromium makes as it closes a new file in a folder on
// disk, which headless Chromium cannot reach; CLOSE_MS, when given, holds each close that
// long on top, as a stand-in for them.
//
//   node bench/page_in_place.mjs build/web/weapon-file-tool-VERSION-web.html TOOL [FILES] [RUNS] [CLOSE_MS]
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { withChromium } from '../web/tests/browser.mjs';

const [pagePath, toolGiven, fileCount = '200', runs = '3', closeMs = '0'] = process.argv.slice(2);
const toolPath = path.resolve(toolGiven);
const scratch = await mkdtemp(path.join(os.tmpdir(), 'weapon-page-in-place-'));
// A typical small weapon file: a header and some forty pairs, about 1.4 kB.
const pairs = Array.from({ length: 40 }, (_, index) => `key_${index}\\value ${index * 7}`).join('\\');
const names = Array.from({ length: Number(fileCount) }, (_, index) => `weapon_${String(index).padStart(4, '0')}`);
const bytes = names.map((name) => `WeaponData\\printname\\${name}\\${pairs}`);

const html = await readFile(pagePath);
const server = createServer((request, response) => {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end(html);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function pageSeconds(browser) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('#choose-files:not([disabled])');
  await page.evaluate(async (files, delay) => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) {
      await root.removeEntry(name);
    }
    for (const [name, text] of files) {
      const stream = await (await root.getFileHandle(name, { create: true })).createWritable();
      await stream.write(text);
      await stream.close();
    }
    window.showDirectoryPicker = async () => root;
    if (delay > 0) {
      const close = FileSystemWritableFileStream.prototype.close;
      FileSystemWritableFileStream.prototype.close = async function closeAfterChecks() {
        await new Promise((resolve) => setTimeout(resolve, delay));
        return close.call(this);
      };
    }
  }, names.map((name, index) => [name, bytes[index]]), Number(closeMs));
  await page.click('#choose-folder');
  await page.waitForSelector('#in-place-form input[value="weapon_0000"]');
  await page.$$eval('#in-place-form input', (inputs) => inputs.forEach((input) => { input.checked = true; }));
  const started = performance.now();
  await page.click('#convert-in-place');
  await page.waitForFunction(() => /^(Done|Stopped)/.test(document.getElementById('in-place-summary').textContent),
    { timeout: 0, polling: 50 });
  const seconds = (performance.now() - started) / 1000;
  const summary = await page.$eval('#in-place-summary', (element) => element.textContent);
  await page.close();
  if (!summary.startsWith('Done')) {
    throw new Error(`the page did not convert every file: ${summary}`);
  }
  return seconds;
}

async function toolSeconds(run) {
  const folder = path.join(scratch, `tool-${run}`);
  await mkdir(folder);
  await Promise.all(names.map((name, index) => writeFile(path.join(folder, name), bytes[index])));
  const started = performance.now();
  execFileSync(toolPath, names, { cwd: folder, stdio: 'ignore' });
  return (performance.now() - started) / 1000;
}

try {
  const pageTimes = [];
  await withChromium(async (browser) => {
    for (let run = 0; run < Number(runs); run += 1) {
      pageTimes.push(await pageSeconds(browser));
    }
  });
  const toolTimes = [];
  for (let run = 0; run < Number(runs); run += 1) {
    toolTimes.push(await toolSeconds(run));
  }
  const [pageTime, toolTime] = [median(pageTimes), median(toolTimes)];
  console.log([names.length, pageTime.toFixed(2), toolTime.toFixed(3), (pageTime / toolTime).toFixed(1)].join('\t'));
} finally {
  server.close();
  await rm(scratch, { recursive: true, force: true });
}
