// Takes pictures of the page with files chosen, at a phone's width and a desktop's, in the
// light and the dark colour scheme, for a person to look at after a change of its layout:
// page-WIDTH-SCHEME.png with the files' reports, and in-place-WIDTH-SCHEME.png with the same
// files converted in place in the browser's private folder, beside a leftover of a tab that
// died and the browser's swap file for it, which the page lists as leftovers, not to convert.
//
//   node web/tests/screenshots.mjs build/web/weapon-file-tool-VERSION-web.html OUT_FOLDER FILE...
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { withChromium } from './browser.mjs';

const [pagePath, folder, ...files] = process.argv.slice(2);

// The private folder needs an origin, which a page from file:// lacks.
const html = await readFile(pagePath);
const server = createServer((request, response) => {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end(html);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const contents = {};
for (const file of files) {
  contents[path.basename(file)] = Array.from(await readFile(file));
}
contents['.ember_repeater.txt.Q7x2Lm'] = [];
contents['.ember_repeater.txt.Q7x2Lm.crswap'] = [];

async function openPage(browser, url, width, scheme) {
  const page = await browser.newPage();
  await page.setViewport({ width, height: 800 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  await page.goto(url);
  await page.waitForSelector('#choose-files:not([disabled])');
  return page;
}

async function picture(page, name) {
  const file = path.join(folder, name);
  await page.screenshot({ path: file, fullPage: true });
  console.log(file);
  await page.close();
}

try {
  await withChromium(async (browser) => {
    for (const width of [360, 1280]) {
      for (const scheme of ['light', 'dark']) {
        const page = await openPage(browser, pathToFileURL(path.resolve(pagePath)).href, width, scheme);
        await (await page.$('#file-input')).uploadFile(...files);
        await page.waitForFunction((count) => document.querySelectorAll('#results article').length === count,
          {}, files.length);
        await picture(page, `page-${width}-${scheme}.png`);

        const inPlace = await openPage(browser, `http://127.0.0.1:${server.address().port}/`, width, scheme);
        await inPlace.evaluate(async (given) => {
          const root = await navigator.storage.getDirectory();
          for await (const name of root.keys()) {
            await root.removeEntry(name);
          }
          for (const [name, bytes] of Object.entries(given)) {
            const stream = await (await root.getFileHandle(name, { create: true })).createWritable();
            await stream.write(new Uint8Array(bytes));
            await stream.close();
          }
          window.showDirectoryPicker = async () => root;
        }, contents);
        await inPlace.click('#choose-folder');
        await inPlace.waitForSelector('#in-place-form:not([hidden])');
        await inPlace.$$eval('#in-place-form input', (boxes) => boxes.forEach((box) => { box.checked = true; }));
        await inPlace.click('#convert-in-place');
        await inPlace.waitForFunction(() => /^(Done|Stopped|Nothing)/.test(document.getElementById('in-place-summary').textContent));
        await picture(inPlace, `in-place-${width}-${scheme}.png`);
      }
    }
  });
} finally {
  server.close();
}
