#pragma once

// String lists: ordered lists of text lines with a joined text.

#include "../text/Namespace.h"
#include "Event.h"
#include "LineStore.h"
#include "Object.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// An ordered list of single-byte text lines. Indices are 0-based. The joined text is every
/// line followed by CR LF; setting the text splits it at CR LF, LF or a lone CR, and nothing
/// after the last terminator makes no further line. Every byte is kept, NUL included.
///
/// Lines are read as views: a view from Get stays valid until the next change of the list.
/// The lines given to Put, Insert and Add are copied, and may view a line of the list itself.
class TStrings : public TObject {
public:
  /// The number of lines.
  [[nodiscard]] virtual int Count() const = 0;
  /// Throws EStringListError when Index is out of range.
  [[nodiscard]] virtual std::string_view Get(int Index) const = 0;
  /// Replaces line Index by S; throws EStringListError when Index is out of range.
  virtual void Put(int Index, std::string_view S) = 0;
  /// Inserts S before line Index (Count() appends); throws EStringListError when out of range.
  virtual void Insert(int Index, std::string_view S) = 0;
  /// Removes line Index; throws EStringListError when Index is out of range.
  virtual void Delete(int Index) = 0;
  /// Removes every line.
  virtual void Clear() = 0;
  /// The number of lines the list has room for.
  [[nodiscard]] virtual int Capacity() const { return Count(); }
  /// Makes room for NewCapacity lines (a list may ignore it).
  virtual void SetCapacity(int /*NewCapacity*/) {}

  /// Appends S as the last line and returns its index.
  int Add(std::string_view S);
  /// The same as Get(Index).
  [[nodiscard]] std::string_view operator[](int Index) const { return Get(Index); }

  /// Replaces all lines by copies of Source's lines; one change notification. A null Source
  /// is refused with EConvertError and the lines stay as they were; assigning a list to
  /// itself changes nothing and notifies nothing.
  virtual void Assign(const TStrings* Source);

  /// The joined text: every line followed by CR LF (empty for no lines).
  [[nodiscard]] virtual std::string Text() const;
  /// Length of Text() without building it.
  [[nodiscard]] virtual std::size_t TextLength() const;
  /// Replaces the lines by those of Value, split at CR LF, LF or a lone CR; one change
  /// notification.
  void SetText(std::string_view Value);

  /// Changes between BeginUpdate and the balancing EndUpdate notify once, at EndUpdate, and
  /// only when something changed. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  /// Ends the group that the balancing BeginUpdate began.
  void EndUpdate();
  /// The depth of open update groups (0: none).
  [[nodiscard]] int UpdateCount() const noexcept { return FUpdateCount; }

  /// Reads every byte of the file or stream and splits it as SetText does. A file that cannot
  /// be opened or read throws EFOpenError / EReadError naming the path and the system's
  /// reason; the list is then unchanged.
  void LoadFromFile(const std::string& FileName);
  /// The same as LoadFromFile, from a stream; EReadError when it fails.
  void LoadFromStream(std::istream& Stream);

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  /// The type description of TStrings.
  static const TClassInfo& StaticClassInfo();

protected:
  /// Called when the first BeginUpdate starts a group (true) and when the group ends (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  /// Replaces every line by NewLines as one change. Assign, SetText and loading build the new
  /// lines first and call this last, so that a failure on the way leaves the list as it was.
  virtual void ReplaceLines(TLineStore NewLines);
  /// A copy of the lines, for Assign.
  [[nodiscard]] virtual TLineStore CopyLines() const;

private:
  int FUpdateCount = 0;
};

/// The list kept in memory, its lines in one block of bytes (TLineStore): unsorted, keeps
/// duplicates, notifies OnChange after each change (once per update group). Destroying it
/// raises no notification.
class TStringList : public TStrings {
public:
  /// An empty list.
  TStringList() = default;
  ~TStringList() override { ReleaseHold(false); }

