// The analytics events the scripts log.

#include <AnalyticsBinding.h>

#include <GameFlurry.h>

#include <lang/Debug.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

AnalyticsBinding::AnalyticsBinding(const Scripts& scripts) : m_scripts(scripts) {}

ScriptFunctionList AnalyticsBinding::scriptFunctions() {
  return {{"logFlurryEvent", this, &AnalyticsBinding::logFlurryEvent},
          {"logFlurryEventWithParam", this, &AnalyticsBinding::logFlurryEventWithParam},
          {"logFlurryEventWithParams", this, &AnalyticsBinding::logFlurryEventWithParams}};
}

void AnalyticsBinding::logFlurryEvent(const lang::String& name) {
  lang::Debug::printf("Logging flurry event: name=%s\n", name.c_str());
  GameFlurry::logEvent(name);
}

void AnalyticsBinding::logFlurryEventWithParam(const lang::String& name, const lang::String& parameterName,
                                               const lang::String& parameterValue) {
  lang::Debug::printf("Logging flurry event: name=%s paramname=%s paramvalue=%s\n", name.c_str(),
                      parameterName.c_str(), parameterValue.c_str());
  GameFlurry::logEvent(name, parameterName, parameterValue);
}

// The parameters are the string-to-string pairs of the global table named tableName; a name that
// holds no table is the scripts' error, and nothing is logged.
void AnalyticsBinding::logFlurryEventWithParams(const lang::String& name, const lang::String& tableName) {
  lang::Debug::printf("Logging flurry event with params: event=%s\n", name.c_str());
  lang::Hashtable<lang::String, lang::String> parameters;
  const lua::LuaTable table = m_scripts.getTable(tableName);
  lua::LuaState* state = m_scripts.luaState();
  {
    // A finished traversal has popped its last key but leaves the table on the stack, and nothing
    // below pops it; the guard puts the stack back as it was, also when something throws midway.
    lua::LuaStackRestore guard(state);
    lua::LuaState::pushTable(state->interpreter(), &table);
    // A nil key asks next for the first pair; each later call takes the key left on top.
    state->pushNil();
    while (state->next(-2)) {
      // Both types are tested before any conversion: Lua's string conversion changes a number in
      // place, and a changed key would break the traversal. A pair such as level = 5 is left out,
      // while level = "5" is logged.
      if (state->type(-2) == lua::LuaState::TYPE_STRING && state->type(-1) == lua::LuaState::TYPE_STRING) {
        lang::Debug::printf("Param: %s = %s\n", state->toString(-2), state->toString(-1));
        parameters[state->toString(-2)] = state->toString(-1);
      }
      // Drops the value only, since next needs the key to find the following pair.
      state->pop(1);
    }
  }
  GameFlurry::logEvent(name, parameters);
}
