#include "LineText.h"

#include <cstring>

namespace zanpy {

std::string ComponentText(std::string_view Bytes) {
  // A NUL ends the text where it stands: the line it cuts gets no line end.
  bool Cut = false;
  if (const void* Nul = std::memchr(Bytes.data(), '\0', Bytes.size())) {
    Bytes = Bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - Bytes.data()));
    Cut = true;
  }
  std::string Text;
  Text.reserve(Bytes.size() + Bytes.size() / 32 + 2);
  const char* At = Bytes.data();
  const char* const Stop = At + Bytes.size();
  // The next LF at or after At, kept while lone CRs are cut before it: a text of CR line
  // ends is searched once, not once a line.
  const char* Lf = nullptr;
  bool LfKnown = false;
  while (At < Stop) {
    // Most lines end in LF alone or CR LF: find the LF, then look for a lone CR before it.
    if (!LfKnown || (Lf != nullptr && Lf < At)) {
      Lf = static_cast<const char*>(std::memchr(At, '\n', static_cast<std::size_t>(Stop - At)));
      LfKnown = true;
    }
    const char* LineEnd = Lf != nullptr ? Lf : Stop;
    const char* Cr =
        static_cast<const char*>(std::memchr(At, '\r', static_cast<std::size_t>(LineEnd - At)));
    if (Cr != nullptr && Cr + 1 != Lf) {
      // A lone CR ends the line.
      Text.append(At, Cr).append("\r\n");
      At = Cr + 1;
      continue;
    }
    if (Lf == nullptr) {
      Text.append(At, Stop);
      if (!Cut) Text.append("\r\n");
      break;
    }
    Text.append(At, Cr != nullptr ? Cr : Lf).append("\r\n");
    At = Lf + 1;
  }
  return Text;
}

void TLineTextStream::Convert(std::string_view Piece, std::string& Out) {
  if (FCut || Piece.empty()) return;
  bool Cut = false;
  if (const void* Nul = std::memchr(Piece.data(), '\0', Piece.size())) {
    Piece = Piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - Piece.data()));
    Cut = true;
  }
  if (FPendingCr && (!Piece.empty() || Cut)) {
    // The CR that ended the last piece ends its line, alone or with this LF.
    FPendingCr = false;
    if (Piece.front() == '\n') Piece.remove_prefix(1);
    Out.append("\r\n");
    InLine = false;
  }
  if (Cut) {
    FCut = true;
    FPendingCr = false;
    // The line the NUL cuts gets no line end; a CR right before the NUL ends its line.
    Out.append(ComponentText(std::string(Piece) + '\0'));
    return;
  }
  if (Piece.empty()) return;
  const bool EndsInCr = Piece.back() == '\r';
  if (EndsInCr) Piece.remove_suffix(1);
  std::string Text = ComponentText(Piece);
  // ComponentText ends a last line without a line end; here it may go on in the next piece.
  const bool Open = !Piece.empty() && Piece.back() != '\n' && Piece.back() != '\r';
  if (Open) Text.resize(Text.size() - 2);
  Out.append(Text);
  if (!Piece.empty()) InLine = Open;
  FPendingCr = EndsInCr;
}

void TLineTextStream::Finish(std::string& Out) {
  if (FCut) return;
  if (FPendingCr || InLine) Out.append("\r\n");
  FPendingCr = InLine = false;
}

} // namespace zanpy
