/* The native half of the Node module, on the C API: a scan or a stream's piece gathers its
 * events into two flat pieces of memory handed to JavaScript at once, the records (numbers)
 * and the bytes of their strings, so that one call into the addon serves a whole piece and
 * index.js makes the strings and calls the handlers without crossing back. */
#include "zanhtml.h"

#include <node_api.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The kinds, as index.js numbers them. */
enum kind { K_BLOCK, K_TAG, K_TEXT, K_COMMENT, K_SCRIPT, K_DTD_TAG, K_ERROR, K_COUNT };

/* A record: kind, pos, end, start and stop of the string in the bytes, and for a tag its
 * attribute count (for an error its number), then four numbers an attribute: the name's and
 * the value's start and stop. A tag's or an attribute's name that was seen before in the same
 * scan or stream is a start of -(k + 1) instead, k being its number among the names: the few
 * names of a document become strings once, not once a tag. */
#define RECORD_SIZE 6

/* The names kept: up to NAME_LIMIT of them, each at most NAME_LONGEST bytes. */
#define NAME_SLOT_BITS 11
#define NAME_SLOTS (1 << NAME_SLOT_BITS)
#define NAME_LIMIT 1024
#define NAME_LONGEST 24

typedef struct name_slot {
  uint32_t generation; /* the slot is free unless it is the table's */
  int32_t number;
  size_t size;
  char bytes[NAME_LONGEST];
} name_slot;

typedef struct events {
  double* records;
  size_t count, room;
  char* bytes;
  size_t size, byte_room;
  /* The names' table, made on the first name; the names new in this piece go to JavaScript
   * as start and stop in the bytes. */
  name_slot* names;
  uint32_t generation; /* of the names in use: a new document starts a new one */
  int32_t name_count;
  double* new_names;
  size_t new_count, new_room;
  int out_of_memory;
} events;

static int grow(void** data, size_t* room, size_t need, size_t unit) {
  size_t next = *room ? *room : 1024;
  void* grown;
  while (next < need) next *= 2;
  grown = realloc(*data, next * unit);
  if (grown == NULL) return 0;
  *data = grown;
  *room = next;
  return 1;
}

static double* add_numbers(events* e, size_t n) {
  double* at;
  if (e->count + n > e->room && !grow((void**)&e->records, &e->room, e->count + n, sizeof(double)))
    return NULL;
  at = e->records + e->count;
  e->count += n;
  return at;
}

/* Copies the bytes; start and stop of them go to at[0] and at[1]. */
static int add_bytes(events* e, const char* data, size_t size, double* at) {
  if (e->size + size > e->byte_room && !grow((void**)&e->bytes, &e->byte_room, e->size + size, 1))
    return 0;
  if (size) memcpy(e->bytes + e->size, data, size);
  at[0] = (double)e->size;
  e->size += size;
  at[1] = (double)e->size;
  return 1;
}

/* The name's number, or -1 when it is not kept (too long, the table full, no memory). A new one
 * has its bytes added and is listed for JavaScript. The hash reads three bytes and the size:
 * names differ there, and a copy of the name into words would cost a stalled load. */
static int32_t name_number(events* e, const char* data, size_t size) {
  const unsigned char* const b = (const unsigned char*)data;
  uint32_t mixed;
  size_t slot;
  name_slot* n;
  if (size == 0 || size > NAME_LONGEST) return -1;
  mixed = ((uint32_t)b[0] << 16 ^ (uint32_t)b[size - 1] << 8 ^ b[size / 2]) * 0x9e3779b1u ^
          (uint32_t)size * 0x85ebca6bu;
  if (e->names == NULL) {
    /* slots of generation 0 are free */
    if ((e->names = calloc(NAME_SLOTS, sizeof *e->names)) == NULL) return -1;
    if (e->generation == 0) e->generation = 1;
  }
  for (slot = mixed >> (32 - NAME_SLOT_BITS);; slot = (slot + 1) % NAME_SLOTS) {
    n = &e->names[slot];
    if (n->generation != e->generation) break;
    if (n->size == size && memcmp(n->bytes, data, size) == 0) return n->number;
  }
  if (e->name_count >= NAME_LIMIT) return -1;
  if (e->new_count + 2 > e->new_room &&
      !grow((void**)&e->new_names, &e->new_room, e->new_count + 2, sizeof(double)))
    return -1;
  if (!add_bytes(e, data, size, e->new_names + e->new_count)) return -1;
  e->new_count += 2;
  n->generation = e->generation;
  n->number = e->name_count;
  n->size = size;
  memcpy(n->bytes, data, size);
  return e->name_count++;
}

