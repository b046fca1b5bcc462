/* The C entry by which a host reaches a versioned runtime library. */
#ifndef ZAN_RUNTIME_HOST_H
#define ZAN_RUNTIME_HOST_H

/* The host entry of a runtime version: a table of plain C functions through which a program
   that drives several runtime versions at once (a design-time host loading qz60 and qz70)
   reaches each version's package loader and palette without compiling against its C++
   namespace. Each version's vcl library exports its own accessor:
     const struct ZanRuntimeHost* zan_rt60_host(void);   (vcl60.bpl)
     const struct ZanRuntimeHost* zan_rt70_host(void);   (vcl70.bpl)
   Functions returning int give 0 on success and -1 on failure, with the reason written to
   Error (NUL-terminated, cut to ErrorSize bytes; Error may be null). */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ZanRuntimeHost {
  int Version; /* 60 or 70 */
  /* Loads and starts a package; *Package receives its handle. */
  int (*LoadPackage)(const char* FileName, void** Package, char* Error, size_t ErrorSize);
  /* Calls the Register procedures of the package's units; *Count receives how many. */
  int (*RegisterPackage)(void* Package, int* Count, char* Error, size_t ErrorSize);
  /* Stops and unloads a package. */
  int (*UnloadPackage)(void* Package, char* Error, size_t ErrorSize);
  /* Writes the palette as text into Buffer (NUL-terminated, cut to Size) and returns the
     length the whole text needs, without the NUL. One item a line, fields TAB-separated:
       page<TAB>NAME
       class<TAB>NAME
       property<TAB>NAME<TAB>TYPE<TAB>DEFAULT      (DEFAULT empty when none is declared)
     each class under its page, its published properties (inherited first) under it. */
  size_t (*DescribePalette)(char* Buffer, size_t Size);
  /* The number of units in the package's unit table, or -1. */
  int (*UnitCount)(void* Package);
};

const struct ZanRuntimeHost* zan_rt60_host(void);
const struct ZanRuntimeHost* zan_rt70_host(void);

#ifdef __cplusplus
}
#endif

#endif
