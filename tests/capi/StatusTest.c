/* The C API's contract beside the events: stopping by a callback's return, misuse, the
 * failures (out of memory, a block over the limit) and their words. */
#define _GNU_SOURCE

#include "EventLog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

static int checks, failures;

#define CHECK(cond)                                                                                \
  do {                                                                                             \
    ++checks;                                                                                      \
    if (!(cond)) {                                                                                 \
      ++failures;                                                                                  \
      fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);                              \
    }                                                                                              \
  } while (0)

static const char page[] = "<!DOCTYPE html>\n<p class=a id='b'>Tom &amp; Jerry</p>\n"
                           "<!-- note --><script>x<y</script>x>y<a<b>\n<i>end";

static long count_events(unsigned flags) {
  zan_event_log log = {{0}, NULL, 0, 0};
  CHECK(zanhtml_scan(page, sizeof page - 1, flags, &zan_log_callbacks, &log) == ZANHTML_OK);
  zan_buffer_free(&log.text);
  return log.events;
}

/* A callback's non-zero return, at each event in turn: that event is the last one, both for
 * the one-call scan and for a stream, and later feeds scan nothing. */
static void test_stop(void) {
  const long total = count_events(ZANHTML_DEFAULTS);
  long stop;
  CHECK(total > 10);
  for (stop = 1; stop <= total; ++stop) {
    zan_event_log log = {{0}, NULL, 0, 0};
    zanhtml_stream* stream;
    size_t at;
    int status = ZANHTML_OK;
    log.stop_at = stop;
    CHECK(zanhtml_scan(page, sizeof page - 1, ZANHTML_DEFAULTS, &zan_log_callbacks, &log) ==
          ZANHTML_STOPPED);
    CHECK(log.events == stop);
    zan_buffer_free(&log.text);

    log.events = 0;
    CHECK(zanhtml_stream_new(&stream, ZANHTML_DEFAULTS, &zan_log_callbacks, &log) == ZANHTML_OK);
    for (at = 0; at < sizeof page - 1; at += 3) {
      const int s = zanhtml_feed(stream, page + at, at + 3 <= sizeof page - 1 ? 3 : 1);
      CHECK(s == ZANHTML_OK || s == ZANHTML_STOPPED);
      if (status == ZANHTML_STOPPED) CHECK(s == ZANHTML_STOPPED);
      status = s;
    }
    {
      const int s = zanhtml_finish(stream);
      if (status == ZANHTML_STOPPED) CHECK(s == ZANHTML_STOPPED);
      CHECK(s == ZANHTML_STOPPED);
    }
    CHECK(log.events == stop);
    CHECK(zanhtml_feed(stream, "x", 1) == ZANHTML_MISUSE);
    zanhtml_free(stream);
    zan_buffer_free(&log.text);
  }
}

/* Calls that are refused, and leave the stream as it was. */
static zanhtml_stream* reentered;
static int reentry_status = 99;
static int reenter_on_tag(void* user, const zanhtml_tag* tag) {
  (void)user;
  (void)tag;
  reentry_status = zanhtml_feed(reentered, "<b>", 3);
  if (reentry_status == ZANHTML_MISUSE) reentry_status = zanhtml_finish(reentered);
  return 0;
}
static int free_on_tag(void* user, const zanhtml_tag* tag) {
  int* tags = user;
  (void)tag;
  if (++*tags == 1) zanhtml_free(reentered);
  return 0;
}

/* Positions asked of zanhtml_locate only rise, and stay within the text fed. */
static int located[4];
static int locate_on_tag(void* user, const zanhtml_tag* tag) {
  int64_t line, column;
  (void)user;
  located[0] += zanhtml_locate(reentered, tag->pos, &line, &column) == ZANHTML_OK;
  located[1] += zanhtml_locate(reentered, tag->pos - 1, &line, &column) == ZANHTML_MISUSE;
  located[2] += zanhtml_locate(reentered, 1000000, &line, &column) == ZANHTML_MISUSE;
  located[3] += zanhtml_locate(reentered, tag->pos, NULL, &column) == ZANHTML_MISUSE;
  return 0;
}

