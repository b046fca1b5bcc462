// Read once more for the AVX2 stamp of the core (WideScan.h): a guard, not #pragma once.
#ifndef ZAN_CORE_SCAN_CURSOR_H
#define ZAN_CORE_SCAN_CURSOR_H

// The scan state of one parse and its primitives. Positions are 1-based: position p is the
// byte Source[p - 1], and SourceLength + 1 stands for the end of the text. No primitive
// reads outside 1 .. SourceLength, and none moves CurPos backwards.

#include "../text/CharClasses.h"
#include "../text/Namespace.h"
#include "AttributeList.h"
#include "ByteSearch.h"
#include "ScanSpan.h"
#include "WideScan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ZAN_CORE_NS {

// What the reader of a tag needed when the text ended, from where it stopped on: a reader
// that starts again before such a byte comes stops at the same place.
enum TTagNeed : std::uint8_t {
  tnTagEnd,     // a '>' or '=' (the reader kept no finer account)
  tnNonBlank,   // a byte that is not a blank
  tnNameEnd,    // a member of NameStopChars
  tnValueEnd,   // a member of ValueStopChars
  tnQuote,      // a '"'
  tnApostrophe, // a '\''
  tnGreater,    // a '>'
};

// TSink supplies PosProcess (see ScanSink.h); TSearch is TFastSearch or TReferenceSearch.
template <class TSink, class TSearch = TFastSearch> struct TScanCursor {
  TScanCursor(std::string_view ASource, TSink& ASink, TAttributeList& AAttrList) noexcept
      : Source(ASource), SourceLength(static_cast<std::int32_t>(ASource.size())), Sink(ASink),
        AttrList(AAttrList) {}

  std::string_view Source;   // the text scanned, fixed for the whole parse
  std::int32_t SourceLength; // its length, taken once
  TSink& Sink;               // whose PosProcess the attribute reader calls
  std::int32_t CurPos = 1;   // next character to examine, 1 .. SourceLength + 1
  std::int32_t TokenStart = 0;
  // The stop set in effect: ends a ScanUntil word. Set right before the call, by the caller
  // through UseStopSet or by ScanUntil<Set>; it refers to a map that outlives the call.
  const TCharSet* StopSet = &NoStopChars;
  std::string_view ScanWord;  // word of the last successful ScanUntil
  std::string_view AttrValue; // value of the last successful ReadValue, without its quotes
  // What post-processing would change: in ScanWord (an '&' only: every stop set of a word
  // holds the white space) and in AttrValue, as the searches that cut them saw it.
  bool ScanWordAmpersand = false;
  TTokenTraits AttrValueTraits;
  // Whether a '<' stands in ScanWord, and in a name or value the last ReadAttributes read
  // (kept or dropped): the scan's test for a second '<' in a tag, taken from the searches.
  bool ScanWordLess = false;
  bool AttributesLess = false;
  // Where the attribute reader failed at the end of the text: the start of the attribute it
  // was reading (nothing before it changes with more text) and what it needed.
  std::int32_t AttrResume = 0;
  TTagNeed AttrNeed = tnTagEnd;
  std::int32_t ErrorCode = 0; // pending error number; 0 means none
  std::int32_t ErrorPos = 1;
  TAttributeList& AttrList;
  std::string NameScratch, ValueScratch; // post-processing buffers, reused per attribute
  // What a 1-based position of Source is in the text the events report: 0 for a whole text;
  // a stream scans a window of its text and reports the window's place in it.
  std::int64_t PositionBase = 0;

  [[nodiscard]] char At(std::int32_t Pos) const noexcept {
    return Source[static_cast<std::size_t>(Pos - 1)];
  }
  // Source[From .. To] inclusive, 1-based; empty when To is From - 1, never less. Callers
  // pass positions inside the text; the bounds were checked where they were found.
  [[nodiscard]] std::string_view Slice(std::int32_t From, std::int32_t To) const noexcept {
    return std::string_view(Source.data() + (From - 1), static_cast<std::size_t>(To - From + 1));
  }

  // The span of Length bytes from position From, in the reported text.
  [[nodiscard]] TSpan SpanAt(std::int32_t From, std::size_t Length) const noexcept {
    const std::int64_t Pos = PositionBase + From;
    return {Pos, Pos + static_cast<std::int64_t>(Length)};
  }

  [[nodiscard]] bool AtEnd() const noexcept { return CurPos > SourceLength; }

  bool SkipBlanks() noexcept {
    while (CurPos <= SourceLength && IsBlank(At(CurPos))) ++CurPos;
    return !AtEnd();
  }

  void UseStopSet(const TCharSet& Set) noexcept { StopSet = &Set; }

  // Cuts a word at the next member of StopSet.
  bool ScanUntil() noexcept {
    TokenStart = CurPos;
    while (CurPos <= SourceLength && !StopSet->Contains(static_cast<unsigned char>(At(CurPos))))
      ++CurPos;
    return CutWord();
  }

  // The same with Set as the stop set, which the search compares with as a constant.
  template <const TCharSet& Set> bool ScanUntil() noexcept {
    StopSet = &Set;
    TokenStart = CurPos;
    if (CurPos > SourceLength) return false;
    const simd::TFoundWord Found =
        TSearch::template FindWordEnd<Set>(Source, static_cast<std::size_t>(CurPos - 1));
    if (Found.Hit == NotFound) {
      CurPos = SourceLength + 1;
      return false;
    }
    CurPos = static_cast<std::int32_t>(Found.Hit) + 1;
    ScanWord = Slice(TokenStart, CurPos - 1);
    ScanWordAmpersand = Found.HasAmpersand;
    ScanWordLess = Found.HasLess;
    return true;
  }

  // Steps over CR LF or a lone CR after a closing '>'; a lone LF stays.
  void SkipLineEnd() noexcept {
    if (CurPos <= SourceLength && At(CurPos) == '\r') {
      ++CurPos;
      if (CurPos <= SourceLength && At(CurPos) == '\n') ++CurPos;
    }
  }

  // Removes one CR LF, LF or CR from the end of a text run.
  static void TrimLineBreak(std::string_view& TextRun) noexcept {
    const std::size_t L = TextRun.size();
    if (L < 1) return;
    if (TextRun[L - 1] == '\n') {
      TextRun.remove_suffix(L >= 2 && TextRun[L - 2] == '\r' ? 2 : 1);
    } else if (TextRun[L - 1] == '\r') {
      TextRun.remove_suffix(1);
    }
  }

  // Reads one attribute value; CurPos stands on a character of the text.
  bool ReadValue() noexcept {
    TokenStart = CurPos;
    const char Q = At(CurPos);
    if (Q == '"' || Q == '\'') {
      ++CurPos;
      const simd::TFoundToken Found =
          CurPos <= SourceLength
              ? TSearch::FindClassifying(Source, Q, static_cast<std::size_t>(CurPos - 1))
              : simd::TFoundToken{NotFound, {}};
      if (Found.Hit == NotFound) {
        CurPos = SourceLength + 1;
        return false;
      }
      CurPos = static_cast<std::int32_t>(Found.Hit) + 2; // just after the closing quote
      AttrValue = Slice(TokenStart + 1, CurPos - 2);
      AttrValueTraits = Found.Traits;
      AttributesLess |= Found.HasLess;
      return true;
    }
    if (!ScanUntil<ValueStopChars>()) return false;
    AttrValue = ScanWord;
    AttrValueTraits = {ScanWordAmpersand, true};
    AttributesLess |= ScanWordLess;
    return true;
  }

  // Reads the attributes of a tag into AttrList; CurPos stands on the character that ended
  // the tag name. On failure ErrorCode is 1 and ErrorPos the end of the text.
  void ReadAttributes() {
    if constexpr (TSearch::IsFast) return ReadAttributesFast();
    ErrorCode = 0;
    AttributesLess = false;
    AttrResume = CurPos;
    AttrNeed = tnTagEnd;
    while (CurPos <= SourceLength && At(CurPos) != '>') {
      if (!SkipBlanks()) return Fail();
      if (!ScanUntil<NameStopChars>()) return Fail();
      AttributesLess |= ScanWordLess;
      const std::string_view AttrName = ScanWord;
      if (AttrName.empty()) return; // '=' or '>' where a name should begin
      const bool NameAmpersand = ScanWordAmpersand;
      const std::int32_t NameStart = TokenStart;
      if (!SkipBlanks()) return Fail();
      if (At(CurPos) != '=') continue; // a name without value: no item
      ++CurPos;
      if (!SkipBlanks()) return Fail();
      const bool Quoted = At(CurPos) == '"' || At(CurPos) == '\'';
      if (!ReadValue()) return Fail();
      const std::int32_t ValueStart = Quoted ? TokenStart + 1 : TokenStart;
      const std::string_view Name = PosProcessWord(AttrName, NameAmpersand, NameScratch);
      const std::string_view Value = Sink.PosProcess(AttrValue, AttrValueTraits, ValueScratch);
      AttrList.AddFromScan(Name, Name.data() == AttrName.data(), NameStart, AttrName.size(), Value,
                           Value.data() == AttrValue.data(), ValueStart, AttrValue.size());
    }
  }

  // Post-processing of a token of the text: the sink's, with what the scan sees in it.
  ZAN_CORE_INLINE std::string_view PosProcess(std::string_view Token, std::string& Scratch) {
    return Sink.PosProcess(Token, TSearch::Classify(Token, Source.data() + Source.size()), Scratch);
  }

  // The same for a word cut at a stop set that holds every white-space byte (a tag name, an
  // attribute name, an unquoted value): only an '&' can make post-processing change it.
  std::string_view PosProcessWord(std::string_view Token, std::string& Scratch) {
    return Sink.PosProcess(Token, TSearch::ClassifyWord(Token, Source.data() + Source.size()),
                           Scratch);
  }

  // The same when the search that cut the word told whether it holds an '&'.
  ZAN_CORE_INLINE std::string_view PosProcessWord(std::string_view Token, bool HasAmpersand,
                                                  std::string& Scratch) {
    TTokenTraits Traits;
    Traits.HasAmpersand = HasAmpersand;
    return Sink.PosProcess(Token, Traits, Scratch);
  }

private:
  // ReadAttributes as one loop over 0-based indexes held in registers: the same steps, with
  // the words and values it cuts kept in locals instead of ScanWord, AttrValue and TokenStart,
  // which no caller reads after it.
  void ReadAttributesFast() {
    ErrorCode = 0;
    bool Less = false;
    const char* const S = Source.data();
    const std::size_t N = static_cast<std::size_t>(SourceLength);
    const std::string_view Text(S, N);
    std::size_t I = static_cast<std::size_t>(CurPos - 1);
    const auto SkipBlanksFrom = [S, N](std::size_t J) noexcept {
      while (J < N && IsBlank(S[J])) ++J;
      return J;
    };
    std::size_t Top = I; // where the attribute being read began
    const auto FailNeeding = [this, &Top](TTagNeed Need) noexcept {
      AttrResume = static_cast<std::int32_t>(Top) + 1;
      AttrNeed = Need;
      FailAtEnd();
    };
    while (I < N && S[I] != '>') {
      Top = I;
      if ((I = SkipBlanksFrom(I)) >= N) return FailNeeding(tnNonBlank);
      const std::size_t NameStart = I;
      // Most names are short and end at an '=' with a '"' after it: one block tells.
      simd::TFoundName InBlock{{NotFound, false, false}, false};
      if (I + simd::TBlock::Size <= N) InBlock = simd::FindWordEndInBlock<NameStopChars>(S, I);
      const simd::TFoundWord NameEnd = InBlock.Word.Hit != NotFound
                                           ? InBlock.Word
                                           : TSearch::template FindWordEnd<NameStopChars>(Text, I);
      if (NameEnd.Hit == NotFound) return FailNeeding(tnNameEnd);
      I = NameEnd.Hit;
      Less |= NameEnd.HasLess;
      if (I == NameStart) break; // '=' or '>' where a name should begin
      if (InBlock.QuoteFollows) {
        ++I;
      } else {
        // The blanks around the '=' are looked for only when the name does not end at it.
        if (S[I] != '=') {
          if ((I = SkipBlanksFrom(I)) >= N) return FailNeeding(tnNonBlank);
          if (S[I] != '=') continue; // a name without value: no item
        }
        if ((++I >= N || IsBlank(S[I])) && (I = SkipBlanksFrom(I)) >= N)
          return FailNeeding(tnNonBlank);
      }
      const char Q = InBlock.QuoteFollows ? '"' : S[I];
      std::size_t ValueStart;
      std::size_t ValueEnd;
      TTokenTraits Traits;
      if (InBlock.ValueEnd != NotFound) {
        // The name's block held the value too, and nothing in it that post-processing or
        // the test for a second '<' look at.
        ValueStart = I + 1;
        ValueEnd = InBlock.ValueEnd;
        I = ValueEnd + 1; // just after the closing quote
      } else if (Q == '"' || Q == '\'') {
        ValueStart = I + 1;
        const simd::TFoundToken Found = TSearch::FindClassifying(Text, Q, ValueStart);
        if (Found.Hit == NotFound) return FailNeeding(Q == '"' ? tnQuote : tnApostrophe);
        ValueEnd = Found.Hit;
        Traits = Found.Traits;
        Less |= Found.HasLess;
        I = Found.Hit + 1; // just after the closing quote
      } else {
        ValueStart = I;
        const simd::TFoundWord Found = TSearch::template FindWordEnd<ValueStopChars>(Text, I);
        if (Found.Hit == NotFound) return FailNeeding(tnValueEnd);
        ValueEnd = I = Found.Hit;
        Traits.HasAmpersand = Found.HasAmpersand;
        Less |= Found.HasLess;
      }
      const std::string_view RawName(S + NameStart, NameEnd.Hit - NameStart);
      const std::string_view RawValue(S + ValueStart, ValueEnd - ValueStart);
      const std::string_view Name = PosProcessWord(RawName, NameEnd.HasAmpersand, NameScratch);
      const std::string_view Value = Sink.PosProcess(RawValue, Traits, ValueScratch);
      AttrList.AddFromScan(Name, Name.data() == RawName.data(),
                           static_cast<std::int32_t>(NameStart) + 1, RawName.size(), Value,
                           Value.data() == RawValue.data(),
                           static_cast<std::int32_t>(ValueStart) + 1, RawValue.size());
    }
    CurPos = static_cast<std::int32_t>(I) + 1;
    AttributesLess = Less;
  }

  void FailAtEnd() noexcept {
    CurPos = SourceLength + 1;
    Fail();
  }

  bool CutWord() noexcept {
    if (CurPos > SourceLength) return false;
    ScanWord = Slice(TokenStart, CurPos - 1);
    return true;
  }

  void Fail() noexcept {
    ErrorPos = CurPos;
    ErrorCode = 1;
  }
};

} // namespace ZAN_CORE_NS

#endif // ZAN_CORE_SCAN_CURSOR_H
