/* The events of a scan written down as text, one line an event, so that two scans compare
 * with memcmp: the C API's callbacks write them (EventLog.c), and so does the reading of
 * qzscan's jsonl (JsonlEvents.c). A line: the kind's letter, pos, end, line and column (0 0
 * when not located), then the event's strings, each as its length, ':' and its bytes. */
#ifndef ZAN_TESTS_CAPI_EVENT_LOG_H
#define ZAN_TESTS_CAPI_EVENT_LOG_H

#include "zanhtml.h"

#include <stddef.h>
#include <stdint.h>

typedef struct zan_buffer {
  char* data;
  size_t size, room;
} zan_buffer;

void zan_buffer_add(zan_buffer* buffer, const void* data, size_t size);
void zan_buffer_add_text(zan_buffer* buffer, const char* text);
void zan_buffer_add_number(zan_buffer* buffer, int64_t number);
void zan_buffer_add_string(zan_buffer* buffer, const char* data, size_t size);
void zan_buffer_free(zan_buffer* buffer);

/* What the callbacks write to; user pointer of zan_log_callbacks. */
typedef struct zan_event_log {
  zan_buffer text;
  zanhtml_stream* stream; /* for zanhtml_locate, when locating */
  long events;            /* callbacks made */
  long stop_at;           /* the callback that returns non-zero (1-based), or 0 */
} zan_event_log;

/* Every callback, writing to a zan_event_log. */
extern const zanhtml_callbacks zan_log_callbacks;

/* The start of an event line: kind, pos, end, line, column. */
void zan_log_event(zan_buffer* buffer, char kind, int64_t pos, int64_t end, int64_t line,
                   int64_t column);

/* Reads a whole file; NULL when it cannot. */
char* zan_read_file(const char* path, size_t* size);

#endif