static void test_misuse(void) {
  zanhtml_stream* stream = (zanhtml_stream*)&stream;
  zanhtml_callbacks callbacks;
  int64_t line, column;
  int tags = 0;
  CHECK(zanhtml_stream_new(NULL, 0, NULL, NULL) == ZANHTML_MISUSE);
  CHECK(zanhtml_stream_new(&stream, 0x100, NULL, NULL) == ZANHTML_MISUSE);
  CHECK(stream == NULL);
  CHECK(zanhtml_feed(NULL, "x", 1) == ZANHTML_MISUSE);
  CHECK(zanhtml_finish(NULL) == ZANHTML_MISUSE);
  CHECK(zanhtml_locate(NULL, 1, &line, &column) == ZANHTML_MISUSE);
  CHECK(zanhtml_nul_offset(NULL) == -1);
  zanhtml_free(NULL);
  CHECK(zanhtml_scan(NULL, 1, 0, NULL, NULL) == ZANHTML_MISUSE);
  CHECK(zanhtml_scan(page, 4, ZANHTML_LOCATE, NULL, NULL) == ZANHTML_MISUSE);
  CHECK(zanhtml_scan(page, 4, 0x40, NULL, NULL) == ZANHTML_MISUSE);
  CHECK(zanhtml_scan(NULL, 0, ZANHTML_DEFAULTS, NULL, NULL) == ZANHTML_OK);

  /* No callbacks: a scan for nothing but the status. */
  CHECK(zanhtml_stream_new(&stream, ZANHTML_DEFAULTS, NULL, NULL) == ZANHTML_OK);
  CHECK(zanhtml_feed(stream, NULL, 1) == ZANHTML_MISUSE);
  CHECK(zanhtml_feed(stream, NULL, 0) == ZANHTML_OK);
  CHECK(zanhtml_feed(stream, page, sizeof page - 1) == ZANHTML_OK);
  CHECK(zanhtml_locate(stream, 1, &line, &column) == ZANHTML_MISUSE); /* no ZANHTML_LOCATE */
  CHECK(zanhtml_finish(stream) == ZANHTML_OK);
  CHECK(zanhtml_finish(stream) == ZANHTML_MISUSE);
  CHECK(zanhtml_feed(stream, "x", 1) == ZANHTML_MISUSE);
  CHECK(zanhtml_feed(stream, NULL, 0) == ZANHTML_MISUSE);
  zanhtml_free(stream);

  /* Outside a callback, locate has nothing to answer. */
  CHECK(zanhtml_stream_new(&stream, ZANHTML_LOCATE, NULL, NULL) == ZANHTML_OK);
  CHECK(zanhtml_locate(stream, 1, &line, &column) == ZANHTML_MISUSE);
  zanhtml_free(stream);

  /* Feed and finish inside a callback are refused; the scan goes on. */
  memset(&callbacks, 0, sizeof callbacks);
  callbacks.on_tag = reenter_on_tag;
  CHECK(zanhtml_stream_new(&reentered, 0, &callbacks, NULL) == ZANHTML_OK);
  CHECK(zanhtml_feed(reentered, "<a>", 3) == ZANHTML_OK);
  CHECK(zanhtml_finish(reentered) == ZANHTML_OK);
  CHECK(reentry_status == ZANHTML_MISUSE);
  zanhtml_free(reentered);

  callbacks.on_tag = locate_on_tag;
  CHECK(zanhtml_stream_new(&reentered, ZANHTML_LOCATE, &callbacks, NULL) == ZANHTML_OK);
  CHECK(zanhtml_feed(reentered, "<a>\n<b>", 7) == ZANHTML_OK);
  CHECK(zanhtml_feed(reentered, "\n<c>", 4) == ZANHTML_OK);
  CHECK(zanhtml_finish(reentered) == ZANHTML_OK);
  CHECK(located[0] == 3 && located[1] == 3 && located[2] == 3 && located[3] == 3);
  zanhtml_free(reentered);

  /* Free inside a callback waits for the feed to return (the sanitizers watch). */
  callbacks.on_tag = free_on_tag;
  CHECK(zanhtml_stream_new(&reentered, 0, &callbacks, &tags) == ZANHTML_OK);
  CHECK(zanhtml_feed(reentered, "<a><b><c>x", 10) == ZANHTML_OK);
  CHECK(tags == 3);
}

static void test_words(void) {
  static const int statuses[] = {
      ZANHTML_OK,     ZANHTML_STOPPED, ZANHTML_OUT_OF_MEMORY, ZANHTML_BLOCK_TOO_LONG,
      ZANHTML_MISUSE, ZANHTML_FAILED};
  static const int errors[] = {1, 2, 4, 5, 6};
  size_t i, j;
  for (i = 0; i < sizeof statuses / sizeof *statuses; ++i) {
    CHECK(strcmp(zanhtml_status_text(statuses[i]), "unknown status") != 0);
    for (j = 0; j < i; ++j)
      CHECK(strcmp(zanhtml_status_text(statuses[i]), zanhtml_status_text(statuses[j])) != 0);
  }
  CHECK(strcmp(zanhtml_status_text(7), "unknown status") == 0);
  CHECK(strcmp(zanhtml_status_text(ZANHTML_OUT_OF_MEMORY), "out of memory") == 0);
  for (i = 0; i < sizeof errors / sizeof *errors; ++i)
    CHECK(strcmp(zanhtml_error_text(errors[i]), "unknown error") != 0);
  CHECK(strcmp(zanhtml_error_text(ZANHTML_GREATER_THAN_IN_TEXT), "'>' in text") == 0);
  CHECK(strcmp(zanhtml_error_text(3), "unknown error") == 0);
  CHECK(strcmp(zanhtml_version(), ZAN_EXPECTED_VERSION) == 0);
}

