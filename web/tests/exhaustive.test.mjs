// The exhaustive check of the line reader, both conversions and the trap
// report against the model (convert/exhaustive_check.cc), built for
// WebAssembly and run under node's WASI: the core behaves there as it does
// natively on every short input.
import assert from "node:assert/strict";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import test from "node:test";
import { WASI } from "node:wasi";

test("the exhaustive check agrees with the model in WebAssembly", () => {
  const program = process.env.WEAPON_EXHAUSTIVE_CHECK;
  const length = process.env.WEAPON_EXHAUSTIVE_LENGTH ?? "6";
  assert.ok(program, "WEAPON_EXHAUSTIVE_CHECK names the program");
  const scratch = mkdtempSync(join(tmpdir(), "weapon-exhaustive-"));
  try {
    const outputPath = join(scratch, "output");
    const output = openSync(outputPath, "w");
    let status;
    try {
      const wasi = new WASI({ version: "preview1", args: ["exhaustive_check", length], stdout: output, returnOnExit: true });
      const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(program)), wasi.getImportObject());
      status = wasi.start(instance);
    } finally {
      closeSync(output);
    }
    const report = readFileSync(outputPath, "latin1");
    console.log(report);
    assert.equal(status, 0, report);
    assert.match(report, /^trap report: all \d+ inputs agree with the model$/m);
  } finally {
    rmSync(scratch, { recursive: true });
  }
});
