#ifndef HGR_NODE_H
#define HGR_NODE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/float3x4.h>

#include <cstdint>

namespace hgr {

// Named scene tree node with a transform, an enabled flag and a class id. A parent owns its first
// child and every child owns its next sibling; parent and previous-sibling links are plain
// pointers, so a subtree lives while its root is referenced or linked under a living parent.
class Node : public lang::Object {
 public:
  // Stored in bits 4 to 8 of the flags, already shifted into place.
  enum NodeClassId : uint16_t { CLASSID_NODE = 0, CLASSID_VISUAL = 128, CLASSID_PARTICLESYSTEM = 144 };

  // Unlinked, enabled, class id CLASSID_NODE, identity transform, empty name.
  Node();
  // Copies transform, flags and name, and deep copies of the children in their order (a child
  // whose clone() gives nothing is left out); the copy has no parent and no siblings.
  Node(const Node& other);
  Node& operator=(const Node&) = delete;
  // Unlinks this node and its children; children referenced elsewhere live on as roots.
  ~Node() override;

  // A copy made by the copy constructor, owned by the caller.
  virtual Node* clone() const;
  // Writes hierarchyText() to the debug channel.
  virtual void printHierarchy() const;

  // Makes this node the first child of parent. A null parent, this node itself or one of its
  // descendants would break the tree (a cycle keeps itself alive): such a call changes nothing.
  void linkTo(Node* parent);
  // Detaches this node from its parent; an unlinked node that nothing else references is
  // destroyed here.
  void unlink();

  void setEnabled(bool enabled);
  bool enabled() const { return (m_flags & FLAG_ENABLED) != 0; }
  void setClassId(NodeClassId id);
  NodeClassId classId() const { return static_cast<NodeClassId>(m_flags & CLASSID_MASK); }

  void setName(const lang::String& name) { m_name = name; }
  const lang::String& name() const { return m_name; }
  void setTransform(const math::float3x4& transform) { m_transform = transform; }
  const math::float3x4& transform() const { return m_transform; }

  Node* parent() const { return m_parent; }
  Node* firstChild() const { return m_firstChild; }
  Node* nextSibling() const { return m_nextSibling; }
  Node* previousSibling() const { return m_previousSibling; }

  // A separator line, then this subtree in pre-order, one name a line indented by four spaces per
  // ancestor (counted up to the root of the whole tree).
  lang::String hierarchyText() const;

 private:
  enum : uint16_t { FLAG_ENABLED = 0x1, CLASSID_MASK = 0x1F0 };

  math::float3x4 m_transform;
  uint16_t m_flags;
  Node* m_parent;
  lang::Ptr<Node> m_firstChild;
  lang::Ptr<Node> m_nextSibling;
  Node* m_previousSibling;
  lang::String m_name;

  bool isSelfOrAncestorOf(const Node* node) const;
  int depth() const;
  Node* lastChild() const;
  // The next node of a pre-order walk that stays inside root's subtree; null at its end.
  const Node* nextInSubtree(const Node* root, int* depth) const;
};

}  // namespace hgr

#endif
