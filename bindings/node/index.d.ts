// Types of the zanhtml module.

/** The kinds of event, as scan() names them. */
export type EventKind = 'block' | 'tag' | 'text' | 'comment' | 'script' | 'dtdtag' | 'error';

export interface ScanOptions {
  /** Decode character references in names, values and texts (default true). */
  translate?: boolean;
  /** Collapse white space in names, values and texts (default true). */
  normalize?: boolean;
  /** Scan the component's text, as qzscan does: lines end in CR LF, the text ends at the first
   * NUL (default false: the bytes as given, so that positions index them). */
  lines?: boolean;
  /** How bytes become strings: 'latin1' (default) makes each byte its character, as qzscan's
   * jsonl does, so Buffer.from(s, 'latin1') gives the bytes back; 'utf8' reads UTF-8. */
  encoding?: 'utf8' | 'latin1';
}

export interface Event {
  kind: EventKind;
  /** The token; the tag's name ('/p' for an end tag); the error number. */
  data: string | number;
  /** 1-based byte position of the raw source in the scanned text. */
  pos: number;
  /** The position after it. */
  end: number;
  /** For a tag: [name, value] pairs in document order. */
  attributes?: Array<[string, string]>;
}

/** Scans a whole document; with events, only the kinds listed (for example ['tag']). */
export function scan(buffer: Uint8Array, options?: ScanOptions & { events?: EventKind[] }): Event[];

/** The handlers of a Parser; each is optional, and true from one stops the scan. */
export interface Handlers {
  onblock?(raw: string, pos: number, end: number): boolean | void;
  ontag?(name: string, attributes: Array<[string, string]>, pos: number, end: number): boolean | void;
  ontext?(text: string, pos: number, end: number): boolean | void;
  oncomment?(text: string, pos: number, end: number): boolean | void;
  onscript?(body: string, pos: number, end: number): boolean | void;
  ondtdtag?(content: string, pos: number, end: number): boolean | void;
  onerror?(error: number, pos: number): boolean | void;
}

/** A document in pieces: write() each, then end(). */
export class Parser {
  constructor(handlers: Handlers, options?: ScanOptions);
  write(chunk: Uint8Array | string): this;
  end(chunk?: Uint8Array | string): this;
}

/** The words for a markup error number. */
export function errorText(error: number): string;

/** The library's version. */
export const version: string;
