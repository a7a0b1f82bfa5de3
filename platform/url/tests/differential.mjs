// Differential test of url-parse against Node's URL over seeded generated inputs.
//
//   node platform/url/tests/differential.mjs --tool build/url-parse [--count N] [--seed S]
//        [--show K] [--dump FILE]
//
// Inputs are mutations of the conformance data's inputs and sentences of a small grammar of
// URL pieces, half of them with a base. For each, href, origin and failure are compared.
// A mismatch that a rule of known-differences.json explains (a place where Node is off the URL
// Standard, with the clause that says so) is counted, not failed; any other fails the run.
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => {
    if (arg.startsWith("--")) pairs.push([arg.slice(2), all[i + 1]]);
    return pairs;
  }, []),
);
const tool = args.tool;
const count = Number(args.count ?? 20000);
const seed = Number(args.seed ?? 1);
const show = Number(args.show ?? 20);
if (!tool) {
  console.error("usage: differential.mjs --tool PATH/url-parse [--count N] [--seed S]");
  process.exit(2);
}

// --- seeded random numbers (mulberry32) ---
let state = seed >>> 0;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(random() * n);
const pick = (list) => list[int(list.length)];
const chance = (p) => random() < p;

// --- material ---
const wpt = JSON.parse(readFileSync(join(here, "../../../../shared/wpt/urltestdata.json"), "utf8"))
  .filter((c) => typeof c === "object");
const wptInputs = wpt.map((c) => c.input);
const wptBases = [...new Set(wpt.map((c) => c.base).filter((b) => b != null))];

const schemes = ["http", "https", "ws", "wss", "ftp", "file", "blob", "sc", "data", "mailto",
  "javascript", "HTTP", "HtTpS", "FILE", "a+b-c.d", "web+demo", "about", "git", "x"];
const labels = ["example", "com", "EXAMPLE", "www", "a", "xn--zca", "xn--", "xn--a", "localhost",
  "faß", "bücher", "日本", "straße", "ex%41mple", "%65x", "ä", "0x7f", "0", "1", "255", "256",
  "4294967295", "4294967296", "09", "0x", "0X1", "00", "012", "-", "a-b", "a_b", "\u0130",
  "ﬀ", "Ⅻ", "\u200d", "\u00ad", "%E2%80%8D", "%zz", "%", "ς", "١", "a\u0661", "☕", "\u3002",
  "\uff0e", "%2e", "*", "!", "$", "a~b", "%00", "%20", "<", ">", "^", "|"];
const ipv6 = ["[::1]", "[::]", "[1:2:3:4:5:6:7:8]", "[1::8]", "[::ffff:1.2.3.4]", "[0:0:0:0:0:0:0:1]",
  "[1:0::0:8]", "[::1.2.3.4]", "[1:2::3:4:5:6:7]", "[::1", "[1:2:3]", "[:1]", "[1:::2]",
  "[1.2.3.4]", "[::ffff:1.2.3.400]", "[fe80::1%25eth0]", "[FFFF::]", "[0:1:0:1:0:1:0:1]",
  "[1:2:3:4:5:6:1.2.3.4]", "[::01.2.3.4]", "[::1.2.3]"];
const ipv4 = ["127.0.0.1", "0x7f.1", "0177.0.0.1", "2130706433", "1.2.3", "1.2", "1.2.3.4.",
  "1.2.3.4.5", "1..2", "0x100000000", "1.256", "1.2.65536", "999999999999", "0xffffffff",
  "08.1", "1.0x", "1.2.3.09", ".1.2.3", "1.2.3.4..", "0x.0x.0"];
const segments = ["", ".", "..", "%2e", "%2E.", ".%2e", "%2e%2e", "a", "b c", "C:", "c|", "C|",
  "%41", "é", "~", "a;b", "a?b", "x#y", "\\", "a\tb", "a\nb", "%", "%zz", "{}", "`", "^", "'",
  "\"", "<>", "日本", "\u0000", "\u007f", "\ud800", "\udfff", "\ufffd", "\u{1f600}"];
