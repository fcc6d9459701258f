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
for (const example of readdirSync(new URL("examples/", repository))) {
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

test("the trap report gives each trap's kind, line and field", () => {
  // The report of `file` read as `direction`: one record of each trap's
  // kind, line and field.
  const assertTraps = (direction, file, traps) => {
    assert.deepEqual(wft.check(direction, latin1(file)), {
      count: traps.length,
      records: traps.map((trap) => `${trap.join("\t")}\n`).join(""),
    });
  };
  const text = "H\r\nclip_size=30\r\n\r\nsound_empty =\r\nsound = fx\\fire.wav\r\nK = A = B\r\n";
  assertTraps(TEXT_TO_RAW, text, [
    ["no_pair_separator", 2, 1],
    ["empty_line", 3, 2],
    ["dangling_equals", 4, 3],
    ["backslash", 5, 5],
    ["pair_separator_in_field", 6, 7],
    ["final_line_break", 7, 9],
  ]);
  assertTraps(RAW_TO_TEXT, "H = X\\K =\\V\nW\r\n\x1Alost", [
    ["pair_separator_in_field", 1, 0],
    ["key_ends_with_equals", 1, 1],
    ["bare_line_feed", 1, 2],
    ["after_end_marker", 3, 2],
  ]);
  assert.deepEqual(wft.check(RAW_TO_TEXT, read("examples/ember_repeater")), { count: 0, records: "" });
  assert.equal(wft.check(2, latin1("H")).count, -1);
  assert.deepEqual(wft.convert(2, latin1("H")), { finished: 0, bytes: new Uint8Array() });
});
