/*
 * Generates numbered message files from a seed. WriteCorpus builds the area and sender tables
 * once, then takes each serial through CorpusMessage, BadMessageBytes and, for CR LF,
 * WithLineFeeds before writing the file. Each message has its own generator, so no random state
 * passes from one message to the next. The order of the draws inside CorpusMessage is part of the
 * result: adding, removing or moving one changes the files a seed gives.
 */
#include "corpus.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "testing/bad_message.h"
#include "testing/gecho_system.h"
#include "testing/write_file.h"

namespace morvane::tools {
namespace {

using fixtures::BadMessage;
using fixtures::BadMessageBytes;
using fixtures::kThisNode;
using fixtures::MailAddressText;
using fixtures::MsgDate;
using fixtures::WriteFile;

constexpr std::size_t kMinSize = 320;  // the last word may not fit: files stay above 300
constexpr std::size_t kMaxSize = 8192;
constexpr std::size_t kLineWidth = 72;

// SplitMix64: small, and the same numbers on every compiler (unlike the <random>
// distributions).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The bound must not be 0, as it is the divisor.
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd. The
  // result can be 0 but never 1, so scaled indexes stay below the table size.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 30> kTopics = {
    "GENERAL", "SYSOP",  "TECH",  "LINUX",   "OS2",   "WINDOWS", "AMIGA",   "ATARI",
    "C_ECHO",  "PASCAL", "ASM",   "MODEM",   "BBS",   "FILES",   "NEWS",    "POLITICS",
    "SCIFI",   "TREK",   "MUSIC", "RADIO",   "HAM",   "CHESS",   "COOKING", "TRAVEL",
    "CARS",    "BIKES",  "PHOTO", "HISTORY", "JOKES", "CHAT"};
constexpr std::array<std::string_view, 5> kScopes = {"", "R20.", "NET280.", "Z1.", "AUS."};

// 5 scopes times 30 topics give 150 tags, the 30 without a scope first. CorpusMessage favours low
// indexes, so this order decides which areas are busy.
std::vector<std::string> AreaTags() {
  std::vector<std::string> tags;
  for (std::string_view scope : kScopes) {
    for (std::string_view topic : kTopics) {
      tags.push_back(std::string(scope) + std::string(topic));
    }
  }
  return tags;
}

// 40 nodes: zones 1, 2 and 3 in turn, four nets per zone, every eighth one a point.
std::vector<NodeAddress> Senders() {
  constexpr std::uint16_t kNets[3][4] = {
      {105, 261, 3603, 123}, {280, 2433, 2802, 292}, {633, 712, 640, 690}};
  std::vector<NodeAddress> senders;
  // For k = 5 this gives zone 3, net 712 (row 2, column 1), node 45 and point 2: 3:712/45.2.
  for (std::uint16_t k = 0; k < 40; ++k) {
    const auto zone = static_cast<std::uint16_t>(1 + k % 3);
    const auto point = static_cast<std::uint16_t>(k % 8 == 5 ? 1 + k % 4 : 0);
    senders.push_back(
        {zone, kNets[k % 3][k / 3 % 4], static_cast<std::uint16_t>(10 + 7 * k), point});
  }
  return senders;
}

constexpr std::array<std::string_view, 40> kWords = {
    "the",    "mail",    "echo",  "node",    "packet", "tosser", "is",      "and",
    "not",    "arrived", "today", "again",   "from",   "with",   "message", "area",
    "sysop",  "modem",   "line",  "call",    "points", "hub",    "routing", "file",
    "please", "thanks",  "works", "problem", "here",   "still",  "of",      "a",
    "newer",  "version", "setup", "netmail", "to",     "zone",   "link",    "busy"};

std::string_view TypeFor(Random& random) {
  const std::size_t roll = random.Below(100);
  if (roll < 55) return "Duplicate";
  if (roll < 75) return "Security violation";
  return "Unknown area";
}

// Body words wrapped into CR-ended lines until they would outgrow `room` bytes
// once every line end is `endSize` bytes long.
std::string Body(Random& random, std::size_t room, std::size_t endSize) {
  std::string body;
  std::size_t lineLength = 0;
  std::size_t lines = 0;
  while (true) {
    const std::string_view word = kWords[random.Below(kWords.size())];
    const bool newLine = lineLength + word.size() + 1 > kLineWidth;
    // The 2 stands for the separator before the word and the CR that closes the body. With a room
    // of 0 the first word already fails, and the body stays empty.
    if (body.size() + (lines + 1) * (endSize - 1) + word.size() + 2 > room) break;
    if (newLine) {
      body += '\r';
      ++lines;
      lineLength = 0;
    } else if (lineLength > 0) {
      body += ' ';
      ++lineLength;
    }
    body += word;
    lineLength += word.size();
  }
  if (!body.empty()) body += '\r';
  return body;
}

BadMessage CorpusMessage(std::uint64_t seed, std::uint32_t serial,
                         const std::vector<std::string>& areas,
                         const std::vector<NodeAddress>& senders, std::size_t endSize) {
  Random random(seed * 0x100000001B3ULL ^ serial);
  // Sizes lean towards short messages, as echomail does.
  const double spread = random.Unit();
  // Squaring pulls values towards 0: a spread of 0.5 gives 320 + 0.25 * 7872 = 2288 bytes, not the
  // midpoint.
  const auto target = kMinSize + static_cast<std::size_t>(spread * spread * (kMaxSize - kMinSize));
  // A few areas carry most of the traffic.
  const double skew = random.Unit();

  BadMessage message;
  message.sender = senders[random.Below(senders.size())];
  message.receiver = kThisNode;
  message.fromName = "Sysop " + std::to_string(message.sender.node);
  message.toName = "All";
  message.subject = "Topic " + std::to_string(random.Below(1000));
  // A braced list is evaluated from left to right, so these draws keep their order on every
  // compiler. Days stop at 28 to be valid in every month.
  message.written = MsgDate{2026,
                            1 + static_cast<int>(random.Below(12)),
                            1 + static_cast<int>(random.Below(28)),
                            static_cast<int>(random.Below(24)),
                            static_cast<int>(random.Below(60)),
                            static_cast<int>(random.Below(60))};
  message.type = TypeFor(random);
  // A skew of 0.5 gives 0.25 * 150 = 37.5, so index 37: about half the messages fall on the first
  // 38 tags.
  message.area = areas[static_cast<std::size_t>(skew * skew * static_cast<double>(areas.size()))];

  const std::string origin = " * Origin: (" + MailAddressText(message.sender) + ")\r";
  // The FROM, TYPE, AREA and origin lines.
  const std::size_t frame = BadMessageBytes(message).size() + origin.size() + 4 * (endSize - 1);
  // The sizes are unsigned: without the comparison a frame larger than the target would wrap round
  // to a huge room.
  message.after = Body(random, target > frame ? target - frame : 0, endSize) + origin;
  return message;
}

// Every CR of the text (never of the header, whose numbers may hold the byte) followed by LF.
std::string WithLineFeeds(const std::string& bytes) {
  constexpr std::size_t kHeaderSize = 190;
  std::string converted = bytes.substr(0, kHeaderSize);
  for (std::size_t i = kHeaderSize; i < bytes.size(); ++i) {
    converted += bytes[i];
    if (bytes[i] == '\r') converted += '\n';
  }
  return converted;
}

}  // namespace

// badDir must already exist, as WriteFile creates no directories.
void WriteCorpus(const std::filesystem::path& badDir, std::uint32_t count, std::uint64_t seed,
                 LineEnd lineEnd) {
  const std::vector<std::string> areas = AreaTags();
  const std::vector<NodeAddress> senders = Senders();
  const std::size_t endSize = lineEnd == LineEnd::kCrLf ? 2 : 1;
  for (std::uint32_t serial = 1; serial <= count; ++serial) {
    const std::string bytes = BadMessageBytes(CorpusMessage(seed, serial, areas, senders, endSize));
    WriteFile(badDir / (std::to_string(serial) + ".MSG"),
              lineEnd == LineEnd::kCrLf ? WithLineFeeds(bytes) : bytes);
  }
}

}  // namespace morvane::tools
