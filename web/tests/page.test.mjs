// The page in Debian's Chromium, headless: files chosen with its button or dropped on it
// give the console program's bytes under the console program's names, the checker's
// findings are shown, and the folder path keeps the console program's promises, here on
// the browser's private file system.
//
//   WEAPON_PAGE=build/web/weapon-file-tool-VERSION-web.html WEAPON_TOOL=path/to/weapon-file-tool \
//     WEAPON_CHECKER=path/to/weapon-file-check node --test web/tests/page.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from './browser.mjs';

const pagePath = path.resolve(process.env.WEAPON_PAGE);
const toolPath = path.resolve(process.env.WEAPON_TOOL);
const checkerPath = path.resolve(process.env.WEAPON_CHECKER);
const sources = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const examples = path.join(sources, 'examples');

let browser;
let scratch;
let server;
let pageOverHttp;
let folders = 0;

before(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), 'weapon-page-test-'));
  browser = await launchChromium(scratch);
  // The browser's private file system belongs to an origin, which a page from file:// lacks,
  // so the folder path is tested with the page served as any static host would serve it.
  const html = await readFile(pagePath);
  server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  pageOverHttp = `http://127.0.0.1:${server.address().port}/`;
});

after(async () => {
  await browser?.close();
  server?.close();
  await rm(scratch, { recursive: true, force: true });
});

async function newFolder() {
  folders += 1;
  const folder = path.join(scratch, `folder-${folders}`);
  await mkdir(folder);
  return folder;
}

// What the console program leaves behind for one file: the name of its target and the
// target's bytes.
async function consoleConversion(name, bytes) {
  const folder = await newFolder();
  await writeFile(path.join(folder, name), bytes);
  execFileSync(toolPath, [name], { cwd: folder, stdio: ['ignore', 'ignore', 'inherit'] });
  const left = await readdir(folder);
  assert.equal(left.length, 1, `the console program left ${left.join(', ')}`);
  return { name: left[0], bytes: await readFile(path.join(folder, left[0])) };
}

// The samples: each a name and its bytes, written to disk for the file chooser.
async function writeSamples(samples) {
  const folder = await newFolder();
  for (const sample of samples) {
    await writeFile(path.join(folder, sample.name), sample.bytes);
  }
  return samples.map((sample) => path.join(folder, sample.name));
}

const crlf = (lines) => Buffer.from(lines.join('\r\n'), 'latin1');

const samples = async () => [
  { name: 'ember_repeater', bytes: await readFile(path.join(examples, 'ember_repeater')) },
  // One of its values holds a line feed.
  { name: 'plasma_lance', bytes: await readFile(path.join(examples, 'plasma_lance')) },
  { name: 'gun.txt', bytes: crlf(['WeaponData', 'printname = Gun', 'clip_size = 30', 'damage = 24']) },
  // Only ".txt" in lower case picks the text form, and only once.
  { name: 'gun.TXT', bytes: Buffer.from('WeaponData\\clip_size\\8') },
  { name: 'a.txt.txt', bytes: crlf(['WeaponData', 'bucket = 2', 'é = ü']) },
];

async function openPage(url, options = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  // Everything the page needs is in it: it asks for nothing beyond itself and the
  // downloads it makes.
  page.on('request', (request) => request.url() !== url && !request.url().startsWith('blob:')
    && errors.push(`asked for ${request.url()}`));
  // A page opened from a file may not fetch its own blobs: the test keeps each one it makes.
  if (options.keepBlobs) {
    await page.evaluateOnNewDocument(() => {
      const made = new Map();
      const create = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        const url = create(blob);
        made.set(url, blob);
        return url;
      };
      window.blobsMade = made;
    });
  }
  if (options.colourScheme) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: options.colourScheme }]);
  }
  await page.goto(url);
  await page.waitForSelector('#choose-files:not([disabled])');
  return { page, errors };
}

