// The game on the platform shell: the application object comes from the game's launch hooks.

#include <framework/iphone/main.h>

int main(int argc, char** argv) {
  return framework::main(argc, argv, "ve-game");
}
