#ifndef UNIQUEID_H
#define UNIQUEID_H

#include <lang/String.h>

// The device's unique identifier as text: the shell's stored random device id. The device key of
// the player's files is derived from it.
lang::String getUniqueID();

#endif
