/*
 * Turns the bytes of a PACKAGEINFO resource into a TPackageInfo and back. Reading moves one
 * bounds-checked cursor through the span in layout order, so the order of the calls is the format,
 * and a shortfall throws EResourceError before a partial result can leave. Writing emits the same
 * order. Hashes are copied as stored in both directions, neither computed nor compared with the
 * names.
 */
#include "PackageInfo.h"

#include "Resources.h"

#include <cstring>

namespace zan::inline ZAN_RT_NS {

namespace {

class TReader {
public:
  explicit TReader(std::span<const std::byte> AData) : FData(AData) {}

  std::uint8_t U8(const char* What) {
    Need(1, What);
    return static_cast<std::uint8_t>(FData[FPos++]);
  }
  std::uint32_t U32(const char* What) {
    Need(4, What);
    std::uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= static_cast<std::uint32_t>(FData[FPos + I]) << (8 * I);
    FPos += 4;
    return V;
  }
  std::string Name(const char* What) {
    const auto* Begin = reinterpret_cast<const char*>(FData.data()) + FPos;
    const auto* End = static_cast<const char*>(std::memchr(Begin, 0, FData.size() - FPos));
    if (End == nullptr)
      throw EResourceError(std::string("PACKAGEINFO corrupt: the ") + What +
                           " runs past the end of the resource");
    std::string S(Begin, End);
    // The extra one steps over the NUL, which was found inside the span, so FPos never passes the
    // end.
    FPos += S.size() + 1;
    return S;
  }
  [[nodiscard]] std::size_t Left() const { return FData.size() - FPos; }

private:
  void Need(std::size_t N, const char* What) const {
    // Comparing with the bytes left, not FPos + N with the size, avoids an overflowing sum; the
    // difference cannot wrap because FPos stays within the size.
    if (FData.size() - FPos < N)
      throw EResourceError(std::string("PACKAGEINFO truncated: no room for the ") + What);
  }

  std::span<const std::byte> FData;
  std::size_t FPos = 0;
};

void PutU32(std::vector<std::byte>& Out, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<std::byte>((V >> (8 * I)) & 0xFF));
}

// Readers stop at the first NUL, so a name must hold none to survive the round trip.
void PutName(std::vector<std::byte>& Out, const std::string& Name) {
  for (char C : Name) Out.push_back(static_cast<std::byte>(C));
  Out.push_back(std::byte{0});
}

} // namespace

TPackageInfo ReadPackageInfo(std::span<const std::byte> Data) {
  TReader R(Data);
  TPackageInfo Info;
  Info.Flags = R.U32("package flags");
  const std::uint32_t Requires = R.U32("number of required packages");
  // Each entry takes two bytes at least: a hash and a NUL.
  if (Requires > R.Left() / 2)
    throw EResourceError("PACKAGEINFO corrupt: " + std::to_string(Requires) +
                         " required packages cannot fit");
  for (std::uint32_t I = 0; I < Requires; ++I) {
    TPackageInfoName N;
    N.Hash = R.U8("hash of a required package");
    N.Name = R.Name("name of a required package");
    Info.Requires.push_back(std::move(N));
  }
  const std::uint32_t Contains = R.U32("number of contained units");
  // Flags, hash and NUL make three bytes at least, so with 10 bytes left a count of 4 is refused
  // (10 / 3 is 3) before the loop starts.
  if (Contains > R.Left() / 3)
    throw EResourceError("PACKAGEINFO corrupt: " + std::to_string(Contains) +
                         " contained units cannot fit");
  for (std::uint32_t I = 0; I < Contains; ++I) {
    TContainedUnit U;
    U.Flags = R.U8("flags of a contained unit");
    U.Hash = R.U8("hash of a contained unit");
    U.Name = R.Name("name of a contained unit");
    Info.Contains.push_back(std::move(U));
  }
  Info.Package.Hash = R.U8("hash of the package name");
  Info.Package.Name = R.Name("package name");
  return Info;
}

std::vector<std::byte> WritePackageInfo(const TPackageInfo& Info) {
  std::vector<std::byte> Out;
  PutU32(Out, Info.Flags);
  PutU32(Out, static_cast<std::uint32_t>(Info.Requires.size()));
  for (const auto& R : Info.Requires) {
    Out.push_back(static_cast<std::byte>(R.Hash));
    PutName(Out, R.Name);
  }
  PutU32(Out, static_cast<std::uint32_t>(Info.Contains.size()));
  for (const auto& U : Info.Contains) {
    Out.push_back(static_cast<std::byte>(U.Flags));
    Out.push_back(static_cast<std::byte>(U.Hash));
    PutName(Out, U.Name);
  }
  // With no entries and an empty package name the fields take 4 + 4 + 4 + 1 + 1 = 14 bytes, and
  // two zero bytes pad them to 16.
  Out.push_back(static_cast<std::byte>(Info.Package.Hash));
  PutName(Out, Info.Package.Name);
  while (Out.size() % 4 != 0) Out.push_back(std::byte{0});
  return Out;
}

} // namespace zan::inline ZAN_RT_NS
