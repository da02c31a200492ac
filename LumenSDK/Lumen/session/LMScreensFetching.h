#ifndef LMSCREENSFETCHING_H
#define LMSCREENSFETCHING_H

#include "LMSessionLinks.h"

// The fetch manager the screens fetch and post through: the one installed in links, or, while
// there is none, one that holds nothing and sends nothing (the pages then wait for ever, as
// without a connection).
namespace LMScreensFetching {
LMFetchManagerLink& fetchManager(const LMSessionLinks& links);
}

#endif
