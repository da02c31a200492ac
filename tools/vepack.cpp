// vepack: turns a plain Lua file into one of the game's data files and back.
//
//   vepack [--settings FILE] <input.lua> <output>   packs input as the data file output: a 7z
//                                                   archive with the one LZMA entry named after
//                                                   input, enciphered under the content key
//   vepack [--settings FILE] --unpack <data file>   prints the Lua text of a data file
//   vepack [--settings FILE] --write-settings <output>
//                                                   writes the settings as a whole settings file:
//                                                   the built-in ones, overridden by FILE's
//
// The content key comes from the settings file given, or else from the built-in settings. Output
// files replace an existing file only once written whole. Every failure exits with status 1.

#include "data_packer.h"

#include <GameSettings.h>
#include <lang/Exception.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "usage: vepack [--settings FILE] <input.lua> <output>\n"
    "       vepack [--settings FILE] --unpack <data file>\n"
    "       vepack [--settings FILE] --write-settings <output>\n";

struct Command {
  std::string settingsFile;  // empty: the built-in settings
  bool unpack = false;
  bool writeSettings = false;
  std::vector<std::string> files;
};

bool parseArguments(int argc, char** argv, Command& command) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--settings" && i + 1 < argc)
      command.settingsFile = argv[++i];
    else if (arg == "--unpack")
      command.unpack = true;
    else if (arg == "--write-settings")
      command.writeSettings = true;
    else if (arg.rfind("--", 0) == 0)
      return false;
    else
      command.files.push_back(arg);
  }
  if (command.unpack && command.writeSettings) return false;
  return command.files.size() == (command.unpack || command.writeSettings ? 1u : 2u);
}

GameSettings settingsOf(const Command& command) {
  if (command.settingsFile.empty()) return GameSettings();
  if (!std::filesystem::is_regular_file(command.settingsFile))
    throw datapack::PackError("no settings file " + command.settingsFile);
  return GameSettings::load(command.settingsFile.c_str());
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw datapack::PackError("cannot open " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw datapack::PackError("cannot read " + path);
  return text;
}

void run(const Command& command) {
  if (command.writeSettings) {
    const lang::String text = settingsOf(command).toText();
    datapack::writeFileAtomically(command.files[0],
                                  datapack::Bytes(text.c_str(), text.c_str() + text.length()));
    return;
  }
  const GameSettings settings = settingsOf(command);
  if (command.unpack) {
    std::cout << datapack::unpack(command.files[0], settings.contentKey()) << std::flush;
    if (!std::cout) throw datapack::PackError("cannot write the text to standard output");
    return;
  }
  const std::string& input = command.files[0];
  const std::string entryName = std::filesystem::path(input).filename().string();
  datapack::writeFileAtomically(command.files[1],
                                datapack::pack(entryName, readFile(input), settings.contentKey()));
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  if (!parseArguments(argc, argv, command)) {
    std::fputs(USAGE, stderr);
    return 1;
  }
  // Every message names the file it is about.
  try {
    run(command);
    return 0;
  } catch (const lang::Throwable& e) {
    std::fprintf(stderr, "vepack: %s\n", e.getMessage().format().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vepack: %s\n", e.what());
  }
  return 1;
}
