// zanhtml.warc_documents: the HTML documents of a WARC file, and zanhtml.WarcError.

#include "ScanBinding.h"

#include "core/DocumentLimit.h"
#include "warc/WarcHtmlReader.h"

#include <pybind11/pybind11.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace py = pybind11;

namespace zanpy {

namespace {

// Null until BindWarc runs. The reference is held for the life of the process, so the functions
// here may borrow it at any time.
PyObject* WarcErrorType = nullptr;

// A path's (or a message's) bytes as os.fsdecode reads them: bytes that are not UTF-8 come
// back with os.fsencode.
py::str FsText(const std::string& Bytes) {
  PyObject* const Text =
      PyUnicode_DecodeFSDefaultAndSize(Bytes.data(), static_cast<Py_ssize_t>(Bytes.size()));
  if (Text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(Text);
}

// A WarcError with its path, offset and reason as attributes.
py::object MakeWarcError(const std::string& Path, const zan::warc::EWarcDamage& Damage) {
  py::object Error = py::reinterpret_borrow<py::object>(WarcErrorType)(FsText(Damage.what()));
  Error.attr("path") = FsText(Path);
  Error.attr("offset") = Damage.Offset();
  Error.attr("reason") = FsText(Damage.Reason());
  // A body that cannot be decoded names its document; damage to the record itself has none.
  if (const auto* Body = dynamic_cast<const zan::warc::EWarcBodyError*>(&Damage))
    Error.attr("uri") = py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(
        Body->Uri().data(), static_cast<Py_ssize_t>(Body->Uri().size()), nullptr));
  else
    Error.attr("uri") = py::none();
  return Error;
}

py::object MakeIoError(const zan::warc::EWarcIoError& E) {
  return py::module_::import("builtins")
      .attr("OSError")(E.Error(), std::strerror(E.Error()), FsText(E.Path()));
}

[[noreturn]] void Raise(const py::object& Error) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(Error.ptr())), Error.ptr());
  throw py::error_already_set();
}

// What a read without the GIL ended with, turned into a Python exception once the GIL is
// back (no Python object may be made without it).
// A body that cannot be decoded keeps its own type, which names the document.
using TFailure = std::variant<std::monostate, zan::warc::EWarcDamage, zan::warc::EWarcBodyError,
                              zan::warc::EWarcIoError>;

const zan::warc::EWarcDamage* DamageOf(const TFailure& Failure) {
  if (const auto* Body = std::get_if<zan::warc::EWarcBodyError>(&Failure)) return Body;
  return std::get_if<zan::warc::EWarcDamage>(&Failure);
}

// The reader of one file, shared by the iterator and the bodies it handed out. Every call
// into the reader runs without the GIL and under the lock, so that threads sharing the
// iterator take documents (and body pieces) one after the other.
struct TWarcState {
  std::string Path;
  std::unique_ptr<zan::warc::TWarcHtmlReader> Reader; // null once the file is read or failed
  std::uint64_t Document = 0;                         // the number of the current document
  std::mutex Mutex;

  // Runs Step on the reader without the GIL and under the lock; a WARC failure is returned.
  // An I/O failure closes the file: nothing more can be read from it.
  template <class TStep> TFailure Run(TStep Step) {
    const py::gil_scoped_release Release;
    const std::lock_guard<std::mutex> Lock(Mutex);
    try {
      Step();
    } catch (const zan::warc::EWarcBodyError& Body) {
      return Body;
    } catch (const zan::warc::EWarcDamage& Damage) {
      return Damage;
    } catch (const zan::warc::EWarcIoError& E) {
      Reader.reset();
      return E;
    }
    return {};
  }
};

// The body of one document as a binary file, read in pieces: valid until the iterator moves
// on to the next document.
class TWarcBody {
public:
  TWarcBody(std::shared_ptr<TWarcState> State, std::uint64_t Document)
      : FState(std::move(State)), FDocument(Document) {}

  std::size_t ReadInto(py::buffer Target) {
    const py::buffer_info Info = Target.request(true);
    if (Info.ndim != 1 || Info.itemsize != 1)
      throw py::type_error("readinto() takes a writable buffer of bytes");
    char* const Into = static_cast<char*>(Info.ptr);
    const auto Size = static_cast<std::size_t>(Info.size);
    std::size_t Got = 0;
    Check(FState->Run([&] {
      if (Current()) Got = Read(Into, Size);
    }));
    return Got;
  }

  py::bytes ReadBytes(std::int64_t Size) {
    std::string Out;
    Check(FState->Run([&] {
      if (!Current()) return;
      if (Size >= 0) {
        Out.resize(static_cast<std::size_t>(Size));
        Out.resize(Read(Out.data(), Out.size()));
        return;
      }
      // The rest, in pieces as they come: never reserved from what a header claims.
      char Buffer[64 * 1024];
      while (const std::size_t N = Read(Buffer, sizeof Buffer)) Out.append(Buffer, N);
    }));
    return py::bytes(Out);
  }

private:
  // Under the lock: whether this body is still the reader's current one.
  [[nodiscard]] bool Current() {
    if (FState->Document != FDocument || !FState->Reader) FStale = true;
    return !FStale;
  }
  // Under the lock; 0 once the body is read.
  std::size_t Read(char* Into, std::size_t Size) {
    if (FDone) return 0;
    const std::size_t N = FState->Reader->Read(Into, Size);
    FDone = N == 0 && Size != 0;
    return N;
  }
  void Check(TFailure Failure) {
    if (FStale)
      throw py::value_error("the body of an earlier document: read a body before "
                            "taking the next document");
    if (const auto* Damage = DamageOf(Failure)) Raise(MakeWarcError(FState->Path, *Damage));
    if (const auto* Io = std::get_if<zan::warc::EWarcIoError>(&Failure)) Raise(MakeIoError(*Io));
  }

