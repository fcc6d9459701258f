// Starts Debian's Chromium, headless, for the page's tests and the tools beside them.
// Everything the browser writes (its profile, crash reports, caches) goes into the
// caller's scratch folder, never into the home folder of whoever runs it.
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function launchChromium(folder) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    // Chromium's sandbox will not start as root, which is how CI runs.
    args: process.getuid() === 0 ? ['--no-sandbox'] : [],
    userDataDir: path.join(folder, 'profile'),
    env: {
      ...process.env,
      HOME: folder,
      XDG_CONFIG_HOME: path.join(folder, 'config'),
      XDG_CACHE_HOME: path.join(folder, 'cache'),
    },
  });
}

// Runs `use` with a browser whose scratch folder goes again with it.
export async function withChromium(use) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'weapon-page-browser-'));
  try {
    const browser = await launchChromium(folder);
    try {
      return await use(browser);
    } finally {
      await browser.close();
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
