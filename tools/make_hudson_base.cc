// make_hudson_base <dir> <messages>
//
// Writes the GEcho system of make_sample under <dir>/c (no bad messages), with SETUP.GE naming
// board 1 as the Hudson board for refused mail, and a Hudson base of <messages> messages in
// C:\GECHO\MSGBASE\: every other message on board 1, a third of those deleted; the rest on
// boards 2 to 9. Of board 1's messages half are duplicates, a quarter security violations and
// a quarter from unknown areas. The base is written through the program's own HudsonArea, so
// it is what the program itself would have stored; the same arguments give the same bytes.
#include <stdlib.h>

#include <array>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "msgarea/hudson/hudson_area.h"
#include "platform/dos/posix_dos.h"
#include "testing/gecho_system.h"

namespace {

namespace fs = std::filesystem;
using morvane::msgarea::AreaKind;
using morvane::msgarea::hudson::HudsonArea;
using morvane::msgarea::hudson::HudsonSettings;

std::string RefusedText(std::size_t j) {
  static const char* const kTypes[] = {"Duplicate", "Duplicate", "Security violation",
                                       "Unknown area"};
  const std::string area = "ECHO." + std::to_string(j % 97);
  return std::string("TYPE: ") + kTypes[j % 4] + "\rFROM: 2:280/" + std::to_string(j % 40) +
         "\rAREA:" + area + "\r\x01MSGID: 2:280/1 " + std::to_string(j) +
         "\rHello all,\rthis is message " + std::to_string(j) + " of the echo " + area +
         ".\r--- GEcho\r * Origin: A node (2:280/1)\rSEEN-BY: 280/1 5\r";
}

int Run(const fs::path& dir, unsigned long messages) {
  morvane::fixtures::WriteGEchoSystem(dir / "c");
  morvane::fixtures::NameRefusedBoards(dir / "c", 1);
  morvane::platform::HostDos host(morvane::platform::DriveMap{{'C', (dir / "c").string()}});

  HudsonSettings settings;
  settings.commitAfterSave = false;
  std::array<std::unique_ptr<HudsonArea>, 9> boards;
  for (std::size_t b = 0; b < boards.size(); ++b) {
    boards[b] = std::make_unique<HudsonArea>(host, settings);
    boards[b]->SetLocation("00" + std::to_string(b + 1) + "C:\\GECHO\\MSGBASE\\");
    if (boards[b]->OpenArea() != 0) throw std::runtime_error("cannot open the base");
    boards[b]->SetAreaKind(AreaKind::kEchomail);
  }
  for (unsigned long i = 0; i < messages; ++i) {
    const bool bad = i % 2 == 0;
    HudsonArea& area = *boards[bad ? 0 : 1 + (i / 2) % 8];
    area.BeginMessage();
    area.SetFromName("GEcho");
    area.SetToName("Sysop");
    area.SetSubject("Refused message " + std::to_string(i));
    area.SetDateText("12-24-26");
    area.SetTimeText("12:00");
    area.WriteText(RefusedText(i / 2));
    if (area.SaveMessage() != 0) throw std::runtime_error("cannot save a message");
    if (bad && (i / 2) % 3 == 2) {
      area.DeleteMessage();
      if (!area.TestDeleted()) throw std::runtime_error("cannot delete a message");
    }
  }
  for (auto& area : boards) {
    if (area->CloseArea() != 0) throw std::runtime_error("cannot close the base");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long messages = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || messages == 0 || messages > 65000) {
    std::cerr << "usage: make_hudson_base <dir> <messages, 1 to 65000>\n";
    return 2;
  }
  try {
    return Run(argv[1], messages);
  } catch (const std::exception& error) {
    std::cerr << "make_hudson_base: " << error.what() << "\n";
    return 1;
  }
}
