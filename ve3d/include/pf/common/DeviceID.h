#ifndef PF_COMMON_DEVICEID_H
#define PF_COMMON_DEVICEID_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace pf {

class DeviceIDImpl;

// The 64 characters the identifier hash is written in.
extern const char* const base64Codes;

// A text hash of the device identifier.
class DeviceID : public lang::Object {
 public:
  DeviceID();
  ~DeviceID() override;

  // The SHA-1 digest of the identifier, zero-padded to the identifier's length rounded up to a
  // multiple of 3, written four characters per three bytes (56 characters for a 40-character
  // identifier); "" without an identifier.
  lang::String getDeviceIDHash();

  // The same hash of a given identifier.
  static lang::String hashOf(const lang::String& identifier);

 private:
  lang::Ptr<DeviceIDImpl> m_impl;
};

}  // namespace pf

#endif
