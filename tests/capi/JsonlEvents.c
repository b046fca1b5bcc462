/*
 * Parses jsonl one line at a time with a small cursor-based JSON reader and writes each object as
 * an event-log line. The values of an object are collected first and written only once its closing
 * brace is reached, so the order of its keys doesn't matter. Helpers return 0 on unexpected input,
 * and that result travels up until the whole conversion stops.
 */
#include "JsonlEvents.h"

#include <stdlib.h>
#include <string.h>

/* The unread part of one line; end is exclusive. */
typedef struct reader {
  const char* at;
  const char* end;
} reader;

static void skip_blanks(reader* r) {
  while (r->at < r->end && (*r->at == ' ' || *r->at == '\t')) ++r->at;
}

/* Consumes c only when it is the next non-blank character, so callers can use it to test for
   alternatives. Blanks before it are skipped either way. */
static int take(reader* r, char c) {
  skip_blanks(r);
  if (r->at >= r->end || *r->at != c) return 0;
  ++r->at;
  return 1;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* A JSON string whose characters are Latin-1 bytes: each one U+0000 to U+00FF. */
static int read_string(reader* r, zan_buffer* out) {
  /* Reuses the caller's allocation; adding nothing still ends the text with NUL, so even an empty
     key can go to strcmp. */
  out->size = 0;
  zan_buffer_add(out, "", 0);
  if (!take(r, '"')) return 0;
  while (r->at < r->end) {
    unsigned char c = (unsigned char)*r->at++;
    unsigned code;
    char byte;
    if (c == '"') return 1;
    if (c == '\\') {
      if (r->at >= r->end) return 0;
      c = (unsigned char)*r->at++;
      switch (c) {
      case 'n': code = '\n'; break;
      case 'r': code = '\r'; break;
      case 't': code = '\t'; break;
      case 'b': code = '\b'; break;
      case 'f': code = '\f'; break;
      case 'u': {
        int i;
        code = 0;
        /* All four hex digits must lie inside the line before any is read. */
        if (r->end - r->at < 4) return 0;
        for (i = 0; i < 4; ++i) {
          const int d = hex_digit(*r->at++);
          if (d < 0) return 0;
          code = code * 16 + (unsigned)d;
        }
        break;
      }
      default: code = c; /* " \ / */
      }
    } else if (c < 0x80) {
      code = c;
    } else if ((c & 0xe0) == 0xc0 && r->at < r->end) {
      /* Joins a two-byte UTF-8 sequence: C3 A9 gives 3 << 6 | 0x29, which is E9. */
      code = (unsigned)(c & 0x1f) << 6 | ((unsigned char)*r->at++ & 0x3f);
    } else {
      return 0;
    }
    if (code > 0xff) return 0;
    byte = (char)code;
    zan_buffer_add(out, &byte, 1);
  }
  return 0;
}

static int read_number(reader* r, int64_t* number) {
  char* end;
  skip_blanks(r);
  *number = strtoll(r->at, &end, 10);
  /* strtoll leaves end at the start when it finds no digits. */
  if (end == r->at) return 0;
  r->at = end;
  return 1;
}

/* The two tables run in parallel, and the letters must match those the callbacks in EventLog.c
   pass to begin. An unknown event name gives 0, which read_line treats as failure. */
static char kind_letter(const char* event) {
  static const char* const names[] = {"OnBlock",  "OnTag",    "OnText", "OnComment",
                                      "OnScript", "OnDTDTag", "OnError"};
  static const char letters[] = "BTXCSDE";
  int i;
  for (i = 0; i < 7; ++i)
    if (strcmp(event, names[i]) == 0) return letters[i];
  return 0;
}

/* One line: {"event":...,"token"|"tag"+"attributes"|"error"+"message",...}. */
static int read_line(reader* r, int located, zan_buffer* log) {
  zan_buffer key = {0}, event = {0}, data = {0}, message = {0}, items = {0}, item = {0};
  int64_t pos = 0, end = 0, line = 0, column = 0, error = 0, count = 0;
  int ok = take(r, '{');
  while (ok && !take(r, '}')) {
    ok = read_string(r, &key) && take(r, ':');
    if (!ok) break;
    if (strcmp(key.data, "event") == 0) {
      ok = read_string(r, &event);
    } else if (strcmp(key.data, "token") == 0 || strcmp(key.data, "tag") == 0) {
      ok = read_string(r, &data);
    } else if (strcmp(key.data, "message") == 0) {
      ok = read_string(r, &message);
    } else if (strcmp(key.data, "file") == 0) {
      /* The file name is parsed only to get past it; item is overwritten by the next use. */
      ok = read_string(r, &item);
    } else if (strcmp(key.data, "attributes") == 0) {
      ok = take(r, '[');
      while (ok && !take(r, ']')) {
        ok = read_string(r, &item);
        /* Items gather in their own buffer, already length-prefixed, because the tag name and the
           count must precede them in the log. */
        if (ok) zan_buffer_add_string(&items, item.data, item.size);
        ++count;
        /* A closing bracket is stepped back over so that the loop condition consumes it and ends
           the loop. */
        if (ok && !take(r, ',')) ok = take(r, ']') ? (--r->at, 1) : 0;
      }
    } else {
      int64_t* target = strcmp(key.data, "pos") == 0     ? &pos
                        : strcmp(key.data, "end") == 0   ? &end
                        : strcmp(key.data, "line") == 0  ? &line
                        : strcmp(key.data, "col") == 0   ? &column
                        : strcmp(key.data, "error") == 0 ? &error
                                                         : NULL;
      /* A key outside the known set fails the line, so a new field in the jsonl has to be added
         here. */
      ok = target != NULL && read_number(r, target);
    }
    /* As with the array, the brace is put back for the loop condition to take. */
    if (ok && !take(r, ',')) ok = take(r, '}') ? (--r->at, 1) : 0;
  }
  /* event.data is still NULL when the object had no event key. */
  if (ok && event.data != NULL && kind_letter(event.data) != 0) {
    const char kind = kind_letter(event.data);
    /* Unlocated lines carry 0 0, as begin writes when the log has no stream. */
    zan_log_event(log, kind, pos, end, located ? line : 0, located ? column : 0);
    if (kind == 'E') {
      zan_buffer_add_number(log, error);
      zan_buffer_add_string(log, message.data, message.size);
    } else {
      /* Without a token or tag key, data was never allocated and an empty string is logged. */
      zan_buffer_add_string(log, data.data ? data.data : "", data.size);
      if (kind == 'T') {
        zan_buffer_add_number(log, count);
        zan_buffer_add(log, items.data, items.size);
      }
    }
    zan_buffer_add(log, "\n", 1);
  } else {
    ok = 0;
  }
  zan_buffer_free(&key);
  zan_buffer_free(&event);
  zan_buffer_free(&data);
  zan_buffer_free(&message);
  zan_buffer_free(&items);
  zan_buffer_free(&item);
  return ok;
}

/* Empty input succeeds and adds nothing. On failure, the lines converted before the bad one stay
   in log. */
int zan_jsonl_events(const char* jsonl, size_t size, int located, zan_buffer* log) {
  const char* at = jsonl;
  const char* const end = jsonl + size;
  while (at < end) {
    const char* line_end = memchr(at, '\n', (size_t)(end - at));
    reader r;
    /* The last line may lack its newline. */
    if (line_end == NULL) line_end = end;
    r.at = at;
    r.end = line_end;
    if (!read_line(&r, located, log)) return 0;
    at = line_end + 1;
  }
  return 1;
}
