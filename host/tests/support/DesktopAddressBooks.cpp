/*
 * Builds a throwaway desktop session for the tests: a scratch folder and a bus first, then the
 * source registry and the address book factory on it, then the cards in the book. The bus address
 * goes into the process environment, which is how this process's GLib calls and the daemons
 * spawned later find the bus. The single object behind running() holds the pids and the folder; a
 * negative m_registry means that the services have to be started. stop() ends only the two
 * services, so the folder and its cards outlast a restart, and the destructor ends everything and
 * removes the folder.
 */
#include "DesktopAddressBooks.h"

#include <host/AddressBook.h>
#include <host/ui/ImageCodec.h>

#include <cairo.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libebook/libebook.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

extern char** environ;

namespace hosttest {

namespace {

const char* const BUS_DAEMON = "/usr/bin/dbus-daemon";
const char* const REGISTRY = "/usr/libexec/evolution-source-registry";
const char* const FACTORY = "/usr/libexec/evolution-addressbook-factory";
const char* const REGISTRY_NAME = "org.gnome.evolution.dataserver.Sources5";
const char* const FACTORY_NAME = "org.gnome.evolution.dataserver.AddressBook10";
// A loaded machine may take this long to start a daemon or to end one.
const auto PATIENCE = std::chrono::seconds(30);

const char* const RED_PNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==";
const char* const GREEN_PNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAD0lEQVR4nGNg+M+AQMRxAJ6jD/Flt2QIAAAAAElFTkSuQmCC";
const char* const GARBAGE = "bm90IGEgcGljdHVyZQ==";  // "not a picture"

// The bus of a desktop session that starts nothing by itself.
const char* const BUS_CONFIG =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const char* const BROKEN_BOOK = R"([Data Source]
DisplayName=Broken
Enabled=true
Parent=local-stub

[Address Book]
BackendName=no-such-backend
)";

std::vector<uint8_t> decoded(const char* base64) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(base64, &size);
  std::vector<uint8_t> result(bytes, bytes + size);
  g_free(bytes);
  return result;
}

std::string base64(const std::vector<uint8_t>& bytes) {
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string result = text;
  g_free(text);
  return result;
}

std::string fileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result = uri;
  g_free(uri);
  return result;
}

// The test cards, in an order unlike the one the book files them in (by name).
std::vector<std::string> testCards(const std::string& folder) {
  // END follows the lines directly, so the last property must bring its own CRLF.
  const auto card = [](const std::string& lines) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
  };
  return {
      card("UID:zed\r\nN:Zed;;;;\r\nFN:Zed\r\nEMAIL;TYPE=WORK:zed@example.test\r\n"
           "EMAIL;TYPE=HOME:zed@home.example.test\r\nPHOTO;VALUE=uri:" +
           fileUri(folder + "/zed.png") + "\r\n"),
      card("UID:ann\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nEMAIL;TYPE=HOME:ann@example.test\r\n"
           "EMAIL;TYPE=WORK:ann.lee@example.test\r\nTEL;TYPE=CELL:5550100\r\nTEL;TYPE=HOME,FAX:5550101\r\n"
           "PHOTO;ENCODING=b;TYPE=PNG:" +
           std::string(RED_PNG) + "\r\n"),
      card("UID:solo\r\nFN:Solo Artist\r\nEMAIL:solo@example.test\r\n"),
      card("UID:bob\r\nN:;Bob;;;\r\nFN:Bob\r\nTEL:5550199\r\n"),
      card("UID:pia\r\nN:Pipe;Pia;;;\r\nFN:Pia Pipe\r\nEMAIL;TYPE=\"WORK,PREF\":pia@example.test\r\n"
           "PHOTO;VALUE=uri:" +
           fileUri(folder + "/pipe") + "\r\n"),
      card("UID:gil\r\nN:Garbage;Gil;;;\r\nFN:Gil Garbage\r\nEMAIL;TYPE=INTERNET:gil@example.test\r\n"
           "PHOTO;ENCODING=b;TYPE=PNG:" +
           std::string(GARBAGE) + "\r\n"),
      card("UID:ivy\r\nN:Ingram;Ivy;;;\r\nFN:Ivy Ingram\r\nEMAIL;TYPE=HOME:ivy@example.test\r\n"
           "PHOTO;VALUE=uri:" +
           fileUri(folder + "/big.png") + "\r\n"),
      card("UID:hal\r\nN:Huge;Hal;;;\r\nFN:Hal Huge\r\nEMAIL;TYPE=WORK:hal@example.test\r\n"
           "PHOTO;ENCODING=b;TYPE=PNG:" +
           base64(DesktopAddressBooks::hugePicture()) + "\r\n"),
  };
}

