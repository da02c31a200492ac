#ifndef HOST_USERDEFAULTS_H
#define HOST_USERDEFAULTS_H

#include <map>
#include <mutex>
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
  // lines aside), which is set aside with one line on the log (host/DamagedFile.h) and never
  // written over.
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
  // finish first), then takes that in. Answers false, after logging why, when writing failed or the
  // file would be larger than 1 MiB; the changes then stay pending.
  bool synchronize();

  const std::string& file() const { return m_file; }

 private:
  struct Value {
    Type type;
    std::string text;  // the value in its stored form
  };
  // What the file holds, or why it does not read (empty for a file that reads or is absent).
  struct Reading {
    std::map<std::string, Value> values;
    std::string damage;
  };

  const std::string m_file;
  mutable std::mutex m_mutex;
  std::map<std::string, Value> m_values;
  std::map<std::string, Value> m_changes;  // NONE marks a removal

  void set(const std::string& key, Type type, const std::string& text);
  const Value* find(const std::string& key) const;
  // The file's values; a file that does not read is set aside (under the file's lock, which the
  // caller holds when locked) and gives none.
  std::map<std::string, Value> readValues(bool locked) const;
  Reading readFile() const;
  bool writeFile(const std::map<std::string, Value>& values) const;
};

}  // namespace host

#endif
