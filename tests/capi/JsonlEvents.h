/* qzscan's jsonl (--format=jsonl, Latin-1 strings) read back into event-log lines. */
#ifndef ZAN_TESTS_CAPI_JSONL_EVENTS_H
#define ZAN_TESTS_CAPI_JSONL_EVENTS_H

#include "EventLog.h"

/* Appends the events of the jsonl text to log, located (line and column) when located is
 * non-zero; returns 0 when a line is not what qzscan writes. */
int zan_jsonl_events(const char* jsonl, size_t size, int located, zan_buffer* log);

#endif
