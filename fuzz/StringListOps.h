#pragma once

// A property check of the string list against a plain vector of strings: the bytes of an
// input encode a sequence of operations (every operation of the list, lines that view the
// list itself among the arguments, update groups), which run on both. After each one:
// - the list holds the model's lines, Count, Text and TextLength agree with them;
// - the list notified once per change, and once per update group that changed something;
// - a Parse of the component that owns the list caches the model's text cut at the first
//   NUL, and keeps it while the lines stay unchanged.
// Used by the fuzz target fuzz_stringlist and by a test that feeds it seeded random bytes.

#include "FuzzCheck.h"

#include "framework/Exceptions.h"
#include "framework/Strings.h"
#include "parser/ZanHtmlParser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zanfuzz {

// The split the list promises: CR LF, LF and a lone CR end a line.
inline std::vector<std::string> ModelSplit(std::string_view T) {
  std::vector<std::string> Lines;
  std::string Line;
  bool Open = false;
  for (std::size_t I = 0; I < T.size(); ++I) {
    if (T[I] == '\r' || T[I] == '\n') {
      Lines.push_back(Line);
      Line.clear();
      Open = false;
      if (T[I] == '\r' && I + 1 < T.size() && T[I + 1] == '\n') ++I;
    } else {
      Line.push_back(T[I]);
      Open = true;
    }
  }
  if (Open) Lines.push_back(Line);
  return Lines;
}

inline std::string ModelText(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\r\n";
  return Text;
}

class TOpReader {
public:
  TOpReader(const std::uint8_t* AData, std::size_t ASize) noexcept : FData(AData), FSize(ASize) {}
  [[nodiscard]] bool Empty() const noexcept { return FAt >= FSize; }
  std::uint8_t Byte() noexcept { return FAt < FSize ? FData[FAt++] : 0; }
  // An index below Bound (Bound > 0).
  std::size_t Index(std::size_t Bound) noexcept {
    const std::size_t V = static_cast<std::size_t>(Byte()) << 8 | Byte();
    return V % Bound;
  }
  // Short strings of few distinct bytes, line breaks and NUL among them, so that splits,
  // duplicates and cuts are common; now and then a long one.
  std::string Line() {
    const std::uint8_t Head = Byte();
    std::size_t Length = Head % 12;
    if (Head >= 250) Length = 200 + static_cast<std::size_t>(Byte()) * 40;
    static const char Alphabet[] = {'a', 'b', '\r', '\n', '\0', ' ', '<', 'x'};
    std::string S;
    for (std::size_t I = 0; I < Length; ++I) S.push_back(Alphabet[Byte() % sizeof Alphabet]);
    return S;
  }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FAt = 0;
};