  std::shared_ptr<TWarcState> FState;
  std::uint64_t FDocument;
  bool FStale = false, FDone = false;
};

class TWarcDocuments {
public:
  TWarcDocuments(const std::string& Path, py::object OnError, bool Stream)
      : FState(std::make_shared<TWarcState>()), FOnError(std::move(OnError)), FStream(Stream) {
    FState->Path = Path;
    try {
      FState->Reader = std::make_unique<zan::warc::TWarcHtmlReader>(Path);
    } catch (const zan::warc::EWarcIoError& E) {
      Raise(MakeIoError(E));
    }
  }

  py::tuple Next() {
    for (;;) {
      zan::warc::TWarcDocument Document;
      std::string Body;
      bool Found = false;
      std::uint64_t Number = 0;
      const TFailure Failure = FState->Run([&] {
        if (!FState->Reader) return;
        Number = ++FState->Document; // a body handed out before is stale from here on
        Found = FState->Reader->Next(Document);
        if (!Found) {
          FState->Reader.reset(); // the file is closed once it is read to its end
          return;
        }
        if (FStream) return;
        // The body in pieces as they come: never reserved from what a header claims, and
        // never more than a document can be (scan() takes no more), so that a huge body
        // costs a report, not the memory.
        char Buffer[64 * 1024];
        while (const std::size_t N = FState->Reader->Read(Buffer, sizeof Buffer)) {
          if (Body.size() + N > zan::MaxDocumentLength) {
            std::string().swap(Body);
            throw zan::warc::EWarcDamage(FState->Path, Document.Offset,
                                         "the body is longer than 2,147,483,646 bytes (read "
                                         "it with stream=True)");
          }
          Body.append(Buffer, N);
        }
      });
      if (const auto* Io = std::get_if<zan::warc::EWarcIoError>(&Failure)) Raise(MakeIoError(*Io));
      if (const auto* Damage = DamageOf(Failure)) {
        const py::object Error = MakeWarcError(FState->Path, *Damage);
        if (FOnError.is_none()) Raise(Error);
        FOnError(Error);
        continue;
      }
      if (!Found) throw py::stop_iteration();
      // The URI's bytes, one character each (Latin-1), so that nothing is lost.
      py::str Uri = py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(
          Document.Uri.data(), static_cast<Py_ssize_t>(Document.Uri.size()), nullptr));
      if (FStream) return py::make_tuple(std::move(Uri), TWarcBody(FState, Number));
      return py::make_tuple(std::move(Uri), py::bytes(Body));
    }
  }

private:
  std::shared_ptr<TWarcState> FState;
  py::object FOnError;
  bool FStream;
};

} // namespace

void BindWarc(py::module_& M) {
  using namespace py::literals;
  WarcErrorType = PyErr_NewExceptionWithDoc(
      "zanhtml.WarcError",
      "A damaged record of a WARC file, or a body that cannot be decoded; path, offset (where "
      "the record begins, or its gzip member in a compressed file), reason and uri (the "
      "document's, for a body that cannot be decoded; None for damage) are attributes.",
      PyExc_ValueError, nullptr);
  if (WarcErrorType == nullptr) throw py::error_already_set();
  M.attr("WarcError") = py::reinterpret_borrow<py::object>(WarcErrorType);

  py::class_<TWarcBody>(M, "WarcBody", PlainType(),
                        R"(The body of one document of warc_documents(path, stream=True)

A binary file read in pieces, valid until the iterator gives the next document; reading it
later raises ValueError. A body found damaged while it is read raises WarcError.)")
      .def("readinto", &TWarcBody::ReadInto, "buffer"_a,
           "readinto(self, buffer)\n--\n\nReads up to len(buffer) bytes into buffer; returns how "
           "many "
           "(0 at the end).")
      .def("read", &TWarcBody::ReadBytes, "size"_a = -1,
           "read(self, size=-1)\n--\n\nUp to size bytes (the rest when size is negative); b\"\" at "
           "the end.")
      .def("readable", [](const TWarcBody&) { return true; });

  py::class_<TWarcDocuments>(M, "WarcDocuments", PlainType(),
                             R"(The iterator of warc_documents(path)

Safe to share between threads: each takes the next document whole.)")
      .def("__iter__", [](TWarcDocuments& Self) -> TWarcDocuments& { return Self; })
      .def("__next__", &TWarcDocuments::Next);

  M.def(
      "warc_documents",
      [](const py::object& Path, py::object OnError, bool Stream) {
        const std::string Name =
            py::module_::import("os").attr("fsencode")(Path).cast<std::string>();
        return TWarcDocuments(Name, std::move(OnError), Stream);
      },
      "path"_a, py::kw_only(), "on_error"_a = py::none(), "stream"_a = false,
      R"(warc_documents(path, *, on_error=None, stream=False)
--

Returns an iterator of (uri, body).

The HTML documents of a .warc or .warc.gz file, in file order: each "response" record whose
HTTP Content-Type is text/html or application/xhtml+xml (body without the HTTP header) and
each "resource" record of those types. uri is WARC-Target-URI, its bytes read as Latin-1.
body is bytes, or with stream=True a WarcBody, a binary file read in pieces (for
summary(body), or read(n)), valid until the next document is taken. A damaged record raises
WarcError, or, when on_error is given, is passed to on_error(error) and the iteration goes on
with the records after it. OSError when the file cannot be read. The iterator may be shared
between threads; the reading runs without the GIL.)");
}

} // namespace zanpy