  /// Final, as Get is.
  [[nodiscard]] int Count() const final { return static_cast<int>(FList.Count()); }
  /// Final, so that a call through a TStringList pointer (as handlers get the attribute list)
  /// is a direct one.
  [[nodiscard]] std::string_view Get(int Index) const final {
    if (static_cast<unsigned>(Index) >= FList.Count()) [[unlikely]]
      ThrowIndexError(Index);
    return FList.Line(static_cast<std::size_t>(Index));
  }
  /// The same as Get(Index), called directly.
  [[nodiscard]] std::string_view operator[](int Index) const { return Get(Index); }
  void Put(int Index, std::string_view S) override;
  void Insert(int Index, std::string_view S) override;
  void Delete(int Index) override;
  /// Clearing an empty list changes nothing and notifies nothing.
  void Clear() override;
  [[nodiscard]] int Capacity() const override { return static_cast<int>(FList.LineCapacity()); }
  /// Throws EStringListError for a capacity below Count.
  void SetCapacity(int NewCapacity) override;

  [[nodiscard]] std::string Text() const override;
  [[nodiscard]] std::size_t TextLength() const override { return FList.TextLength(); }
  /// Appends the joined text to Out, in one pass over the lines' block.
  void AppendText(std::string& Out) const { FList.AppendText(Out); }

  /// The joined text as one view that stays valid while Keep is held, whatever happens to the
  /// list meanwhile: before its lines change, the list hands the bytes the view shows over to
  /// Keep. Keep is null, and nothing is held, when the lines are not kept as their joined text
  /// (after edits in the middle of the list); the caller then builds the text (AppendText).
  struct TTextHold {
    std::string_view Text;            ///< The joined text, when Keep is set.
    std::shared_ptr<const void> Keep; ///< Keeps the bytes Text views alive.
  };
  /// See TTextHold.
  [[nodiscard]] TTextHold HoldText() const;

  /// The lines, to iterate as views: for (std::string_view Line : List.Lines()).
  [[nodiscard]] const TLineStore& Lines() const noexcept { return FList; }

  /// Replaces the lines by Count new ones: line I has Size(I) bytes, which Write(I, To)
  /// writes to To. The block's room is reused, so lines that fit it cost no allocation. One
  /// change notification.
  template <class TSize, class TWrite>
  void Refill(std::size_t Count, TSize&& Size, TWrite&& Write) {
    ReleaseHold(false);
    FList.Refill(Count, Size, Write);
    Changed();
  }

  /// The same in one pass: Line(I) returns an object L, L.Size() the length of line I and
  /// L.WriteTo(To) the writer of its bytes at To, which may write up to Slack bytes after them
  /// (overwritten by what follows, or past the lines). One change notification.
  template <std::size_t Slack, class TLine>
  [[gnu::always_inline]] void RefillLines(std::size_t Count, TLine&& Line) {
    ReleaseHold(false);
    FList.RefillLines<Slack>(Count, Line);
    // A list refilled once per tag mostly has nobody to tell: no call for that.
    if (UpdateCount() > 0 || OnChange.Assigned()) Changed();
  }

  /// The same as Refill in one pass, line I being the pieces Pieces(I) returns (an array of
  /// std::string_view) put together.
  template <class TPieces>
  [[gnu::always_inline]] void RefillFromPieces(std::size_t Count, TPieces&& Pieces) {
    ReleaseHold(false);
    FList.RefillFromPieces(Count, Pieces);
    // A list refilled once per tag mostly has nobody to tell: no call for that.
    if (UpdateCount() > 0 || OnChange.Assigned()) Changed();
  }

  /// Called after each change of the lines (once per update group), with Sender = the list.
  TNotifyEvent OnChange;

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  /// The type description of TStringList.
  static const TClassInfo& StaticClassInfo();

protected:
  void SetUpdateState(bool Updating) override;
  /// Fires OnChange now, or once at the end of the running update group.
  void Changed();
  void ReplaceLines(TLineStore NewLines) override;
  [[nodiscard]] TLineStore CopyLines() const override { return FList.Copy(); }

private:
  void CheckIndex(int Index, bool AllowEnd) const;
  [[noreturn]] void ThrowIndexError(int Index) const;

  // Receives the block when the lines change while a view from HoldText is held.
  struct TBlockHold {
    TPodArray<char> Block;
  };
  // Called before every change of the lines; with KeepLines the list goes on with a copy of
  // its lines (that copy may throw std::bad_alloc, the list then unchanged).
  void ReleaseHold(bool KeepLines) {
    if (!FHold.expired()) HandOverBlock(KeepLines);
  }
  void HandOverBlock(bool KeepLines);

  TLineStore FList;
  mutable std::weak_ptr<TBlockHold> FHold;
  bool FChangedInUpdate = false;
};

} // namespace zan::inline ZAN_RT_NS