/* A name, by its number where it has one. */
static int add_name(events* e, const char* data, size_t size, double* at) {
  const int32_t number = name_number(e, data, size);
  if (number < 0) return add_bytes(e, data, size, at);
  at[0] = -(double)number - 1;
  at[1] = 0;
  return 1;
}

static int failed(events* e) {
  e->out_of_memory = 1;
  return 1; /* stops the scan */
}

static int token(void* user, enum kind kind, const zanhtml_token* t) {
  events* e = user;
  double* r = add_numbers(e, RECORD_SIZE);
  if (r == NULL) return failed(e);
  r[0] = kind;
  r[1] = (double)t->pos;
  r[2] = (double)t->end;
  r[5] = 0;
  return add_bytes(e, t->data, t->size, r + 3) ? 0 : failed(e);
}

static int on_block(void* u, const zanhtml_token* t) {
  return token(u, K_BLOCK, t);
}
static int on_text(void* u, const zanhtml_token* t) {
  return token(u, K_TEXT, t);
}
static int on_comment(void* u, const zanhtml_token* t) {
  return token(u, K_COMMENT, t);
}
static int on_script(void* u, const zanhtml_token* t) {
  return token(u, K_SCRIPT, t);
}
static int on_dtd_tag(void* u, const zanhtml_token* t) {
  return token(u, K_DTD_TAG, t);
}

static int on_tag(void* user, const zanhtml_tag* tag) {
  events* e = user;
  const size_t n = tag->attribute_count;
  size_t i, first = e->count;
  double* r = add_numbers(e, RECORD_SIZE + 4 * n);
  if (r == NULL) return failed(e);
  r[0] = K_TAG;
  r[1] = (double)tag->pos;
  r[2] = (double)tag->end;
  r[5] = (double)n;
  if (!add_name(e, tag->name, tag->name_size, r + 3)) return failed(e);
  for (i = 0; i < n; ++i) {
    const zanhtml_attribute* a = &tag->attributes[i];
    double* at = e->records + first + RECORD_SIZE + 4 * i;
    if (!add_name(e, a->name, a->name_size, at) || !add_bytes(e, a->value, a->value_size, at + 2))
      return failed(e);
  }
  return 0;
}

static int on_error(void* user, int error, int64_t pos) {
  events* e = user;
  double* r = add_numbers(e, RECORD_SIZE);
  if (r == NULL) return failed(e);
  r[0] = K_ERROR;
  r[1] = r[2] = (double)pos;
  r[3] = r[4] = 0;
  r[5] = error;
  return 0;
}

/* The callbacks of the kinds wanted: bit k of wanted for kind k. */
static zanhtml_callbacks callbacks_for(unsigned wanted) {
  zanhtml_callbacks c;
  memset(&c, 0, sizeof c);
  if (wanted & 1u << K_BLOCK) c.on_block = on_block;
  if (wanted & 1u << K_TAG) c.on_tag = on_tag;
  if (wanted & 1u << K_TEXT) c.on_text = on_text;
  if (wanted & 1u << K_COMMENT) c.on_comment = on_comment;
  if (wanted & 1u << K_SCRIPT) c.on_script = on_script;
  if (wanted & 1u << K_DTD_TAG) c.on_dtd_tag = on_dtd_tag;
  if (wanted & 1u << K_ERROR) c.on_error = on_error;
  return c;
}

/* ---- to and from JavaScript ---- */

#define CHECK_NAPI(call)                                                                           \
  do {                                                                                             \
    if ((call) != napi_ok) return NULL;                                                            \
  } while (0)

static napi_value throw_status(napi_env env, int status) {
  char code[32];
  snprintf(code, sizeof code, "ZANHTML_%d", status < 0 ? -status : status);
  napi_throw_error(env, code, zanhtml_status_text(status));
  return NULL;
}

static int get_unsigned(napi_env env, napi_value value, unsigned* out) {
  uint32_t n;
  if (napi_get_value_uint32(env, value, &n) != napi_ok) return 0;
  *out = n;
  return 1;
}

