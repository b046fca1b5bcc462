// qzpkg: inspects package libraries (their resources, exports and unit table), plays the
// design-time host for them (the palette) and reads and writes forms.

#include "Commands.h"
#include "DescriptorOutput.h"
#include "FileAccess.h"

#include <unistd.h>

#include <iostream>
#include <map>
#include <new>

namespace {

using namespace zan::pkgfile;

constexpr std::string_view Usage =
    "Usage: qzpkg COMMAND [ARGS...]\n"
    "\n"
    "Commands that read a package file without loading it (none of its code runs):\n"
    "  info [--load] PACKAGE        package flags, units, description, exports, version\n"
    "                               resource; --load adds the unit table's length and RUNS\n"
    "                               the package's code to find it\n"
    "  resources PACKAGE            list the resources (type, name, language, size)\n"
    "  extract PACKAGE NAME FILE    write one resource to FILE (a bitmap as .bmp, an icon\n"
    "                               group as .ico, anything else raw)\n"
    "\n"
    "Commands that run code:\n"
    "  palette PACKAGE...           load, start and register the packages as the design-time\n"
    "                               host does (this RUNS THEIR CODE) and show the palette\n"
    "                               with each component's published properties\n"
    "  form write|read ...          write or read a TZanHtmlParser as a text form (runs this\n"
    "                               tool's own component, no package)\n"
    "\n"
    "Input files must be regular files; packages and forms may hold at most 256 MiB.\n"
    "'qzpkg COMMAND --help' describes a command.\n"
    "\n"
    "Exit status: 0 success; 1 failure (a file that cannot be read or written, a damaged\n"
    "package or form, a package that cannot be loaded), with one 'qzpkg: ' line on standard\n"
    "error naming the file and the reason; 2 wrong usage.\n";

// Returns the failure status, so a caller can report and leave in one statement.
int Fail(const std::string& Message) {
  std::cerr << "qzpkg: " << Message << "\n";
  return 1;
}

} // namespace

// Commands return their exit status or throw. An EUsageError ends in status 2, other standard
// exceptions in 1, and each path goes through Finish first so that buffered output is not left
// behind.
int main(int argc, char** argv) {
  // A new command needs an entry here and a line in Usage. The keys view string literals, so they
  // stay valid for the whole run.
  const std::map<std::string_view, int (*)(const TArgs&, std::ostream&)> Commands = {
      {"info", RunInfo},
      {"resources", RunResources},
      {"extract", RunExtract},
      {"palette", RunPalette},
      {"form", RunForm}};
  // Declared before the stream that points to it, so it is destroyed after that stream.
  TDescriptorOutput Buffer(STDOUT_FILENO);
  std::ostream Out(&Buffer);
  // What a command wrote before it failed is shown before its message.
  auto Finish = [&](int Status) {
    // A failed flush turns even status 0 into 1, so a full disk does not pass for success. Status
    // 2 is exempt: wrong usage keeps its own status and message.
    if (!Buffer.Flush() && Status != 2)
      return Fail("cannot write to standard output: " + SystemReason(Buffer.FirstError()));
    return Status;
  };
  // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start of
  // the range past its end.
  TArgs Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    if (Args.empty()) throw EUsageError("no command given");
    // Only the first argument is tested here; in "info --help" the option is handed on to the
    // command.
    if (Args[0] == "--help" || Args[0] == "-h" || Args[0] == "help") {
      Out << Usage;
      return Finish(0);
    }
    const auto Command = Commands.find(Args[0]);
    if (Command == Commands.end()) throw EUsageError("unknown command '" + Args[0] + "'");
    // Command points into the map, not into Args, so it survives the erase. For "info --load P"
    // the handler receives "--load" and "P".
    Args.erase(Args.begin());
    // The command runs to its end before Finish flushes, so a late write error can still change
    // the status.
    return Finish(Command->second(Args, Out));
  } catch (const EUsageError& E) {
    (void)Finish(2);
    std::cerr << "qzpkg: " << E.what() << "\n"
              << "Try 'qzpkg --help'.\n";
    return 2;
  } catch (const std::bad_alloc&) {
    (void)Finish(1);
    return Fail("out of memory");
  } catch (const std::exception& E) {
    (void)Finish(1);
    return Fail(E.what());
  }
}
