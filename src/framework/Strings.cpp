#include "Strings.h"

#include "Exceptions.h"
#include "TypeInfo.h"

#include <cerrno>
#include <cstdio>
#include <istream>
#include <memory>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace zan::inline ZAN_RT_NS {

namespace {

std::vector<std::string> SplitIntoLines(std::string_view Text) {
  std::vector<std::string> Lines;
  SplitTextLines(Text, [&](std::string_view Line) { Lines.emplace_back(Line); });
  return Lines;
}

std::string SystemReason(int Error) {
  return std::generic_category().message(Error);
}

struct TFileCloser {
  void operator()(std::FILE* F) const noexcept { std::fclose(F); }
};

// Every byte of the file, NUL included; throws EFOpenError or EReadError naming the path.
std::string ReadWholeFile(const std::string& FileName) {
  std::unique_ptr<std::FILE, TFileCloser> File(std::fopen(FileName.c_str(), "rb"));
  if (!File) {
    const int Error = errno;
    throw EFOpenError("cannot open '" + FileName + "': " + SystemReason(Error));
  }
  std::string Bytes;
  struct stat Info {};
  if (::fstat(::fileno(File.get()), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size > 0)
    Bytes.reserve(static_cast<std::size_t>(Info.st_size));
  char Buffer[65536];
  for (;;) {
    const std::size_t Got = std::fread(Buffer, 1, sizeof Buffer, File.get());
    Bytes.append(Buffer, Got);
    if (Got < sizeof Buffer) break;
  }
  if (std::ferror(File.get())) {
    const int Error = errno;
    throw EReadError("cannot read '" + FileName + "': " + SystemReason(Error));
  }
  return Bytes;
}

std::string ReadWholeStream(std::istream& Stream) {
  if (Stream.bad() || (Stream.fail() && !Stream.eof()))
    throw EReadError("cannot read from a stream in a failed state");
  std::string Bytes;
  char Buffer[65536];
  try {
    while (Stream.read(Buffer, sizeof Buffer) || Stream.gcount() > 0) {
      Bytes.append(Buffer, static_cast<std::size_t>(Stream.gcount()));
      if (Stream.eof()) break;
    }
  } catch (const std::ios_base::failure& E) {
    // A stream with exceptions switched on reports its end and its errors this way.
    if (!Stream.eof() || Stream.bad())
      throw EReadError(std::string("stream read failed: ") + E.what());
    Bytes.append(Buffer, static_cast<std::size_t>(Stream.gcount()));
  }
  if (Stream.bad()) throw EReadError("stream read failed");
  return Bytes;
}

} // namespace

// TStrings

int TStrings::Add(std::string S) {
  const int Index = Count();
  Insert(Index, std::move(S));
  return Index;
}

void TStrings::Assign(const TStrings* Source) {
  if (Source == nullptr)
    throw EConvertError("cannot assign a null object to a " + std::string(ClassName()));
  if (Source == this) return;
  std::vector<std::string> Copy;
  const int N = Source->Count();
  Copy.reserve(static_cast<std::size_t>(N));
  for (int I = 0; I < N; ++I) Copy.push_back(Source->Get(I));
  ReplaceLines(std::move(Copy));
}

std::size_t TStrings::TextLength() const {
  std::size_t Length = 0;
  const int N = Count();
  for (int I = 0; I < N; ++I) Length += Get(I).size() + 2;
  return Length;
}

std::string TStrings::Text() const {
  std::string Result;
  Result.reserve(TextLength());
  const int N = Count();
  for (int I = 0; I < N; ++I) {
    Result.append(Get(I));
    Result.append("\r\n");
  }
  return Result;
}

void TStrings::SetText(std::string_view Value) {
  ReplaceLines(SplitIntoLines(Value));
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const std::string& FileName) {
  ReplaceLines(SplitIntoLines(ReadWholeFile(FileName)));
}

void TStrings::LoadFromStream(std::istream& Stream) {
  ReplaceLines(SplitIntoLines(ReadWholeStream(Stream)));
}

void TStrings::ReplaceLines(std::vector<std::string> NewLines) {
  // Generic form for lists that only know the primitive operations; the update group makes
  // it one notification.
  BeginUpdate();
  try {
    Clear();
    for (std::string& Line : NewLines) Add(std::move(Line));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo Info("TStrings", &TObject::StaticClassInfo());
  return Info;
}

const TClassInfo& TStrings::ClassInfo() const {
  return StaticClassInfo();
}

// TStringList

void TStringList::CheckIndex(int Index, bool AllowEnd) const {
  const int Limit = AllowEnd ? Count() : Count() - 1;
  if (Index < 0 || Index > Limit)
    throw EStringListError("list index out of bounds (" + std::to_string(Index) + "), count " +
                           std::to_string(Count()));
}

const std::string& TStringList::Get(int Index) const {
  CheckIndex(Index, false);
  return FList[static_cast<std::size_t>(Index)];
}

void TStringList::Put(int Index, std::string S) {
  CheckIndex(Index, false);
  FList[static_cast<std::size_t>(Index)] = std::move(S);
  Changed();
}

void TStringList::Insert(int Index, std::string S) {
  CheckIndex(Index, true);
  FList.insert(FList.begin() + Index, std::move(S));
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, false);
  FList.erase(FList.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  FList.clear();
  Changed();
}

void TStringList::SetCapacity(int NewCapacity) {
  if (NewCapacity < Count())
    throw EStringListError("list capacity out of bounds (" + std::to_string(NewCapacity) +
                           "), count " + std::to_string(Count()));
  const auto Wanted = static_cast<std::size_t>(NewCapacity);
  if (Wanted > FList.capacity()) {
    FList.reserve(Wanted);
  } else if (Wanted < FList.capacity()) {
    std::vector<std::string> Smaller;
    Smaller.reserve(Wanted);
    for (std::string& S : FList) Smaller.push_back(std::move(S));
    FList.swap(Smaller);
  }
}

void TStringList::ReplaceLines(std::vector<std::string> NewLines) {
  FList.swap(NewLines);
  Changed();
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) {
    FChangedInUpdate = false;
  } else if (FChangedInUpdate) {
    FChangedInUpdate = false;
    Changed();
  }
}

void TStringList::Changed() {
  if (UpdateCount() > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChange.Assigned()) OnChange(this);
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo Info("TStringList", &TStrings::StaticClassInfo());
  return Info;
}

const TClassInfo& TStringList::ClassInfo() const {
  return StaticClassInfo();
}

} // namespace zan::inline ZAN_RT_NS
