/*
 * Fills one table of GL entry points, the core ones by address and the OES ones by name through
 * EGL; gl() hands it out by reference, and setGlFunctions() overwrites it in place, so references
 * taken earlier see the new entries.
 */
#include <gr/ogles/GlFunctions.h>

#include <EGL/egl.h>

namespace gr {

namespace {

template <class F>
void loadExtension(F& entry, const char* name) {
  entry = reinterpret_cast<F>(eglGetProcAddress(name));
}

GlFunctions& currentTable() {
  static GlFunctions table = GlFunctions::system();
  return table;
}

}  // namespace

GlFunctions GlFunctions::system() {
  GlFunctions table;
#define GR_GL_LOAD_CORE(member, function) table.member = &::function;
#define GR_GL_LOAD_OES(member, function, type) loadExtension(table.member, #function);
  GR_GL_CORE_FUNCTIONS(GR_GL_LOAD_CORE)
  GR_GL_OES_FUNCTIONS(GR_GL_LOAD_OES)
#undef GR_GL_LOAD_CORE
#undef GR_GL_LOAD_OES
  return table;
}

const GlFunctions& gl() {
  return currentTable();
}

void setGlFunctions(const GlFunctions& functions) {
  currentTable() = functions;
}

}  // namespace gr
