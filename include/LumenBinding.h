#ifndef LUMENBINDING_H
#define LUMENBINDING_H

#include <ScriptFunctions.h>

class GameHost;

// The social-network client's screens, splash and background-activity switch for the scripts: each
// function hands over to GameLumen, the screens' opening and closing through the host.
class LumenBinding {
 public:
  // host must outlive the object.
  explicit LumenBinding(GameHost& host);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  GameHost& m_host;

  void activateLumenUI();
  void activateLumenUIAtProfile();
  void deactivateLumenUI();
  void showLumenSplash();
  bool isLumenSplashShowing();
  bool isLumenUIShowing();
  bool userEnabledLumen();
  void avoidLumenBackgroundActivity(bool avoid);
};

#endif
