// The WebAssembly module against the console tool: the same bytes for the
// examples and for the conversion tests' cases, in both directions, the
// fields, the naming rule and the trap report through the C interface.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import test from "node:test";

import { loadModule, RAW_TO_TEXT, TEXT_TO_RAW } from "../weapon_module.mjs";

const repository = new URL("../../", import.meta.url);
const read = (path) => readFileSync(new URL(path, repository));
const latin1 = (text) => Buffer.from(text, "latin1");
const crlf = (text) => text.replaceAll("\n", "\r\n");

const wft = loadModule();

function assertConverts(direction, source, expected, what) {
  const { finished, bytes } = wft.convert(direction, source);
  assert.equal(finished, 1, what);
  assert.deepEqual(Buffer.from(bytes), Buffer.from(expected), what);
}

// The console tool's output for each example is kept beside these tests:
// NAME.txt is what it writes from examples/NAME, and NAME what it writes
// back from NAME.txt (a check of the native build compares them with the
// tool's own output).
const examples = readdirSync(new URL("examples/", repository), { withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => entry.name);
for (const example of examples) {
  test(`${example} converts both ways to the console tool's bytes`, () => {
    const text = read(`web/tests/expected/${example}.txt`);
    assertConverts(RAW_TO_TEXT, read(`examples/${example}`), text, "raw to text");
    assertConverts(TEXT_TO_RAW, text, read(`web/tests/expected/${example}`), "text to raw");
  });
}

// The cases of the native conversion tests, read from their tables: each
// C string literal, with its escapes.
function casesOf(table) {
  const source = read("convert/conversions_test.cc").toString("latin1");
  const body = source.slice(source.indexOf(`${table}[] = {`), source.indexOf("};", source.indexOf(table)));
  const literal = String.raw`"(?:[^"\\]|\\.)*"`;
  const strings = `((?:\\s*${literal})+)`;
  const unescape = (literals) =>
    [...literals.matchAll(new RegExp(literal, "g"))]
      .map(([quoted]) =>
        quoted.slice(1, -1).replace(/\\(x[0-9A-Fa-f]+|.)/g, (_, escape) =>
          escape[0] === "x"
            ? String.fromCharCode(parseInt(escape.slice(1), 16))
            : { n: "\n", r: "\r", t: "\t", "\\": "\\", '"': '"' }[escape],
        ),
      )
      .join("");
  return [...body.matchAll(new RegExp(`\\{${strings},${strings}\\}`, "g"))].map(([, from, to]) => ({
    source: unescape(from),
    target: unescape(to),
  }));
}

for (const [table, direction] of [
  ["RAW_TO_TEXT_CASES", RAW_TO_TEXT],
  ["TEXT_TO_RAW_CASES", TEXT_TO_RAW],
]) {
  test(`the cases of ${table} convert as the console tool converts them`, () => {
    const cases = casesOf(table);
    assert.ok(cases.length >= 15, `${cases.length} cases read`);
    for (const { source, target } of cases) {
      assertConverts(direction, latin1(source), latin1(crlf(target)), JSON.stringify(source));
    }
  });
}

test("a large raw file comes back from a trip through the text form", () => {
  // Fields across many refills of the reader and growths of the result.
  const fields = Array.from({ length: 200000 }, (_, at) => `field ${at}\xE9${at % 7 ? "" : "a\r\nb"}`);
  const raw = latin1(fields.join("\\"));
  const text = wft.convert(RAW_TO_TEXT, raw);
  assert.equal(text.finished, 1);
  assertConverts(TEXT_TO_RAW, text.bytes, raw, "text back to raw");
});

test("fields are those of the raw file, read through the on-disk rules", () => {
  const expected = ["H", "K1", "A\nB", "", "V2\r"].map(latin1);
  const raw = wft.fields(RAW_TO_TEXT, latin1("H\\K1\\A\r\nB\\\\V2\r\x1Aignored"));
  assert.equal(raw.count, 5);
  assert.deepEqual(raw.fields.map((field) => Buffer.from(field)), expected);
  const text = wft.fields(TEXT_TO_RAW, latin1("H\r\nK1 = A\\B\r\n = V2\r"));
  assert.deepEqual(text.fields.map((field) => Buffer.from(field)), expected);
  assert.deepEqual(wft.fields(RAW_TO_TEXT, latin1("")), { count: 1, fields: [new Uint8Array()] });
});

test("the naming rule picks the direction and the target's name", () => {
  assert.deepEqual(wft.targetName("weapon"), { direction: RAW_TO_TEXT, name: "weapon.txt" });
  assert.deepEqual(wft.targetName("w\xE9.txt"), { direction: TEXT_TO_RAW, name: "w\xE9" });
  assert.deepEqual(wft.targetName("weapon.TXT"), { direction: RAW_TO_TEXT, name: "weapon.TXT.txt" });
});

test("a temporary name has the leftover form, fits a folder entry, and is told from a weapon file", () => {
  for (const name of ["weapon.txt", "", "w\xC3\xA9".repeat(200)]) {
    const temporary = wft.temporaryName(name, 123456789n);
    assert.ok(wft.isLeftoverName(temporary), temporary);
    assert.ok(temporary.length <= 255, `${temporary.length} bytes`);
    assert.ok(temporary.startsWith(`.${name.slice(0, 100)}`), temporary);
    assert.notEqual(wft.temporaryName(name, 987654321n), temporary);
  }
  // Cut at a whole character, never inside one.
  assert.match(wft.temporaryName("w\xC3\xA9".repeat(200), 1n), /^\.(w\xC3\xA9)*w?\.[0-9A-Za-z]{6}$/);
  for (const name of ["weapon", "weapon.txt", ".weapon.txt", "weapon.txt.AbC123"]) {
    assert.equal(wft.isLeftoverName(name), false, name);
  }
});

// The console tool prints these same sentences: they have one home,
// convert/failures.cc, and the end-to-end tests hold the tool's.
test("every cause of a failure has a sentence of its own, which names the file", () => {
  const last = wft.exports.wft_last_failure_cause();
  const sentences = new Set();
  for (let cause = 1; cause <= last; cause += 1) {
    const sentence = wft.failureSentence(cause, "w\xE9.txt");
    assert.match(sentence, /^[^\n]+\.\n$/, `cause ${cause}`);
    // All but the one for a leftover, whose name the run echoes just above.
    assert.equal(sentence.includes('"w\xE9.txt"'), cause !== 5, sentence);
    sentences.add(sentence);
  }
  assert.equal(sentences.size, last);
  assert.equal(
    wft.failureSentence(9, "a.txt"),
    '"a.txt" is named later in this run, or is a later file\'s target too: one conversion would ' +
      "replace the other, so nothing was written.\n",
  );
  assert.equal(wft.failureSentence(1, "weapon"), 'There is no file "weapon".\n');
  assert.equal(
    wft.failureSentence(17, "weapon.txt", "No space left on device"),
    '"weapon.txt" could not be written in full, as when the disk is full (No space left on device).\n',
  );
  assert.equal(wft.exports.wft_failure_concerns_source(1), 1);
  assert.equal(wft.exports.wft_failure_concerns_source(9), 0);
  for (const unknown of [0, -1, last + 1]) {
    assert.equal(wft.failureSentence(unknown, "weapon"), null, `cause ${unknown}`);
  }
});

test("the checker's findings come with their severity, line, column, kind, sentence and the line's text", () => {
  const records = (direction, text) => {
    const { count, records: all } = wft.check(direction, latin1(text));
    const lines = all.split("\n").slice(0, -1).map((record) => record.split("\t"));
    assert.equal(lines.length, count);
    assert.ok(lines.every((fields) => fields.length === 6 && fields[4].length > 0), all);
    return lines.map(([severity, line, column, kind, , excerpt]) => [severity, Number(line), Number(column), kind, excerpt]);
  };
  const text = "H\r\nclip_size=30\r\n\r\nsound_empty =\r\nsound = fx\\fire.wav\r\nK = A = B\r\n bucket  = 2\t\r\n";
  assert.deepEqual(records(TEXT_TO_RAW, text), [
    ["warning", 2, 1, "no_pair_separator", "clip_size=30"],
    ["warning", 3, 1, "empty_line", ""],
    ["warning", 4, 1, "dangling_equals", "sound_empty ="],
    ["warning", 5, 11, "backslash", "sound = fx\\fire.wav"],
    ["warning", 6, 6, "pair_separator_twice", "K = A = B"],
    ["warning", 7, 1, "space_at_line_start", " bucket  = 2<tab>"],
    ["warning", 7, 9, "space_around_separator", " bucket  = 2<tab>"],
    ["warning", 7, 13, "space_at_line_end", " bucket  = 2<tab>"],
    ["warning", 8, 1, "final_line_break", ""],
  ]);
  const raw = "\xEF\xBB\xBFH = X\\K =\\V\nW\r\n\x1Alost";
  assert.deepEqual(records(RAW_TO_TEXT, raw), [
    ["warning", 1, 1, "byte_order_mark", "<BOM>H = X\\K =\\V"],
    ["warning", 1, 2, "pair_separator_in_field", "<BOM>H = X\\K =\\V"],
    ["warning", 1, 7, "key_ends_with_equals", "<BOM>H = X\\K =\\V"],
    ["note", 1, 12, "bare_line_feed", "<BOM>H = X\\K =\\V"],
    ["warning", 3, 1, "after_end_marker", "<0x1A>lost"],
  ]);
  assert.deepEqual(wft.check(RAW_TO_TEXT, read("examples/ember_repeater")), { count: 0, warnings: 0, records: "" });
  assert.equal(wft.check(2, latin1("H")).count, -1);
  // Given the most to show, every warning and then notes up to that many, all counted.
  const noted = wft.check(RAW_TO_TEXT, latin1(`H\\k\\${"\n".repeat(5)}\\key\\a = b`), 3);
  assert.deepEqual([noted.count, noted.warnings], [6, 1]);
  assert.deepEqual(noted.records.split("\n").slice(0, -1).map((record) => record.split("\t").slice(0, 4)), [
    ["note", "1", "5", "bare_line_feed"],
    ["note", "2", "1", "bare_line_feed"],
    ["warning", "6", "7", "pair_separator_in_field"],
  ]);
  assert.deepEqual(wft.convert(2, latin1("H")), { finished: 0, bytes: new Uint8Array() });
});
