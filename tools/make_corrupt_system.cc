// make_corrupt_system <seed> <dir>
//
// Writes the corrupted GEcho system of one seed of the robustness test under <dir> (drive C:
// in <dir>/c, the current directory <dir>/work, the folder off the drive <dir>/outside) and
// prints the command that runs the program on it, to see a failing seed for oneself.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "testing/corrupt_system.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::cerr << "usage: make_corrupt_system <seed> <dir>\n";
    return 2;
  }
  try {
    const fs::path dir = fs::absolute(argv[2]);
    const morvane::fixtures::CorruptLayout layout{dir / "c", dir / "work", dir / "outside"};
    const morvane::fixtures::CorruptSystem system = morvane::fixtures::WriteCorruptSystem(
        static_cast<std::uint32_t>(std::stoul(argv[1])), layout);
    std::cerr << system.description << "\n";
    std::cout << "cd '" << system.currentDir.string() << "' && env -i MORVANE_DRIVE_C='"
              << layout.driveC.string() << "'";
    if (system.ge) std::cout << " GE='" << *system.ge << "'";
    std::cout << " morvane";
    for (const std::string& a : system.arguments) std::cout << " '" << a << "'";
    std::cout << "\n";
  } catch (const std::exception& e) {
    std::cerr << "make_corrupt_system: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