// Waits, within PATIENCE, until done() holds; answers done().
bool waitFor(const std::function<bool()>& done) {
  // A steady clock, so that setting the system time neither cuts the wait short nor stretches it.
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Asks the bus daemon itself, not the service, so a registry stopped by pause() still counts as an
// owner. No bus or no reply answers false, which in stop() reads as gone.
bool hasOwner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // The tests end the bus when they are done; the process does not end with it.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  // The format "b" stores a gboolean, which is as wide as an int; a C++ bool here would be
  // overwritten past its end.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// GLib's shared connection to the session bus, which the process's libraries use (the settings'
// back end among them), ends the process with SIGTERM when the bus goes: the bus is the test's
// own, and ends with the process, which must end with its own status, not by that signal.
void keepProcessWhenBusEnds() {
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
  }
}

// Ends the process group that pid leads and waits for pid.
void end(pid_t pid) {
  // A daemon never started or already stopped has pid -1, and a failed fork gives the same.
  // Negated, 0 would signal the test's own group and -1 would name process 1.
  if (pid <= 0) return;
  // A registry left stopped by pause() acts on SIGTERM only once it goes on, so SIGCONT comes
  // first.
  kill(-pid, SIGCONT);
  kill(-pid, SIGTERM);
  if (!waitFor([pid] { return waitpid(pid, nullptr, WNOHANG) == pid; })) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

bool DesktopAddressBooks::installed() {
  return access(BUS_DAEMON, X_OK) == 0 && access(REGISTRY, X_OK) == 0 && access(FACTORY, X_OK) == 0;
}

// The static object starts the bus once, in its constructor, and is destroyed at normal process
// exit. Services are started whenever m_registry is negative: on first use and after stop(). A
// start that got a registry pid but failed later is not tried again until stop() resets the pid.
DesktopAddressBooks& DesktopAddressBooks::running() {
  static DesktopAddressBooks books;
  if (books.m_registry < 0) books.startServices();
  return books;
}

std::vector<uint8_t> DesktopAddressBooks::redPicture() {
  return decoded(RED_PNG);
}
std::vector<uint8_t> DesktopAddressBooks::greenPicture() {
  return decoded(GREEN_PNG);
}
std::vector<uint8_t> DesktopAddressBooks::garbagePicture() {
  return decoded(GARBAGE);
}
std::vector<uint8_t> DesktopAddressBooks::hugePicture() {
  // Painted and encoded once, since over four million pixels are costly to redo; callers get
  // copies.
  static const std::vector<uint8_t> picture = [] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2049, 2049);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgb(context, 0, 0, 1);
    cairo_paint(context);
    cairo_destroy(context);
    std::vector<uint8_t> bytes = host::ui::ImageCodec::encodePng(surface);
    cairo_surface_destroy(surface);
    return bytes;
  }();
  return picture;
}

DesktopAddressBooks::DesktopAddressBooks() {
  char folder[] = "/tmp/ve-address-books-XXXXXX";
  if (!mkdtemp(folder)) {
    ADD_FAILURE() << "no scratch folder for the address books";
    return;
  }
  m_folder = folder;
  for (const char* sub : {"/data", "/config/evolution/sources", "/cache", "/runtime"})
    std::filesystem::create_directories(m_folder + sub);
  // The runtime folder is for its owner alone, as the XDG rules for XDG_RUNTIME_DIR ask.
  std::filesystem::permissions(m_folder + "/runtime", std::filesystem::perms::owner_all);
  std::ofstream(m_folder + "/bus.conf") << BUS_CONFIG;
  startBus();
}

DesktopAddressBooks::~DesktopAddressBooks() {
  // The services go before the bus they talk over, and the shared connection is told to outlive
  // the bus before that ends.
  end(m_registry);
  end(m_factory);
  keepProcessWhenBusEnds();
  end(m_bus);
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the process.
  std::error_code ignored;
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

// Answers the child's pid, or -1 when fork fails. A program that cannot be executed still gives a
// pid, so callers learn of it only by waiting for the address or the bus name. keepFd, if not
// negative, is the one descriptor made to stay open in the program.
pid_t DesktopAddressBooks::spawn(const std::vector<std::string>& argv, int keepFd) const {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  for (const std::string& setting :
       {"XDG_DATA_HOME=" + m_folder + "/data", "XDG_CONFIG_HOME=" + m_folder + "/config",
        "XDG_CACHE_HOME=" + m_folder + "/cache", "XDG_RUNTIME_DIR=" + m_folder + "/runtime",
        "HOME=" + m_folder, std::string("GSETTINGS_BACKEND=memory")})
    environment.push_back(setting);
  // These arrays point into the strings of argv and environment, so environment must be complete
  // before they are filled. All allocation happens before fork: in a child of a threaded process,
  // another thread may have held the allocator's lock.
  std::vector<char*> args, envp;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own (with what it starts), ended when the tests end, even killed.
    setpgid(0, 0);
    // The signal comes when the thread that forked ends, not just the whole process, so daemons
    // should be spawned from a thread that lasts.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, no signal would ever come; a changed parent pid
    // shows that case.
    if (getppid() != parent) _exit(1);
    // Cleared in the child only, so the parent's descriptor stays close-on-exec and later daemons
    // do not inherit it.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execve(args[0], args.data(), envp.data());
    // _exit skips the exit handlers and stream buffers copied from the test process, which are the
    // parent's to run and flush.
    _exit(127);
  }
  return pid;
}

