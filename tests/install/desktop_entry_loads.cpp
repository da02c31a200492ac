// Loads a desktop entry as the desktop's launchers do (GLib's GDesktopAppInfo, which refuses an
// entry whose program it cannot find) and prints the program it starts, its command line's first
// argument unquoted as the launch does; exits 1 when GLib refuses the entry.
#include <gio/gdesktopappinfo.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: desktop-entry-loads ENTRY\n");
    return 2;
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(argv[1]);
  if (!info) {
    std::fprintf(stderr, "GLib does not load %s\n", argv[1]);
    return 1;
  }
  gchar** arguments = nullptr;
  const bool parsed =
      g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &arguments, nullptr);
  if (parsed) std::printf("%s\n", arguments[0]);
  g_strfreev(arguments);
  g_object_unref(info);
  return parsed ? 0 : 1;
}
