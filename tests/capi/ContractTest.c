/* The C API's events against qzscan's jsonl, for the fixtures and the real pages of the
 * benchmark corpus (when it is installed: bench/corpus.sh), whole and in pieces cut every way.
 *
 *   capi_contract_test QZSCAN FILE...   (a folder stands for its .html files) */
#define _POSIX_C_SOURCE 200809L

#include "EventLog.h"
#include "JsonlEvents.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static const char* qzscan;
static int checks, failures;

/* Where two logs part, for the message. */
static void report(const char* what, const char* path, const zan_buffer* want,
                   const zan_buffer* got) {
  size_t at = 0, line_start = 0;
  const size_t n = want->size < got->size ? want->size : got->size;
  while (at < n && want->data[at] == got->data[at]) {
    if (want->data[at] == '\n') line_start = at + 1;
    ++at;
  }
  ++failures;
  fprintf(stderr, "FAIL %s: %s\n  want: %.200s\n  got:  %.200s\n", path, what,
          want->data ? want->data + line_start : "", got->data ? got->data + line_start : "");
}

static void expect_same(const char* what, const char* path, const zan_buffer* want,
                        const zan_buffer* got) {
  ++checks;
  if (want->size != got->size || (want->size && memcmp(want->data, got->data, want->size) != 0))
    report(what, path, want, got);
}

/* qzscan's events for the file, read from its jsonl. */
static int qzscan_events(const char* path, const char* options, int located, zan_buffer* log) {
  char command[4096];
  zan_buffer out = {0};
  char piece[65536];
  size_t n;
  FILE* pipe;
  int ok;
  snprintf(command, sizeof command, "'%s' --format=jsonl %s -- '%s'", qzscan, options, path);
  pipe = popen(command, "r");
  if (pipe == NULL) return 0;
  zan_buffer_add(&out, "", 0);
  while ((n = fread(piece, 1, sizeof piece, pipe)) > 0) zan_buffer_add(&out, piece, n);
  pclose(pipe); /* status 1: markup errors, as real pages have */
  ok = zan_jsonl_events(out.data, out.size, located, log);
  zan_buffer_free(&out);
  return ok;
}

/* The events of a stream fed the bytes in pieces: sizes[i % count] bytes at a time. */
static int stream_events(const char* bytes, size_t size, unsigned flags, const size_t* sizes,
                         size_t count, zan_buffer* out) {
  zan_event_log log = {{0}, NULL, 0, 0};
  zanhtml_stream* stream;
  size_t at = 0, i = 0;
  int status = zanhtml_stream_new(&stream, flags, &zan_log_callbacks, &log);
  if (status != ZANHTML_OK) return status;
  if (flags & ZANHTML_LOCATE) log.stream = stream;
  while (status == ZANHTML_OK && at < size) {
    size_t n = sizes[i++ % count];
    if (n > size - at) n = size - at;
    status = zanhtml_feed(stream, bytes + at, n);
    at += n;
  }
  if (status == ZANHTML_OK) status = zanhtml_finish(stream);
  zanhtml_free(stream);
  zan_buffer_add(&log.text, "", 0);
  *out = log.text;
  return status;
}

static int scan_events(const char* bytes, size_t size, unsigned flags, zan_buffer* out) {
  zan_event_log log = {{0}, NULL, 0, 0};
  const int status = zanhtml_scan(bytes, size, flags, &zan_log_callbacks, &log);
  zan_buffer_add(&log.text, "", 0);
  *out = log.text;
  return status;
}

static void check_status(const char* what, const char* path, int status) {
  ++checks;
  if (status != ZANHTML_OK) {
    ++failures;
    fprintf(stderr, "FAIL %s: %s: status %d (%s)\n", path, what, status,
            zanhtml_status_text(status));
  }
}

/* Piece sizes from a small generator: the same cuts on every run. */
static void random_sizes(size_t* sizes, size_t count, size_t largest, unsigned seed) {
  size_t i;
  for (i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    sizes[i] = 1 + (seed >> 8) % largest;
  }
}

