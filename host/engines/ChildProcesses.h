#ifndef HOST_SOURCE_CHILDPROCESSES_H
#define HOST_SOURCE_CHILDPROCESSES_H

// The helper processes this program started, from the kernel's process tables, private to host/.

#include <cstdint>
#include <vector>

namespace host {

// The live processes below this one, however deep, whose program is named name.
std::vector<int> descendantProcesses(const char* name);

// The memory process pid holds resident, in bytes; 0 once it is gone.
uint64_t residentBytes(int pid);

}  // namespace host

#endif
