/*
 * Loading, SetText and Assign first build a complete TLineStore and then hand it to the virtual
 * ReplaceLines, so a failure while reading or copying comes before the list is touched. TStrings
 * fills itself through its primitive operations inside an update group, while TStringList moves
 * the whole store in. A change in TStringList keeps one order: check any index, release the block
 * that a HoldText caller may still view, change FList, then call Changed. Changed fires OnChange
 * or, inside an update group, sets a flag that the last EndUpdate acts on.
 */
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

std::string SystemReason(int Error) {
  return std::generic_category().message(Error);
}

struct TFileCloser {
  void operator()(std::FILE* F) const noexcept { std::fclose(F); }
};

constexpr std::size_t ReadChunk = 65536;

// Every byte of the file, NUL included; throws EFOpenError or EReadError naming the path.
// A regular file is read into a block of its own size and one byte more, so that the read
// that finds its end needs no more room.
TPodArray<char> ReadWholeFile(const std::string& FileName) {
  std::unique_ptr<std::FILE, TFileCloser> File(std::fopen(FileName.c_str(), "rb"));
  if (!File) {
    // errno is saved first, because building the message allocates memory and may overwrite it.
    const int Error = errno;
    throw EFOpenError("cannot open '" + FileName + "': " + SystemReason(Error));
  }
  TPodArray<char> Bytes;
  struct stat Info {};
  // The size is only a hint for the first block; pipes, devices and files that report size 0 start
  // with ReadChunk bytes of room instead.
  if (::fstat(::fileno(File.get()), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size > 0)
    Bytes.Reserve(static_cast<std::size_t>(Info.st_size) + 1);
  for (;;) {
    if (Bytes.Capacity() == Bytes.Size()) Bytes.GrowFor(ReadChunk);
    const std::size_t Room = Bytes.Capacity() - Bytes.Size();
    const std::size_t Got = std::fread(Bytes.Data() + Bytes.Size(), 1, Room, File.get());
    Bytes.SetSize(Bytes.Size() + Got);
    // A short read means the end or an error, which ferror tells apart below. For a 100-byte file
    // the room is 101, so the first fread gets 100 and the loop ends without growing the block.
    if (Got < Room) break;
  }
  if (std::ferror(File.get())) {
    const int Error = errno;
    throw EReadError("cannot read '" + FileName + "': " + SystemReason(Error));
  }
  return Bytes;
}

TPodArray<char> ReadWholeStream(std::istream& Stream) {
  // A stream that already stands at its end is accepted and yields no bytes.
  if (Stream.bad() || (Stream.fail() && !Stream.eof()))
    throw EReadError("cannot read from a stream in a failed state");
  TPodArray<char> Bytes;
  const auto ReadMore = [&] {
    Bytes.GrowFor(ReadChunk);
    Stream.read(Bytes.Data() + Bytes.Size(),
                static_cast<std::streamsize>(Bytes.Capacity() - Bytes.Size()));
  };
  // gcount is what the last read delivered, also when it hit the end, so the final partial chunk
  // is kept.
  const auto Keep = [&] {
    Bytes.SetSize(Bytes.Size() + static_cast<std::size_t>(Stream.gcount()));
  };
  try {
    for (;;) {
      ReadMore();
      Keep();
      if (!Stream) break;
    }
  } catch (const std::ios_base::failure& E) {
    // A stream with exceptions switched on reports its end and its errors this way.
    if (!Stream.eof() || Stream.bad())
      throw EReadError(std::string("stream read failed: ") + E.what());
    // The read threw before the Keep in the loop could run, so the last bytes are counted here.
    Keep();
  }
  if (Stream.bad()) throw EReadError("stream read failed");
  return Bytes;
}

} // namespace

// TStrings

int TStrings::Add(std::string_view S) {
  const int Index = Count();
  Insert(Index, S);
  return Index;
}

TLineStore TStrings::CopyLines() const {
  TLineStore Copy;
  const int N = Count();
  Copy.SetLineCapacity(static_cast<std::size_t>(N));
  for (int I = 0; I < N; ++I) Copy.Append(Get(I));
  return Copy;
}

