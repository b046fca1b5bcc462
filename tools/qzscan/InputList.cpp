#include "InputList.h"

#include "Interrupt.h"
#include "TextEscape.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzscan {

namespace {

// Tail is in lower case.
bool EndsWithIgnoringCase(std::string_view Name, std::string_view Tail) {
  if (Name.size() < Tail.size()) return false;
  const std::string_view End = Name.substr(Name.size() - Tail.size());
  for (std::size_t I = 0; I < Tail.size(); ++I) {
    char C = End[I];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (C != Tail[I]) return false;
  }
  return true;
}

// What -r takes from a folder: pages and crawls, by the end of the name in any case of
// letters (a crawl is scanned as one, by the same ends).
bool IsScannedName(std::string_view Name) {
  for (const std::string_view Tail : {".html", ".htm", ".xhtml", ".warc", ".warc.gz"})
    if (EndsWithIgnoringCase(Name, Tail)) return true;
  return false;
}

// Reads all of Fd; returns 0 or the errno of the failure.
int ReadAll(int Fd, std::string& Bytes) {
  char Buffer[64 * 1024];
  for (;;) {
    const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
    if (N < 0) {
      // A signal other than SIGINT can also break off the read; then nothing is lost and it is
      // simply repeated.
      if (errno == EINTR) {
        ThrowIfInterrupted();
        continue;
      }
      return errno;
    }
    if (N == 0) return 0;
    Bytes.append(Buffer, static_cast<std::size_t>(N));
  }
}

class TLister {
public:
  explicit TLister(const TOptions& Options) : FOptions(Options) {}

  TInputList Run() {
    std::size_t StdinUses = 0;
    for (const TOptions::TSource& S : FOptions.Sources)
      if (S.Path == "-") ++StdinUses;
    // Two plain "-" sources pass; the run is refused only when at least one of the uses is a list.
    if (StdinUses > 1) {
      for (const TOptions::TSource& S : FOptions.Sources)
        if (S.Path == "-" && S.IsList)
          return Refuse("standard input cannot be read both as a file list and as an input", true);
    }
    if (FOptions.Sources.empty()) {
      if (::isatty(STDIN_FILENO) == 1)
        return Refuse("no input file (and standard input is a terminal)", true);
      Add("-");
    }
    for (const TOptions::TSource& S : FOptions.Sources) {
      if (!S.IsList) {
        Add(S.Path);
        continue;
      }
      if (!ReadList(S.Path)) return std::move(FResult);
    }
    // A member is not moved implicitly on return, hence the std::move; it leaves FResult spent, so
    // Run serves once per object.
    return std::move(FResult);
  }

private:
  TInputList Refuse(std::string Message, bool Usage) {
    Fail(std::move(Message), Usage);
    return std::move(FResult);
  }

  void Fail(std::string Message, bool Usage) {
    // Drops what earlier sources added, so a result with an error never carries a partial list.
    FResult.Inputs.clear();
    FResult.Error = std::move(Message);
    FResult.UsageError = Usage;
  }

  bool ReadList(const std::string& Path) {
    std::string Bytes;
    int Error = 0;
    if (Path == "-") {
      Error = ReadAll(STDIN_FILENO, Bytes);
    } else {
      const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        Error = errno;
      } else {
        struct stat Info {};
        if (::fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode))
          Error = EISDIR;
        else
          Error = ReadAll(Fd, Bytes);
        ::close(Fd);
      }
    }
    if (Error != 0) {
      Fail("cannot read the file list '" + EscapedName(Path) + "': " + std::strerror(Error), false);
      return false;
    }
    // A list of paths ended by NUL bytes (find -print0) read one path a line would give one
    // path made of them all; a path cannot hold a NUL byte, so the list is of the other kind.
    if (!FOptions.NullSeparated && Bytes.find('\0') != std::string::npos) {
      Fail("the file list '" + EscapedName(Path) +
               "' holds NUL bytes, and without -0 its paths are read one a line: give -0 "
               "for paths ended by NUL bytes",
           true);
      return false;
    }
    const char End = FOptions.NullSeparated ? '\0' : '\n';
    std::string_view Rest = Bytes;
    while (!Rest.empty()) {
      const std::size_t At = Rest.find(End);
      const std::string_view Line = Rest.substr(0, At);
      if (!Line.empty()) Add(std::string(Line));
      if (At == std::string_view::npos) break;
      Rest.remove_prefix(At + 1);
    }
    return true;
  }

  void Add(const std::string& Path) {
    if (FOptions.Recursive && Path != "-") {
      struct stat Info {};
      // stat follows links, so a named link to a folder is walked, unlike one met inside a walk. A
      // path that stat fails on is listed as it stands.
      if (::stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode)) {
        std::vector<TInput> Found;
        Walk(Path, Found);
        // readdir gives no fixed order. Sorting each named folder by itself keeps the order of the
        // sources.
        std::sort(Found.begin(), Found.end(),
                  [](const TInput& A, const TInput& B) { return A.Path < B.Path; });
        for (TInput& I : Found) FResult.Inputs.push_back(std::move(I));
        return;
      }
    }
    FResult.Inputs.push_back({Path, {}});
  }

  // The pages and crawls below Folder, at every level; links to folders are not followed, so
  // no walk loops. The caller sorts them by their whole paths, byte by byte.
  static void Walk(const std::string& Folder, std::vector<TInput>& Found) {
    DIR* D = ::opendir(Folder.c_str());
    if (D == nullptr) {
      Found.push_back({Folder, std::strerror(errno)});
      return;
    }
    const std::string Prefix = Folder.ends_with('/') ? Folder : Folder + "/";
    std::vector<std::string> Folders;
    for (;;) {
      errno = 0;
      const dirent* E = ::readdir(D);
      if (E == nullptr) {
        if (errno != 0) Found.push_back({Folder, std::strerror(errno)});
        break;
      }
      const std::string_view Name = E->d_name;
      if (Name == "." || Name == "..") continue;
      std::string Path = Prefix + std::string(Name);
      bool IsFolder = E->d_type == DT_DIR;
      bool IsFile = E->d_type == DT_REG;
      if (E->d_type == DT_UNKNOWN || E->d_type == DT_LNK) {
        struct stat Info {};
        if (::lstat(Path.c_str(), &Info) == 0) {
          IsFolder = S_ISDIR(Info.st_mode);
          IsFile = S_ISREG(Info.st_mode);
          // A link counts as the file it points to; a broken one is listed, to be reported.
          if (S_ISLNK(Info.st_mode))
            IsFile = ::stat(Path.c_str(), &Info) != 0 || S_ISREG(Info.st_mode);
        }
      }
      if (IsFolder)
        Folders.push_back(std::move(Path));
      else if (IsFile && IsScannedName(Name))
        Found.push_back({std::move(Path), {}});
    }
    ::closedir(D);
    for (const std::string& F : Folders) Walk(F, Found);
  }

  // Held by reference: the options must outlive the lister, which ListInputs ensures by using it
  // within one call.
  const TOptions& FOptions;
  TInputList FResult;
};

} // namespace

TInputList ListInputs(const TOptions& Options) {
  return TLister(Options).Run();
}

} // namespace qzscan
