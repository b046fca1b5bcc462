/* The C API benchmark's touching callbacks (CApiTouch.c), for C and C++. */
#ifndef ZAN_BENCH_CAPI_TOUCH_H
#define ZAN_BENCH_CAPI_TOUCH_H

#include "zanhtml.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zan_bench_touch {
  uint64_t sum;
  int64_t last_pos;
} zan_bench_touch;

extern const zanhtml_callbacks zan_bench_touching;

#ifdef __cplusplus
}
#endif

#endif
