#ifndef LMWORKAROUNDSETTINGS_H
#define LMWORKAROUNDSETTINGS_H

#include <host/Value.h>

#include <map>

// The session's workaround settings: a setting number to a value, each number the host sets
// through LumenSession::activateLumenSetting. A number without an entry is not set. What acts:
//
//   number                       value that acts     effect
//   POPUPS_IN_OWN_VIEW (1)       anything            phones host popups in a view of their own
//   HOLD_BACKGROUND_WORK (2)     "YES"               post queues and the minute clock's saving and
//                                                    analytics hold; "NO" restarts the queues at once
//   CLEAR_WINDOW_DELEGATE (3)    "YES"               closing the screens clears the top window's
//                                                    delegate when it is one of the client's
//   GAME_CENTER (5)              "YES"               Game Center support is on
//   NO_ICON_BADGE (7)            "YES"               the client never sets the icon badge
//   PUBLIC_API_LOG (8)           any string          "YES" switches the public API log off, any
//                                                    other string on (at once)
//   UDID_OVERRIDE (-1001)        a string            device identifier sent instead of the device's
//                                                    own (stored at once; removing it drops it)
//
// A value of another type than the one named has no effect; other numbers are kept and read by
// nobody.
class LMWorkaroundSettings {
 public:
  enum Setting {
    POPUPS_IN_OWN_VIEW = 1,
    HOLD_BACKGROUND_WORK = 2,
    CLEAR_WINDOW_DELEGATE = 3,
    GAME_CENTER = 5,
    NO_ICON_BADGE = 7,
    PUBLIC_API_LOG = 8,
    UDID_OVERRIDE = -1001,
  };

  // Stores value under number; a null value removes the entry.
  void set(int number, const host::Value& value);
  // The stored value, null when the number is not set.
  const host::Value& valueFor(int number) const;
  bool isSet(int number) const { return m_values.count(number) != 0; }
  // Whether the value is the string "YES".
  bool isYes(int number) const { return isString(number, "YES"); }
  bool isString(int number, const char* text) const;

 private:
  std::map<int, host::Value> m_values;
};

#endif