// Lets the browser save downloads into a folder of their own; `all` clicks every download
// link of the page and returns the files saved, by name, once all of them are complete.
async function catchDownloads() {
  const folder = await newFolder();
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  let finished = 0;
  session.on('Browser.downloadProgress', (event) => {
    finished += event.state === 'completed' ? 1 : 0;
  });
  return {
    async all(page) {
      const links = await page.$$('#results a[download]');
      for (const link of links) {
        await link.click();
      }
      for (let waited = 0; finished < links.length; waited += 50) {
        assert.ok(waited < 30000, `${finished} of ${links.length} downloads finished`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await session.detach();
      return filesIn(folder);
    },
  };
}

async function filesIn(folder) {
  const files = {};
  for (const name of (await readdir(folder)).sort()) {
    files[name] = await readFile(path.join(folder, name));
  }
  return files;
}

async function consoleConversions(sources) {
  const files = {};
  for (const source of sources) {
    const target = await consoleConversion(source.name, source.bytes);
    files[target.name] = target.bytes;
  }
  return files;
}

async function waitForReports(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#results article').length === n, {}, count);
}

test('a file the converter stops on is reported, and the next one converts', async () => {
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  // As if the module ran out of memory where it cannot say so: a trap.
  await page.evaluate(() => {
    weapon = { ...weapon, wft_check: () => { throw new WebAssembly.RuntimeError('unreachable'); } };
  });
  await (await page.$('#file-input')).uploadFile(path.join(examples, 'ember_repeater'));
  await waitForReports(page, 1);
  await (await page.$('#file-input')).uploadFile(path.join(examples, 'plasma_lance'));
  await waitForReports(page, 2);
  assert.deepEqual(await page.$$eval('#results article', (articles) => articles.map((article) => [
    article.querySelector('.failed')?.textContent, article.querySelector('a[download]')?.textContent])),
  [['The file is too large for this page to convert.', null], [null, 'Download plasma_lance.txt']]);
  assert.deepEqual(errors, []);
  await page.close();
});

// Every button, link, box to tick and part to open has a name that a screen reader says.
async function unnamedControls(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const unnamed = [];
  const visit = (node) => {
    if (['button', 'link', 'checkbox', 'DisclosureTriangle'].includes(node.role) && !node.name.trim()) {
      unnamed.push(node.role);
    }
    (node.children || []).forEach(visit);
  };
  visit(tree);
  return unnamed;
}

// Reaches the page's button with Tab, presses Enter, and answers the file chooser that
// opens with `paths`, as the system's dialog would.
async function chooseWithKeyboard(page, paths) {
  const session = await page.createCDPSession();
  await session.send('Page.enable');
  // Taken over before the key is pressed, or the chooser may open unseen.
  await session.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const opened = new Promise((resolve) => session.once('Page.fileChooserOpened', resolve));
  for (let presses = 0; !(await page.$eval('#choose-files', (button) => button === document.activeElement)); presses += 1) {
    assert.ok(presses < 10, 'the button to choose files is never reached with Tab');
    await page.keyboard.press('Tab');
  }
  await page.keyboard.press('Enter');
  const timeout = new Promise((resolve) => setTimeout(resolve, 10000, null));
  const chooser = await Promise.race([opened, timeout]);
  assert.ok(chooser, 'Enter on the button opens no file chooser');
  await session.send('DOM.setFileInputFiles', { files: paths, backendNodeId: chooser.backendNodeId });
  await session.detach();
}

test('files chosen with the button, by keyboard, download as the console program writes them', async () => {
  const sources = await samples();
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  const downloads = await catchDownloads();
  await chooseWithKeyboard(page, await writeSamples(sources));
  await waitForReports(page, sources.length);
  assert.deepEqual(await downloads.all(page), await consoleConversions(sources));
  assert.deepEqual(await unnamedControls(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('files dropped anywhere on the page download as the console program writes them', async () => {
  const sources = await samples();
  const paths = await writeSamples(sources);
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  const downloads = await catchDownloads();
  // The browser's own drag of files from the desktop, let go over the heading, away from
  // the button.
  const session = await page.createCDPSession();
  const heading = await (await page.$('h1')).boundingBox();
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', { type, x: heading.x + 5, y: heading.y + 5, data });
  }
  await waitForReports(page, sources.length);
  assert.deepEqual(await downloads.all(page), await consoleConversions(sources));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a file too large, or a name too long to save, is said so, and the longest name that saves downloads', async () => {
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  const downloads = await catchDownloads();
  const longest = 'x'.repeat(240);
  await page.evaluate(async (name) => {
    // More than the module can hold beside its other form: no read is even tried, as it
    // would fail in the browser before the module could say anything.
    const unreadable = () => new DOMException('', 'NotReadableError');
    const huge = {
      name: 'huge',
      size: 2.5 * 2 ** 30,
      arrayBuffer: () => Promise.reject(unreadable()),
      stream: () => new ReadableStream({ pull: (controller) => controller.error(unreadable()) }),
    };
    // The name of each other form, in UTF-8, is 404 and 244 bytes long.
    await examineFiles([huge, new File(['WeaponData\\clip\\30'], 'é'.repeat(200)), new File(['WeaponData\\clip\\30'], name)]);
  }, longest);
  assert.deepEqual(await page.$$eval('#results article', (articles) => articles.map((article) => [
    article.querySelector('.failed')?.textContent ?? null, article.querySelector('a[download]')?.textContent ?? null])),
  [['The file is too large for this page to convert.', null],
    ['The other form’s name is 404 bytes long, and a browser saves a download of 244 at most. Give the file a shorter name and choose it again.', null],
    [null, `Download ${longest}.txt`]]);
  assert.deepEqual(Object.keys(await downloads.all(page)), [`${longest}.txt`]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone\'s narrow screen the fields stand closed, and open break only between a word\'s parts', async () => {
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  await page.setViewport({ width: 360, height: 800 });
  await (await page.$('#file-input')).uploadFile(path.join(examples, 'ember_repeater'), path.join(examples, 'plasma_lance'));
  await waitForReports(page, 2);
  assert.deepEqual(await page.$$eval('#results details', (all) => all.map((details) => details.open)), [false, false]);
  await page.$$eval('#results details', (all) => all.forEach((details) => { details.open = true; }));
  // Each run of letters between the places a person would break (spaces, and after _ / . -)
  // stands on one line.
  const broken = await page.$$eval('#results td, #results th.key', (cells) => {
    const found = [];
    for (const cell of cells) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
        for (const match of node.data.matchAll(/[^\s]+/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          if (range.getClientRects().length > 1) {
            found.push(match[0]);
          }
        }
      }
    }
    return found;
  });
  assert.deepEqual(broken, []);
  assert.ok(await page.$$eval('#results th.key', (keys) => keys.some((key) => key.textContent === 'bucket_position')));
  assert.deepEqual(errors, []);
  await page.close();
});

test('at a phone\'s width the intro keeps "key = value" on one line, and one key is counted as one', async () => {
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  await page.setViewport({ width: 360, height: 800 });
  assert.equal(await page.$eval('main > p code', (code) => [code.textContent, code.getClientRects().length].join(' on lines: ')),
    'key = value on lines: 1');
  await page.evaluate(() => examineFiles([new File(['WeaponData\\clip\\30'], 'one_key')]));
  assert.equal(await page.$eval('#results summary', (summary) => summary.textContent), 'Fields: the header and 1 key with its value');
  assert.deepEqual(errors, []);
  await page.close();
});

// What the checker prints for one file, in its folder: each finding's line, severity and
// the rest of its line of output, the sentence and the line's text.
// What weapon-file-check --fix makes of `bytes` under `name`, in a folder of its own.
async function fixedByChecker(name, bytes) {
  const [file] = await writeSamples([{ name, bytes }]);
  const run = spawnSync(checkerPath, ['--fix', name], { cwd: path.dirname(file), encoding: 'utf8' });
  assert.equal(run.stderr, '');
  return readFile(file);
}

function checkerFindings(folder, name) {
  const run = spawnSync(checkerPath, [name], { cwd: folder, encoding: 'utf8' });
  assert.equal(run.stderr, '');
  assert.ok([0, 1].includes(run.status), `${name}: exit status ${run.status}`);
  return run.stdout.split('\n').slice(0, -1).map((line) => {
    const found = line.match(/^(.*?):(\d+):(\d+): (warning|note): (.*)$/);
    assert.ok(found !== null && found[1] === name, line);
    return `${found[2]}:${found[3]} ${found[4]}: ${found[5]}`;
  });
}

// The hand-made files of a modder's mistakes (the checker's own tests name the lines of
// each), and the examples: the page shows what the checker prints, in its words.
test('the page shows the checker\'s findings for every file, with their lines and text', async () => {
  const samplesFolder = path.join(sources, 'tests', 'modder_files');
  const files = [
    ...(await readdir(samplesFolder)).sort().map((name) => path.join(samplesFolder, name)),
    path.join(examples, 'ember_repeater'),
    path.join(examples, 'plasma_lance'),
  ];
  const cases = [];
  for (const file of files) {
    cases.push({ name: path.basename(file), bytes: await readFile(file) });
  }
  // Names and fields are shown as they are, never read as markup.
  cases.push({ name: '<i>gun', bytes: Buffer.from('WeaponData\\<b>key</b>\\<img src=x onerror="document.title=1">') });
  const uploaded = await writeSamples(cases);
  const { page, errors } = await openPage(pathToFileURL(pagePath).href, { keepBlobs: true });
  await (await page.$('#file-input')).uploadFile(...uploaded);
  await waitForReports(page, cases.length);
  const reports = await page.$$eval('#results article', (articles) => articles.map((article) => ({
    name: article.querySelector('h3').textContent,
    findings: Array.from(article.querySelectorAll('.warnings li'), (item) => {
      const [line, column, severity] = item.querySelector('.where').textContent
        .match(/^Line (\d+), column (\d+), (\w+): $/).slice(1);
      return `${line}:${column} ${severity}: ${item.querySelector('.sentence').textContent}: "${item.querySelector('.excerpt').textContent}"`;
    }),
    clean: article.querySelector('.clean') !== null,
  })));
  for (const [index, sample] of cases.entries()) {
    const report = reports[index];
    assert.equal(report.name, sample.name);
    const expected = checkerFindings(path.dirname(uploaded[index]), sample.name);
    assert.deepEqual(report.findings, expected, sample.name);
    assert.equal(report.clean, expected.length === 0, sample.name);
  }
  // Clean files and the examples give no warning; plasma_lance's line feed is a note.
  assert.deepEqual(reports.filter((report) => ['clean.txt', 'ember_repeater', 'plasma_lance'].includes(report.name))
    .map((report) => report.findings.filter((finding) => / warning: /.test(finding))), [[], [], []]);
  // Where a finding has exactly one mend, the file is offered mended, byte for byte as the
  // checker's --fix mends it, under its own name.
  const mended = await page.$$eval('#results article', (articles) => Promise.all(articles.map(async (article) => {
    const link = article.querySelector('a.mended');
    return link === null ? null
      : { name: link.download, bytes: Array.from(new Uint8Array(await window.blobsMade.get(link.href).arrayBuffer())) };
  })));
  for (const [index, sample] of cases.entries()) {
    const fixed = await fixedByChecker(sample.name, sample.bytes);
    assert.deepEqual(mended[index], fixed.equals(sample.bytes) ? null : { name: sample.name, bytes: Array.from(fixed) },
      sample.name);
  }
  assert.ok(mended.filter((offered) => offered !== null).length >= 5);
  assert.equal(await page.$$eval('#results :is(i, b, img)', (found) => found.length), 0);
  assert.equal(await page.$eval('#results', (results) => results.textContent.includes('<img src=x onerror="document.title=1">')), true);
  assert.deepEqual(errors, []);
  await page.close();
});

// Past the most findings it lists, the page still lists every warning, and counts all.
test('a warning after more notes than the page lists is shown, and every finding counted', async () => {
  const bytes = Buffer.from(`WeaponData\\notes\\${'\n'.repeat(250)}\\key\\a = b`);
  const uploaded = await writeSamples([{ name: 'notes_first', bytes }]);
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  await (await page.$('#file-input')).uploadFile(...uploaded);
  await waitForReports(page, 1);
  const shown = await page.$eval('#results article .warnings', (panel) => ({
    heading: panel.querySelector('h4').textContent,
    items: panel.querySelectorAll('li').length,
    warnings: Array.from(panel.querySelectorAll('li.warning'), (item) => item.querySelector('.where').textContent),
    more: panel.querySelector('li:last-child').textContent,
    className: panel.className,
  }));
  assert.deepEqual(shown, {
    heading: '1 warning, 250 notes',
    items: 201,
    warnings: ['Line 251, column 7, warning: '],
    more: '… and 51 more.',
    className: 'warnings',
  });
  assert.deepEqual(errors, []);
  await page.close();
});

// A file of tens of millions of findings still gets its findings shown, and counted.
test('a raw value of 36 MiB of line feeds shows its findings', async () => {
  const lineFeeds = 36 * 1024 * 1024;
  const bytes = Buffer.concat([Buffer.from('WeaponData\\notes\\'), Buffer.alloc(lineFeeds, '\n'), Buffer.from('\\key\\a = b')]);
  const uploaded = await writeSamples([{ name: 'line_feeds', bytes }]);
  const { page, errors } = await openPage(pathToFileURL(pagePath).href);
  await (await page.$('#file-input')).uploadFile(...uploaded);
  await waitForReports(page, 1);
  const shown = await page.$eval('#results article', (article) => ({
    heading: article.querySelector('.warnings h4')?.textContent,
    items: article.querySelectorAll('.warnings li').length,
    warnings: Array.from(article.querySelectorAll('.warnings li.warning'), (item) => item.querySelector('.where').textContent),
    more: article.querySelector('.warnings li:last-child')?.textContent,
  }));
  assert.deepEqual(shown, {
    heading: `1 warning, ${lineFeeds.toLocaleString('en')} notes`,
    items: 201,
    warnings: [`Line ${lineFeeds + 1}, column 7, warning: `],
    more: `… and ${(lineFeeds + 1 - 200).toLocaleString('en')} more.`,
  });
  assert.deepEqual(errors, []);
  await page.close();
});

// The page's private file system stands in for a folder on disk: it starts out holding
// `files` (name to bytes), and `privateFolder` gives back what it holds.
async function fillPrivateFolder(page, files) {
  const arrays = Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Array.from(bytes)]));
  await page.evaluate(async (filesGiven) => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) {
      await root.removeEntry(name, { recursive: true });
    }
    for (const [name, bytes] of Object.entries(filesGiven)) {
      const stream = await (await root.getFileHandle(name, { create: true })).createWritable();
      await stream.write(new Uint8Array(bytes));
      await stream.close();
    }
  }, arrays);
}

async function privateFolder(page) {
  const left = await page.evaluate(async () => {
    const files = {};
    for await (const handle of (await navigator.storage.getDirectory()).values()) {
      files[handle.name] = Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer()));
    }
    return files;
  });
  return Object.fromEntries(Object.entries(left).sort().map(([name, bytes]) => [name, Buffer.from(bytes)]));
}

