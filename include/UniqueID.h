#ifndef UNIQUEID_H
#define UNIQUEID_H

#include <lang/String.h>

// The device's unique identifier as text: the shell's stored random device id. The device key of
// the player's files is derived from it.
lang::String getUniqueID();
// Whether getUniqueID() is the identifier the device keeps: false for one made for this run alone,
// as when its file could not be read.
bool uniqueIDIsKept();

#endif
