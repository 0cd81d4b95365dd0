// Differential test of the URL parser against Node's URL (the WHATWG parser browsers share).
// Usage: node url_differential.mjs <path to core_url_dump>
//
// A hand table plus a fixed-seed random corpus goes through both parsers; every part of every
// in-scope input must agree, and so must acceptance. Out of scope, by rule:
//   file     - the input or the base names the file: scheme;
//   idna     - Node accepts but our parser answers needs_idna (the host holds non-ASCII, a
//              percent-encoded non-ASCII byte or an "xn--" label); the claim itself is checked;
//   oracle   - Node 20's parser predates two later corrections of the standard that the
//              web-platform-tests table already expects: '^' is percent-encoded in hierarchical paths,
//              and an opaque path's space right before '?' or '#' is written "%20"; and its
//              parser resolves any input holding a '#' against a base with an opaque path, where the
//              standard (and Chrome) accept only an input that starts with '#' (ada-url/ada#1186).
import { spawnSync } from 'node:child_process';

const PARTS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname',
  'search', 'hash'];

const HAND_TABLE = [
  ['https://evil.test\\@svc.host/x', null],
  ['https://evil.test\\\\@svc.host/x', null],
  ['https://svc.host\\.evil.test/', null],
  ['https://user:pass@svc.host@evil.test/', null],
  ['https://svc.host%2F@evil.test/', null],
  ['https://svc.host:443@evil.test/', null],
  ['https:/\\/svc.host/', null],
  ['https:svc.host/x', null],
  ['https:svc.host/x', 'https://other.host/a/b'],
  ['https:svc.host/x', 'http://other.host/a/b'],
  ['ht\ttps://svc.\nhost/p\rath?q\t=1#f\nr', null],
  [' \x00\x1f https://svc.host/ \x01\x1f ', null],
  ['https://svc.host/a/%2e/b/%2E%2e/c/.%2E/d/%2e.', null],
  ['https://svc.host/a/b/..%2f..%2fc', null],
  ['https://svc.host:443/', null],
  ['https://svc.host:0443/', null],
  ['http://svc.host:80/', null],
  ['https://svc.host:65535/', null],
  ['https://svc.host:65536/', null],
  ['https://svc.host:4a/', null],
  ['HTTPS://SVC.Host:8443/Path?Q#F', null],
  ['https://svc.host/#', null],
  ['https://svc.host/?', null],
  ['https://svc.host/?#', null],
  ['https://svc.host', null],
  ['/api/desktop/v2/chat/history?limit=50', 'https://desktop.quorvane.com'],
  ['api/desktop/v2/chat?x', 'https://desktop.quorvane.com/base/page'],
  ['//other.host/x', 'https://desktop.quorvane.com/a'],
  ['\\\\other.host\\x', 'https://desktop.quorvane.com/a'],
  ['?q=1', 'https://h/a/b?x#y'],
  ['#f', 'https://h/a/b?x#y'],
  ['', 'https://h/a/b?x#y'],
  ['../../../../c', 'https://h/a/b/'],
  ['#frag', 'mailto:x'],
  ['x', 'mailto:x'],
  ['vorn-quorvane://Auth/Callback?request=a&state=b&code=c', null],
  ['vorn-quorvane://auth/callback?request=%41+b&state=\'x\'&code=c#', null],
  ['vorn-quorvane:auth/callback', null],
  ['vorn-quorvane:///auth', null],
  ['vorn-quorvane://', null],
  ['vorn-quorvane://a b/', null],
  ['vorn-quorvane://h%C3%A9/é', null],
  ['vorn-quorvane://[::1]:99/', null],
  ['https://0x7f.1/', null],
  ['https://0177.0.0.1/', null],
  ['https://4294967295/', null],
  ['https://4294967296/', null],
  ['https://1.2.3.4.5/', null],
  ['https://example.1/', null],
  ['https://example.0x/', null],
  ['https://example.0xg/', null],
  ['https://1.2.3.09/', null],
  ['https://[0:0:0:0:0:ffff:7f00:1]/', null],
  ['https://[1:0:0:2:0:0:0:3]/', null],
  ['https://[::1.2.3.4]/', null],
  ['https://[::1.2.3.]/', null],
  ['https://[1::2::3]/', null],
  ['https://%73vc.HOST/', null],
  ['https://svc%2Fhost/', null],
  ['https://svc%25host/', null],
  ['https://bücher.example/', null],
  ['https://xn--bcher-kva.example/', null],
  ['https://svc.host/ä?ö#ü', null],
  ['javascript:alert(1)', null],
  ['blob:https://svc.host:8443/uuid', null],
  ['blob:vorn-quorvane://auth/x', null],
  ['sc:opaque  ?q', null],
  ['sc://h/a^b?c^d#e^f', null],
  ['file:///etc/passwd', null],
  ['x', 'file:///etc/'],
];

// Mulberry32: a small fixed-seed generator so every run sees the same corpus.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SCHEMES = ['https:', 'http:', 'HTTPS:', 'ws:', 'wss:', 'ftp:', 'sc:', 'vorn-quorvane:', 'a+b-c.d:',
  'blob:', 'javascript:', 'h\ttps:', '1x:', ''];
