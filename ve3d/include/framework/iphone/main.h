#ifndef FRAMEWORK_IPHONE_MAIN_H
#define FRAMEWORK_IPHONE_MAIN_H

namespace framework {

// The process: runs the application with the shell's delegate and the game's hooks, and answers
// the exit status. applicationName names the window and the user's data folder. A program's
// own main calls it: int main(int argc, char** argv) { return framework::main(argc, argv, "name"); }
int main(int argc, char** argv, const char* applicationName);

}  // namespace framework

#endif
