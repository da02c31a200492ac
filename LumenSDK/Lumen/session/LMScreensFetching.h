#ifndef LMSCREENSFETCHING_H
#define LMSCREENSFETCHING_H

#include "LMSessionLinks.h"

// The fetch manager the screens fetch and post through: the session's, or, while it has none, one
// that holds nothing and sends nothing (the pages then wait for ever, as without a connection).
namespace LMScreensFetching {
LMFetchManagerLink& fetchManager();
}

#endif
