#pragma once

#include "Event.h"
#include "Namespace.h"
#include "Object.h"

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

// An ordered list of single-byte text lines. Indices are 0-based. The joined text is every
// line followed by CR LF; setting the text splits it at CR LF, LF or a lone CR, and nothing
// after the last terminator makes no further line. Every byte is kept, NUL included.
class TStrings : public TObject {
public:
  [[nodiscard]] virtual int Count() const = 0;
  // Throws EStringListError when Index is out of range.
  [[nodiscard]] virtual const std::string& Get(int Index) const = 0;
  virtual void Put(int Index, std::string S) = 0;
  virtual void Insert(int Index, std::string S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  [[nodiscard]] virtual int Capacity() const { return Count(); }
  virtual void SetCapacity(int /*NewCapacity*/) {}

  int Add(std::string S);
  [[nodiscard]] const std::string& operator[](int Index) const { return Get(Index); }

  // Replaces all lines by copies of Source's lines; one change notification. A null Source
  // is refused with EConvertError and the lines stay as they were; assigning a list to
  // itself changes nothing and notifies nothing.
  virtual void Assign(const TStrings* Source);

  [[nodiscard]] std::string Text() const;
  // Length of Text() without building it.
  [[nodiscard]] std::size_t TextLength() const;
  void SetText(std::string_view Value);

  // Changes between BeginUpdate and the balancing EndUpdate notify once, at EndUpdate, and
  // only when something changed. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  [[nodiscard]] int UpdateCount() const noexcept { return FUpdateCount; }

  // Reads every byte of the file or stream and splits it as SetText does. A file that cannot
  // be opened or read throws EFOpenError / EReadError naming the path and the system's
  // reason; the list is then unchanged.
  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(std::istream& Stream);

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

protected:
  // Called when the first BeginUpdate starts a group (true) and when the group ends (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  // Replaces every line by NewLines as one change. Assign, SetText and loading build the new
  // lines first and call this last, so that a failure on the way leaves the list as it was.
  virtual void ReplaceLines(std::vector<std::string> NewLines);

private:
  int FUpdateCount = 0;
};

// The list kept in memory: unsorted, keeps duplicates, notifies OnChange after each change
// (once per update group). Destroying it raises no notification.
class TStringList : public TStrings {
public:
  TStringList() = default;
  ~TStringList() override = default;

  [[nodiscard]] int Count() const override { return static_cast<int>(FList.size()); }
  [[nodiscard]] const std::string& Get(int Index) const override;
  void Put(int Index, std::string S) override;
  void Insert(int Index, std::string S) override;
  void Delete(int Index) override;
  // Clearing an empty list changes nothing and notifies nothing.
  void Clear() override;
  [[nodiscard]] int Capacity() const override { return static_cast<int>(FList.capacity()); }
  // Throws EStringListError for a capacity below Count.
  void SetCapacity(int NewCapacity) override;

  [[nodiscard]] const std::vector<std::string>& Lines() const noexcept { return FList; }

  // Replaces the lines by Count new ones that Fill(Index, Line) writes into lines whose
  // buffers are reused where they exist; one change notification.
  template <class TFill> void Refill(std::size_t Count, TFill&& Fill) {
    FList.resize(Count);
    for (std::size_t I = 0; I < Count; ++I) Fill(I, FList[I]);
    Changed();
  }

  TNotifyEvent OnChange;

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

protected:
  void SetUpdateState(bool Updating) override;
  // Fires OnChange now, or once at the end of the running update group.
  void Changed();
  void ReplaceLines(std::vector<std::string> NewLines) override;

private:
  void CheckIndex(int Index, bool AllowEnd) const;

  std::vector<std::string> FList;
  bool FChangedInUpdate = false;
};

// The line split shared by SetText and loading: calls Sink(line) for each line of Text.
// A line ends at CR LF, at LF or at a lone CR; a last line without terminator is a line.
template <class TLineSink> void SplitTextLines(std::string_view Text, TLineSink&& Sink) {
  // The next CR and the next LF are each searched once and kept until the split passes them,
  // so a text with only one kind of line end is not searched again for the other per line.
  const char* const Begin = Text.data();
  const std::size_t N = Text.size();
  const auto FindFrom = [Begin, N](char C, std::size_t From) {
    const void* Hit = From < N ? std::memchr(Begin + From, C, N - From) : nullptr;
    return Hit ? static_cast<std::size_t>(static_cast<const char*>(Hit) - Begin) : N;
  };
  std::size_t NextCr = FindFrom('\r', 0), NextLf = FindFrom('\n', 0);
  std::size_t Start = 0;
  while (Start < N) {
    if (NextCr < Start) NextCr = FindFrom('\r', Start);
    if (NextLf < Start) NextLf = FindFrom('\n', Start);
    const std::size_t End = NextCr < NextLf ? NextCr : NextLf;
    if (End == N) {
      Sink(Text.substr(Start)); // a last line without terminator
      return;
    }
    Sink(Text.substr(Start, End - Start));
    Start = End + (Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n' ? 2 : 1);
  }
}

} // namespace zan::inline ZAN_RT_NS