const queries = ["", "a=b", "a b", "'", "\"", "#", "%", "%zz", "é", "<>", "`", "{}", "\u0000",
  "q=1&r=2", "?", "\ud83d\ude00"];
const authorityGlue = ["//", "/", "\\\\", "\\", "///", "/\\", "", "\\/", "////"];
const userinfos = ["", "", "", "user@", "user:pass@", ":@", "@", "a@b@", "u:p:q@", "%40@", "é@",
  "user:@", ":pass@", "a b@", "[@"];
const ports = ["", "", "", ":", ":80", ":443", ":21", ":0", ":65535", ":65536", ":008080", ":a",
  ":1 ", ":99999999999"];
const noise = ["/", "\\", ":", "@", "?", "#", "%", ".", "[", "]", " ", "\t", "\n", "\r", "0", "1",
  "9", "a", "F", "x", "%2e", "%00", "%41", "é", "ß", "\u200d", "\u3002", "\uff0e", "|", "^", "<",
  "\u0000", "\u001f", "\u007f", "\u00a0", "\ufeff", "..", "//", "xn--", "0x", "[::]", "\u0130"];

function host() {
  const kind = int(10);
  if (kind < 2) return pick(ipv4);
  if (kind < 3) return pick(ipv6);
  if (kind < 4) return "";
  const n = 1 + int(3);
  const parts = [];
  for (let i = 0; i < n; i++) parts.push(pick(labels));
  let h = parts.join(chance(0.1) ? "\u3002" : ".");
  if (chance(0.1)) h += ".";
  return h;
}

function grammarUrl(relative) {
  let s = "";
  if (!relative || chance(0.3)) s += pick(schemes) + ":";
  if (chance(0.8)) s += pick(authorityGlue) + pick(userinfos) + host() + pick(ports);
  const n = int(5);
  for (let i = 0; i < n; i++) s += (chance(0.9) ? "/" : "\\") + pick(segments);
  if (chance(0.3)) s += "?" + pick(queries);
  if (chance(0.3)) s += "#" + pick(queries);
  if (chance(0.05)) s = " \t" + s + "\n ";
  return s;
}

function mutate(s) {
  const chars = [...s];
  const edits = 1 + int(3);
  for (let e = 0; e < edits; e++) {
    const at = int(chars.length + 1);
    switch (int(4)) {
      case 0:
        chars.splice(at, 0, pick(noise));
        break;
      case 1:
        chars.splice(at, 1);
        break;
      case 2:
        chars.splice(at, 1, pick(noise));
        break;
      default: {
        const other = [...pick(wptInputs)];
        const from = int(other.length + 1);
        chars.splice(at, int(4), ...other.slice(from, from + 1 + int(8)));
      }
    }
  }
  return chars.join("");
}

function generate() {
  const cases = [];
  const bases = [...wptBases];
  for (let i = 0; i < 200; i++) bases.push(grammarUrl(false));
  for (let i = 0; i < count; i++) {
    const r = random();
    let input;
    if (r < 0.15) input = pick(wptInputs);
    else if (r < 0.55) input = mutate(pick(wptInputs));
    else if (r < 0.85) input = grammarUrl(chance(0.4));
    else input = mutate(grammarUrl(chance(0.4)));
    const base = chance(0.5) ? (chance(0.2) ? mutate(pick(bases)) : pick(bases)) : undefined;
    cases.push(base === undefined ? { input } : { input, base });
  }
  return cases;
}

function nodeResult({ input, base }) {
  try {
    const u = base === undefined ? new URL(input) : new URL(input, base);
    return { href: u.href, origin: u.origin, pathname: u.pathname };
  } catch {
    return { failure: true };
  }
}

