#ifndef GAMEFLURRY_H
#define GAMEFLURRY_H

#include <lang/Hashtable.h>
#include <lang/String.h>

// The game's glue to the analytics client: one session from start-up, and the events the scripts
// name, with or without string parameters. It adds no events of its own.
class GameFlurry {
 public:
  // The key is handed to the client only; it is never logged.
  static void startSession(const char* key);
  // The session ends with the process.
  static void endSession();
  static void logEvent(const lang::String& name);
  // Also an empty table gives the event its (empty) parameters.
  static void logEvent(const lang::String& name,
                       const lang::Hashtable<lang::String, lang::String>& parameters);
  static void logEvent(const lang::String& name, const lang::String& parameterName,
                       const lang::String& parameterValue);
};

#endif
