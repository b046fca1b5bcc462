// zanhtml for Node: the scanner's events from a Buffer, whole (scan) or in pieces (Parser).
// The addon gathers the events of a piece into numbers and bytes; the strings are made and
// the handlers called here, so a piece costs one call into the addon, not one per event.
'use strict';

const native = require('./zanhtml.node');

// The addon's switches and kinds (zanhtml.h, src/Addon.c).
const TRANSLATE = 1;
const NORMALIZE = 2;
const LINES = 4;
const KINDS = ['block', 'tag', 'text', 'comment', 'script', 'dtdtag', 'error'];
const HANDLERS = ['onblock', 'ontag', 'ontext', 'oncomment', 'onscript', 'ondtdtag', 'onerror'];
const RECORD = 6;

// Unlike C's ZANHTML_DEFAULTS, lines is off unless asked: positions then index the bytes given
// (buffer.subarray(pos - 1, end - 1) is an event's raw source), as a Node program expects.
function flagsOf(options) {
  const o = options || {};
  return (o.translate === false ? 0 : TRANSLATE) | (o.normalize === false ? 0 : NORMALIZE) |
         (o.lines === true ? LINES : 0);
}

function wantedOf(events) {
  if (events === undefined) return (1 << KINDS.length) - 1;
  let wanted = 0;
  for (const name of events) {
    const kind = KINDS.indexOf(String(name).toLowerCase().replace(/^on/, ''));
    if (kind < 0) throw new TypeError(`unknown event '${name}'; known: ${KINDS.join(', ')}`);
    wanted |= 1 << kind;
  }
  return wanted;
}

// How the strings of a piece are made from its bytes: a function of the piece's bytes that
// gives the function of a string's start and stop. Latin-1 reads the bytes as one string and
// cuts it, which costs less a string than a call into Buffer.
function decoderOf(options) {
  const encoding = (options && options.encoding) || 'latin1';
  if (encoding === 'latin1') {
    return (bytes) => {
      const all = bytes.latin1Slice(0, bytes.length);
      return (start, stop) => all.substring(start, stop);
    };
  }
  if (encoding === 'utf8') return (bytes) => (start, stop) => bytes.utf8Slice(start, stop);
  throw new TypeError(`encoding '${encoding}': expected 'utf8' or 'latin1'`);
}

function checkBytes(data, what) {
  if (!(data instanceof Uint8Array)) throw new TypeError(`${what}: a Buffer or Uint8Array, not ${typeof data}`);
}

// A Parser also takes strings, as UTF-8.
function bytesOf(chunk, what) {
  if (typeof chunk === 'string') return Buffer.from(chunk);
  checkBytes(chunk, what);
  return chunk;
}

// The names new in a piece, appended to the names known; a name's start of -(k + 1) in a
// record is name k.
function addNames(names, found, text) {
  for (let i = 0; i < found.length; i += 2) names.push(text(found[i], found[i + 1]));
}

/** scan(buffer, {events, translate, normalize, lines, encoding}) -> [{kind, data, pos, end, attributes}] */
function scan(buffer, options) {
  checkBytes(buffer, 'scan()');
  const [records, bytes, , found] = native.scan(buffer, flagsOf(options), wantedOf(options && options.events));
  const text = decoderOf(options)(bytes);
  const names = [];
  addNames(names, found, text);
  const name = (start, stop) => start < 0 ? names[-start - 1] : text(start, stop);
  const events = [];
  for (let i = 0; i < records.length;) {
    const kind = records[i];
    const event = {kind: KINDS[kind], data: null, pos: records[i + 1], end: records[i + 2]};
    if (kind === 6) {
      event.data = records[i + 5];
      i += RECORD;
    } else if (kind === 1) {
      event.data = name(records[i + 3], records[i + 4]);
      const count = records[i + 5];
      const attributes = new Array(count);
      let a = i + RECORD;
      for (let k = 0; k < count; ++k, a += 4)
        attributes[k] = [name(records[a], records[a + 1]), text(records[a + 2], records[a + 3])];
      event.attributes = attributes;
      i = a;
    } else {
      event.data = text(records[i + 3], records[i + 4]);
      i += RECORD;
    }
    events.push(event);
  }
  return events;
}

/**
 * A document in pieces: write(chunk) as they come, then end(); the handlers get the events as
 * the text decides them, the same as scan() of the whole. Handlers (each optional; an event
 * without its handler is not prepared at all): onblock(raw, pos, end), ontag(name, attributes,
 * pos, end), ontext(text, pos, end), oncomment(text, pos, end), onscript(body, pos, end),
 * ondtdtag(content, pos, end), onerror(error, pos). A handler that returns true stops the scan.
 */
class Parser {
  constructor(handlers, options) {
    this.handlers = handlers || {};
    let wanted = 0;
    HANDLERS.forEach((name, kind) => {
      if (typeof this.handlers[name] === 'function') wanted |= 1 << kind;
    });
    this.decoder = decoderOf(options);
    this.flags = flagsOf(options);
    this.wanted = wanted;
    this.names = [];
    this.stream = null; // made by the first write: a document given whole to end() needs none
    this.stopped = false;
    this.ended = false;
  }

  write(chunk) {
    if (this.ended) throw new Error('write() after end()');
    chunk = bytesOf(chunk, 'write()');
    if (this.stream === null) this.stream = native.newStream(this.flags, this.wanted);
    if (!this.stopped) this.dispatch(native.feed(this.stream, chunk));
    return this;
  }

  end(chunk) {
    if (this.ended) throw new Error('end() after end()');
    if (chunk !== undefined && this.stream === null) {
      // The whole document at once: the one-call scan.
      this.ended = true;
      this.dispatch(native.scan(bytesOf(chunk, 'end()'), this.flags, this.wanted));
      return this;
    }
    if (chunk !== undefined) this.write(chunk);
    this.ended = true;
    if (this.stream === null) this.stream = native.newStream(this.flags, this.wanted);
    if (!this.stopped) this.dispatch(native.finish(this.stream));
    this.stream = null;
    return this;
  }

  dispatch([records, bytes, , found]) {
    const h = this.handlers, text = this.decoder(bytes), names = this.names;
    addNames(names, found, text);
    for (let i = 0; i < records.length;) {
      const kind = records[i], pos = records[i + 1], end = records[i + 2];
      let stop;
      if (kind === 1) {
        const count = records[i + 5];
        const attributes = new Array(count);
        let a = i + RECORD;
        for (let k = 0; k < count; ++k, a += 4) {
          const n = records[a];
          attributes[k] = [n < 0 ? names[-n - 1] : text(n, records[a + 1]),
                           text(records[a + 2], records[a + 3])];
        }
        const t = records[i + 3];
        stop = h.ontag(t < 0 ? names[-t - 1] : text(t, records[i + 4]), attributes, pos, end);
        i = a;
      } else if (kind === 6) {
        stop = h.onerror(records[i + 5], pos);
        i += RECORD;
      } else {
        stop = h[HANDLERS[kind]](text(records[i + 3], records[i + 4]), pos, end);
        i += RECORD;
      }
      if (stop === true) {
        this.stopped = true;
        return;
      }
    }
  }
}

/** The words for a markup error number: errorText(5) is "'>' in text". */
function errorText(error) {
  return native.errorText(error);
}

module.exports = {scan, Parser, errorText, version: native.version};
