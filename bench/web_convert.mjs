// Converts a file through the WebAssembly module in node, RUNS times, and
// prints the median CPU time (user + system) and wall time of one
// conversion, in seconds, tab-separated.  A conversion is what a page does
// with a file it holds: copy it into the module's memory, convert, and copy
// the result out.  The result must be the bytes of EXPECTED, the console
// tool's own target for the same source.
//
//   node bench/web_convert.mjs MODULE DIRECTION SOURCE EXPECTED RUNS
//
// DIRECTION is 0 for raw -> text, 1 for text -> raw.
import { readFileSync } from "node:fs";

import { loadModule } from "../web/weapon_module.mjs";

const [modulePath, direction, sourcePath, expectedPath, runs] = process.argv.slice(2);
const wft = loadModule(modulePath);
const source = readFileSync(sourcePath);
const expected = readFileSync(expectedPath);

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const cpuTimes = [];
const wallTimes = [];
for (let run = 0; run < Number(runs); ++run) {
  const wallBefore = process.hrtime.bigint();
  const cpuBefore = process.cpuUsage();
  const { finished, bytes } = wft.convert(Number(direction), source);
  const cpu = process.cpuUsage(cpuBefore);
  wallTimes.push(Number(process.hrtime.bigint() - wallBefore) / 1e9);
  cpuTimes.push((cpu.user + cpu.system) / 1e6);
  if (finished !== 1 || Buffer.compare(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length), expected) !== 0) {
    console.error(`web_convert.mjs: the module does not write ${expectedPath} from ${sourcePath}`);
    process.exit(1);
  }
}
console.log(`${median(cpuTimes)}\t${median(wallTimes)}`);
