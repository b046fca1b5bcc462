/*
 * Turns parser callbacks into text in a growing buffer, one line per event. Each callback starts
 * its line through begin, which also looks up line and column when the log has a stream, then
 * appends length-prefixed strings and closes the line. The buffer functions are shared with the
 * jsonl reader, so both sides format numbers and strings identically and the results can be
 * compared byte for byte.
 */
#include "EventLog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps a NUL after the content that size doesn't count, hence the extra 1. Room doubles from 256:
   with 250 bytes held, adding 10 needs 261 and gives 512. Adding zero bytes still allocates, which
   makes data a valid empty string. */
void zan_buffer_add(zan_buffer* buffer, const void* data, size_t size) {
  if (buffer->size + size + 1 > buffer->room) {
    size_t room = buffer->room ? buffer->room : 256;
    while (buffer->size + size + 1 > room) room *= 2;
    buffer->data = realloc(buffer->data, room);
    if (buffer->data == NULL) {
      fprintf(stderr, "out of memory\n");
      exit(2);
    }
    buffer->room = room;
  }
  /* An empty piece may come with a null pointer, which memcpy must not be given. */
  if (size != 0) memcpy(buffer->data + buffer->size, data, size);
  buffer->size += size;
  buffer->data[buffer->size] = '\0';
}

void zan_buffer_add_text(zan_buffer* buffer, const char* text) {
  zan_buffer_add(buffer, text, strlen(text));
}

void zan_buffer_add_number(zan_buffer* buffer, int64_t number) {
  char digits[32];
  snprintf(digits, sizeof digits, " %lld", (long long)number);
  zan_buffer_add_text(buffer, digits);
}

/* The length in front keeps strings holding colons or newlines unambiguous: "a:b" becomes "
   3:a:b". */
void zan_buffer_add_string(zan_buffer* buffer, const char* data, size_t size) {
  zan_buffer_add_number(buffer, (int64_t)size);
  zan_buffer_add(buffer, ":", 1);
  zan_buffer_add(buffer, data, size);
}

/* Leaves an empty buffer that can be filled again. */
void zan_buffer_free(zan_buffer* buffer) {
  free(buffer->data);
  buffer->data = NULL;
  buffer->size = buffer->room = 0;
}

void zan_log_event(zan_buffer* buffer, char kind, int64_t pos, int64_t end, int64_t line,
                   int64_t column) {
  zan_buffer_add(buffer, &kind, 1);
  zan_buffer_add_number(buffer, pos);
  zan_buffer_add_number(buffer, end);
  zan_buffer_add_number(buffer, line);
  zan_buffer_add_number(buffer, column);
}

/* Returns 1 on the event numbered stop_at. The count is raised before the comparison, so a stop_at
   of 0 doesn't match the first event. Callers pass the result through end_line, so the stopping
   event still gets its whole line. */
static int begin(zan_event_log* log, char kind, int64_t pos, int64_t end) {
  int64_t line = 0, column = 0;
  if (log->stream != NULL && zanhtml_locate(log->stream, pos, &line, &column) != ZANHTML_OK) {
    fprintf(stderr, "zanhtml_locate refused position %lld\n", (long long)pos);
    exit(2);
  }
  zan_log_event(&log->text, kind, pos, end, line, column);
  return ++log->events == log->stop_at;
}

static int end_line(zan_event_log* log, int stop) {
  zan_buffer_add(&log->text, "\n", 1);
  return stop;
}

static int token(void* user, char kind, const zanhtml_token* token) {
  zan_event_log* log = user;
  const int stop = begin(log, kind, token->pos, token->end);
  zan_buffer_add_string(&log->text, token->data, token->size);
  return end_line(log, stop);
}

static int on_block(void* user, const zanhtml_token* t) {
  return token(user, 'B', t);
}
static int on_text(void* user, const zanhtml_token* t) {
  return token(user, 'X', t);
}
static int on_comment(void* user, const zanhtml_token* t) {
  return token(user, 'C', t);
}
static int on_script(void* user, const zanhtml_token* t) {
  return token(user, 'S', t);
}
static int on_dtd_tag(void* user, const zanhtml_token* t) {
  return token(user, 'D', t);
}

/* Writes the name, the attribute count, then each attribute as one string: href with value x gives
   " 6:href=x". */
static int on_tag(void* user, const zanhtml_tag* tag) {
  zan_event_log* log = user;
  const int stop = begin(log, 'T', tag->pos, tag->end);
  zan_buffer item = {0};
  size_t i;
  zan_buffer_add_string(&log->text, tag->name, tag->name_size);
  zan_buffer_add_number(&log->text, (int64_t)tag->attribute_count);
  /* qzscan's items are name=value */
  for (i = 0; i < tag->attribute_count; ++i) {
    const zanhtml_attribute* a = &tag->attributes[i];
    /* Resetting only the size reuses the allocation for the next attribute. */
    item.size = 0;
    zan_buffer_add(&item, a->name, a->name_size);
    zan_buffer_add(&item, "=", 1);
    zan_buffer_add(&item, a->value, a->value_size);
    zan_buffer_add_string(&log->text, item.data, item.size);
  }
  zan_buffer_free(&item);
  return end_line(log, stop);
}

static int on_error(void* user, int error, int64_t pos) {
  zan_event_log* log = user;
  /* An error has a single position, so it serves as both pos and end. */
  const int stop = begin(log, 'E', pos, pos);
  const char* words = zanhtml_error_text(error);
  zan_buffer_add_number(&log->text, error);
  zan_buffer_add_string(&log->text, words, strlen(words));
  return end_line(log, stop);
}

const zanhtml_callbacks zan_log_callbacks = {on_block,  on_tag,     on_text, on_comment,
                                             on_script, on_dtd_tag, on_error};

char* zan_read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  zan_buffer content = {0};
  char piece[65536];
  size_t n;
  if (file == NULL) return NULL;
  /* Makes an empty file return an allocated empty string, distinct from the NULL of a failed open.
     The caller frees the result. */
  zan_buffer_add(&content, "", 0);
  while ((n = fread(piece, 1, sizeof piece, file)) > 0) zan_buffer_add(&content, piece, n);
  fclose(file);
  *size = content.size;
  return content.data;
}