/* With ZANHTML_LINES the text ends at the first NUL, and the stream says where it was. */
static void test_nul(void) {
  zanhtml_stream* stream;
  zan_event_log log = {{0}, NULL, 0, 0};
  CHECK(zanhtml_stream_new(&stream, ZANHTML_DEFAULTS, &zan_log_callbacks, &log) == ZANHTML_OK);
  CHECK(zanhtml_nul_offset(stream) == -1);
  CHECK(zanhtml_feed(stream, "<a>x", 4) == ZANHTML_OK);
  CHECK(zanhtml_feed(stream, "y\0<b>", 5) == ZANHTML_OK);
  CHECK(zanhtml_finish(stream) == ZANHTML_OK);
  CHECK(zanhtml_nul_offset(stream) == 5);
  CHECK(strstr(log.text.data, "<b>") == NULL);
  CHECK(strstr(log.text.data, "X 4 6 0 0 2:xy\n") != NULL);
  zanhtml_free(stream);
  zan_buffer_free(&log.text);
}

/* Out of memory: the allocations the library makes fail, from the n-th on (malloc is
 * replaced for the whole process; the sanitizers' own allocator cannot be). */
#if defined(__SANITIZE_ADDRESS__)
#define ZAN_FAILING_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAN_FAILING_MALLOC 0
#endif
#endif
#ifndef ZAN_FAILING_MALLOC
#define ZAN_FAILING_MALLOC 1
#endif

#if ZAN_FAILING_MALLOC
extern void* __libc_malloc(size_t size);
static long mallocs_left = -1; /* -1: no failure */
void* malloc(size_t size) {
  if (mallocs_left == 0) return NULL;
  if (mallocs_left > 0) --mallocs_left;
  return __libc_malloc(size);
}

static void test_out_of_memory(void) {
  long n;
  int seen = 0;
  /* Each allocation in turn fails: every call answers a status, never more than that. */
  for (n = 0; n < 40; ++n) {
    zanhtml_stream* stream = NULL;
    zan_event_log log = {{0}, NULL, 0, 0};
    int status, second;
    log.text.data = __libc_malloc(1 << 16); /* the log's own room is made beforehand */
    log.text.room = 1 << 16;
    log.text.data[0] = '\0';
    mallocs_left = n;
    status = zanhtml_stream_new(&stream, ZANHTML_DEFAULTS, &zan_log_callbacks, &log);
    if (status == ZANHTML_OK) status = zanhtml_feed(stream, page, sizeof page - 1);
    if (status == ZANHTML_OK) status = zanhtml_finish(stream);
    mallocs_left = -1;
    CHECK(status == ZANHTML_OK || status == ZANHTML_OUT_OF_MEMORY);
    if (status == ZANHTML_OUT_OF_MEMORY) {
      ++seen;
      if (stream != NULL) {
        second = zanhtml_feed(stream, "x", 1);
        CHECK(second == ZANHTML_OUT_OF_MEMORY || second == ZANHTML_MISUSE);
      }
    }
    zanhtml_free(stream);
    free(log.text.data);
    mallocs_left = n;
    status = zanhtml_scan(page, sizeof page - 1, ZANHTML_DEFAULTS, NULL, NULL);
    mallocs_left = -1;
    CHECK(status == ZANHTML_OK || status == ZANHTML_OUT_OF_MEMORY);
  }
  CHECK(seen > 0);
}
#else
static void test_out_of_memory(void) {
  printf("out of memory: skipped under the address sanitizer (malloc cannot be replaced)\n");
}
#endif

/* One piece over the core's block limit, never touched: the stream refuses it for good. */
static void test_block_too_long(void) {
  const size_t size = (size_t)1 << 31;
  zanhtml_stream* stream;
  void* big = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (big == MAP_FAILED) {
    printf("block too long: skipped, no 2 GiB of address space\n");
    return;
  }
  CHECK(zanhtml_stream_new(&stream, 0, NULL, NULL) == ZANHTML_OK);
  CHECK(zanhtml_feed(stream, big, size) == ZANHTML_BLOCK_TOO_LONG);
  CHECK(zanhtml_feed(stream, "<a>", 3) == ZANHTML_BLOCK_TOO_LONG);
  CHECK(zanhtml_finish(stream) == ZANHTML_BLOCK_TOO_LONG);
  CHECK(zanhtml_finish(stream) == ZANHTML_MISUSE);
  zanhtml_free(stream);
  munmap(big, size);
}

int main(void) {
  test_stop();
  test_misuse();
  test_words();
  test_nul();
  test_out_of_memory();
  test_block_too_long();
  printf("%d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