// The files the page lists as not offered to convert, each with the start of its reason.
async function notOffered(page) {
  return page.$$eval('#in-place-not-offered-list li', (items) => items.map((item) => item.textContent.replace(/(:[^,;(]*).*/s, '$1').trimEnd()));
}

// No headless browser shows the system's folder picker; the page's button gets the private
// folder from it instead. Gives the names the page offers to convert.
async function chooseFolderInPage(page) {
  await page.evaluate(() => {
    window.showDirectoryPicker = async () => navigator.storage.getDirectory();
    // Shown again once the folder is listed anew.
    document.getElementById('in-place-form').hidden = true;
  });
  await page.click('#choose-folder');
  await page.waitForSelector('#in-place-form:not([hidden])');
  return page.$$eval('#in-place-form input', (inputs) => inputs.map((input) => input.value));
}

// A name in the page's lists of files can neither reorder its line (U+202E) nor carry an
// escape sequence into it: it is shown as the console tool prints it.  The browser makes no
// file whose name holds a control, so that one is listed as not offered.
test('the lists of files in a folder show names that hold controls quoted and escaped', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const bytes = Buffer.from('WeaponData\\k\\v');
  await fillPrivateFolder(page, { 'gun\u202Etxt.exe': bytes, 'x\u001B[2Jy.txt': bytes });
  assert.deepEqual(await chooseFolderInPage(page), ['gun\u202Etxt.exe']);
  assert.deepEqual(await page.$$eval('#in-place-choices label span', (spans) => spans.map((span) => span.textContent)),
    ['"gun\\342\\200\\256txt.exe" → "gun\\342\\200\\256txt.exe.txt"']);
  assert.deepEqual(await page.$$eval('#in-place-not-offered-list strong', (names) => names.map((name) => name.textContent)),
    ['"x\\033[2Jy.txt"']);
  assert.deepEqual(errors, []);
  await page.close();
});

