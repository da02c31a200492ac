#ifndef HOST_LOG_H
#define HOST_LOG_H

namespace host {

// One diagnostic line of the platform layer on standard error.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host

#endif
