#pragma once

// The root object of the forms qzpkg reads and writes: it publishes one handler method per
// kind of event of TZanHtmlParser, each printing what the scan reports, so that a form can
// name them (OnTag = TagFound) and 'form read --parse' shows them at work.

#include "framework/Component.h"
#include "framework/Strings.h"
#include "text/Namespace.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace zan::inline ZAN_RT_NS::pkgfile {

class TFormHost : public TComponent {
public:
  explicit TFormHost(std::ostream& AOut) : FOut(&AOut) {}

  void BlockFound(TObject* Sender, std::string Token);
  void TagFound(TObject* Sender, std::string HtmlTag, TStringList* Attributes);
  void TextFound(TObject* Sender, std::string Token);
  void CommentFound(TObject* Sender, std::string Token);
  void ScriptFound(TObject* Sender, std::string Token);
  void DeclarationFound(TObject* Sender, std::string Token);
  void ErrorFound(TObject* Sender, std::int32_t Error, std::int32_t PosError, bool& Abort);

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();
  // Registers the class's method table (once; later calls do nothing).
  static void PublishMethods();

private:
  void Print(std::string_view Event, std::string_view Text);
  std::ostream* FOut;
};

} // namespace zan::inline ZAN_RT_NS::pkgfile
