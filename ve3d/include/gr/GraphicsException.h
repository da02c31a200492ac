/*
 * A failure type that adds no state to lang::Exception, so handlers tell rendering failures apart
 * by type alone.
 */
#ifndef GR_GRAPHICSEXCEPTION_H
#define GR_GRAPHICSEXCEPTION_H

#include <lang/Exception.h>

namespace gr {

// Rendering device failure.
class GraphicsException : public lang::Exception {
 public:
  GraphicsException() = default;
  explicit GraphicsException(const lang::Format& msg) : lang::Exception(msg) {}
};

}  // namespace gr

#endif
