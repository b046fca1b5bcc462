// qzpkg: inspects package libraries (their resources, exports and unit table), plays the
// design-time host for them (the palette) and reads and writes forms.

#include "Commands.h"

#include <iostream>
#include <map>

namespace {

using namespace zan::pkgfile;

constexpr std::string_view Usage =
    "Usage: qzpkg COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  info PACKAGE                 package flags, units, description, unit table, exports,\n"
    "                               version resource\n"
    "  resources PACKAGE            list the resources (type, name, language, size)\n"
    "  extract PACKAGE NAME FILE    write one resource to FILE (a bitmap as .bmp, an icon\n"
    "                               group as .ico, anything else raw)\n"
    "  palette PACKAGE...           load the packages as the design-time host does and show\n"
    "                               the palette with each component's published properties\n"
    "  form write|read ...          write or read a component as a text form\n"
    "\n"
    "'qzpkg COMMAND --help' describes a command. Exit status: 0 success, 1 failure,\n"
    "2 wrong usage.\n";

} // namespace

int main(int argc, char** argv) {
  const std::map<std::string_view, int (*)(const TArgs&, std::ostream&)> Commands = {
      {"info", RunInfo},
      {"resources", RunResources},
      {"extract", RunExtract},
      {"palette", RunPalette},
      {"form", RunForm}};
  TArgs Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    if (Args.empty()) throw EUsageError("no command given");
    if (Args[0] == "--help" || Args[0] == "-h" || Args[0] == "help") {
      std::cout << Usage;
      return 0;
    }
    const auto Command = Commands.find(Args[0]);
    if (Command == Commands.end()) throw EUsageError("unknown command '" + Args[0] + "'");
    Args.erase(Args.begin());
    const int Status = Command->second(Args, std::cout);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "qzpkg: error writing the output\n";
      return 1;
    }
    return Status;
  } catch (const EUsageError& E) {
    std::cerr << "qzpkg: " << E.what() << "\n"
              << "Try 'qzpkg --help'.\n";
    return 2;
  } catch (const std::exception& E) {
    std::cout.flush();
    std::cerr << "qzpkg: " << E.what() << "\n";
    return 1;
  }
}