// --- known differences ---
// Each rule of known-differences.json has a check here, by its id. A check either explains the
// whole mismatch (returns true), or rewrites our href, split into {prefix, path, suffix}, into
// what Node prints if it is off in that one respect (returns new parts, or the same object when
// the rule does not apply), so that a mismatch with several causes is explained only when every
// cause is.
import { domainToASCII, domainToUnicode } from "node:url";

const xnTokens = (text) => text.replace(/[\t\n\r]/gu, "").match(/xn--[^.\/\\?#:@\[\]\s%]*/giu) ?? [];
const rtl = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;
const checks = {
  // Node rejects ASCII hosts whose xn-- labels are not valid Punycode.
  // The same holds for the inner URL of a blob URL, whose origin Node then makes opaque.
  "ascii-domain-not-validated": (c, ours, node) =>
    !ours.failure &&
    (node.failure ||
      (ours.protocol === "blob:" && ours.href === node.href && node.origin === "null")) &&
    xnTokens(c.input + " " + (c.base ?? "")).some((t) => domainToASCII(t.toLowerCase()) === ""),
  // Node accepts, in a domain with non-ASCII code points, an xn-- label that decodes to ASCII.
  "ace-label-decodes-to-ascii": (c, ours, node) =>
    ours.failure && /IDNA processing/.test(ours.error) && !node.failure &&
    xnTokens(c.input + " " + (c.base ?? "")).some((t) =>
      /^[\u0000-\u007f]+$/u.test(domainToUnicode(t.toLowerCase()))),
  // Node leaves "." and ".." segments in some paths, e.g. http://a/x/.:1./.. as it is.
  "dot-segments-left": (c, ours, node) =>
    !ours.failure && !node.failure && ours.origin === node.origin &&
    /(^|\/)(\.|%2e){1,2}(\/|$)/iu.test(node.pathname) &&
    !/(^|\/)(\.|%2e){1,2}(\/|$)/iu.test(ours.pathname),
  // Node resolves a relative input against a base with an opaque path.
  "relative-against-opaque-path": (c, ours, node) =>
    ours.failure && /opaque path/.test(ours.error) && !node.failure,
  // Node lets labels through that break the Bidi rule.
  "check-bidi": (c, ours, node) =>
    ours.failure && /Bidi rule/.test(ours.error) && !node.failure &&
    rtl.test(c.input + (c.base ?? "")),
  // Node keeps a segment that merely starts with a drive letter ("c:x") as if it were one.
  "drive-letter-prefix": (c, ours, node) =>
    !ours.failure && !node.failure && ours.protocol === "file:" &&
    /(^|[\/\\:])[a-z][:|][^\/\\?#]/iu.test(c.input + "\u0001" + (c.base ?? "")),
  // Node leaves the path empty when a last ".." segment empties it.
  "dot-dot-empties-path": (c, ours, node, parts) => {
    if (special.has(ours.protocol) || parts.path !== "/") return parts;
    const endsInDotDot = (text) => {
      const path = clean(text).replace(/[?#].*$/su, "");
      return /(^|[\/\\])(\.|%2e)(\.|%2e)$/iu.test(path);
    };
    if (!endsInDotDot(c.input) && !endsInDotDot(c.base ?? "")) return parts;
    return { ...parts, path: "" };
  },
  // Node drops an empty query that comes from the base.
  "empty-query-from-base": (c, ours, node, parts) =>
    parts.suffix.startsWith("?") && ours.search === "" &&
    !clean(c.input).replace(/#.*$/su, "").includes("?")
      ? { ...parts, suffix: parts.suffix.slice(1) }
      : parts,
  // Node leaves "^" unencoded in paths.
  "caret-in-path": (c, ours, node, parts) => ({ ...parts, path: parts.path.replaceAll("%5E", "^") }),
  // Node keeps a space before "?" or "#" in an opaque path as a space.
  "opaque-path-space": (c, ours, node, parts) =>
    ours.href.startsWith("/", ours.protocol.length)
      ? parts
      : { ...parts, path: parts.path.replace(/%20$/u, " ") },
};

const special = new Set(["http:", "https:", "ws:", "wss:", "ftp:", "file:"]);

// The input as the parser sees it: without tabs and newlines, C0 controls and spaces trimmed.
const clean = (text) =>
  text.replace(/[\t\n\r]/gu, "").replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/gu, "");

// Our href as what comes before the path, the path, and "?query#fragment" (empty ones kept).
function splitHref(ours) {
  let end = ours.href.length;
  if (ours.hash) end -= ours.hash.length;
  else if (ours.href.endsWith("#")) end -= 1;
  if (ours.search) end -= ours.search.length;
  else if (ours.href.slice(0, end).endsWith("?")) end -= 1;
  const start = end - ours.pathname.length;
  return { prefix: ours.href.slice(0, start), path: ours.href.slice(start, end), suffix: ours.href.slice(end) };
}

const known = JSON.parse(readFileSync(join(here, "known-differences.json"), "utf8"));
for (const d of known.differences) {
  if (!checks[d.id]) throw new Error(`known-differences.json: no check for ${d.id}`);
}
for (const id of Object.keys(checks)) {
  if (!known.differences.some((d) => d.id === id)) throw new Error(`no entry for check ${id}`);
}

// The ids that explain the mismatch, or null.
function explain(c, ours, node) {
  for (const d of known.differences) {
    if (checks[d.id].length < 4 && checks[d.id](c, ours, node)) return [d.id];
  }
  if (ours.failure || node.failure) return null;
  let parts = splitHref(ours);
  const used = [];
  for (const d of known.differences) {
    const check = checks[d.id];
    if (check.length < 4) continue;
    const rewritten = check(c, ours, node, parts);
    if (rewritten !== parts) {
      used.push(d.id);
      parts = rewritten;
    }
  }
  const href = parts.prefix + parts.path + parts.suffix;
  if (used.length > 0 && href === node.href && new URL(href).origin === node.origin) return used;
  return null;
}

// --- run ---
const cases = generate();
const request = cases.map((c) => JSON.stringify(c)).join("\n") + "\n";
const run = spawnSync(tool, ["--json"], { input: request, maxBuffer: 1 << 30 });
if (run.status !== 0) {
  console.error(`url-parse failed (status ${run.status}, signal ${run.signal}):\n${run.stderr}`);
  process.exit(1);
}
const lines = run.stdout.toString("utf8").trimEnd().split("\n");
if (lines.length !== cases.length) {
  console.error(`url-parse printed ${lines.length} lines for ${cases.length} inputs`);
  process.exit(1);
}

let same = 0;
const explained = new Map();
const unexplained = [];
cases.forEach((c, i) => {
  const ours = JSON.parse(lines[i]);
  const theirs = nodeResult(c);
  const agree = ours.failure
    ? theirs.failure === true
    : !theirs.failure && ours.href === theirs.href && ours.origin === theirs.origin;
  if (agree) {
    same++;
    return;
  }
  const ids = explain(c, ours, theirs);
  if (ids) for (const id of ids) explained.set(id, (explained.get(id) ?? 0) + 1);
  else unexplained.push({ case: c, ours, node: theirs });
});

if (args.dump) writeFileSync(args.dump, JSON.stringify(unexplained, null, 1));
console.log(`differential: ${cases.length} inputs (seed ${seed}), ${same} agree with Node ${process.version}`);
for (const [id, n] of [...explained].sort()) console.log(`  known difference ${id}: ${n}`);
for (const u of unexplained.slice(0, show)) {
  console.log("  MISMATCH " + JSON.stringify(u.case));
  console.log("    ours: " + JSON.stringify(u.ours.failure ? u.ours : { href: u.ours.href, origin: u.ours.origin }));
  console.log("    node: " + JSON.stringify(u.node));
}
const failed = unexplained.length;
console.log(`${cases.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