static void check_file(const char* path) {
  size_t size, cut;
  char* bytes = zan_read_file(path, &size);
  zan_buffer want = {0}, want_located = {0}, got;
  static const size_t qzscan_piece[] = {131072};
  size_t sizes[97];
  if (bytes == NULL) {
    ++failures;
    fprintf(stderr, "FAIL cannot read %s\n", path);
    return;
  }
  if (!qzscan_events(path, "", 0, &want) || !qzscan_events(path, "", 1, &want_located)) {
    ++failures;
    fprintf(stderr, "FAIL %s: qzscan's jsonl could not be read\n", path);
    free(bytes);
    return;
  }
  /* Whole, and in qzscan's pieces with lines and columns. */
  check_status("scan", path, scan_events(bytes, size, ZANHTML_DEFAULTS, &got));
  expect_same("zanhtml_scan", path, &want, &got);
  zan_buffer_free(&got);
  check_status(
      "stream", path,
      stream_events(bytes, size, ZANHTML_DEFAULTS | ZANHTML_LOCATE, qzscan_piece, 1, &got));
  expect_same("stream located", path, &want_located, &got);
  zan_buffer_free(&got);

  /* Cut at random places, small and large pieces. */
  random_sizes(sizes, 97, 300, (unsigned)size);
  check_status("stream", path,
               stream_events(bytes, size, ZANHTML_DEFAULTS | ZANHTML_LOCATE, sizes, 97, &got));
  expect_same("stream in small pieces", path, &want_located, &got);
  zan_buffer_free(&got);
  random_sizes(sizes, 97, 40000, (unsigned)size + 1);
  check_status("stream", path, stream_events(bytes, size, ZANHTML_DEFAULTS, sizes, 97, &got));
  expect_same("stream in large pieces", path, &want, &got);
  zan_buffer_free(&got);

  if (size <= 4096) {
    /* A small file: cut in two at every place, and a byte at a time. */
    const size_t one[] = {1};
    for (cut = 0; cut <= size; ++cut) {
      size_t two[2];
      two[0] = cut;
      two[1] = size - cut + 1;
      if (cut == 0) continue;
      check_status("stream", path,
                   stream_events(bytes, size, ZANHTML_DEFAULTS | ZANHTML_LOCATE, two, 2, &got));
      expect_same("stream cut in two", path, &want_located, &got);
      zan_buffer_free(&got);
    }
    check_status("stream", path,
                 stream_events(bytes, size, ZANHTML_DEFAULTS | ZANHTML_LOCATE, one, 1, &got));
    expect_same("stream a byte at a time", path, &want_located, &got);
    zan_buffer_free(&got);

    /* The switches off, as qzscan's options. */
    zan_buffer_free(&want);
    if (qzscan_events(path, "--no-translate --no-normalize", 0, &want)) {
      check_status("scan", path, scan_events(bytes, size, ZANHTML_LINES, &got));
      expect_same("zanhtml_scan without the switches", path, &want, &got);
      zan_buffer_free(&got);
      check_status("stream", path, stream_events(bytes, size, ZANHTML_LINES, one, 1, &got));
      expect_same("stream without the switches", path, &want, &got);
      zan_buffer_free(&got);
    }
  }

  /* The bytes as given: the stream in pieces gives the whole scan's events. */
  zan_buffer_free(&want);
  check_status("scan", path, scan_events(bytes, size, ZANHTML_TRANSLATE, &want));
  check_status("stream", path, stream_events(bytes, size, ZANHTML_TRANSLATE, sizes, 97, &got));
  expect_same("bytes as given, in pieces", path, &want, &got);
  zan_buffer_free(&got);

  zan_buffer_free(&want);
  zan_buffer_free(&want_located);
  free(bytes);
}

static int by_name(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* A file, or the .html files of a folder in name order; returns how many were checked. */
static int check_path(const char* path) {
  struct stat info;
  DIR* dir;
  struct dirent* entry;
  char** names = NULL;
  size_t count = 0, i;
  if (stat(path, &info) != 0) return 0;
  if (!S_ISDIR(info.st_mode)) {
    check_file(path);
    return 1;
  }
  dir = opendir(path);
  if (dir == NULL) return 0;
  while ((entry = readdir(dir)) != NULL) {
    const size_t n = strlen(entry->d_name);
    if (n > 5 && strcmp(entry->d_name + n - 5, ".html") == 0) {
      names = realloc(names, (count + 1) * sizeof *names);
      names[count] = malloc(strlen(path) + n + 2);
      sprintf(names[count++], "%s/%s", path, entry->d_name);
    }
  }
  closedir(dir);
  if (count > 1) qsort(names, count, sizeof *names, by_name);
  for (i = 0; i < count; ++i) {
    check_file(names[i]);
    free(names[i]);
  }
  free(names);
  return (int)count;
}

int main(int argc, char** argv) {
  int i, files = 0, pages;
  const char* corpus = getenv("ZAN_BENCH_CORPUS");
  char fallback[4096];
  if (argc < 3) {
    fprintf(stderr, "usage: capi_contract_test QZSCAN FILE...\n");
    return 2;
  }
  qzscan = argv[1];
  for (i = 2; i < argc; ++i) files += check_path(argv[i]);
  /* The real pages, where bench/corpus.sh has put them. */
  if (corpus == NULL || *corpus == '\0') {
    const char* home = getenv("HOME");
    const char* cache = getenv("XDG_CACHE_HOME");
    if (cache != NULL && *cache != '\0')
      snprintf(fallback, sizeof fallback, "%s/zanhtml-bench/corpus", cache);
    else
      snprintf(fallback, sizeof fallback, "%s/.cache/zanhtml-bench/corpus", home ? home : "");
    corpus = fallback;
  }
  pages = check_path(corpus);
  if (pages == 0)
    printf("the real pages are skipped: no corpus in %s (bench/corpus.sh installs it)\n", corpus);
  printf("%d files and %d real pages: %d checks, %d failed\n", files, pages, checks, failures);
  return failures == 0 && files > 0 ? 0 : 1;
}
