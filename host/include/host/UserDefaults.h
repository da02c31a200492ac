#ifndef HOST_USERDEFAULTS_H
#define HOST_USERDEFAULTS_H

#include <host/KeptFile.h>
#include <io/RegularFile.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace host {

// The user's settings: typed values by key, kept in a text file. Changes are written by
// synchronize() (and when the object goes); synchronize() also reads what another instance wrote.
// Safe to use from any thread; several objects or processes on one file merge their changes, since
// each reads, merges and writes the file whole under an advisory lock (flock) on "<file>.lock".
class UserDefaults {
 public:
  enum Type { NONE, BOOLEAN, INTEGER, REAL, STRING };

  // Reads the file when it exists; a missing file gives no values, and so does one that does not
  // read (no regular file, larger than 1 MiB, or a line that is not one writeFile writes: blank
  // lines aside), which is set aside with one line on the log (host/KeptFile.h) and never written
  // over. So does a file whose read fails (too many open files, an I/O error), which is left as it
  // is, with one line: until a read of it succeeds, the values are none and the changes made are
  // this run's alone, never written; once it reads, its values stand and those changes are dropped
  // (one line names their keys), since they were made without what it holds.
  explicit UserDefaults(const std::string& file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The process's settings, in <user data>/UserDefaults.txt unless setStandardFile chose another.
  static UserDefaults& standard();
  // Reopens the standard settings on file (pending changes of the old file are written first).
  static void setStandardFile(const std::string& file);

  Type typeOf(const std::string& key) const;
  // A boolean, or a number other than 0, or the text "YES", "true" or "1"; false otherwise.
  bool boolForKey(const std::string& key) const;
  // The number the value begins with: a whole number exactly, any other truncated toward zero,
  // either clamped to long long's range (1e400 gives LLONG_MAX); 0 for NaN, a text that is no
  // number, and an absent key.
  long long integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  // A text, or a number or boolean as text; "" when absent.
  std::string stringForKey(const std::string& key) const;

  void setBool(const std::string& key, bool value);
  void setInteger(const std::string& key, long long value);
  void setDouble(const std::string& key, double value);
  void setString(const std::string& key, const std::string& value);
  void remove(const std::string& key);

  // Writes pending changes into what the file holds (waiting for another writer of the file to
  // finish first), then takes that in. Answers false, after logging why, when the file could not be
  // read (the values stay as they were, nothing is written), writing failed or the file would be
  // larger than 1 MiB; the changes then stay pending.
  bool synchronize();
  // Whether the file has not read yet (see the constructor): the values are none but this run's.
  bool isUnread() const;

  const std::string& file() const { return m_file; }

 private:
  struct Value {
    Type type;
    std::string text;  // the value in its stored form
  };
  using Values = std::map<std::string, Value>;

  const std::string m_file;
  mutable std::mutex m_mutex;
  mutable KeptFile m_kept;
  Values m_values;
  Values m_changes;           // NONE marks a removal
  bool m_valuesRead = false;  // whether m_values came from a read of the file

  void set(const std::string& key, Type type, const std::string& text);
  const Value* find(const std::string& key) const;
  // Takes in the file's values (under the file's lock when locked); false, with the values as they
  // were, when its read failed.
  bool takeFile(bool locked);
  // The file's values: none when there is no file or it does not read (set aside under the file's
  // lock, which the caller holds when locked); FAILED when its read failed.
  io::ReadResult<Values> readValues(bool locked) const;
  // The values of a file's text as writeFile writes it; DAMAGED for a line it does not write.
  static io::ReadResult<Values> parseValues(const io::ReadResult<std::string>& text);
  bool writeFile(const Values& values) const;
};

}  // namespace host

#endif
