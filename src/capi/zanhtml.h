/** \file zanhtml.h
 * The scanner's C API (C99), for C and for any language with a foreign-function interface. It is
 * part of the shared library libzanhtml.so.
 *
 * \code
 *   static int on_tag(void *user, const zanhtml_tag *tag) { ...; return 0; }
 *
 *   zanhtml_callbacks callbacks = {0};
 *   callbacks.on_tag = on_tag;
 *   int status = zanhtml_scan(data, size, ZANHTML_DEFAULTS, &callbacks, &my_state);
 *
 * or, for a document that comes in pieces:
 *
 *   zanhtml_stream *stream;
 *   int status = zanhtml_stream_new(&stream, ZANHTML_DEFAULTS, &callbacks, &my_state);
 *   while (status == ZANHTML_OK && (n = read(fd, buffer, sizeof buffer)) > 0)
 *     status = zanhtml_feed(stream, buffer, n);
 *   if (status == ZANHTML_OK) status = zanhtml_finish(stream);
 *   zanhtml_free(stream);
 * \endcode
 *
 * The events, their order and their positions are those of the C++ core (core/MarkupStream.h)
 * and of qzscan's jsonl: however the document is cut into pieces, the callbacks get the same
 * events. Every byte string an event carries (pointer and size, not NUL-terminated) is valid
 * during the call only. Positions are 64-bit, 1-based byte positions in the scanned text, the
 * end exclusive: the event's raw source is text[pos - 1, end - 1).
 *
 * Nothing is thrown across this interface: every failure is a status code (below) with its
 * words from zanhtml_status_text. A callback returns 0 to go on, anything else to stop the
 * scan: no callback is made after it, and the call that was scanning returns ZANHTML_STOPPED.
 * A stream is used by one thread at a time; different streams are independent. */
#ifndef ZANHTML_H
#define ZANHTML_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Marks the API's functions as exported from the shared library. */
#if defined(__GNUC__)
#define ZANHTML_API __attribute__((visibility("default")))
#else
#define ZANHTML_API
#endif

/* ---- switches, given to zanhtml_stream_new and zanhtml_scan as a bit set ---- */

/** Decode character references (&amp; &#233; ...) in names, values and texts. */
#define ZANHTML_TRANSLATE 0x1u
/** Collapse white space in names, values and texts. */
#define ZANHTML_NORMALIZE 0x2u
/** Scan the component's text for the bytes, as qzscan does: a line ends at CR LF, LF or a lone
 * CR and each line is followed by CR LF (a last line without a line break too); the text ends
 * at the first NUL byte. Positions are then positions in that text. Without it the bytes are
 * scanned as given. */
#define ZANHTML_LINES 0x4u
/** Keep line and column in step with the scan, so that zanhtml_locate answers during the
 * callbacks of a stream. */
#define ZANHTML_LOCATE 0x8u
/** The switches of qzscan and of the component: translate, normalize, lines. */
#define ZANHTML_DEFAULTS (ZANHTML_TRANSLATE | ZANHTML_NORMALIZE | ZANHTML_LINES)

/* ---- status codes: what every call that can fail returns ---- */

/** What every call that can fail returns. */
enum zanhtml_status {
  ZANHTML_OK = 0,              /**< done; go on */
  ZANHTML_STOPPED = 1,         /**< a callback asked to stop: later feeds scan nothing */
  ZANHTML_OUT_OF_MEMORY = -1,  /**< memory ran out; the stream is unusable */
  ZANHTML_BLOCK_TOO_LONG = -2, /**< a block (tag, comment, script body, text run) longer than
                                    2,147,483,646 bytes; the stream is unusable */
  ZANHTML_MISUSE = -3,         /**< a wrong call: a null handle, feed or finish after finish or
                                    inside a callback, unknown switches; nothing was done */
  ZANHTML_FAILED = -4          /**< an unexpected failure inside; the stream is unusable */
};

/** The words for a status code ("out of memory", ...); never NULL. */
ZANHTML_API const char* zanhtml_status_text(int status);

/* ---- markup errors, reported through on_error ---- */

/** The markup errors' numbers (there is no 3). */
enum zanhtml_error {
  ZANHTML_END_INSIDE_TAG = 1,       /**< text ended inside a tag */
  ZANHTML_COMMENT_NOT_CLOSED = 2,   /**< comment not closed */
  ZANHTML_LESS_THAN_INSIDE_TAG = 4, /**< '<' inside a tag */
  ZANHTML_GREATER_THAN_IN_TEXT = 5, /**< '>' in text */
  ZANHTML_SCRIPT_NOT_CLOSED = 6     /**< script element not closed */
};

/** The words for a markup error number, as qzscan prints them; "unknown error" for another
 * number; never NULL. */
ZANHTML_API const char* zanhtml_error_text(int error);

/* ---- events ---- */

/** A block, text, comment, script body or declaration: its bytes and where its raw source is. */
typedef struct zanhtml_token {
  const char* data; /**< the bytes, post-processed where the switches say so */
  size_t size;      /**< how many bytes */
  int64_t pos;      /**< where the raw source begins */
  int64_t end;      /**< the position after it */
} zanhtml_token;

