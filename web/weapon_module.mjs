// Loads build/web/weapon_web.wasm (or the module that WEAPON_WEB_MODULE
// names) in node and wraps its C interface in plain functions over byte
// arrays.  The few WASI functions it imports are never called; each stand-in
// returns an error, as a page's would.
import { readFileSync } from "node:fs";

export const RAW_TO_TEXT = 0;
export const TEXT_TO_RAW = 1;

const NOT_SUPPORTED = 52; // WASI's ENOSYS

export function modulePath() {
  return process.env.WEAPON_WEB_MODULE ?? new URL("../build/web/weapon_web.wasm", import.meta.url).pathname;
}

export function loadModule(path = modulePath()) {
  const module = new WebAssembly.Module(readFileSync(path));
  const stubs = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    stubs[from] ??= {};
    stubs[from][name] = () => NOT_SUPPORTED;
  }
  const instance = new WebAssembly.Instance(module, stubs);
  const wft = instance.exports;
  wft._initialize();

  const result = () =>
    new Uint8Array(wft.memory.buffer, wft.wft_result_data(), wft.wft_result_size()).slice();

  // Copies `bytes` into a block of the module's memory for the length of `use`.
  const withBlock = (bytes, use) => {
    const block = wft.wft_alloc(Math.max(bytes.length, 1));
    if (block === 0) throw new Error("the module is out of memory");
    new Uint8Array(wft.memory.buffer, block, bytes.length).set(bytes);
    try {
      return use(block, bytes.length);
    } finally {
      wft.wft_free(block);
    }
  };

  return {
    exports: wft,
    targetName(name) {
      const bytes = Buffer.from(name, "latin1");
      return withBlock(bytes, (block, size) => {
        const direction = wft.wft_target_name(block, size);
        return { direction, name: Buffer.from(result()).toString("latin1") };
      });
    },
    isLeftoverName(name) {
      return withBlock(Buffer.from(name, "latin1"), (block, size) => wft.wft_is_leftover_name(block, size) === 1);
    },
    temporaryName(name, number) {
      return withBlock(Buffer.from(name, "latin1"), (block, size) => {
        wft.wft_temporary_name(block, size, number);
        return Buffer.from(result()).toString("latin1");
      });
    },
    // The sentence that tells why the file `name` failed, or null for a
    // cause the module does not know.
    failureSentence(cause, name, detail = "") {
      return withBlock(Buffer.from(name, "latin1"), (block, size) =>
        withBlock(Buffer.from(detail, "latin1"), (detailBlock, detailSize) =>
          wft.wft_failure_sentence(cause, block, size, detailBlock, detailSize) === 1
            ? Buffer.from(result()).toString("latin1")
            : null,
        ),
      );
    },
    convert(direction, bytes) {
      return withBlock(bytes, (block, size) => {
        const finished = wft.wft_convert(direction, block, size);
        return { finished, bytes: result() };
      });
    },
    fields(direction, bytes) {
      return withBlock(bytes, (block, size) => {
        const count = wft.wft_fields(direction, block, size);
        const all = result();
        const fields = [];
        for (let at = 0; at < all.length; ) {
          const length = new DataView(all.buffer, at, 4).getUint32(0, true);
          fields.push(all.subarray(at + 4, at + 4 + length));
          at += 4 + length;
        }
        return { count, fields };
      });
    },
    // Every finding unless `mostShown` says how many warnings, or warnings
    // and notes, to give.
    check(direction, bytes, mostShown = 0xffffffff) {
      return withBlock(bytes, (block, size) => {
        const count = wft.wft_check(direction, block, size, mostShown);
        const records = Buffer.from(result()).toString("latin1");
        return { count, warnings: wft.wft_checked_warnings(), records };
      });
    },
  };
}
