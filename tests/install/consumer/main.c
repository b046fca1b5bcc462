/* A C program outside the project that uses the installed C API: built with -std=c99
 * -pedantic -Werror, through find_package and through pkg-config. */
#include <zanhtml.h>

#include <stdio.h>
#include <string.h>

/* Feeds one short page to the library in two pieces and checks what the callbacks counted. Both
   callbacks reach the same struct through the user pointer and add to it as the stream is fed and
   finished. A step runs only while the status is ZANHTML_OK; a wrong status, count or value makes
   the exit code 1. */
struct seen {
  int tags, attributes, errors;
  char first_value[16];
};

static int on_tag(void* user, const zanhtml_tag* tag) {
  struct seen* seen = user;
  /* A size below 16 leaves the last byte of the zeroed buffer as the terminator that strcmp needs. */
  if (seen->tags++ == 0 && tag->attribute_count == 1 && tag->attributes[0].value_size < 16)
    memcpy(seen->first_value, tag->attributes[0].value, tag->attributes[0].value_size);
  seen->attributes += (int)tag->attribute_count;
  return 0;
}

static int on_error(void* user, int error, int64_t pos) {
  struct seen* seen = user;
  (void)pos;
  if (strcmp(zanhtml_error_text(error), "'>' in text") == 0) ++seen->errors;
  return 0;
}

int main(void) {
  static const char page[] = "<p class=\"a&amp;b\">x > y</p>";
  struct seen seen = {0, 0, 0, {0}};
  zanhtml_callbacks callbacks = {0};
  zanhtml_stream* stream;
  int status;
  callbacks.on_tag = on_tag;
  callbacks.on_error = on_error;
  status = zanhtml_stream_new(&stream, ZANHTML_DEFAULTS, &callbacks, &seen);
  /* The cut at 10 falls just after the opening quote, so the value comes in the second piece. */
  if (status == ZANHTML_OK) status = zanhtml_feed(stream, page, 10);
  if (status == ZANHTML_OK) status = zanhtml_feed(stream, page + 10, sizeof page - 11);
  if (status == ZANHTML_OK) status = zanhtml_finish(stream);
  zanhtml_free(stream);
  if (status != ZANHTML_OK || seen.tags != 2 || seen.attributes != 1 || seen.errors != 1 ||
      strcmp(seen.first_value, "a&b") != 0) {
    fprintf(stderr, "zanhtml %s: status %s, %d tags, %d attributes, %d errors, value '%s'\n",
            zanhtml_version(), zanhtml_status_text(status), seen.tags, seen.attributes, seen.errors,
            seen.first_value);
    return 1;
  }
  return 0;
}
