#ifndef VE3D_TESTS_GLCALLRECORDER_H
#define VE3D_TESTS_GLCALLRECORDER_H

#include <gr/ogles/GlFunctions.h>

#include <ostream>
#include <string>
#include <vector>

// One GL call as the back end made it: the table member's name and its numeric arguments in order (pointer
// arguments are left out).
struct GlCall {
  std::string name;
  std::vector<double> args;

  bool operator==(const GlCall& other) const { return name == other.name && args == other.args; }
};

std::ostream& operator<<(std::ostream& out, const GlCall& call);

// While it lives, every call through gr::gl() is recorded and then forwarded to the table that was installed
// before it (the driver's, or a test's fake), so drawing still happens.
class GlCallRecorder {
 public:
  GlCallRecorder();
  ~GlCallRecorder();
  GlCallRecorder(const GlCallRecorder&) = delete;
  GlCallRecorder& operator=(const GlCallRecorder&) = delete;

  const std::vector<GlCall>& calls() const;
  // The calls of one table member, in order.
  std::vector<GlCall> calls(const std::string& name) const;
  int count(const std::string& name) const { return int(calls(name).size()); }
  void clear();

 private:
  gr::GlFunctions m_previous;
};

// Installs a table for the scope of a test and restores the previous one.
class ScopedGlFunctions {
 public:
  explicit ScopedGlFunctions(const gr::GlFunctions& functions) : m_previous(gr::gl()) {
    gr::setGlFunctions(functions);
  }
  ~ScopedGlFunctions() { gr::setGlFunctions(m_previous); }
  ScopedGlFunctions(const ScopedGlFunctions&) = delete;
  ScopedGlFunctions& operator=(const ScopedGlFunctions&) = delete;

 private:
  gr::GlFunctions m_previous;
};

#endif