static int get_bytes(napi_env env, napi_value value, void** data, size_t* size) {
  bool is_buffer = false, is_typed = false;
  if (napi_is_buffer(env, value, &is_buffer) == napi_ok && is_buffer)
    return napi_get_buffer_info(env, value, data, size) == napi_ok;
  if (napi_is_typedarray(env, value, &is_typed) == napi_ok && is_typed) {
    napi_typedarray_type type;
    size_t length, offset;
    napi_value array_buffer;
    if (napi_get_typedarray_info(env, value, &type, &length, data, &array_buffer, &offset) !=
        napi_ok)
      return 0;
    if (type != napi_uint8_array && type != napi_int8_array && type != napi_uint8_clamped_array)
      return 0;
    *size = length;
    return 1;
  }
  return 0;
}

static napi_value float64_array(napi_env env, const double* numbers, size_t count) {
  napi_value array_buffer, array;
  void* data;
  CHECK_NAPI(napi_create_arraybuffer(env, count * sizeof(double), &data, &array_buffer));
  if (count) memcpy(data, numbers, count * sizeof(double));
  CHECK_NAPI(napi_create_typedarray(env, napi_float64_array, count, array_buffer, 0, &array));
  return array;
}

/* [records (Float64Array), bytes (Buffer), status, new names (Float64Array, start and stop of
 * each)], copied: the memory of the events stays for the next piece. The events are emptied,
 * the names kept. */
static napi_value hand_over(napi_env env, events* e, int status) {
  napi_value result, bytes, code;
  const napi_value records = float64_array(env, e->records, e->count);
  const napi_value names = float64_array(env, e->new_names, e->new_count);
  if (records == NULL || names == NULL) return NULL;
  CHECK_NAPI(napi_create_buffer_copy(env, e->size, e->size ? e->bytes : "", NULL, &bytes));
  CHECK_NAPI(napi_create_int32(env, status, &code));
  CHECK_NAPI(napi_create_array_with_length(env, 4, &result));
  CHECK_NAPI(napi_set_element(env, result, 0, records));
  CHECK_NAPI(napi_set_element(env, result, 1, bytes));
  CHECK_NAPI(napi_set_element(env, result, 2, code));
  CHECK_NAPI(napi_set_element(env, result, 3, names));
  e->count = e->size = e->new_count = 0;
  return result;
}

static void free_events(events* e) {
  free(e->records);
  free(e->bytes);
  free(e->names);
  free(e->new_names);
  memset(e, 0, sizeof *e);
}

/* Empties the events for a new document: no names known. */
static void start_document(events* e) {
  e->count = e->size = e->new_count = 0;
  e->name_count = 0;
  e->out_of_memory = 0;
  if (++e->generation == 0) {
    /* after 2^32 documents the slots of the first one would look current */
    free(e->names);
    e->names = NULL;
    e->generation = 1;
  }
}

static void finalize_events(napi_env env, void* data, void* hint) {
  (void)env;
  (void)hint;
  free_events(data);
  free(data);
}

/* scan(bytes, flags, wanted) */
static napi_value js_scan(napi_env env, napi_callback_info info) {
  size_t argc = 3;
  napi_value argv[3];
  void* data;
  size_t size;
  unsigned flags, wanted;
  events* e;
  zanhtml_callbacks callbacks;
  int status;
  CHECK_NAPI(napi_get_cb_info(env, info, &argc, argv, NULL, NULL));
  if (argc < 3 || !get_bytes(env, argv[0], &data, &size) || !get_unsigned(env, argv[1], &flags) ||
      !get_unsigned(env, argv[2], &wanted)) {
    napi_throw_type_error(env, NULL, "scan(bytes, flags, wanted)");
    return NULL;
  }
  /* The memory of the last scan serves this one: it has grown to a document's size. */
  if (napi_get_instance_data(env, (void**)&e) != napi_ok || e == NULL) {
    napi_throw_error(env, NULL, "the module is not initialized");
    return NULL;
  }
  start_document(e);
  callbacks = callbacks_for(wanted);
  status = zanhtml_scan(size ? data : NULL, size, flags, &callbacks, e);
  if (e->out_of_memory) status = ZANHTML_OUT_OF_MEMORY;
  if (status < 0) {
    free_events(e);
    return throw_status(env, status);
  }
  return hand_over(env, e, status);
}

/* A stream and the events it gathers, owned by a JavaScript object. */
typedef struct stream_box {
  zanhtml_stream* stream;
  events e;
} stream_box;

