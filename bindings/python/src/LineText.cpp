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

} // namespace zanpy
