// Times Node's `new URL` over a corpus, as the baseline of url_bench.
//
//   node node_baseline.mjs CORPUS.json
//
// CORPUS.json is an array of {"input", "base"?}. Prints one JSON object: the indices of the
// cases that Node parses (only those are timed, on both sides, since a thrown exception would
// make Node look slower than its parser is) and Node's nanoseconds per URL over them.
import { readFileSync } from "node:fs";

const corpus = JSON.parse(readFileSync(process.argv[2], "utf8"));
const ok = [];
corpus.forEach((c, i) => {
  try {
    c.base === undefined ? new URL(c.input) : new URL(c.input, c.base);
    ok.push(i);
  } catch {}
});
const cases = ok.map((i) => corpus[i]);

let sink = 0;
function pass() {
  for (const c of cases) {
    const u = c.base === undefined ? new URL(c.input) : new URL(c.input, c.base);
    sink += u.href.length;
  }
}
// Warm up until the JIT has settled, then take the best of several timed rounds.
const warmEnd = process.hrtime.bigint() + 1_000_000_000n;
while (process.hrtime.bigint() < warmEnd) pass();
let best = Infinity;
for (let round = 0; round < 7; round++) {
  const rounds = 50;
  const start = process.hrtime.bigint();
  for (let r = 0; r < rounds; r++) pass();
  const ns = Number(process.hrtime.bigint() - start) / (rounds * cases.length);
  best = Math.min(best, ns);
}
console.log(JSON.stringify({ ok, ns_per_url: best, sink: sink > 0 }));
