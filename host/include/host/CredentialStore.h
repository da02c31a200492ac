#ifndef HOST_CREDENTIALSTORE_H
#define HOST_CREDENTIALSTORE_H

// Stands in for the platform's secure credential store (the keychain): secrets by name, kept
// between runs, apart from the user's settings. Two back ends: the desktop's Secret Service
// (through libsecret) when the session offers one, otherwise a file only its owner may read (mode
// 0600, in a folder of mode 0700 under the user data folder).
// What it cannot do: no access groups, no sharing between applications, no accessibility classes;
// the file back end is as safe as the user's account (the secrets are not enciphered on disk).
// Secrets never reach the log.

#include <host/KeptFile.h>

#include <io/RegularFile.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace host {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The process's store, chosen on first use: the Secret Service when the session has one with an
  // open default keyring, else the file store in <user data>/FileCredentialStore::FOLDER_NAME.
  static CredentialStore& shared();
  // Makes store the shared one (tests install a file store of their own); null chooses again.
  static void setShared(std::unique_ptr<CredentialStore> store);

  // The secret kept under name; MISSING when none is kept, FAILED when the store could not be read
  // (the secret may be there: nothing is to be computed as though it were not).
  virtual io::ReadResult<std::string> read(const std::string& name) = 0;
  // Keeps secret under name, replacing what was there. False (and why on the log) when it failed.
  virtual bool write(const std::string& name, const std::string& secret) = 0;
  // Forgets name; true when nothing is kept under it afterwards.
  virtual bool remove(const std::string& name) = 0;
};

// Secrets in one JSON file, replaced whole on every change (a new file, synced, renamed over the
// old one). A file that does not read (no regular file, larger than 64 KiB, no JSON object of
// texts) is set aside as FILE_NAME.damaged-TIME with one line that never quotes it, and the store
// starts afresh; secrets that would take more than 64 KiB are not written. A file whose read fails
// (too many open files, an I/O error) is left as it is with one line (host::KeptFile): until it
// reads, reads answer FAILED and writes and removals fail. The new files of writes killed midway
// are removed by the next write and by every remove (log-out), so no secret outlives them there.
// Safe from any thread.
class FileCredentialStore : public CredentialStore {
 public:
  static const char* const FOLDER_NAME;
  static const char* const FILE_NAME;

  // Keeps its file in folder (made with mode 0700 when missing).
  explicit FileCredentialStore(std::string folder);

  io::ReadResult<std::string> read(const std::string& name) override;
  bool write(const std::string& name, const std::string& secret) override;
  bool remove(const std::string& name) override;

  std::string path() const { return m_folder + "/" + FILE_NAME; }

 private:
  const std::string m_folder;
  std::mutex m_mutex;
  KeptFile m_file;

  // Makes the folder when missing, only its owner's; false (and why on the log) when it failed.
  bool makeFolder() const;
  // The secrets the file keeps: none when there is no file or it was set aside; FAILED when its
  // read failed.
  io::ReadResult<std::map<std::string, std::string>> readSecrets();
  bool writeSecrets(const std::map<std::string, std::string>& secrets);
};

// The desktop's Secret Service, items told apart by the application's name and the secret's name;
// null when the session offers none (no session bus, or no service answers on it) or its default
// keyring is locked or missing. A keyring locked later is not unlocked (that would prompt for its
// password): the store then reads nothing and writes fail.
std::unique_ptr<CredentialStore> connectSecretService(const std::string& applicationName);

}  // namespace host

#endif