/** One attribute of a tag: its name and value (post-processed), and where the raw name and the
 * raw value (inside its quotes) stand. */
typedef struct zanhtml_attribute {
  const char* name;  /**< the name's bytes */
  size_t name_size;  /**< how many */
  const char* value; /**< the value's bytes, without its quotes */
  size_t value_size; /**< how many */
  int64_t name_pos;  /**< where the raw name begins */
  int64_t name_end;  /**< the position after it */
  int64_t value_pos; /**< where the raw value begins */
  int64_t value_end; /**< the position after it */
} zanhtml_attribute;

/** A start tag ("p") or an end tag ("/p") with its attributes in document order. */
typedef struct zanhtml_tag {
  const char* name;                    /**< the name's bytes, "/p" for an end tag */
  size_t name_size;                    /**< how many */
  int64_t pos;                         /**< where the raw name begins */
  int64_t end;                         /**< the position after it */
  const zanhtml_attribute* attributes; /**< attribute_count items */
  size_t attribute_count;              /**< how many */
} zanhtml_tag;

/** The callbacks, each with the user pointer first; a NULL member is an event not wanted (and
 * the work of preparing it is skipped). Each returns 0 to go on, anything else to stop. */
typedef struct zanhtml_callbacks {
  int (*on_block)(void* user, const zanhtml_token* block);     /**< every raw block */
  int (*on_tag)(void* user, const zanhtml_tag* tag);           /**< start and end tags */
  int (*on_text)(void* user, const zanhtml_token* text);       /**< a text run, trimmed */
  int (*on_comment)(void* user, const zanhtml_token* comment); /**< a comment's text */
  int (*on_script)(void* user, const zanhtml_token* script);   /**< a script body */
  int (*on_dtd_tag)(void* user, const zanhtml_token* content); /**< a <!...> declaration */
  int (*on_error)(void* user, int error, int64_t pos);         /**< a markup error at pos */
} zanhtml_callbacks;

/* ---- the stream: a document in pieces ---- */

/** A document in pieces (opaque): made by zanhtml_stream_new, released by zanhtml_free. */
typedef struct zanhtml_stream zanhtml_stream;

/** Makes a stream in *stream with the switches (ZANHTML_...), the callbacks (copied; NULL for
 * none) and the user pointer given to each. ZANHTML_OK, ZANHTML_OUT_OF_MEMORY or
 * ZANHTML_MISUSE (stream NULL, an unknown switch); *stream is NULL unless ZANHTML_OK. */
ZANHTML_API int zanhtml_stream_new(zanhtml_stream** stream, unsigned flags,
                                   const zanhtml_callbacks* callbacks, void* user);

/** Scans the next size bytes at data (NULL when size is 0) and makes the callbacks of the
 * events they decide. ZANHTML_OK, ZANHTML_STOPPED (now or before), ZANHTML_MISUSE, or the
 * failure that made the stream unusable (returned again by every later call). */
ZANHTML_API int zanhtml_feed(zanhtml_stream* stream, const void* data, size_t size);

/** The end of the document: the callbacks of what is left (errors 1, 2 and 6 among them).
 * Returns as zanhtml_feed; a second finish is ZANHTML_MISUSE. */
ZANHTML_API int zanhtml_finish(zanhtml_stream* stream);

/** Releases the stream (NULL does nothing). Called inside one of the stream's callbacks, it
 * takes effect when the feed or finish running returns. */
ZANHTML_API void zanhtml_free(zanhtml_stream* stream);

/** During a callback of a stream made with ZANHTML_LOCATE: the line and the column (1-based,
 * in bytes) of pos in the scanned text, pos being at or after every position asked before
 * and no further than the event's end. A line ends at LF, CR LF or a lone CR. ZANHTML_OK, or
 * ZANHTML_MISUSE (no ZANHTML_LOCATE, not inside a callback, a position out of order). */
ZANHTML_API int zanhtml_locate(zanhtml_stream* stream, int64_t pos, int64_t* line, int64_t* column);

/** With ZANHTML_LINES: the 0-based offset in the bytes fed of the NUL byte that ended the
 * text, or -1 (also without ZANHTML_LINES, and for a NULL stream). */
ZANHTML_API int64_t zanhtml_nul_offset(const zanhtml_stream* stream);

/* ---- the whole document at once ---- */

/** Scans size bytes at data as one document: the same callbacks as a stream fed them and
 * finished. ZANHTML_OK, ZANHTML_STOPPED, ZANHTML_OUT_OF_MEMORY, ZANHTML_BLOCK_TOO_LONG,
 * ZANHTML_MISUSE (data NULL with size > 0, an unknown switch or ZANHTML_LOCATE) or
 * ZANHTML_FAILED. */
ZANHTML_API int zanhtml_scan(const void* data, size_t size, unsigned flags,
                             const zanhtml_callbacks* callbacks, void* user);

/** The library's version, "1.0.0". */
ZANHTML_API const char* zanhtml_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ZANHTML_H */
