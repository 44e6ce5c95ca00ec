// make_sample <dir> [--corpus N [--seed S] [--line-end cr|crlf]]
//
// Writes a GEcho system under <dir>/c, the folder that stands for drive C: (run the program
// with MORVANE_DRIVE_C=<dir>/c and GE='C:\GECHO'). Without --corpus its BadMessage directory
// holds a few dozen hand-made messages and its Hudson base a few refused messages on the two
// boards SETUP.GE names; with --corpus the BadMessage directory holds N generated ones for
// benchmarks and no board is named. Existing files of the same names are replaced; nothing else is
// removed.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "corpus.h"
#include "testing/gecho_system.h"

namespace {

struct Arguments {
  std::filesystem::path dir;
  std::optional<std::uint32_t> corpus;
  std::uint64_t seed = 1;
  morvane::tools::LineEnd lineEnd = morvane::tools::LineEnd::kCr;
};

// Whole decimal numbers only: "12x" or "" is no number.
std::optional<std::uint64_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments arguments;
  bool seedGiven = false;
  bool lineEndGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--corpus" && hasValue) {
      const auto count = ParseCount(argv[++i]);
      if (!count || *count == 0 || *count > UINT32_MAX) return std::nullopt;
      arguments.corpus = static_cast<std::uint32_t>(*count);
    } else if (arg == "--seed" && hasValue) {
      const auto seed = ParseCount(argv[++i]);
      if (!seed) return std::nullopt;
      arguments.seed = *seed;
      seedGiven = true;
    } else if (arg == "--line-end" && hasValue) {
      const std::string_view lineEnd = argv[++i];
      if (lineEnd != "cr" && lineEnd != "crlf") return std::nullopt;
      arguments.lineEnd =
          lineEnd == "crlf" ? morvane::tools::LineEnd::kCrLf : morvane::tools::LineEnd::kCr;
      lineEndGiven = true;
    } else if (arg.starts_with("-") || !arguments.dir.empty()) {
      return std::nullopt;
    } else {
      arguments.dir = arg;
    }
  }
  if (arguments.dir.empty() || ((seedGiven || lineEndGiven) && !arguments.corpus)) {
    return std::nullopt;
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::cerr << "usage: make_sample <dir> [--corpus N [--seed S] [--line-end cr|crlf]]\n";
    return 2;
  }
  try {
    const std::filesystem::path badDir = morvane::fixtures::WriteGEchoSystem(arguments->dir / "c");
    if (arguments->corpus) {
      morvane::tools::WriteCorpus(badDir, *arguments->corpus, arguments->seed, arguments->lineEnd);
    } else {
      morvane::fixtures::WriteSampleBadMessages(badDir);
      morvane::fixtures::WriteSampleHudsonBoards(arguments->dir / "c");
    }
  } catch (const std::exception& error) {
    std::cerr << "make_sample: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
