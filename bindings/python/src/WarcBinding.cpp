// zanhtml.warc_documents: the HTML documents of a WARC file, and zanhtml.WarcError.

#include "ScanBinding.h"

#include "warc/WarcHtmlReader.h"

#include <pybind11/pybind11.h>

#include <cstring>
#include <string>

namespace py = pybind11;

namespace zanpy {

namespace {

PyObject* WarcErrorType = nullptr;

// A WarcError with its path, offset and reason as attributes.
py::object MakeWarcError(const std::string& Path, const zan::warc::EWarcDamage& Damage) {
  py::object Error = py::reinterpret_borrow<py::object>(WarcErrorType)(Damage.what());
  Error.attr("path") = py::str(Path);
  Error.attr("offset") = Damage.Offset();
  Error.attr("reason") = Damage.Reason();
  // A body that cannot be decoded names its document; damage to the record itself has none.
  if (const auto* Body = dynamic_cast<const zan::warc::EWarcBodyError*>(&Damage))
    Error.attr("uri") = py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(
        Body->Uri().data(), static_cast<Py_ssize_t>(Body->Uri().size()), nullptr));
  else
    Error.attr("uri") = py::none();
  return Error;
}

[[noreturn]] void RaiseIoError(const zan::warc::EWarcIoError& E) {
  const py::object Error = py::module_::import("builtins")
                               .attr("OSError")(E.Error(), std::strerror(E.Error()), E.Path());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(Error.ptr())), Error.ptr());
  throw py::error_already_set();
}

class TWarcDocuments {
public:
  TWarcDocuments(const std::string& Path, py::object OnError)
      : FPath(Path), FOnError(std::move(OnError)) {
    try {
      FReader = std::make_unique<zan::warc::TWarcHtmlReader>(Path);
    } catch (const zan::warc::EWarcIoError& E) {
      RaiseIoError(E);
    }
  }

  py::tuple Next() {
    for (;;) {
      if (!FReader) throw py::stop_iteration();
      zan::warc::TWarcDocument Document;
      std::string Body;
      bool Found = false;
      try {
        const py::gil_scoped_release Release;
        Found = FReader->Next(Document);
        if (Found) Body = FReader->ReadAll();
      } catch (const zan::warc::EWarcDamage& Damage) {
        const py::object Error = MakeWarcError(FPath, Damage);
        if (FOnError.is_none()) {
          PyErr_SetObject(WarcErrorType, Error.ptr());
          throw py::error_already_set();
        }
        FOnError(Error);
        continue;
      } catch (const zan::warc::EWarcIoError& E) {
        FReader.reset();
        RaiseIoError(E);
      }
      if (!Found) {
        FReader.reset(); // the file is closed once it is read to its end
        throw py::stop_iteration();
      }
      // The URI's bytes, one character each (Latin-1), so that nothing is lost.
      py::str Uri = py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(
          Document.Uri.data(), static_cast<Py_ssize_t>(Document.Uri.size()), nullptr));
      return py::make_tuple(std::move(Uri), py::bytes(Body));
    }
  }

private:
  std::string FPath;
  py::object FOnError;
  std::unique_ptr<zan::warc::TWarcHtmlReader> FReader;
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

  py::class_<TWarcDocuments>(M, "WarcDocuments")
      .def("__iter__", [](TWarcDocuments& Self) -> TWarcDocuments& { return Self; })
      .def("__next__", &TWarcDocuments::Next);

  M.def(
      "warc_documents",
      [](const py::object& Path, py::object OnError) {
        const std::string Name =
            py::module_::import("os").attr("fsencode")(Path).cast<std::string>();
        return TWarcDocuments(Name, std::move(OnError));
      },
      "path"_a, py::kw_only(), "on_error"_a = py::none(),
      R"(warc_documents(path, *, on_error=None) -> iterator of (uri, body)

The HTML documents of a .warc or .warc.gz file, in file order: each "response" record whose
HTTP Content-Type is text/html or application/xhtml+xml (body without the HTTP header) and
each "resource" record of those types. uri is WARC-Target-URI, its bytes read as Latin-1;
body is bytes. A damaged record raises WarcError, or, when on_error is given, is passed to
on_error(error) and the iteration goes on with the records after it. OSError when the file
cannot be read.)");
}

} // namespace zanpy
