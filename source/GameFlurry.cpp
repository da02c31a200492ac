/*
 * Forwards the game's analytics calls to host::Analytics, converting lang strings and tables to
 * the C strings and pairs it takes, and keeps no state of its own.
 */
#include <GameFlurry.h>

#include <host/Analytics.h>
#include <lang/Debug.h>

void GameFlurry::startSession(const char* key) {
  lang::Debug::printf("Starting analytics session\n");
  host::Analytics::startSession(key);
  host::Analytics::setSessionReportsOnClose(false);
  host::Analytics::setSessionReportsOnPause(false);
}

// Forwards nothing, so calling it does not end the session at host::Analytics.
void GameFlurry::endSession() {}

void GameFlurry::logEvent(const lang::String& name) {
  host::Analytics::logEvent(name.c_str());
}

void GameFlurry::logEvent(const lang::String& name,
                          const lang::Hashtable<lang::String, lang::String>& parameters) {
  host::Analytics::Parameters pairs;
  // An empty table yields no pairs, and the event is still logged.
  for (const auto& entry : parameters) pairs.emplace_back(entry.key.c_str(), entry.value.c_str());
  host::Analytics::logEvent(name.c_str(), pairs);
}

// Wraps the one parameter in a single-entry table, so the overload above does the conversion.
void GameFlurry::logEvent(const lang::String& name, const lang::String& parameterName,
                          const lang::String& parameterValue) {
  lang::Hashtable<lang::String, lang::String> parameters;
  parameters[parameterName] = parameterValue;
  logEvent(name, parameters);
}