void TStrings::Assign(const TStrings* Source) {
  if (Source == nullptr)
    throw EConvertError("cannot assign a null object to a " + std::string(ClassName()));
  if (Source == this) return;
  ReplaceLines(Source->CopyLines());
}

std::size_t TStrings::TextLength() const {
  std::size_t Length = 0;
  const int N = Count();
  // Two bytes per line for CR LF: the lines "ab" and "" give 4 + 2 = 6.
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
  ReplaceLines(TLineStore::Split(Value));
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const std::string& FileName) {
  ReplaceLines(TLineStore::SplitInPlace(ReadWholeFile(FileName)));
}

void TStrings::LoadFromStream(std::istream& Stream) {
  ReplaceLines(TLineStore::SplitInPlace(ReadWholeStream(Stream)));
}

void TStrings::ReplaceLines(TLineStore NewLines) {
  // Generic form for lists that only know the primitive operations; the update group makes
  // it one notification.
  BeginUpdate();
  try {
    Clear();
    for (const std::string_view Line : NewLines) Add(Line);
  } catch (...) {
    // The group has to be closed on failure as well, or the count would stay above zero and later
    // changes would not notify.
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
  // With 3 lines, Put and Delete accept 0 to 2, and Insert also accepts 3, which appends.
  const int Limit = AllowEnd ? Count() : Count() - 1;
  if (Index < 0 || Index > Limit) ThrowIndexError(Index);
}

void TStringList::ThrowIndexError(int Index) const {
  throw EStringListError("list index out of bounds (" + std::to_string(Index) + "), count " +
                         std::to_string(Count()));
}

// Callers share one hold while any of them keeps it alive. FHold is weak, so the list does not
// prolong it, and once the last caller lets go a change has nothing to hand over.
TStringList::TTextHold TStringList::HoldText() const {
  if (!FList.Joined()) return {};
  std::shared_ptr<TBlockHold> Hold = FHold.lock();
  if (!Hold) {
    Hold = std::make_shared<TBlockHold>();
    FHold = Hold;
  }
  return {FList.JoinedText(), std::move(Hold)};
}

// Afterwards the hold owns the bytes and FHold is dropped, so the next HoldText makes a new hold
// instead of reusing one that is already filled.
void TStringList::HandOverBlock(bool KeepLines) {
  if (const std::shared_ptr<TBlockHold> Hold = FHold.lock())
    Hold->Block = FList.TakeBlock(KeepLines);
  FHold.reset();
}

void TStringList::Put(int Index, std::string_view S) {
  CheckIndex(Index, false);
  // S may view a line: it stays valid in the held block.
  ReleaseHold(true);
  FList.Replace(static_cast<std::size_t>(Index), S);
  Changed();
}

void TStringList::Insert(int Index, std::string_view S) {
  CheckIndex(Index, true);
  ReleaseHold(true);
  FList.Insert(static_cast<std::size_t>(Index), S);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, false);
  ReleaseHold(true);
  FList.Erase(static_cast<std::size_t>(Index));
  Changed();
}

void TStringList::Clear() {
  if (FList.Count() == 0) return;
  ReleaseHold(false);
  FList.Clear();
  Changed();
}

void TStringList::SetCapacity(int NewCapacity) {
  if (NewCapacity < Count())
    throw EStringListError("list capacity out of bounds (" + std::to_string(NewCapacity) +
                           "), count " + std::to_string(Count()));
  FList.SetLineCapacity(static_cast<std::size_t>(NewCapacity));
}

std::string TStringList::Text() const {
  std::string Result;
  FList.AppendText(Result);
  return Result;
}

void TStringList::ReplaceLines(TLineStore NewLines) {
  ReleaseHold(false);
  FList = std::move(NewLines);
  Changed();
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) {
    FChangedInUpdate = false;
  } else if (FChangedInUpdate) {
    FChangedInUpdate = false;
    // EndUpdate has already brought the count to zero, so this call reaches OnChange rather than
    // setting the flag again.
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
