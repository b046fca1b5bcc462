// The Node module against qzscan's jsonl and its own contract: scan() and a Parser fed in
// pieces give the same events, handlers stop the scan, wrong calls throw.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync, spawnSync} = require('node:child_process');

const zanhtml = require(process.env.ZANHTML_NODE_MODULE || path.join(__dirname, '..', '..', '..', 'build', 'node', 'zanhtml'));
const fixtures = process.env.ZANHTML_FIXTURES;
const qzscan = process.env.QZSCAN;

const page = Buffer.from('<!DOCTYPE html>\n<p class=a id="b&amp;c">Tom &amp; Jerry</p>\n' +
                         '<!-- note --><script>x<y</script>x>y<a<b>\n<i>end');

// An event as a line of qzscan's jsonl says it, for comparing.
function fromJsonl(line) {
  const e = JSON.parse(line);
  const kind = e.event.slice(2).toLowerCase();
  if (kind === 'tag') return {kind, data: e.tag, pos: e.pos, end: e.end, attributes: e.attributes};
  if (kind === 'error') return {kind, data: e.error, pos: e.pos, end: e.end};
  return {kind, data: e.token, pos: e.pos, end: e.end};
}
function comparable(event) {
  const e = {kind: event.kind, data: event.data, pos: event.pos, end: event.end};
  if (event.attributes) e.attributes = event.attributes.map(([n, v]) => `${n}=${v}`);
  return e;
}

// Every event through a Parser's handlers, in the shape scan() returns.
function parse(chunks, options) {
  const events = [];
  const token = (kind) => (data, pos, end) => { events.push({kind, data, pos, end}); };
  const parser = new zanhtml.Parser({
    onblock: token('block'), ontext: token('text'), oncomment: token('comment'),
    onscript: token('script'), ondtdtag: token('dtdtag'),
    ontag(data, attributes, pos, end) { events.push({kind: 'tag', data, pos, end, attributes}); },
    onerror(data, pos) { events.push({kind: 'error', data, pos, end: pos}); },
  }, options);
  for (const chunk of chunks) parser.write(chunk);
  parser.end();
  return events;
}

test('scan() gives qzscan\'s events for the fixtures', {skip: !qzscan && 'QZSCAN not set'}, () => {
  const files = fs.readdirSync(fixtures).filter((n) => n.endsWith('.html'));
  assert.ok(files.length > 0);
  for (const name of files) {
    const file = path.join(fixtures, name);
    // qzscan brings its own sanitizer runtime, if any: not the one preloaded for node.
    const env = {...process.env};
    delete env.LD_PRELOAD;
    const jsonl = spawnSync(qzscan, ['--format=jsonl', file], {encoding: 'utf8', env}).stdout;
    assert.ok(jsonl.length > 0, `qzscan gave nothing for ${name}`);
    const want = jsonl.split('\n').filter((l) => l).map(fromJsonl);
    const got = zanhtml.scan(fs.readFileSync(file), {lines: true}).map(comparable);
    assert.deepStrictEqual(got, want, name);
  }
});

test('a Parser fed in pieces gives the events of scan(), cut anywhere', () => {
  const whole = zanhtml.scan(page);
  assert.ok(whole.length > 15);
  for (let cut = 1; cut < page.length; ++cut)
    assert.deepStrictEqual(parse([page.subarray(0, cut), page.subarray(cut)]), whole, `cut at ${cut}`);
  const bytes = [];
  for (let i = 0; i < page.length; ++i) bytes.push(page.subarray(i, i + 1));
  assert.deepStrictEqual(parse(bytes), whole);
});

