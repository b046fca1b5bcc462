// libxml2's HTML parser driven through SAX callbacks that add up the lengths of what they
// get; no tree is built. Its error and warning output is switched off.

#include "Corpus.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The SAX callbacks get the context's user data: the running sum.
std::uint64_t& SumOf(void* Ctx) {
  return *static_cast<std::uint64_t*>(Ctx);
}

std::size_t Length(const xmlChar* S) {
  return S ? std::strlen(reinterpret_cast<const char*>(S)) : 0;
}

void StartElement(void* Ctx, const xmlChar* Name, const xmlChar** Attrs) {
  std::uint64_t& Sum = SumOf(Ctx);
  Sum += Length(Name);
  if (Attrs)
    for (const xmlChar** A = Attrs; *A; A += 2) Sum += Length(A[0]) + Length(A[1]);
}
void EndElement(void* Ctx, const xmlChar* Name) {
  SumOf(Ctx) += Length(Name);
}
void Characters(void* Ctx, const xmlChar* /*Ch*/, int Len) {
  SumOf(Ctx) += static_cast<std::uint64_t>(Len);
}
void Comment(void* Ctx, const xmlChar* Value) {
  SumOf(Ctx) += Length(Value);
}
void InternalSubset(void* Ctx, const xmlChar* Name, const xmlChar* ExternalId,
                    const xmlChar* SystemId) {
  SumOf(Ctx) += Length(Name) + Length(ExternalId) + Length(SystemId);
}
void ProcessingInstruction(void* Ctx, const xmlChar* Target, const xmlChar* Data) {
  SumOf(Ctx) += Length(Target) + Length(Data);
}
void Silent(void* /*Ctx*/, const char* /*Msg*/, ...) {}
void SilentStructured(void* /*Ctx*/, xmlErrorPtr /*Error*/) {}

htmlSAXHandler MakeHandler() {
  htmlSAXHandler H;
  std::memset(&H, 0, sizeof H);
  H.startElement = StartElement;
  H.endElement = EndElement;
  H.characters = Characters;
  H.ignorableWhitespace = Characters;
  H.cdataBlock = Characters;
  H.comment = Comment;
  H.internalSubset = InternalSubset;
  H.processingInstruction = ProcessingInstruction;
  H.warning = Silent;
  H.error = Silent;
  H.fatalError = Silent;
  return H;
}

std::uint64_t ParsePage(const std::string& Page) {
  static htmlSAXHandler Handler = MakeHandler();
  std::uint64_t Sum = 0;
  htmlParserCtxtPtr Ctxt = htmlCreateMemoryParserCtxt(Page.data(), static_cast<int>(Page.size()));
  if (!Ctxt) return 0;
  // The context's own handler is replaced, as htmlSAXParseDoc does.
  std::memcpy(Ctxt->sax, &Handler, sizeof Handler);
  Ctxt->userData = &Sum;
  htmlCtxtUseOptions(Ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  htmlParseDocument(Ctxt);
  if (Ctxt->myDoc) xmlFreeDoc(Ctxt->myDoc);
  Ctxt->myDoc = nullptr;
  htmlFreeParserCtxt(Ctxt);
  return Sum;
}

void BM_Libxml2Sax(benchmark::State& State) {
  xmlSetGenericErrorFunc(nullptr, Silent);
  xmlSetStructuredErrorFunc(nullptr, SilentStructured);
  zanbench::TimeCorpus(State, ParsePage);
}

} // namespace

ZAN_BENCH_ENTRY(BM_Libxml2Sax, "peer/libxml2_sax");
