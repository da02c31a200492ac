#ifndef SCRIPTFUNCTIONS_H
#define SCRIPTFUNCTIONS_H

#include <lua/LuaFunctor.h>
#include <lua/LuaObject.h>
#include <lua/LuaRawMethodDispatcher.h>
#include <lua/LuaStateMethodDispatcher.h>

#include <lua.h>

#include <vector>

// One native function of the game's scripts: the name they call it by and the member function of a
// binding object that does its work. Each binding lists its own; the table the scripts see is the
// bindings' lists joined in its fixed order (joinInTableOrder).
class ScriptFunction {
 public:
  // A member that reads its own arguments from the stack and answers how many results it pushed.
  template <class T>
  ScriptFunction(const char* name, T* object, int (T::*member)(lua::LuaState*))
      : m_name(name), m_functor(object, member), m_dispatcher(&lua::LuaStateMethodDispatcher<T>::dispatch) {}
  // A member whose float, bool and lang::String parameters are read strictly from the stack and
  // whose result is pushed by its type (see lua::LuaObject::registerMethod).
  template <class T, class M>
  ScriptFunction(const char* name, T* object, M member)
      : m_name(name), m_functor(object, member), m_dispatcher(&lua::LuaRawMethodDispatcher<T, M>::dispatch) {}

  const char* name() const { return m_name; }
  // Stores the function in table under its name. The object must outlive every call of it.
  void publishInto(lua::LuaObject& table) const { table.registerClosure(m_name, &m_functor, m_dispatcher); }

 private:
  const char* m_name;
  lua::LuaFunctor m_functor;
  lua_CFunction m_dispatcher;
};

// A binding's functions in the table's order.
using ScriptFunctionList = std::vector<ScriptFunction>;

// The script function table: the functions of the lists in the order the game publishes them. Each
// list is taken from its front, so it must follow that order; a name the table has that no list
// offers next, or a function that has no place in the table, is a fault of the program and raises
// lang::Exception naming it.
ScriptFunctionList joinInTableOrder(const std::vector<ScriptFunctionList>& lists);

#endif
