/* The C API's callbacks of the benchmark, compiled as C as a user's are: each adds up the
 * lengths of what it gets, as the core scan's touching sink does (CoreScanBench.cpp). */
#include "CApiTouch.h"

static int on_block(void* user, const zanhtml_token* block) {
  zan_bench_touch* t = user;
  t->sum += block->size;
  t->last_pos = block->pos;
  return 0;
}

static int on_tag(void* user, const zanhtml_tag* tag) {
  zan_bench_touch* t = user;
  size_t i;
  t->sum += tag->name_size;
  for (i = 0; i < tag->attribute_count; ++i)
    t->sum += tag->attributes[i].name_size + tag->attributes[i].value_size;
  return 0;
}

static int on_token(void* user, const zanhtml_token* token) {
  ((zan_bench_touch*)user)->sum += token->size;
  return 0;
}

static int on_error(void* user, int error, int64_t pos) {
  ((zan_bench_touch*)user)->sum += (uint64_t)error + (uint64_t)pos;
  return 0;
}

const zanhtml_callbacks zan_bench_touching = {on_block, on_tag,   on_token, on_token,
                                              on_token, on_token, on_error};
