/*
 * Swaps the installed GL table for one whose entries note each call in a list and then pass it on.
 * recordingTable() gives each listed member its own Recording instance, because a plain function
 * pointer cannot carry a name or target with it. The list and the forwarding table are shared by
 * all recorders, so one must be gone before the next is made.
 */
#include "GlCallRecorder.h"

#include <type_traits>
#include <utility>

namespace {

std::vector<GlCall> g_calls;
gr::GlFunctions g_forwardTo;

template <class T>
void appendArgument(std::vector<double>& args, T value) {
  if constexpr (std::is_arithmetic_v<T>) args.push_back(double(value));
}

template <auto Member, class F = std::remove_reference_t<decltype(std::declval<gr::GlFunctions&>().*Member)>>
struct Recording;

// Records one call of the table member, then makes it through the table that was installed.
template <auto Member, class R, class... A>
struct Recording<Member, R(GL_APIENTRY*)(A...)> {
  // There is one copy per table member, set by install() before the table is in use.
  static inline const char* sm_name = "";

  static R call(A... args) {
    GlCall recorded{sm_name, {}};
    (appendArgument(recorded.args, args), ...);
    g_calls.push_back(std::move(recorded));
    return (g_forwardTo.*Member)(args...);
  }

  static void install(gr::GlFunctions& table, const char* name) {
    sm_name = name;
    table.*Member = &call;
  }
};

gr::GlFunctions recordingTable() {
  gr::GlFunctions table;
#define RECORD_CORE(member, function) Recording<&gr::GlFunctions::member>::install(table, #member);
#define RECORD_OES(member, function, type) Recording<&gr::GlFunctions::member>::install(table, #member);
  GR_GL_CORE_FUNCTIONS(RECORD_CORE)
  GR_GL_OES_FUNCTIONS(RECORD_OES)
#undef RECORD_CORE
#undef RECORD_OES
  return table;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const GlCall& call) {
  out << call.name << '(';
  for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
  return out << ')';
}

GlCallRecorder::GlCallRecorder() : m_previous(gr::gl()) {
  // Set before the recording table is installed, so that no recorded call is forwarded through an
  // empty table.
  g_forwardTo = m_previous;
  g_calls.clear();
  gr::setGlFunctions(recordingTable());
}

GlCallRecorder::~GlCallRecorder() {
  gr::setGlFunctions(m_previous);
}

// The reference is to the live list: later calls extend it, and clear() or a new recorder empties
// it.
const std::vector<GlCall>& GlCallRecorder::calls() const {
  return g_calls;
}

std::vector<GlCall> GlCallRecorder::calls(const std::string& name) const {
  std::vector<GlCall> named;
  for (const GlCall& call : g_calls)
    if (call.name == name) named.push_back(call);
  return named;
}

void GlCallRecorder::clear() {
  g_calls.clear();
}
