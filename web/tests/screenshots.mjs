// Takes pictures of the page with files chosen, at a phone's width and a desktop's, in the
// light and the dark colour scheme, for a person to look at after a change of its layout.
//
//   node web/tests/screenshots.mjs build/web/weapon-file-tool-VERSION-web.html OUT_FOLDER FILE...
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { withChromium } from './browser.mjs';

const [pagePath, folder, ...files] = process.argv.slice(2);
await withChromium(async (browser) => {
  for (const width of [360, 1280]) {
    for (const scheme of ['light', 'dark']) {
      const page = await browser.newPage();
      await page.setViewport({ width, height: 800 });
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.goto(pathToFileURL(path.resolve(pagePath)).href);
      await page.waitForSelector('#choose-files:not([disabled])');
      await (await page.$('#file-input')).uploadFile(...files);
      await page.waitForFunction((count) => document.querySelectorAll('#results article').length === count,
        {}, files.length);
      const picture = path.join(folder, `page-${width}-${scheme}.png`);
      await page.screenshot({ path: picture, fullPage: true });
      console.log(picture);
      await page.close();
    }
  }
});