static void finalize_box(napi_env env, void* data, void* hint) {
  stream_box* box = data;
  (void)env;
  (void)hint;
  zanhtml_free(box->stream);
  free_events(&box->e);
  free(box);
}

/* newStream(flags, wanted) -> an object holding the stream */
static napi_value js_new_stream(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value argv[2], holder;
  unsigned flags, wanted;
  stream_box* box;
  zanhtml_callbacks callbacks;
  int status;
  CHECK_NAPI(napi_get_cb_info(env, info, &argc, argv, NULL, NULL));
  if (argc < 2 || !get_unsigned(env, argv[0], &flags) || !get_unsigned(env, argv[1], &wanted)) {
    napi_throw_type_error(env, NULL, "newStream(flags, wanted)");
    return NULL;
  }
  box = calloc(1, sizeof *box);
  if (box == NULL) return throw_status(env, ZANHTML_OUT_OF_MEMORY);
  callbacks = callbacks_for(wanted);
  status = zanhtml_stream_new(&box->stream, flags, &callbacks, &box->e);
  if (status != ZANHTML_OK) {
    free(box);
    return throw_status(env, status);
  }
  CHECK_NAPI(napi_create_object(env, &holder));
  if (napi_wrap(env, holder, box, finalize_box, NULL, NULL) != napi_ok) {
    finalize_box(env, box, NULL);
    return NULL;
  }
  return holder;
}

/* feed(holder, bytes) and finish(holder): the events of the step. */
static napi_value step(napi_env env, napi_callback_info info, int finishing) {
  size_t argc = 2;
  napi_value argv[2];
  void* data = NULL;
  size_t size = 0;
  stream_box* box;
  int status;
  CHECK_NAPI(napi_get_cb_info(env, info, &argc, argv, NULL, NULL));
  if (argc < 1 || napi_unwrap(env, argv[0], (void**)&box) != napi_ok ||
      (!finishing && (argc < 2 || !get_bytes(env, argv[1], &data, &size)))) {
    napi_throw_type_error(env, NULL, finishing ? "finish(stream)" : "feed(stream, bytes)");
    return NULL;
  }
  status = finishing ? zanhtml_finish(box->stream) : zanhtml_feed(box->stream, data, size);
  if (box->e.out_of_memory) status = ZANHTML_OUT_OF_MEMORY;
  if (status < 0) {
    box->e.count = box->e.size = box->e.new_count = 0;
    return throw_status(env, status);
  }
  return hand_over(env, &box->e, status);
}

static napi_value js_feed(napi_env env, napi_callback_info info) {
  return step(env, info, 0);
}
static napi_value js_finish(napi_env env, napi_callback_info info) {
  return step(env, info, 1);
}

static napi_value js_error_text(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1], text;
  int32_t error = 0;
  CHECK_NAPI(napi_get_cb_info(env, info, &argc, argv, NULL, NULL));
  if (argc >= 1) napi_get_value_int32(env, argv[0], &error);
  CHECK_NAPI(napi_create_string_utf8(env, zanhtml_error_text(error), NAPI_AUTO_LENGTH, &text));
  return text;
}

static napi_value init(napi_env env, napi_value exports) {
  const napi_property_descriptor properties[] = {
      {"scan", NULL, js_scan, NULL, NULL, NULL, napi_default, NULL},
      {"newStream", NULL, js_new_stream, NULL, NULL, NULL, napi_default, NULL},
      {"feed", NULL, js_feed, NULL, NULL, NULL, napi_default, NULL},
      {"finish", NULL, js_finish, NULL, NULL, NULL, napi_default, NULL},
      {"errorText", NULL, js_error_text, NULL, NULL, NULL, napi_default, NULL},
  };
  napi_value version;
  events* kept = calloc(1, sizeof *kept);
  if (kept == NULL || napi_set_instance_data(env, kept, finalize_events, NULL) != napi_ok) {
    free(kept);
    napi_throw_error(env, NULL, "out of memory");
    return NULL;
  }
  CHECK_NAPI(
      napi_define_properties(env, exports, sizeof properties / sizeof *properties, properties));
  CHECK_NAPI(napi_create_string_utf8(env, zanhtml_version(), NAPI_AUTO_LENGTH, &version));
  CHECK_NAPI(napi_set_named_property(env, exports, "version", version));
  return exports;
}

NAPI_MODULE(NODE_GYP_MODULE_NAME, init)