// The daemon picks its own socket and writes the address to the pipe: with a write end of 6 it is
// given --print-address=6.
void DesktopAddressBooks::startBus() {
  int address[2];
  if (pipe2(address, O_CLOEXEC) != 0) return;
  m_bus = spawn({BUS_DAEMON, "--config-file=" + m_folder + "/bus.conf", "--nofork",
                 "--print-address=" + std::to_string(address[1])},
                address[1]);
  // With the parent's write end closed, a daemon that dies early gives end of file at once instead
  // of a wait to the deadline.
  close(address[1]);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  // The address may come in pieces; the newline marks it complete. Polling in steps of 100 ms lets
  // the deadline be checked even when nothing arrives.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{address[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(address[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, size_t(got));
  }
  close(address[0]);
  if (line.find('\n') == std::string::npos) {
    ADD_FAILURE() << "the session bus did not start";
    return;
  }
  // spawn() copies the environment on each call, so both services started later receive this
  // address.
  setenv("DBUS_SESSION_BUS_ADDRESS", line.substr(0, line.find('\n')).c_str(), 1);
}

void DesktopAddressBooks::startServices() {
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  writeBrokenBook();
  // The factory finds the books through the registry, as a desktop session starts them.
  m_registry = spawn({REGISTRY});
  const bool registryUp = waitFor([] { return hasOwner(REGISTRY_NAME); });
  m_factory = spawn({FACTORY, "--keep-running"});
  if (!registryUp || !waitFor([] { return hasOwner(FACTORY_NAME); })) {
    ADD_FAILURE() << "the address book services did not start";
    return;
  }
  // The cards live in the data folder, which stop() leaves alone; a restart must not add them
  // twice.
  if (!m_filled) fillTestBook();
}

void DesktopAddressBooks::writeBrokenBook() const {
  std::ofstream(m_folder + "/config/evolution/sources/" + BROKEN_BOOK_UID + ".source") << BROKEN_BOOK;
}

// Makes the files that the cards link to before adding the cards. Each later step runs only if the
// one before it succeeded, so error is set at most once.
void DesktopAddressBooks::fillTestBook() {
  const std::vector<uint8_t> green = greenPicture();
  std::ofstream(m_folder + "/zed.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(green.data()), std::streamsize(green.size()));
  const std::string big = m_folder + "/big.png";
  // resize_file needs an existing file, so an empty one is made first and then extended to one
  // byte over the limit without writing its contents.
  std::ofstream{big};
  std::filesystem::resize_file(big, host::AddressBook::MAX_PHOTO_BYTES + 1);
  // Opening a pipe without a writer for reading blocks by default, which is what makes Pia's
  // picture a special case.
  mkfifo((m_folder + "/pipe").c_str(), 0600);
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  ESource* source = registry ? e_source_registry_ref_source(registry, TEST_BOOK_UID) : nullptr;
  // The value -1 asks not to wait for the back end to reach its connected state.
  EClient* book = source ? e_book_client_connect_sync(source, guint32(-1), nullptr, &error) : nullptr;
  GSList* contacts = nullptr;
  for (const std::string& card : testCards(m_folder))
    contacts = g_slist_append(contacts, e_contact_new_from_vcard(card.c_str()));
  m_filled = book && e_book_client_add_contacts_sync(E_BOOK_CLIENT(book), contacts,
                                                     E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
  // A missing source sets no error, hence the fallback text.
  if (!m_filled) ADD_FAILURE() << "the test book was not filled: " << (error ? error->message : "no book");
  g_slist_free_full(contacts, g_object_unref);
  g_clear_error(&error);
  if (book) g_object_unref(book);
  if (source) g_object_unref(source);
  if (registry) g_object_unref(registry);
}

void DesktopAddressBooks::stop() {
  end(m_registry);
  end(m_factory);
  // A negative m_registry makes the next running() start both services again.
  m_registry = m_factory = -1;
  // The names must be off the bus before a restart, or its wait could take an old owner for the
  // new daemon.
  if (!waitFor([] { return !hasOwner(REGISTRY_NAME) && !hasOwner(FACTORY_NAME); }))
    ADD_FAILURE() << "the address book services did not end";
}

// Needs a started registry: kill() with pid -1 would signal every process the user may signal. The
// registry keeps its bus connection, and so its name, while stopped.
void DesktopAddressBooks::pause() {
  kill(m_registry, SIGSTOP);
}

void DesktopAddressBooks::resume() {
  kill(m_registry, SIGCONT);
}

}  // namespace hosttest
