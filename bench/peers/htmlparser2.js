// htmlparser2 over the corpus: every page is read and decoded first, then only the parse is
// timed. The handlers add up the lengths of what they get. Prints one JSON line.
//
//   node htmlparser2.js CORPUS_DIR NODE_MODULES_PARENT
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

const [corpusDir, nodeDir] = process.argv.slice(2);
if (!corpusDir || !nodeDir) {
  console.error('usage: node htmlparser2.js CORPUS_DIR NODE_DIR');
  process.exit(2);
}
const { Parser } = createRequire(path.join(nodeDir, 'package.json'))('htmlparser2');

const names = fs.readdirSync(corpusDir).filter((n) => n.endsWith('.html')).sort();
const buffers = names.map((n) => fs.readFileSync(path.join(corpusDir, n)));
const bytes = buffers.reduce((s, b) => s + b.length, 0);
const pages = buffers.map((b) => b.toString('utf8'));

let touched = 0;
const handler = {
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

function pass() {
  touched = 0;
  const start = process.hrtime.bigint();
  for (const page of pages) {
    const parser = new Parser(handler, { decodeEntities: true });
    parser.end(page);
  }
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// Warm the JIT up, then take the fastest of several passes.
for (let i = 0; i < 3; ++i) pass();
const times = [];
const deadline = Date.now() + 3000;
while (times.length < 5 || (Date.now() < deadline && times.length < 30)) times.push(pass());
times.sort((a, b) => a - b);
const version = JSON.parse(
  fs.readFileSync(path.join(nodeDir, 'node_modules', 'htmlparser2', 'package.json'), 'utf8')).version;
console.log(JSON.stringify({
  name: 'peer/htmlparser2', total_ms: times[0], passes: times.length,
  pages: pages.length, bytes, touched, version: `htmlparser2 ${version}, node ${process.version}`,
}));