inline void RunStringListOps(const std::uint8_t* Data, std::size_t Size) {
  TOpReader In(Data, Size);
  zan::TZanHtmlParser Parser;
  auto& List = dynamic_cast<zan::TStringList&>(*Parser.Content());
  std::vector<std::string> Model;
  int Notified = 0, Expected = 0, Depth = 0;
  bool ChangedInGroup = false;
  List.OnChange = zan::TNotifyEvent::From([&](zan::TObject* Sender) {
    ++Notified;
    Parser.ContentChanged(Sender);
  });
  const auto Changed = [&] {
    if (Depth > 0)
      ChangedInGroup = true;
    else
      ++Expected;
  };
  // The text the component caches: the model's text as of the last notification.
  std::string Cached;
  bool CacheValid = false;
  int NotifiedAtCache = 0;

  while (!In.Empty()) {
    const std::size_t N = Model.size();
    switch (In.Byte() % 17) {
    case 0: {
      const std::string S = In.Line();
      FUZZ_CHECK(List.Add(S) == static_cast<int>(N), "Add returned another index");
      Model.push_back(S);
      Changed();
      break;
    }
    case 1: {
      const std::size_t I = In.Index(N + 1);
      const std::string S = In.Line();
      List.Insert(static_cast<int>(I), S);
      Model.insert(Model.begin() + static_cast<std::ptrdiff_t>(I), S);
      Changed();
      break;
    }
    case 2:
      if (N != 0) {
        const std::size_t I = In.Index(N);
        const std::string S = In.Line();
        List.Put(static_cast<int>(I), S);
        Model[I] = S;
        Changed();
      }
      break;
    case 3:
      if (N != 0) {
        const std::size_t I = In.Index(N);
        List.Delete(static_cast<int>(I));
        Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(I));
        Changed();
      }
      break;
    case 4:
      List.Clear();
      if (N != 0) Changed();
      Model.clear();
      break;
    case 5: {
      std::string Text;
      for (int K = In.Byte() % 6; K > 0; --K) Text += In.Line();
      List.SetText(Text);
      Model = ModelSplit(Text);
      Changed();
      break;
    }
    case 6: {
      std::string Text;
      for (int K = In.Byte() % 6; K > 0; --K) Text += In.Line();
      std::istringstream Stream(Text);
      List.LoadFromStream(Stream);
      Model = ModelSplit(Text);
      Changed();
      break;
    }
    case 7: {
      if (In.Byte() % 4 == 0) {
        List.Assign(&List); // changes nothing, notifies nothing
        break;
      }
      zan::TStringList Source;
      std::vector<std::string> Lines;
      for (int K = In.Byte() % 5; K > 0; --K) Lines.push_back(In.Line());
      for (const std::string& L : Lines) Source.Add(L);
      List.Assign(&Source);
      Model = Lines;
      Changed();
      break;
    }
    case 8: {
      const int Wanted = static_cast<int>(N) + In.Byte() % 40;
      List.SetCapacity(Wanted);
      FUZZ_CHECK(List.Capacity() >= Wanted, "capacity below the one set");
      break;
    }
    case 9: // a line of the list added to it
      if (N != 0) {
        const std::size_t J = In.Index(N);
        List.Add(List.Get(static_cast<int>(J)));
        Model.push_back(Model[J]);
        Changed();
      }
      break;
    case 10: // a line, or a part of one, put over another or itself
      if (N != 0) {
        const std::size_t I = In.Index(N), J = In.Index(N);
        const std::string_view From = List.Get(static_cast<int>(J));
        const std::size_t Skip = From.empty() ? 0 : In.Index(From.size() + 1);
        const std::string Expect = Model[J].substr(Skip);
        List.Put(static_cast<int>(I), From.substr(Skip));
        Model[I] = Expect;
        Changed();
      }
      break;
    case 11:
      if (N != 0) {
        const std::size_t I = In.Index(N + 1), J = In.Index(N);
        const std::string Expect = Model[J];
        List.Insert(static_cast<int>(I), List.Get(static_cast<int>(J)));
        Model.insert(Model.begin() + static_cast<std::ptrdiff_t>(I), Expect);
        Changed();
      }
      break;
    case 12:
      if (Depth < 3) {
        if (Depth == 0) ChangedInGroup = false;
        List.BeginUpdate();
        ++Depth;
      }
      break;
    case 13:
      List.EndUpdate(); // without a group: ignored
      if (Depth > 0 && --Depth == 0 && ChangedInGroup) ++Expected;
      break;
    case 14: {
      std::vector<std::string> Items;
      for (int K = In.Byte() % 6; K > 0; --K) Items.push_back(In.Line());
      if (In.Byte() % 2 == 0) {
        List.Refill(
            Items.size(), [&](std::size_t I) { return Items[I].size(); },
            [&](std::size_t I, char* To) { zan::CopyBytes(To, Items[I]); });
      } else {
        // In pieces, cut at a point of each item.
        const std::size_t Cut = In.Byte();
        List.RefillFromPieces(Items.size(), [&](std::size_t I) {
          const std::string_view Item = Items[I];
          const std::size_t At = Item.empty() ? 0 : Cut % (Item.size() + 1);
          return std::array<std::string_view, 2>{Item.substr(0, At), Item.substr(At)};
        });
      }
      Model = Items;
      Changed();
      break;
    }
    case 15: {
      const int I = static_cast<int>(N) + In.Byte() % 3;
      bool Threw = false;
      try {
        (void)List.Get(In.Byte() % 2 ? I : -1 - I);
      } catch (const zan::EStringListError&) {
        Threw = true;
      }
      FUZZ_CHECK(Threw, "reading past the lines did not throw");
      break;
    }
    case 16:
      if (Depth == 0) {
        if (!CacheValid || Notified != NotifiedAtCache || Cached.empty()) {
          const std::string Text = ModelText(Model);
          Cached = Text.substr(0, Text.find('\0'));
          CacheValid = true;
          NotifiedAtCache = Notified;
        }
        Parser.Parse();
        FUZZ_CHECK(Parser.Source() == Cached, "the cached text is not the lines' text");
        FUZZ_CHECK(Parser.SourceLength() == static_cast<std::int32_t>(Cached.size()),
                   "SourceLength is not the cached text's length");
      }
      break;
    }

    FUZZ_CHECK(List.Count() == static_cast<int>(Model.size()), "Count differs from the model");
    for (std::size_t I = 0; I < Model.size(); ++I)
      FUZZ_CHECK(List.Get(static_cast<int>(I)) == Model[I], "a line differs from the model");
    std::size_t I = 0;
    for (const std::string_view L : List.Lines())
      FUZZ_CHECK(I < Model.size() && L == Model[I++], "iterating the lines differs");
    const std::string Text = ModelText(Model);
    FUZZ_CHECK(List.TextLength() == Text.size(), "TextLength differs from the model");
    FUZZ_CHECK(List.Text() == Text, "Text differs from the model");
    FUZZ_CHECK(Notified == Expected, "notified other than once per change");
  }
  while (Depth > 0) {
    List.EndUpdate();
    if (--Depth == 0 && ChangedInGroup) ++Expected;
  }
  FUZZ_CHECK(Notified == Expected, "the last update group did not notify once");
}

} // namespace zanfuzz
