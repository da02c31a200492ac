#ifndef LUMENBINDING_H
#define LUMENBINDING_H

class GameHost;

// The social-network client's screens, splash and background-activity switch for the scripts: each
// function hands over to GameLumen, the screens' opening and closing through the host.
class LumenBinding {
 public:
  // host must outlive the object.
  explicit LumenBinding(GameHost& host);

  // Script functions.
  void activateLumenUI();
  void activateLumenUIAtProfile();
  void deactivateLumenUI();
  void showLumenSplash();
  bool isLumenSplashShowing();
  bool isLumenUIShowing();
  bool userEnabledLumen();
  void avoidLumenBackgroundActivity(bool avoid);

 private:
  GameHost& m_host;
};

#endif
