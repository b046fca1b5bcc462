#pragma once

// The text the component scans for a document's bytes: lines end at CR LF, LF or a lone CR,
// each line is followed by CR LF, and the text ends before the first NUL byte.

#include <string>
#include <string_view>

namespace zanpy {

// The text of a whole document.
std::string ComponentText(std::string_view Bytes);

// The same text for a document that comes in pieces: a CR at the end of one piece may meet
// its LF in the next. Each Convert gives the text decided so far; Finish what is left.
class TLineTextStream {
public:
  // Appends to Out the text of Piece that is decided.
  void Convert(std::string_view Piece, std::string& Out);
  // Appends the end of the text: the line end of a last line without one.
  void Finish(std::string& Out);
  // A NUL byte was met: the text has ended.
  [[nodiscard]] bool Cut() const noexcept { return FCut; }

private:
  bool FPendingCr = false; // the last piece ended in a CR
  bool InLine = false;     // bytes of a line without its end yet
  bool FCut = false;
};

} // namespace zanpy
