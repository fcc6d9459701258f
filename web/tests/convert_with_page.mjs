// Converts files through the page as a user does, so that the page can stand in for the
// console program where its packages are checked: each file named is chosen in the page
// (opened from disk in headless Chromium), its other form downloaded beside it under the
// name the page offers, and then the file removed.  Fails, leaving the file, when the
// page offers no download.
//
//   node web/tests/convert_with_page.mjs PAGE FILE...
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { withChromium } from './browser.mjs';

const [pagePath, ...files] = process.argv.slice(2);
await withChromium(async (browser) => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.resolve(pagePath)).href);
  await page.waitForSelector('#choose-files:not([disabled])');
  const session = await browser.target().createCDPSession();
  for (const file of files) {
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: path.dirname(path.resolve(file)), eventsEnabled: true,
    });
    const finished = new Promise((resolve) => {
      session.on('Browser.downloadProgress', (event) => event.state === 'completed' && resolve());
    });
    await page.$eval('#results', (results) => results.replaceChildren());
    await (await page.$('#file-input')).uploadFile(file);
    const link = await page.waitForSelector('#results article a[download]', { timeout: 10000 });
    await link.click();
    await finished;
    session.removeAllListeners('Browser.downloadProgress');
    await rm(file);
  }
});
