// The Node module beside htmlparser2 over the corpus, in one process and in turns: each
// pass times every row once, so that all rows see the same spells of a busy machine, and the
// fastest pass of each row counts. Two ways of use:
//   all events: every handler adds up the lengths of the strings it gets (the module's events
//     but the raw blocks, which htmlparser2 does not have; its processing instructions and
//     CDATA beside the module's declarations), as bench/peers/htmlparser2.js does;
//   tags: only the tag handlers, with their attributes.
// htmlparser2 gets the page as a string (decoded before the clock starts), the module the
// Buffer as read. Prints one JSON line a row.
//
//   node zanhtml_node.js CORPUS_DIR MODULE_DIR NODE_MODULES_PARENT
'use strict';
const fs = require('fs');
const path = require('path');
const {createRequire} = require('module');

const [corpusDir, moduleDir, nodeDir] = process.argv.slice(2);
if (!corpusDir || !moduleDir) {
  console.error('usage: node zanhtml_node.js CORPUS_DIR MODULE_DIR [NODE_MODULES_PARENT]');
  process.exit(2);
}
const zanhtml = require(path.resolve(moduleDir));
let htmlparser2 = null;
if (nodeDir && fs.existsSync(path.join(nodeDir, 'node_modules', 'htmlparser2')))
  htmlparser2 = createRequire(path.join(nodeDir, 'package.json'))('htmlparser2');

const names = fs.readdirSync(corpusDir).filter((n) => n.endsWith('.html')).sort();
const buffers = names.map((n) => fs.readFileSync(path.join(corpusDir, n)));
const bytes = buffers.reduce((s, b) => s + b.length, 0);
const pages = buffers.map((b) => b.toString('utf8'));

let touched = 0;
const onTag = (name, attributes) => {
  touched += name.length;
  for (const [n, v] of attributes) touched += n.length + v.length;
};
const onToken = (text) => { touched += text.length; };
const zanAll = {ontag: onTag, ontext: onToken, oncomment: onToken, onscript: onToken,
                ondtdtag: onToken, onerror: (e, pos) => { touched += e; }};
const zanTags = {ontag: onTag};
const h2All = {
  onopentag(name, attribs) {
    touched += name.length;
    for (const key in attribs) touched += key.length + attribs[key].length;
  },
  onclosetag(name) { touched += name.length; },
  ontext(text) { touched += text.length; },
  oncomment(text) { touched += text.length; },
  onprocessinginstruction(name, data) { touched += name.length + data.length; },
  oncdatastart() { touched += 1; },
};
const h2Tags = {
  onopentag: h2All.onopentag,
  onclosetag: h2All.onclosetag,
};

const rows = [
  {name: 'node/zanhtml', run: () => { for (const b of buffers) new zanhtml.Parser(zanAll).end(b); }},
  {name: 'node/zanhtml_tags', run: () => { for (const b of buffers) new zanhtml.Parser(zanTags).end(b); }},
];
if (htmlparser2) {
  rows.push({name: 'node/htmlparser2', run: () => {
    for (const p of pages) new htmlparser2.Parser(h2All, {decodeEntities: true}).end(p);
  }});
  rows.push({name: 'node/htmlparser2_tags', run: () => {
    for (const p of pages) new htmlparser2.Parser(h2Tags, {decodeEntities: true}).end(p);
  }});
}

function time(row) {
  touched = 0;
  const start = process.hrtime.bigint();
  row.run();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  row.touched = touched;
  return ms;
}

for (let i = 0; i < 3; ++i) rows.forEach(time); // the JIT warms up
for (const row of rows) row.times = [];
const deadline = Date.now() + 20000;
while (rows[0].times.length < 5 || (Date.now() < deadline && rows[0].times.length < 30))
  for (const row of rows) row.times.push(time(row));
const version = htmlparser2 ? JSON.parse(fs.readFileSync(path.join(nodeDir, 'node_modules', 'htmlparser2', 'package.json'), 'utf8')).version : '';
for (const row of rows) {
  const sorted = [...row.times].sort((a, b) => a - b);
  console.log(JSON.stringify({
    name: row.name, total_ms: sorted[0], median_ms: sorted[sorted.length >> 1], passes: sorted.length,
    pages: pages.length, bytes, touched: row.touched,
    version: row.name.includes('htmlparser2') ? `htmlparser2 ${version}, node ${process.version}` : `zanhtml ${zanhtml.version}, node ${process.version}`,
  }));
}
