// Converts a file through the WebAssembly module in node, RUNS times, and
// prints two median CPU times (user + system) in seconds, tab-separated:
// of the conversion alone, and of the whole of what a page does with a file
// it holds (copy it into the module's memory, convert, copy the result
// out).  The result must be the bytes of EXPECTED, the console tool's own
// target for the same source.
//
//   node bench/web_convert.mjs MODULE DIRECTION SOURCE EXPECTED RUNS
//
// DIRECTION is 0 for raw -> text, 1 for text -> raw.
import { readFileSync } from "node:fs";

import { loadModule } from "../web/weapon_module.mjs";

const [modulePath, direction, sourcePath, expectedPath, runs] = process.argv.slice(2);
const wft = loadModule(modulePath).exports;
const source = readFileSync(sourcePath);
const expected = readFileSync(expectedPath);

const seconds = (usage) => (usage.user + usage.system) / 1e6;
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const conversionTimes = [];
const wholeTimes = [];
for (let run = 0; run < Number(runs); ++run) {
  const before = process.cpuUsage();
  const block = wft.wft_alloc(source.length);
  new Uint8Array(wft.memory.buffer, block, source.length).set(source);
  const beforeConversion = process.cpuUsage();
  const finished = wft.wft_convert(Number(direction), block, source.length);
  conversionTimes.push(seconds(process.cpuUsage(beforeConversion)));
  const result = new Uint8Array(wft.memory.buffer, wft.wft_result_data(), wft.wft_result_size()).slice();
  wft.wft_free(block);
  wholeTimes.push(seconds(process.cpuUsage(before)));
  if (block === 0 || finished !== 1 || Buffer.compare(result, expected) !== 0) {
    console.error(`web_convert.mjs: the module does not write ${expectedPath} from ${sourcePath}`);
    process.exit(1);
  }
}
console.log(`${median(conversionTimes)}\t${median(wholeTimes)}`);
