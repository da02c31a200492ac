#ifndef GR_OGLES_EGL_PRIMITIVE_H
#define GR_OGLES_EGL_PRIMITIVE_H

#include <gr/Context.h>
#include <gr/DIPrimitive.h>
#include <gr/Shader.h>
#include <lang/Ptr.h>

namespace gr {

class EGL_Context;

// A primitive drawn with GL vertex arrays: dynamic ones (usage 4) straight from system memory, static ones
// (usage 2) from GL buffers filled when a write lock ends.
class EGL_Primitive : public DIPrimitive {
 public:
  EGL_Primitive(EGL_Context* context, PrimType type, const VertexFormat& format, int vertices, int indices,
                int usage);
  ~EGL_Primitive() override;

  void lock(LockType type) override { m_lockType = type; }
  void unlock() override;
  void setShader(Shader* shader) override { m_shader = shader; }
  // Draws the vertex and index ranges once with the current GL state; a shader must be set.
  void render() override;
  PrimType type() const override { return m_type; }
  Shader* shader() const override { return m_shader; }
  void allocate(const VertexFormat& format, int vertices, int indices) override;
  void deallocate() override;

 private:
  enum { MAX_DATA_TYPES = 16 };

  EGL_Context* m_context;
  lang::Ptr<Shader> m_shader;
  unsigned int m_indexBuffer;
  unsigned int m_vertexBuffers[MAX_DATA_TYPES];
  PrimType m_type;
  LockType m_lockType;
  int m_usage;

  bool isStatic() const { return m_usage != Context::USAGE_DYNAMIC; }
  void deleteBuffers();
  void upload(bool indicesToo);
  void sortTriangles();
  void setUpArrays();
  void loadTextureMatrices();
  void draw();
};

// Switch on or off the GL client array of a vertex data type (a texture coordinate layer's on its own client
// unit); types without a GL array change nothing. Enabling answers true.
bool enableClientState(VertexFormat::DataType type);
void disableClientState(VertexFormat::DataType type);

}  // namespace gr

#endif