const FRAGMENTS = ['//', '/', '\\', '@', ':', '::', '%2e', '%2E', '..', '.', '\t', ' ', '\n', '\r', '\x00', '\x01',
  '\x1f', '\x7f', '?', '#', '0', '1', '9', '255', '256', '0x7f', '0X1', '017', '08', '4294967295', '4294967296',
  '65535', '65536', '443', '80', '[', ']', '[::1]', '[::ffff:1.2.3.4]', '[1:2::3]', '[0:0:1:0:0:1:0:0]',
  '[1:0:0:2:0:0:0:3]', '0:0:', ':1', '1.2.3.4', '::', 'ffff',
  'h', 'Host', 'EXAMPLE', 'svc.host', 'a', 'Z', '%', '%41', '%zz', '%00', '%2F', '%40', '%5C', "'", '"', '<',
  '>', '`', '{', '}', '|', '=', '&', '+', ',', ';', '$', '~', 'é', '-', '_', 'user:pw@', 'auth', 'callback'];
const BASES = [null, null, null, 'https://desktop.quorvane.com/a/b/c?q=1#f', 'http://h:8080/x/',
  'https://[::1]/p', 'vorn-quorvane://auth/callback?x', 'sc://host/a/b', 'sc:opaque', 'sc:/a/b', 'sc:///a',
  'ws://1.2.3.4/'];

function randomCorpus(count) {
  const random = generator(0x7a5b);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const cases = [];
  for (let i = 0; i < count; ++i) {
    let input = random() < 0.1 ? pick([' ', '\x01', '\t', '\x00 ']) : '';
    if (random() < 0.7) input += pick(SCHEMES);
    const pieces = 1 + Math.floor(random() * 14);
    for (let k = 0; k < pieces; ++k) input += pick(FRAGMENTS);
    if (random() < 0.1) input += pick([' ', '\x1f', '\r\n']);
    cases.push([input, pick(BASES)]);
  }
  return cases;
}

function names_file_scheme(text) {
  return text !== null && /^[\x00-\x20]*file:/i.test(text.replace(/[\t\n\r]/g, ''));
}

function has_opaque_path(text) {
  const url = new URL(text);
  return !['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:'].includes(url.protocol) &&
    !url.href.slice(url.protocol.length).startsWith('/');
}

function predates_standard(input, base, mine, theirs) {
  if (!theirs.ok) return false;
  if (theirs.pathname.endsWith(' ')) return true;
  if (theirs.pathname.startsWith('/') && theirs.pathname.includes('^')) return true;
  const stripped = input.replace(/[\t\n\r]/g, '').replace(/^[\x00-\x20]+/, '');
  const relative = !/^[a-z][a-z0-9+.-]*:/i.test(stripped);
  return !mine.ok && relative && base !== null && has_opaque_path(base) && !stripped.startsWith('#') &&
    stripped.includes('#');
}

function could_need_idna(input) {
  return /[^\x00-\x7f]|%[89a-f]|xn--/i.test(input);
}

function nodeParse(input, base) {
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    const parts = { ok: true };
    for (const name of PARTS) parts[name] = url[name];
    return parts;
  } catch {
    return { ok: false };
  }
}

const tool = process.argv[2];
if (!tool) {
  console.error('usage: node url_differential.mjs <core_url_dump>');
  process.exit(2);
}

const cases = [...HAND_TABLE, ...randomCorpus(5000)];
const hex = (text) => Buffer.from(text, 'utf8').toString('hex');
const lines = cases.map(([input, base]) => `${hex(input)} ${base === null ? '-' : hex(base)}`).join('\n') + '\n';
const run = spawnSync(tool, { input: lines, maxBuffer: 64 * 1024 * 1024, encoding: 'utf8' });
if (run.status !== 0) {
  console.error(`core_url_dump failed (status ${run.status}): ${run.error ?? run.stderr}`);
  process.exit(1);
}
const ours = run.stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
if (ours.length !== cases.length) {
  console.error(`core_url_dump answered ${ours.length} lines for ${cases.length} inputs`);
  process.exit(1);
}

const counts = { compared: 0, bothRefused: 0, file: 0, idna: 0, oracle: 0 };
const problems = [];
cases.forEach(([input, base], i) => {
  const mine = ours[i];
  const theirs = nodeParse(input, base);
  const label = `${JSON.stringify(input)} base ${JSON.stringify(base)}`;
  if (names_file_scheme(input) || names_file_scheme(base)) {
    ++counts.file;
    return;
  }
  if (!mine.ok && mine.reason === 'needs_idna' && theirs.ok) {
    if (!could_need_idna(input)) problems.push(`${label}: needs_idna claimed for an ASCII host`);
    ++counts.idna;
    return;
  }
  if (predates_standard(input, base, mine, theirs)) {
    ++counts.oracle;
    return;
  }
  if (mine.ok !== theirs.ok) {
    problems.push(`${label}: ours ${mine.ok ? mine.href : 'refused (' + mine.reason + ')'}, ` +
      `node ${theirs.ok ? theirs.href : 'refused'}`);
    return;
  }
  if (!mine.ok) {
    ++counts.bothRefused;
    return;
  }
  ++counts.compared;
  for (const name of PARTS) {
    if (mine[name] !== theirs[name]) {
      problems.push(`${label}: ${name} ours ${JSON.stringify(mine[name])} node ${JSON.stringify(theirs[name])}`);
    }
  }
});

console.log(`inputs ${cases.length}: compared ${counts.compared}, both refused ${counts.bothRefused}; ` +
  `skipped file ${counts.file}, idna ${counts.idna}, oracle ${counts.oracle}`);
if (problems.length > 0) {
  console.log(`${problems.length} disagreements:`);
  for (const problem of problems.slice(0, 50)) console.log('  ' + problem);
  process.exit(1);
}
