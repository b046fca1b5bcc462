#pragma once

// Whether qzscan's block writers read no byte past a string: under a sanitizer, which would
// report the reads past a string's end (within the page of its last byte) that the other
// builds make; the page tests check those builds.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QZSCAN_EXACT_READS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QZSCAN_EXACT_READS 1
#endif
#endif
#ifndef QZSCAN_EXACT_READS
#define QZSCAN_EXACT_READS 0
#endif
