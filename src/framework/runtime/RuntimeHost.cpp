// The C host entry of this runtime version (see RuntimeHost.h): zan_rt60_host or
// zan_rt70_host, after the namespace tag the runtime is built with.

#include "RuntimeHost.h"

#include "FrameworkUnits.h"
#include "PackageLoader.h"
#include "Palette.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zan::inline ZAN_RT_NS {

namespace {

// Copies at most ErrorSize - 1 bytes so that the NUL always fits: "abcdef" with ErrorSize 4
// arrives as "abc". A null or zero-sized buffer is left untouched.
void WriteError(char* Error, std::size_t ErrorSize, const std::string& Text) {
  if (Error == nullptr || ErrorSize == 0) return;
  const std::size_t N = std::min(Text.size(), ErrorSize - 1);
  std::memcpy(Error, Text.data(), N);
  Error[N] = '\0';
}

// Keeps C++ exceptions from crossing the C table: whatever Body throws becomes text in Error and
// the result -1. Success writes an empty string, so a message from an earlier call does not
// linger.
template <class F> int Guarded(char* Error, std::size_t ErrorSize, F&& Body) {
  try {
    Body();
    WriteError(Error, ErrorSize, "");
    return 0;
  } catch (const std::exception& E) {
    WriteError(Error, ErrorSize, E.what());
  } catch (...) {
    WriteError(Error, ErrorSize, "unknown exception");
  }
  return -1;
}

std::string FormatValue(const TPropValue& V) {
  struct {
    std::string operator()(bool B) const { return B ? "True" : "False"; }
    std::string operator()(std::int32_t I) const { return std::to_string(I); }
    std::string operator()(const std::string& S) const { return S; }
    std::string operator()(TObject* O) const { return O ? "(object)" : "nil"; }
    std::string operator()(const TMethod& M) const { return M.Assigned() ? "(handler)" : "nil"; }
  } Visitor;
  return std::visit(Visitor, V);
}

// The argument check sits inside the guarded body, so a null argument comes back as -1 with a
// message. *Package is assigned only once LoadPackage has returned; after a failure it keeps its
// old value.
int HostLoadPackage(const char* FileName, void** Package, char* Error, std::size_t ErrorSize) {
  return Guarded(Error, ErrorSize, [&] {
    if (FileName == nullptr || Package == nullptr)
      throw EPackageError("LoadPackage: no file name or no place for the handle");
    *Package = LoadPackage(FileName);
  });
}

int HostRegisterPackage(void* Package, int* Count, char* Error, std::size_t ErrorSize) {
  return Guarded(Error, ErrorSize, [&] {
    const int N = RegisterPackage(static_cast<HPackage>(Package));
    if (Count != nullptr) *Count = N;
  });
}

int HostUnloadPackage(void* Package, char* Error, std::size_t ErrorSize) {
  return Guarded(Error, ErrorSize, [&] { UnloadPackage(static_cast<HPackage>(Package)); });
}

// The return value is the uncut length, so a caller can pass Size 0 first, then allocate that
// length plus one for the NUL and call again.
std::size_t HostDescribePalette(char* Buffer, std::size_t Size) {
  std::string Text;
  try {
    for (const TPalettePage& Page : PalettePages()) {
      Text += "page\t" + Page.Name + "\n";
      for (const TClassInfo* Class : Page.Classes) {
        Text += "class\t" + Class->Name() + "\n";
        for (const TPropInfo* Prop : Class->PublishedProperties())
          Text += "property\t" + Prop->Name + "\t" + Prop->TypeName + "\t" +
                  (Prop->Default ? FormatValue(*Prop->Default) : std::string()) + "\n";
      }
    }
  } catch (...) {
    // Drops the lines gathered so far, so a failure yields an empty text and length 0 rather than
    // part of a palette.
    Text.clear();
  }
  WriteError(Buffer, Size, Text);
  return Text.size();
}

int HostUnitCount(void* Package) {
  if (!IsPackageLoaded(static_cast<HPackage>(Package))) return -1;
  const TPackageInfoTable* Table = PackageUnitTable(static_cast<HPackage>(Package));
  return Table != nullptr ? Table->UnitCount : -1;
}

const ZanRuntimeHost HostTable = {
    ZAN_RT_VERSION,     &HostLoadPackage,     &HostRegisterPackage,
    &HostUnloadPackage, &HostDescribePalette, &HostUnitCount,
};

} // namespace

} // namespace zan::inline ZAN_RT_NS

// Two steps are needed because ## pastes its operand unexpanded: the outer macro turns ZAN_RT_NS
// into its tag first, so rt70 gives zan_rt70_host.
#define ZAN_HOST_ACCESSOR_NAME(Tag) ZAN_HOST_ACCESSOR_NAME_(Tag)
#define ZAN_HOST_ACCESSOR_NAME_(Tag) zan_##Tag##_host

extern "C" const ZanRuntimeHost* ZAN_HOST_ACCESSOR_NAME(ZAN_RT_NS)(void) {
  return &zan::HostTable;
}
