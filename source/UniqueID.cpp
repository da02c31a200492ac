/*
 * Passes on the host device's identifier and whether it is kept.
 */
#include "UniqueID.h"

#include <host/Device.h>

lang::String getUniqueID() {
  return host::Device::uniqueIdentifier().c_str();
}

bool uniqueIDIsKept() {
  return host::Device::uniqueIdentifierIsKept();
}
