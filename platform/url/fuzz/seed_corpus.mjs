// Writes each input of urltestdata.json (with its base after a 0x01 byte) as a corpus file.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [dataPath, outDir] = process.argv.slice(2);
const cases = JSON.parse(readFileSync(dataPath, "utf8")).filter((c) => typeof c === "object");
cases.forEach((c, i) => {
  const text = c.base == null ? c.input : `${c.input}\u0001${c.base}`;
  writeFileSync(join(outDir, `wpt-${i}`), Buffer.from(text, "utf8"));
});
