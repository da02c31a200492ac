#ifndef LUA_DATAREADLIMITS_H
#define LUA_DATAREADLIMITS_H

#include <cstddef>

struct lua_State;

namespace lua {

class LuaState;

// The limits a data file runs under while LuaTable::read reads it. Each is armed for the read's
// lifetime and disarmed when it ends, also while an exception unwinds.

// The work a data file may do: every interpreter instruction costs one unit, and so does every step
// the string library's pattern matcher (and string.rep) may take, which runs inside one instruction
// and which the instruction count alone would not see. A call is charged its worst case before it
// runs. Spending the budget stops the chunk with the script error "data file runs too long".
class DataWorkBudget {
 public:
  // Units of work one data file may spend: about a second of pattern matching, a little more of
  // instructions.
  static constexpr double UNITS = 1e7;

  explicit DataWorkBudget(lua_State* lua);
  ~DataWorkBudget();
  DataWorkBudget(const DataWorkBudget&) = delete;
  DataWorkBudget& operator=(const DataWorkBudget&) = delete;

  // Spends units, or raises the script error when they are more than what is left.
  void charge(lua_State* lua, double units);

 private:
  lua_State* m_lua;
  double m_remaining;
  // The string methods' table before the read (a registry reference), restored at the end.
  int m_stringMethods;

  void installChargedStringMethods();
};

// What one data file may allocate, beyond what the interpreter held before the read. Levels are up
// to a few MB of text; compiled and run, a level of table text peaks at about 3.3 times its size
// (measured: 3 MB of text 10 MB, 9 MB of text 30 MB). A chunk that builds strings through the
// string methods (("x"):rep(2^28), a string doubled 27 times) would take gigabytes. 128 MB is four
// times what a 9 MB level needs and far below the memory of any machine the game runs on. A lower
// limit set before the read stays.
class DataMemoryBudget {
 public:
  static constexpr size_t BYTES = size_t(128) << 20;

  explicit DataMemoryBudget(LuaState* state);
  ~DataMemoryBudget();
  DataMemoryBudget(const DataMemoryBudget&) = delete;
  DataMemoryBudget& operator=(const DataMemoryBudget&) = delete;

  // Whether this budget (not a lower limit set before) has refused an allocation.
  bool exhausted() const;

 private:
  LuaState* m_state;
  size_t m_previousLimit;
  unsigned m_refusalsBefore;
  bool m_bounding;
};

}  // namespace lua

#endif
