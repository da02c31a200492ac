#ifndef LANG_GLOBALSTORAGE_H
#define LANG_GLOBALSTORAGE_H

namespace hgr {
class Globals;
}
namespace framework {
class App;
}

namespace lang {

class lang_Globals;

// The process-wide table of library singletons. It is an aggregate with static storage, so it is
// zero before any constructor runs, whatever the order of static initialisation.
class GlobalStorage {
 public:
  hgr::Globals* m_hgrGlobals;
  lang_Globals* m_langGlobals;  // created on the first scratch buffer
  void* m_reserved;
  framework::App* m_app;

  static GlobalStorage sm_instance;
};

}  // namespace lang

#endif