// Ticks `names` and presses the button; waits for the outcome of the run.
async function convertTicked(page, names) {
  for (const name of names) {
    await page.click(`#in-place-form input[value="${name}"]`);
  }
  await page.click('#convert-in-place');
  await page.waitForFunction(() => /^(Done|Stopped|Nothing)/.test(document.getElementById('in-place-summary').textContent));
  return page.$$eval('#in-place-log li', (items) => items.map((item) => ({ className: item.className, text: item.textContent })));
}

test('files ticked in a folder convert in place: each other form written, then the original removed', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const sources = (await samples()).slice(0, 3);
  await fillPrivateFolder(page, { ...Object.fromEntries(sources.map((source) => [source.name, source.bytes])), other: Buffer.from('x') });
  await chooseFolderInPage(page);
  // Pressed with nothing ticked, the button says so.
  await page.click('#convert-in-place');
  assert.match(await page.$eval('#in-place-summary', (summary) => summary.textContent), /^No file is ticked/);
  const log = await convertTicked(page, sources.map((source) => source.name));
  assert.deepEqual(log.map((item) => item.className), sources.map(() => 'clean'));
  assert.deepEqual(await privateFolder(page), { ...(await consoleConversions(sources)), other: Buffer.from('x') });
  // The focus, and a screen reader with it, goes to the outcome, not to the page's body.
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.textContent]),
    ['in-place-summary', 'Done: 3 of 3 files converted.']);
  // The folder is listed anew, its files to be ticked; the private folder has no name.
  await page.waitForSelector('#in-place-form input[value="ember_repeater.txt"]');
  assert.equal(await page.$eval('#in-place-legend', (legend) => legend.textContent), 'Files in the chosen folder');
  assert.deepEqual(await unnamedControls(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a ticked file whose other form is also ticked is refused before anything is written', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const raw = Buffer.from('WeaponData\\clip\\30');
  const edited = crlf(['WeaponData', 'clip = 99', 'note = my edits']);
  const cases = [
    { files: { w: raw, 'w.txt': edited }, said: /^Nothing was converted\. w and w\.txt are both ticked/ },
    // a.txt.txt becomes a.txt, which becomes a: with and without an older a.
    { files: { 'a.txt.txt': edited, 'a.txt': edited }, said: /^Nothing was converted\. a\.txt\.txt and a\.txt are both ticked/ },
    { files: { 'a.txt.txt': edited, 'a.txt': edited, a: raw }, said: /a\.txt\.txt and a\.txt are both ticked/ },
  ];
  for (const { files, said } of cases) {
    await fillPrivateFolder(page, files);
    const ticked = ['w', 'w.txt', 'a.txt', 'a.txt.txt'].filter((name) => name in files);
    await chooseFolderInPage(page);
    const log = await convertTicked(page, ticked);
    assert.equal(log.length, 1, JSON.stringify(log));
    assert.match(log[0].text, said);
    assert.deepEqual(await privateFolder(page), Object.fromEntries(Object.entries(files).sort()));
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// Ends the page's renderer, as a crash or a killed process would, through the DevTools
// protocol.
async function crash(page) {
  const died = new Promise((resolve) => page.once('error', resolve));
  const session = await page.createCDPSession();
  session.send('Page.crash').catch(() => {});
  await died;
  await page.close().catch(() => {});
}

test('a tab that dies in the middle leaves no file under the target\'s name, and an older target as it was', async () => {
  const source = { gun: Buffer.from(`WeaponData\\${'clip\\30\\'.repeat(1000)}end`) };
  const oldTarget = { 'gun.txt': Buffer.from('an older text form') };
  // The page is held at each moment in turn, as a tab that is closed there would be: with the
  // new file written but not closed, and closed but not yet moved into place.
  const holds = {
    writing: () => {
      const write = FileSystemWritableFileStream.prototype.write;
      FileSystemWritableFileStream.prototype.write = async function holdAfterWriting(data) {
        await write.call(this, data);
        window.held = true;
        return new Promise(() => {});
      };
    },
    moving: () => {
      FileSystemFileHandle.prototype.move = async () => {
        window.held = true;
        return new Promise(() => {});
      };
    },
  };
  for (const [moment, hold] of Object.entries(holds)) {
    for (const older of [{}, oldTarget]) {
      const what = `${moment}, ${Object.keys(older).length} older`;
      const { page } = await openPage(pageOverHttp);
      await fillPrivateFolder(page, { ...source, ...older });
      await chooseFolderInPage(page);
      await page.evaluate(hold);
      await page.click('#in-place-form input[value="gun"]');
      await page.click('#convert-in-place');
      await page.waitForFunction(() => window.held === true);
      await crash(page);
      // A fresh page of the same origin finds the folder as it was, and the page's new file
      // under its temporary name, which it does not offer to convert.
      const { page: fresh, errors } = await openPage(pageOverHttp);
      const left = await privateFolder(fresh);
      const leftovers = Object.keys(left).filter((name) => /^\.gun\.txt\.[0-9A-Za-z]{6}$/.test(name));
      assert.equal(leftovers.length, 1, `${what}: ${Object.keys(left).join(', ')}`);
      delete left[leftovers[0]];
      assert.deepEqual(left, { ...source, ...older }, what);
      assert.deepEqual(await chooseFolderInPage(fresh), Object.keys({ ...source, ...older }), what);
      assert.deepEqual(await notOffered(fresh), [`${leftovers[0]}: its name has the form of a conversion’s temporary file`], what);
      assert.deepEqual(errors, []);
      await fresh.close();
    }
  }
});

// Runs the page's in-place routine on the private folder, which starts out holding `files`,
// on the files named in `convert`, with `faults` planted in the handles it is given.
// Returns each outcome, the names left untouched, and the files there afterwards.
async function convertInPlace(page, files, convert, faults, filesAtOnce = 1) {
  await fillPrivateFolder(page, files);
  const result = await page.evaluate(async (names, plant, atOnce) => {
    const root = await navigator.storage.getDirectory();
    const failure = () => new DOMException('a planted failure', 'InvalidStateError');
    // The names of the new files open for writing, and each pair open at once.
    const open = new Set();
    const together = [];
    const faultyStream = (stream, name) => ({
      write: async (data) => {
        // Another program makes the target while the page writes its new file.
        if (plant.appears && !(await root.getFileHandle(plant.appears).then(() => true, () => false))) {
          const made = await (await root.getFileHandle(plant.appears, { create: true })).createWritable();
          await made.write('made meanwhile');
          await made.close();
        }
        return plant.write ? Promise.reject(failure()) : stream.write(data);
      },
      close: async () => {
        open.delete(name);
        return plant.close ? stream.abort().then(() => Promise.reject(failure())) : stream.close();
      },
      abort: async () => {
        open.delete(name);
        return stream.abort();
      },
    });
    // Looks at the first file to convert, the one with faults.
    let looks = 0;
    const faultyFile = (handle) => ({
      kind: handle.kind,
      name: handle.name,
      isSameEntry: (other) => handle.isSameEntry(other.handle ?? other),
      handle,
      getFile: async () => {
        const file = await handle.getFile();
        if (handle.name !== names[0]) {
          return file;
        }
        // A later look finds it written since, as if another program were saving it, or
        // cannot read it at all; the third look is the one after the target is in place.
        looks += 1;
        const changed = (plant.changed && looks > 1) || (plant.changedAtLast && looks > 2);
        if (plant.unreadable && looks > 1) {
          throw new DOMException('a planted failure', 'NotReadableError');
        }
        return changed ? new File([file], file.name, { lastModified: file.lastModified + 1000 }) : file;
      },
      createWritable: async (options) => (plant.open || (plant.openOf && handle.name.startsWith(plant.openOf)) ? Promise.reject(failure())
        : (() => {
          together.push(...[...open].map((other) => [other, handle.name]));
          open.add(handle.name);
          return handle.createWritable(options).then((stream) => faultyStream(stream, handle.name));
        })()),
      move: async (...where) => (plant.move ? Promise.reject(failure()) : handle.move(...where)),
    });
    // Chromium refuses, for a moment after a stream on a file is aborted, to remove it.
    const refusedOnce = new Set();
    const stillHeld = (name) => plant.heldAWhile && !refusedOnce.has(name) && refusedOnce.add(name);
    const directory = {
      name: root.name,
      getFileHandle: async (name, options) => faultyFile(await root.getFileHandle(name, options)),
      removeEntry: async (name, options) => (plant.remove === name || stillHeld(name) ? Promise.reject(failure())
        : root.removeEntry(name, options)),
    };
    const handles = [];
    for (const name of names) {
      handles.push(faultyFile(await root.getFileHandle(name)));
    }
    const outcomes = [];
    const untouched = await convertFilesInPlace(directory, handles, (outcome) => outcomes.push(outcome), atOnce);
    return { outcomes, untouched, together };
  }, convert, faults, filesAtOnce);
  return { ...result, left: await privateFolder(page) };
}

test('a failure in place keeps the original, removes only what the page made, and stops', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const first = { name: 'gun', bytes: Buffer.from('WeaponData\\clip_size\\30') };
  const second = { name: 'rifle', bytes: Buffer.from('WeaponData\\clip_size\\5') };
  const converted = (await consoleConversion(first.name, first.bytes)).bytes;
  const oldTarget = Buffer.from('an older text form');
  const cases = [
    { fault: { open: true }, left: {} },
    { fault: { write: true }, left: {} },
    { fault: { write: true, heldAWhile: true }, left: {} },
    { fault: { close: true }, left: {} },
    { fault: { close: true }, existing: oldTarget, left: { 'gun.txt': oldTarget } },
    { fault: { write: true }, existing: oldTarget, left: { 'gun.txt': oldTarget } },
    { fault: { changed: true }, left: {}, says: /gun is kept, with the changes made to it meanwhile; no gun.txt was made/ },
    { fault: { remove: 'gun' }, left: { 'gun.txt': converted } },
    // A source written anew, or gone unreadable, while it was converted: an older target
    // stays, whether the page finds out before the target is put in place or after.
    { fault: { changed: true }, existing: oldTarget, left: { 'gun.txt': oldTarget }, says: /gun is kept, with the changes made to it meanwhile, and so is the older gun.txt/ },
    { fault: { unreadable: true }, left: {}, says: /gun is still there, though it could not be read again/ },
    { fault: { unreadable: true }, existing: oldTarget, left: { 'gun.txt': oldTarget }, says: /gun is still there, though it could not be read again to see whether it changed, and so is the older gun.txt/ },
    { fault: { move: true }, left: {} },
    { fault: { move: true }, existing: oldTarget, left: { 'gun.txt': oldTarget } },
    // Past the step that put the target in place, the message says which file holds what.
    { fault: { changedAtLast: true }, left: { 'gun.txt': converted }, says: /gun.txt is written, from gun as it was read; gun changed since/ },
    { fault: { remove: 'gun' }, existing: oldTarget, left: { 'gun.txt': converted }, says: /gun.txt now holds the other form of gun in place of the older one, but gun could not be removed/ },
  ];
  for (const { fault, existing, left: targets, says } of cases) {
    const what = JSON.stringify({ fault, existing: existing !== undefined });
    const files = { gun: first.bytes, rifle: second.bytes, ...(existing ? { 'gun.txt': existing } : {}) };
    const { outcomes, untouched, left } = await convertInPlace(page, files, ['gun', 'rifle'], fault);
    assert.equal(outcomes.length, 1, what);
    assert.equal(outcomes[0].ok, false, what);
    assert.match(outcomes[0].message, says ?? (fault.remove ? /could not be removed/ : /gun is kept as it was/), what);
    assert.deepEqual(untouched, ['rifle'], what);
    assert.deepEqual(left, Object.fromEntries(Object.entries({ gun: first.bytes, ...targets, rifle: second.bytes }).sort()), what);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a target made by another program while the file converts is named as replaced', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const gun = Buffer.from('WeaponData\\clip_size\\30');
  const { outcomes, left } = await convertInPlace(page, { gun }, ['gun'], { appears: 'gun.txt' });
  assert.deepEqual(outcomes.map((outcome) => [outcome.ok, outcome.message]), [[true,
    'gun.txt now holds the other form of gun in place of the gun.txt that another program or tab made or wrote '
    + 'while it was converted and gun removed.']]);
  assert.deepEqual(left, await consoleConversions([{ name: 'gun', bytes: gun }]));
  assert.deepEqual(errors, []);
  await page.close();
});

// The folder a USB stick, Windows or macOS gives, which does not tell capital letters from
// small ones: the private folder, where a name finds the file whose name differs from it
// only in case, as two names of one file.
async function chooseCaseBlindFolder(page) {
  await page.evaluate(() => {
    window.showDirectoryPicker = async () => {
      const root = await navigator.storage.getDirectory();
      const spelled = async (name) => {
        for await (const key of root.keys()) {
          if (key.toLowerCase() === name.toLowerCase()) {
            return key;
          }
        }
        return name;
      };
      return {
        kind: 'directory',
        name: 'USB',
        values: () => root.values(),
        getFileHandle: async (name, options) => root.getFileHandle(await spelled(name), options),
        removeEntry: async (name, options) => root.removeEntry(await spelled(name), options),
      };
    };
    document.getElementById('in-place-form').hidden = true;
  });
  await page.click('#choose-folder');
  await page.waitForSelector('#in-place-form:not([hidden])');
}

test('files that are one file in a folder that ignores case are refused before anything is written', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const raw = Buffer.from('WeaponData\\clip\\30');
  const edited = crlf(['WeaponData', 'clip = 99', 'note = my edits']);
  const cases = [
    // The raw file and its edited text form.
    { files: { W: raw, 'w.txt': edited }, said: 'W and w.txt are both ticked, and w.txt is the other form of W (in this '
      + 'folder, W.txt is w.txt): converting both would replace w.txt and then convert it back' },
    // Two text forms whose raw forms, not made yet, would be one file.
    { files: { 'GUN.txt': edited, 'gun.txt': edited }, said: 'GUN.txt and gun.txt are both ticked, and both would be '
      + 'converted to GUN and gun, one file in a folder that does not tell capital letters from small ones: the '
      + 'second would replace the first.' },
    // Two files whose other forms are one file that is there.
    { files: { 'A.txt.txt': edited, a: raw, 'a.txt': edited }, ticked: ['A.txt.txt', 'a'], said: 'A.txt.txt and a are '
      + 'both ticked, and both would be converted to A.txt and a.txt, one file in a folder' },
  ];
  for (const { files, ticked, said } of cases) {
    await fillPrivateFolder(page, files);
    await chooseCaseBlindFolder(page);
    const log = await convertTicked(page, ticked ?? Object.keys(files));
    assert.equal(log.length, 1, JSON.stringify(log));
    assert.ok(log[0].text.startsWith(`Nothing was converted. ${said}`), log[0].text);
    assert.deepEqual(await privateFolder(page), Object.fromEntries(Object.entries(files).sort()));
  }
  // Where the folder tells them apart, W and w.txt are two weapons, and both convert.
  const files = { W: raw, 'w.txt': edited };
  await fillPrivateFolder(page, files);
  await chooseFolderInPage(page);
  assert.deepEqual((await convertTicked(page, ['W', 'w.txt'])).map((item) => item.className), ['clean', 'clean']);
  assert.deepEqual(await privateFolder(page), await consoleConversions(Object.entries(files).map(([name, bytes]) => ({ name, bytes }))));
  assert.deepEqual(errors, []);
  await page.close();
});

test('names that begin with a dot convert in place as the console program converts them', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const sources = [
    { name: '.hidden_gun', bytes: Buffer.from('WeaponData\\clip_size\\30') },
    { name: '.a.b12345.txt', bytes: crlf(['WeaponData', 'clip_size = 8']) },
  ];
  await fillPrivateFolder(page, Object.fromEntries(sources.map((source) => [source.name, source.bytes])));
  // A folder on disk, where Chromium refuses to make a name that begins with two dots, or a
  // dot and a space.
  await page.evaluate(() => {
    window.showDirectoryPicker = async () => {
      const root = await navigator.storage.getDirectory();
      return {
        kind: 'directory',
        name: 'disk',
        values: () => root.values(),
        getFileHandle: async (name, options) => {
          if (options?.create && /^\.[.\s]/.test(name)) {
            throw new TypeError('Name is not allowed.');
          }
          return root.getFileHandle(name, options);
        },
        removeEntry: (name, options) => root.removeEntry(name, options),
      };
    };
  });
  await page.click('#choose-folder');
  await page.waitForSelector('#in-place-form:not([hidden])');
  const log = await convertTicked(page, sources.map((source) => source.name));
  assert.deepEqual(log.map((item) => item.className), ['clean', 'clean'], JSON.stringify(log));
  assert.deepEqual(await privateFolder(page), await consoleConversions(sources));
  // The text form's target has the form of a leftover: it is listed, and why it is not
  // offered, never hidden.
  assert.deepEqual(await page.$$eval('#in-place-form input', (inputs) => inputs.map((input) => input.value)), ['.hidden_gun.txt']);
  assert.deepEqual(await notOffered(page), ['.a.b12345: its name has the form of a conversion’s temporary file']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('every file the folder shows the page is offered, or listed with why it is not', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const raw = Buffer.from('WeaponData\\clip\\30');
  // The longest raw name whose other form's temporary name, with the browser's ".crswap",
  // fits in 255 bytes, and one byte more.
  const fits = 'z'.repeat(236);
  const tooLong = 'y'.repeat(237);
  const files = {
    '.gun.txt.AbC123': Buffer.from('half a text form'),
    '.gun.txt.AbC123.crswap': Buffer.from('half a text form'),
    '.txt': raw,
    'CON.txt': crlf(['WeaponData', 'clip = 3']),
    // What the browser shows for a name that is not UTF-8.
    'w\uFFFD': raw,
    'x.lnk.txt': crlf(['WeaponData', 'clip = 3']),
    [fits]: raw,
    [tooLong]: raw,
    ok: raw,
  };
  await fillPrivateFolder(page, files);
  assert.deepEqual(await chooseFolderInPage(page), ['ok', fits]);
  assert.deepEqual(await notOffered(page), [
    '.gun.txt.AbC123: its name has the form of a conversion’s temporary file',
    '.gun.txt.AbC123.crswap: the browser’s swap file for a conversion’s temporary file',
    '.txt: its name leaves no name for the other form.',
    'CON.txt: the browser will not make a file named “CON”',
    'w\uFFFD: its name is not UTF-8',
    'x.lnk.txt: the browser will not make a file named “x.lnk”',
    `${tooLong}: its other form’s temporary name`,
  ]);
  assert.match(await page.$eval('#in-place-not-offered-list', (list) => list.textContent), /would be 256 bytes long/);
  assert.match(await page.$eval('#in-place-form', (form) => form.textContent), /Nor does the browser show this page a link/);
  // The console program converts the names the page leaves to it.
  for (const name of ['CON.txt', 'x.lnk.txt', tooLong]) {
    await consoleConversion(name, files[name]);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('two tabs on one folder: the tab that lost the race says what the folder holds', async () => {
  const raw = (clip) => Buffer.from(`WeaponData\\clip\\${clip}`);
  const files = { w0: raw(1), w1: raw(2) };
  // The second tab is held once it has written its new file, or once it has found its source
  // unchanged after that, while the first converts both.
  const holds = {
    writing: [() => {
      const write = FileSystemWritableFileStream.prototype.write;
      FileSystemWritableFileStream.prototype.write = async function holdAfterWriting(data) {
        await write.call(this, data);
        await new Promise((resolve) => { window.release = resolve; });
      };
    }, 'w0: It changed, or went, while it was converted, so its other form was not put in place. w0 is no longer in '
      + 'the folder: another program, or this page in another tab, took it meanwhile; w0.txt is there, made meanwhile '
      + 'by another program or tab.'],
    checked: [() => {
      // The second look at w0, once its new file is written, finds it as it was read, and
      // then waits: the first tab converts it before the second goes on.
      const getFile = FileSystemFileHandle.prototype.getFile;
      let looks = 0;
      FileSystemFileHandle.prototype.getFile = async function holdAtTheSecondLook() {
        looks += this.name === 'w0' ? 1 : 0;
        if (this.name === 'w0' && looks === 1) {
          window.firstLook = await getFile.call(this);
          return window.firstLook;
        }
        if (this.name === 'w0' && looks === 2) {
          await new Promise((resolve) => { window.release = resolve; });
          return window.firstLook;
        }
        return getFile.call(this);
      };
    }, 'w0: w0.txt now holds the other form of w0 in place of the w0.txt that another program or tab made or wrote '
      + 'while it was converted, from w0 as it was read; w0 is no longer in the folder: another program, or this page '
      + 'in another tab, took it meanwhile.'],
  };
  for (const [moment, [hold, said]] of Object.entries(holds)) {
    const { page: first } = await openPage(pageOverHttp);
    await fillPrivateFolder(first, files);
    await chooseFolderInPage(first);
    const { page: second, errors } = await openPage(pageOverHttp);
    await chooseFolderInPage(second);
    await second.evaluate(hold);
    await second.click('#in-place-form input[value="w0"]');
    await second.click('#convert-in-place');
    await second.waitForFunction(() => window.release !== undefined);
    // A tab in the background is not drawn, and puppeteer clicks only what is.
    await first.bringToFront();
    assert.deepEqual((await convertTicked(first, ['w0', 'w1'])).map((item) => item.className), ['clean', 'clean'], moment);
    await second.bringToFront();
    await second.evaluate(() => window.release());
    await second.waitForFunction(() => /^Stopped/.test(document.getElementById('in-place-summary').textContent));
    assert.deepEqual(await second.$$eval('#in-place-log li', (items) => items.map((item) => item.textContent)), [said], moment);
    // The second tab's new file is gone again, or stands, complete, under the target's name.
    assert.deepEqual(await privateFolder(second), await consoleConversions(Object.entries(files).map(([name, bytes]) => ({ name, bytes }))), moment);
    assert.deepEqual(errors, []);
    await first.close();
    await second.close();
  }
});

test('several files convert at once, and a failure stops the run: the files started finish, and no other starts', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const names = Array.from({ length: 40 }, (_, index) => `f${String(index).padStart(2, '0')}`);
  const files = Object.fromEntries(names.map((name, index) => [name, Buffer.from(`WeaponData\\clip\\${index}`)]));
  const { outcomes, untouched, left } = await convertInPlace(page, files, names, { openOf: '.f01.txt.' }, 8);
  const failed = outcomes.filter((outcome) => !outcome.ok);
  assert.deepEqual(failed.map((outcome) => outcome.name), ['f01']);
  assert.match(failed[0].message, /f01 is kept as it was; no f01.txt was made/);
  // The files not started are the last ones, and every file is either converted or as it was.
  assert.ok(untouched.length > 0);
  assert.deepEqual(untouched, names.slice(names.length - untouched.length));
  assert.equal(outcomes.length + untouched.length, names.length);
  const converted = new Set(outcomes.filter((outcome) => outcome.ok).map((outcome) => outcome.name));
  const expected = {};
  for (const name of names) {
    Object.assign(expected, converted.has(name) ? await consoleConversions([{ name, bytes: files[name] }]) : { [name]: files[name] });
  }
  assert.deepEqual(left, Object.fromEntries(Object.entries(expected).sort()));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a tab that dies while several files convert at once leaves each file whole, in one form or both', async () => {
  const names = Array.from({ length: 30 }, (_, index) => `g${String(index).padStart(2, '0')}`);
  const files = Object.fromEntries(names.map((name, index) => [name, Buffer.from(`WeaponData\\${'clip\\30\\'.repeat(2000)}${index}`)]));
  const targets = Object.fromEntries(await Promise.all(names.map(async (name) => [`${name}.txt`, (await consoleConversion(name, files[name])).bytes])));
  for (const outcomesBeforeTheKill of [1, 12]) {
    const { page } = await openPage(pageOverHttp);
    await fillPrivateFolder(page, files);
    await chooseFolderInPage(page);
    for (const name of names) {
      await page.click(`#in-place-form input[value="${name}"]`);
    }
    await page.click('#convert-in-place');
    await page.waitForFunction((count) => document.querySelectorAll('#in-place-log li').length >= count, {}, outcomesBeforeTheKill);
    await crash(page);
    const { page: fresh, errors } = await openPage(pageOverHttp);
    const left = await privateFolder(fresh);
    for (const name of names) {
      const what = `${name}, killed after ${outcomesBeforeTheKill}`;
      assert.ok(name in left || `${name}.txt` in left, what);
      if (name in left) {
        assert.deepEqual(left[name], files[name], what);
      }
      if (`${name}.txt` in left) {
        assert.deepEqual(left[`${name}.txt`], targets[`${name}.txt`], what);
      }
    }
    // Whatever else is there is a leftover, which the page lists as one.
    const others = Object.keys(left).filter((name) => !(name in files) && !(name in targets));
    assert.ok(others.every((name) => /^\.g\d\d\.txt\.[0-9A-Za-z]{6}(\.crswap)?$/.test(name)), others.join(', '));
    await chooseFolderInPage(fresh);
    assert.deepEqual((await notOffered(fresh)).map((item) => item.split(':')[0]), others.sort());
    assert.deepEqual(errors, []);
    await fresh.close();
  }
});

test('a large file converts alone, and the small ones before and after it several at once', async () => {
  const { page, errors } = await openPage(pageOverHttp);
  const small = (index) => Buffer.from(`WeaponData\\clip\\${index}`);
  const files = { a: small(1), b: small(2), big: Buffer.from(`WeaponData\\${'clip\\30\\'.repeat(300000)}end`), c: small(3), d: small(4) };
  const names = Object.keys(files);
  const { outcomes, together, left } = await convertInPlace(page, files, names, {}, 4);
  assert.deepEqual(outcomes.map((outcome) => outcome.ok), names.map(() => true));
  const startsWith = (prefix) => ([one, other]) => one.startsWith(prefix) || other.startsWith(prefix);
  assert.deepEqual(together.filter(startsWith('.big.txt.')), []);
  assert.ok(together.some(startsWith('.a.txt.')) && together.some(startsWith('.c.txt.')), JSON.stringify(together));
  assert.deepEqual(left, await consoleConversions(names.map((name) => ({ name, bytes: files[name] }))));
  assert.deepEqual(errors, []);
  await page.close();
});
