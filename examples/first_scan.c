/* The C API's first example (README, "From C"): the tags and texts of a small page. */
#include "zanhtml.h"

#include <stdio.h>
#include <string.h>

static int on_tag(void* user, const zanhtml_tag* tag) {
  size_t i;
  (void)user;
  /* Names and values come as pointer and size, so the precision bounds each print; it must be an
     int, hence the casts. */
  printf("tag  %.*s", (int)tag->name_size, tag->name);
  for (i = 0; i < tag->attribute_count; ++i) {
    const zanhtml_attribute* a = &tag->attributes[i];
    printf(" [%.*s=%.*s]", (int)a->name_size, a->name, (int)a->value_size, a->value);
  }
  printf("  at %lld\n", (long long)tag->pos);
  return 0; /* non-zero stops the scan */
}

static int on_text(void* user, const zanhtml_token* text) {
  (void)user;
  printf("text %.*s\n", (int)text->size, text->data);
  return 0;
}

static int on_error(void* user, int error, int64_t pos) {
  (void)user;
  printf("error %d at %lld: %s\n", error, (long long)pos, zanhtml_error_text(error));
  return 0;
}

int main(void) {
  /* The page ends inside a tag that is never closed. */
  const char* page = "<p class=note>Tom &amp; Jerry</p><br";
  /* Zeroing leaves the callbacks not assigned below null. */
  zanhtml_callbacks callbacks = {0};
  int status;
  callbacks.on_tag = on_tag;
  callbacks.on_text = on_text;
  callbacks.on_error = on_error;
  /* The length leaves out the terminating NUL; the handlers ignore their user pointer. */
  status = zanhtml_scan(page, strlen(page), ZANHTML_DEFAULTS, &callbacks, NULL);
  if (status < 0) fprintf(stderr, "zanhtml: %s\n", zanhtml_status_text(status));
  /* A negative status gives exit code 1, zero or above gives 0. */
  return status < 0;
}
