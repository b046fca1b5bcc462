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
  std::size_t From = 0;
  while (From < Bytes.size()) {
    std::size_t Stop = Bytes.find_first_of("\r\n", From);
    if (Stop == std::string_view::npos) {
      Text.append(Bytes.substr(From));
      if (!Cut) Text.append("\r\n");
      break;
    }
    Text.append(Bytes.substr(From, Stop - From)).append("\r\n");
    From =
        Stop + (Bytes[Stop] == '\r' && Stop + 1 < Bytes.size() && Bytes[Stop + 1] == '\n' ? 2 : 1);
  }
  return Text;
}

} // namespace zanpy