test('events, switches and encodings', () => {
  const tags = zanhtml.scan(page, {events: ['tag']});
  assert.ok(tags.every((e) => e.kind === 'tag'));
  assert.deepStrictEqual(tags[0], {kind: 'tag', data: 'p', pos: 18, end: 19, attributes: [['class', 'a'], ['id', 'b&c']]});
  assert.deepStrictEqual(zanhtml.scan(page, {events: ['OnTag', 'error']}).map((e) => e.kind),
                         zanhtml.scan(page).filter((e) => e.kind === 'tag' || e.kind === 'error').map((e) => e.kind));
  const raw = zanhtml.scan(page, {events: ['tag'], translate: false});
  assert.deepStrictEqual(raw[0].attributes[1], ['id', 'b&amp;c']);
  const texts = (options) => zanhtml.scan(Buffer.from('<p>a  &eacute;\n b'), {events: ['text'], ...options}).map((e) => e.data);
  assert.deepStrictEqual(texts({}), ['a é b']);
  assert.deepStrictEqual(texts({normalize: false}), ['a  é\n b']);
  assert.deepStrictEqual(texts({normalize: false, lines: true}), ['a  é\r\n b']);
  // Positions index the bytes given, unless lines is asked for.
  const text = zanhtml.scan(page, {events: ['text'], normalize: false})[0];
  assert.strictEqual(page.subarray(text.pos - 1, text.end - 1).toString(), 'Tom &amp; Jerry');
  assert.strictEqual(zanhtml.scan(page, {events: ['text'], lines: true})[0].pos, text.pos + 1);
  // A reference decodes to its Latin-1 byte: not UTF-8.
  assert.deepStrictEqual(texts({encoding: 'utf8'}), ['a \ufffd b']);
  assert.deepStrictEqual(zanhtml.scan(Buffer.from('<p>café'), {events: ['text'], encoding: 'utf8'})[0].data, 'café');
  const errors = zanhtml.scan(page, {events: ['error']});
  assert.deepStrictEqual(errors.map((e) => e.data), [5, 4, 5]);
  assert.strictEqual(zanhtml.errorText(5), "'>' in text");
  assert.strictEqual(zanhtml.scan(Buffer.alloc(0)).length, 0);
  assert.strictEqual(zanhtml.scan(new Uint8Array(Buffer.from('<b>x')))[1].data, 'b');
  assert.match(zanhtml.version, /^\d+\.\d+\.\d+$/);
});

test('names: many, long, and known from piece to piece', () => {
  // More names than the addon keeps as strings, and names longer than it keeps.
  const names = [];
  for (let i = 0; i < 1500; ++i) names.push(i % 7 ? `n${i}` : `a-very-long-attribute-name-${i}`);
  const doc = Buffer.from(names.map((n, i) => `<t${i % 40} ${n}=v${i} x=y>`).join('') + '<end>');
  const events = zanhtml.scan(doc, {events: ['tag']});
  assert.strictEqual(events.length, 1501);
  events.slice(0, 1500).forEach((e, i) => {
    assert.strictEqual(e.data, `t${i % 40}`);
    assert.deepStrictEqual(e.attributes, [[names[i], `v${i}`], ['x', 'y']]);
  });
  const pieces = [];
  for (let at = 0; at < doc.length; at += 97) pieces.push(doc.subarray(at, at + 97));
  assert.deepStrictEqual(parse(pieces).filter((e) => e.kind === 'tag'), events);
});

test('a handler that returns true stops the scan', () => {
  let seen = 0;
  const parser = new zanhtml.Parser({ontag() { ++seen; return seen === 2; }});
  parser.write(page.subarray(0, 30)).write(page.subarray(30)).end();
  assert.strictEqual(seen, 2);
});

test('wrong calls throw', () => {
  assert.throws(() => zanhtml.scan('<p>'), TypeError);
  assert.throws(() => zanhtml.scan(page, {events: ['nothing']}), TypeError);
  assert.throws(() => zanhtml.scan(page, {encoding: 'utf16'}), TypeError);
  const parser = new zanhtml.Parser({});
  parser.end('<p>');
  assert.throws(() => parser.write('<p>'), /after end/);
});

test('npm installs the module folder', {skip: spawnSync('npm', ['--version']).status !== 0 && 'npm not found'}, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zanhtml-npm-'));
  try {
    const folder = path.dirname(require.resolve(process.env.ZANHTML_NODE_MODULE || '../../../build/node/zanhtml'));
    execFileSync('npm', ['install', '--install-links', '--offline', '--no-audit', '--no-fund', '--silent', folder], {cwd: dir});
    const out = execFileSync(process.execPath, ['-e', "const z = require('zanhtml'); console.log(z.scan(Buffer.from('<a href=x>')).length)"], {cwd: dir, encoding: 'utf8'});
    assert.strictEqual(out.trim(), '2');
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
